/*
 * Checks that run_to_end blocks the caller until a coroutine ends or its bound passes, then checks
 * the live feed's default limits, its backoff and the wording of durations. A result is either
 * timed out or holds the task's end, so timed_out() is asked before value().
 */
#include "runtime/run_to_end.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "runtime/executor.h"
#include "runtime/limits.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using boost::asio::awaitable;

awaitable<int> quick() {
  co_await sleep_for(1ms);
  co_return 11;
}

TEST(RunToEnd, GivesTheOutcomeOfABodyThatEndsInTime) {
  Runtime rt(2);
  auto end = run_to_end<int>(rt.executor(), quick(), 5s);
  ASSERT_FALSE(end.timed_out());
  EXPECT_EQ(end.value().end, TaskEnd::returned);
  EXPECT_EQ(end.value().value, 11);
}

TEST(RunToEnd, ReturnsAtTheBoundAndAbortsTheBody) {
  Runtime rt(2);
  // The flag is shared and passed as a parameter, which the coroutine keeps in its own frame,
  // because the body may still be unwinding after run_to_end has returned.
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  auto body = [](std::shared_ptr<std::atomic<bool>> flag) -> awaitable<void> {
    try {
      co_await sleep_for(60s);
    } catch (...) {
      *flag = true;
      throw;
    }
  };
  auto start = std::chrono::steady_clock::now();
  auto end = run_to_end<void>(rt.executor(), body(stopped), 20ms);
  EXPECT_TRUE(end.timed_out());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // The abort reaches the body shortly after.
  auto until = std::chrono::steady_clock::now() + 5s;
  while (!*stopped && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(*stopped);
}

TEST(Limits, ProductionBackoffIsOneSecondDoublingToThirty) {
  LiveFeedLimits limits;
  EXPECT_EQ(limits.backoff_start, 1s);
  EXPECT_EQ(limits.backoff_cap, 30s);
  EXPECT_EQ(limits.flush_every, 250ms);
  Backoff b(limits);
  std::vector<Duration> seen;
  for (int i = 0; i < 8; ++i) seen.push_back(b.take());
  // Each take doubles the wait until the cap: after 16 s the next would be 32 s, which is cut to
  // 30 s and stays there until reset() goes back to 1 s.
  EXPECT_EQ(seen, (std::vector<Duration>{1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s}));
  b.reset();
  EXPECT_EQ(b.take(), 1s);
}

TEST(Limits, SecondsAsTheSentencesWriteThem) {
  struct Case {
    Duration limit;
    const char* text;
  } cases[] = {{3s, "3"}, {30s, "30"}, {200ms, "0.2"}, {1500ms, "1.5"}, {250ms, "0.25"}};
  for (const auto& c : cases) EXPECT_EQ(seconds_text(c.limit), c.text);
  // Only the singular drops the plural ending; a fraction such as 0.4 takes "seconds".
  EXPECT_EQ(seconds_phrase(1s), "1 second");
  EXPECT_EQ(seconds_phrase(400ms), "0.4 seconds");
  EXPECT_EQ(seconds_phrase(10s), "10 seconds");
}

}  // namespace
}  // namespace vm
