#pragma once
// The last thing before the process ends: the Rithmic session is stopped and
// logged out, bounded as a whole so a gateway that never answers delays the
// exit by at most the bound.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>

namespace vm {

inline constexpr std::chrono::milliseconds kExitStopBound{2500};
inline constexpr std::chrono::milliseconds kExitStopWait{900};

// Runs `stop` on the runtime and blocks the calling (main) thread until it
// ends or `bound` passes, whichever is first; answers true when it ended in
// time. Past the bound the stop is aborted where it stands and left behind.
bool run_exit_stop(const boost::asio::any_io_executor& runtime, std::function<boost::asio::awaitable<void>()> stop,
                   std::chrono::milliseconds bound = kExitStopBound);

}  // namespace vm
