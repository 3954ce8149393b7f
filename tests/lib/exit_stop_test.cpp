/*
 * Checks that run_exit_stop runs a stop coroutine on the runtime while the calling thread waits no
 * longer than the given bound, and that its result tells a finished stop from an abandoned one.
 */
#include "lib/exit_stop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "runtime/executor.h"

namespace vm {
namespace {

using namespace std::chrono_literals;

// A session whose logout never answers: the stop waits an hour.
boost::asio::awaitable<void> hanging_logout(std::shared_ptr<std::atomic<bool>> reached) {
  // Set before the wait, so the test can tell a stop that ran and hung from one that never
  // started.
  reached->store(true);
  boost::asio::steady_timer never(co_await boost::asio::this_coro::executor, 1h);
  co_await never.async_wait(boost::asio::use_awaitable);
}

TEST(ExitStop, AHangingLogoutIsAbandonedAtTheBound) {
  Runtime runtime(2);
  // Shared with the coroutine, which may still hold the flag after the wait is given up.
  auto reached = std::make_shared<std::atomic<bool>>(false);
  auto start = std::chrono::steady_clock::now();
  bool ended = run_exit_stop(
      runtime.executor(), [reached] { return hanging_logout(reached); }, 150ms);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(ended);
  EXPECT_TRUE(reached->load());
  EXPECT_GE(took, 150ms);
  EXPECT_LT(took, 5s) << "the main thread must not wait for the abandoned stop";
}

TEST(ExitStop, NoSessionEndsAtOnce) {
  Runtime runtime(1);
  bool ended = run_exit_stop(
      runtime.executor(), []() -> boost::asio::awaitable<void> { co_return; }, 2s);
  EXPECT_TRUE(ended);
}

TEST(ExitStop, ProductionBounds) {
  EXPECT_EQ(kExitStopBound, 2500ms);
  EXPECT_EQ(kExitStopWait, 900ms);
}

}  // namespace
}  // namespace vm
