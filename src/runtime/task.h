#pragma once
// Tasks on the runtime with a handle that tells whether the task has ended,
// can be awaited and can be aborted.
//
//   auto task = vm::spawn_task(vm::shared_runtime().executor(), body());
//   task.finished();                 // ended for any reason (returned, failed, aborted)
//   auto end = co_await task.wait(); // TaskOutcome: how it ended, its value or error text
//   task.abort();                    // the task stops at its next wait
//
// Each task runs on its own strand. abort() may be called from any thread: it
// cancels (terminal) the operation the task waits on, or, when the task is
// running code, the next one it starts; the wait throws
// boost::system::system_error(operation_aborted), which unwinds the task
// unless it catches that. A task that catches it and returns still counts as
// returned. abort() on an ended task does nothing.
//
// The body must own what it uses (capture by value, shared_ptr): the handle
// and the spawner may be gone long before the task ends. The runtime (its
// io_context) must outlive every handle. An outcome is copied to each
// waiter, so a task's value type must be copyable.

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "runtime/detail/waiters.h"

namespace vm {

enum class TaskEnd { returned, failed, aborted };

// std::monostate stands for the value of a task of awaitable<void>.
template <class T>
using task_value_t = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct TaskOutcome {
  TaskEnd end = TaskEnd::returned;
  std::optional<task_value_t<T>> value;  // present when `end` is returned
  std::string error;                     // the exception's text when `end` is failed

  bool returned() const { return end == TaskEnd::returned; }
};

namespace detail {

template <class T>
struct TaskState : std::enable_shared_from_this<TaskState<T>> {
  explicit TaskState(boost::asio::any_io_executor ex) : strand(boost::asio::make_strand(ex)) {}

  boost::asio::strand<boost::asio::any_io_executor> strand;
  boost::asio::cancellation_signal signal;  // touched on the strand only
  bool ended_on_strand = false;             // likewise
  std::atomic<bool> done{false};
  std::atomic<bool> abort_requested{false};

  std::mutex mu;  // guards outcome and waiters; `cv` wakes blocking waiters
  std::condition_variable cv;
  std::optional<TaskOutcome<T>> outcome;
  WaiterList waiters;

  void finish(std::exception_ptr e, std::optional<task_value_t<T>> value) {
    TaskOutcome<T> out;
    if (!e) {
      out.end = TaskEnd::returned;
      out.value = std::move(value);
    } else {
      out.end = TaskEnd::failed;
      try {
        std::rethrow_exception(e);
      } catch (const boost::system::system_error& se) {
        if (se.code() == boost::asio::error::operation_aborted && abort_requested.load()) out.end = TaskEnd::aborted;
        out.error = se.what();
      } catch (const std::exception& ex) {
        out.error = ex.what();
      } catch (...) {
        out.error = "The task failed.";
      }
    }
    ended_on_strand = true;
    std::vector<WaitHandler> wake;
    {
      std::lock_guard lock(mu);
      outcome = std::move(out);
      done.store(true);
      wake = waiters.take_all();
    }
    cv.notify_all();
    for (auto& h : wake) complete_later(std::move(h), {});
  }
};

}  // namespace detail

template <class T>
class TaskHandle {
 public:
  // An empty handle: counts as finished; wait() answers a failed outcome.
  TaskHandle() = default;

  bool valid() const { return state_ != nullptr; }

  bool finished() const { return !state_ || state_->done.load(); }

  // Asks the task to stop at its next wait. Any thread; no effect once ended.
  void abort() const {
    if (!state_) return;
    auto s = state_;
    s->abort_requested.store(true);
    boost::asio::post(s->strand, [s] {
      if (!s->ended_on_strand) s->signal.emit(boost::asio::cancellation_type::terminal);
    });
  }

  // Waits for the end. Cancelling the waiter abandons the wait only; the task goes on.
  boost::asio::awaitable<TaskOutcome<T>> wait() const {
    if (!state_) co_return empty_outcome();
    auto s = state_;
    co_await detail::async_wait_on(
        s, [](detail::TaskState<T>& st) { return st.outcome.has_value(); }, boost::asio::use_awaitable);
    std::lock_guard lock(s->mu);
    co_return *s->outcome;
  }

  // Blocks the calling thread until the task ends or `limit` passes; true when
  // it ended. Never call it from a thread of the runtime the task runs on.
  bool wait_blocking_for(std::chrono::nanoseconds limit) const {
    if (!state_) return true;
    std::unique_lock lock(state_->mu);
    return state_->cv.wait_for(lock, limit, [&] { return state_->outcome.has_value(); });
  }

  // The outcome once ended, else none.
  std::optional<TaskOutcome<T>> outcome() const {
    if (!state_) return empty_outcome();
    std::lock_guard lock(state_->mu);
    return state_->outcome;
  }

 private:
  template <class U, class Ex>
  friend TaskHandle<U> spawn_task(const Ex& ex, boost::asio::awaitable<U> body);

  static TaskOutcome<T> empty_outcome() {
    TaskOutcome<T> out;
    out.end = TaskEnd::failed;
    out.error = "No task.";
    return out;
  }

  explicit TaskHandle(std::shared_ptr<detail::TaskState<T>> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::TaskState<T>> state_;
};

// Starts `body` on a new strand of `ex` and answers its handle.
template <class T, class Ex>
TaskHandle<T> spawn_task(const Ex& ex, boost::asio::awaitable<T> body) {
  auto state = std::make_shared<detail::TaskState<T>>(boost::asio::any_io_executor(ex));
  auto& sig = state->signal;
  if constexpr (std::is_void_v<T>) {
    boost::asio::co_spawn(state->strand, std::move(body),
                          boost::asio::bind_cancellation_slot(sig.slot(), [state](std::exception_ptr e) {
                            state->finish(e, e ? std::nullopt : std::optional<std::monostate>(std::monostate{}));
                          }));
  } else {
    // Wrapped in optional so that T need not be default-constructible.
    auto wrapped = [](boost::asio::awaitable<T> b) -> boost::asio::awaitable<std::optional<T>> {
      co_return std::optional<T>(co_await std::move(b));
    };
    boost::asio::co_spawn(
        state->strand, wrapped(std::move(body)),
        boost::asio::bind_cancellation_slot(
            sig.slot(), [state](std::exception_ptr e, std::optional<T> v) { state->finish(e, std::move(v)); }));
  }
  return TaskHandle<T>(std::move(state));
}

// Same, for a callable that makes the coroutine (its captures live as long as the task).
template <class F, class Ex, class A = std::invoke_result_t<F>>
auto spawn_task_fn(const Ex& ex, F f) {
  using T = typename A::value_type;
  // The callable is moved into a coroutine frame so its captures outlive the spawn.
  if constexpr (std::is_void_v<T>) {
    auto run = [](F fn) -> boost::asio::awaitable<void> { co_await fn(); };
    return spawn_task<void>(ex, run(std::move(f)));
  } else {
    auto run = [](F fn) -> boost::asio::awaitable<T> { co_return co_await fn(); };
    return spawn_task<T>(ex, run(std::move(f)));
  }
}

}  // namespace vm
