/*
 * Starts the coroutine that `stop` makes through run_to_end() and turns its timeout flag into the
 * answer.
 */
#include "lib/exit_stop.h"

#include "runtime/run_to_end.h"

namespace vm {

bool run_exit_stop(const boost::asio::any_io_executor& runtime, std::function<boost::asio::awaitable<void>()> stop,
                   std::chrono::milliseconds bound) {
  auto end = run_to_end(runtime, stop(), bound);
  return !end.timed_out();
}

}  // namespace vm
