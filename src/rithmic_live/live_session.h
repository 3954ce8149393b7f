#pragma once
// Operations on the live session that the commands and the shell share:
// releasing an owner's subscriptions and the bounded shutdown.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>

#include "rithmic_live/state.h"

namespace vm {

// Clears `owner` (and every "owner/..." below it) on the session's entries;
// answers how many. 0 with no session.
boost::asio::awaitable<std::size_t> rth_live_release_owner(RthLiveState& state, std::string owner);

enum class RthTaskWait { ended, failed, deadline_passed };
// Polls the task until it has ended or `deadline` passed; the caller keeps the handle.
boost::asio::awaitable<RthTaskWait> rth_await_task(const TaskHandle<void>& task,
                                                   std::chrono::steady_clock::time_point deadline);

// Takes the session out, asks its task to stop, logs the cached history
// connection out within `wait`, waits `wait` + grace for the task, aborts it.
boost::asio::awaitable<void> rth_shutdown_session(std::shared_ptr<RthLiveState> state, Duration wait);

// The exit's shutdown, run on `ex` and bounded as a whole (limits.exit_bound):
// the session's shutdown, then every Rithmic connection still open ends and
// is waited for (rth_end_all_connections). Blocks the calling thread, which
// must not be one of the runtime's.
void rth_exit_logout(std::shared_ptr<RthLiveState> state, const boost::asio::any_io_executor& ex);

}  // namespace vm
