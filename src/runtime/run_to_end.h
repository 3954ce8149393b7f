#pragma once
// Running one awaitable to its end from a synchronous thread (the main thread
// at exit), bounded as a whole.
//
//   auto end = vm::run_to_end(runtime.executor(), shutdown(state), 2500ms);
//   if (end.timed_out()) ...   // the bound passed: the task was aborted and left to unwind
//   else end.value()           // TaskOutcome: returned (with value), failed or aborted
//
// The calling thread blocks at most `bound`. When the bound passes, the task
// is aborted (it stops at its next wait) and the call returns at once without
// waiting for that, so the awaitable must own everything it uses. Never call
// it from a thread of the runtime that runs `ex`: with every worker blocked
// the task could not run.

#include <boost/asio/awaitable.hpp>
#include <chrono>

#include "runtime/deadline.h"
#include "runtime/task.h"

namespace vm {

template <class T, class Ex, class Rep, class Period>
Timed<TaskOutcome<T>> run_to_end(const Ex& ex, boost::asio::awaitable<T> body,
                                 std::chrono::duration<Rep, Period> bound) {
  TaskHandle<T> task = spawn_task<T>(ex, std::move(body));
  if (!task.wait_blocking_for(std::chrono::duration_cast<std::chrono::nanoseconds>(bound))) {
    task.abort();
    return Timed<TaskOutcome<T>>::passed();
  }
  return Timed<TaskOutcome<T>>(*task.outcome());
}

}  // namespace vm
