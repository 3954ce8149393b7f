/*
 * Checks that with_timeout and with_deadline keep three outcomes apart: a value, a time-out
 * carried in the result, and an exception from the operation itself. Each test makes its own
 * Runtime and drives the coroutine through run_bounded, which throws after ten seconds. The 30 s
 * waits lie beyond that bound, so a test passes only when the limit, or an abort, really cuts them
 * short.
 */
#include "runtime/deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

#include "runtime/task.h"
#include "runtime_test_support.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using boost::asio::awaitable;
using testing::run_bounded;

awaitable<int> value_after(std::chrono::milliseconds d, int v) {
  co_await sleep_for(d);
  co_return v;
}

awaitable<int> fail_after(std::chrono::milliseconds d) {
  co_await sleep_for(d);
  throw std::runtime_error("connection refused");
}

TEST(Deadline, AnOperationThatFinishesInTimeGivesItsValue) {
  Runtime rt(2);
  auto r = run_bounded(rt, with_timeout(5s, value_after(1ms, 3)));
  ASSERT_FALSE(r.timed_out());
  EXPECT_EQ(r.value(), 3);
}

TEST(Deadline, ASlowOperationIsCancelledAndReportedAsTimedOut) {
  Runtime rt(2);
  std::atomic<bool> cancelled{false};
  // The closure stays in a named variable because the coroutine reads its captures through it
  // after every suspension.
  auto slow = [&]() -> awaitable<int> {
    try {
      co_await sleep_for(30s);
    } catch (const boost::system::system_error&) {
      cancelled = true;
      // Rethrown so that the cancellation ends the operation; swallowing it would carry on to
      // co_return 1.
      throw;
    }
    co_return 1;
  };
  auto r = run_bounded(rt, with_timeout(5ms, slow()));
  EXPECT_TRUE(r.timed_out());
  // Read as soon as the result is in, so the operation must have unwound before the time-out is
  // reported.
  EXPECT_TRUE(cancelled);
}

TEST(Deadline, AnEarlyFailureIsAnErrorNotATimeOut) {
  Runtime rt(2);
  auto body = []() -> awaitable<std::string> {
    auto start = std::chrono::steady_clock::now();
    try {
      co_await with_timeout(30s, fail_after(1ms));
      co_return "no error";
    } catch (const std::runtime_error& e) {
      // The failure arrives at once, not when the 30 s limit passes.
      if (std::chrono::steady_clock::now() - start > 10s) co_return "late";
      co_return e.what();
    }
  };
  EXPECT_EQ(run_bounded(rt, body()), "connection refused");
}

TEST(Deadline, VoidOperationsAndAbsoluteDeadlines) {
  Runtime rt(2);
  auto r1 = run_bounded(rt, with_timeout(5s, sleep_for(1ms)));
  EXPECT_FALSE(r1.timed_out());
  auto r2 = run_bounded(rt, with_deadline(std::chrono::steady_clock::now() + 5ms, sleep_for(30s)));
  EXPECT_TRUE(r2.timed_out());
  // A deadline already in the past passes at once.
  auto r3 = run_bounded(rt, with_deadline(std::chrono::steady_clock::now() - 1s, value_after(30000ms, 1)));
  EXPECT_TRUE(r3.timed_out());
}

TEST(Deadline, AbortingTheTaskInsideALimitedWaitIsAnAbortNotATimeOut) {
  Runtime rt(2);
  std::atomic<bool> saw_timeout{false};
  auto task = spawn_task_fn(rt.executor(), [&]() -> awaitable<void> {
    auto r = co_await with_timeout(30s, value_after(30000ms, 1));
    if (r.timed_out()) saw_timeout = true;
  });
  std::this_thread::sleep_for(5ms);
  task.abort();
  auto end = run_bounded(rt, task.wait());
  EXPECT_EQ(end.end, TaskEnd::aborted);
  // An abort turned into a time-out result would let the body run on past its co_await and set
  // this flag.
  EXPECT_FALSE(saw_timeout);
}

}  // namespace
}  // namespace vm
