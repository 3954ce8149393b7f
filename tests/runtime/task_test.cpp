/*
 * Checks how a spawned task ends, by returning, failing or being aborted, and what its handle
 * answers before and after that end. The test thread holds the handle and learns the outcome by
 * running task.wait() through run_bounded. An abort is a request that reaches the body as an
 * exception at a wait, so what the body does with it decides the outcome.
 */
#include "runtime/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

#include "runtime/deadline.h"
#include "runtime_test_support.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using boost::asio::awaitable;
using testing::run_bounded;

awaitable<int> answer_after(std::chrono::milliseconds d, int v) {
  co_await sleep_for(d);
  co_return v;
}

TEST(Task, ReturnsItsValueAndCountsAsFinished) {
  Runtime rt(2);
  auto task = spawn_task<int>(rt.executor(), answer_after(1ms, 42));
  auto end = run_bounded(rt, task.wait());
  EXPECT_TRUE(task.finished());
  EXPECT_EQ(end.end, TaskEnd::returned);
  EXPECT_EQ(end.value, 42);
  // A second wait after the end answers at once with the same outcome.
  auto again = run_bounded(rt, task.wait());
  EXPECT_EQ(again.value, 42);
}

TEST(Task, AbortStopsTheTaskAtItsWait) {
  Runtime rt(2);
  std::atomic<bool> reached_after{false};
  auto task = spawn_task_fn(rt.executor(), [&]() -> awaitable<void> {
    co_await sleep_for(30s);
    reached_after = true;
  });
  // Gives the task time to start and reach its sleep, so that the abort finds it waiting.
  std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(task.finished());
  task.abort();
  auto end = run_bounded(rt, task.wait());
  EXPECT_EQ(end.end, TaskEnd::aborted);
  EXPECT_FALSE(reached_after);
  EXPECT_TRUE(task.finished());
  task.abort();  // no effect once ended
}

TEST(Task, AbortWhileRunningCodeTakesEffectAtTheNextWait) {
  Runtime rt(2);
  std::atomic<bool> aborted_seen{false}, release{false}, second_wait_done{false};
  auto task = spawn_task_fn(rt.executor(), [&]() -> awaitable<void> {
    // Busy, not waiting: the abort cannot interrupt this part.
    while (!release) std::this_thread::yield();
    aborted_seen = true;
    co_await sleep_for(30s);
    second_wait_done = true;
  });
  std::this_thread::sleep_for(5ms);
  // The body cannot have left its loop yet, since release is still false. The abort must therefore
  // be remembered until the body reaches its sleep, which it then ends at once instead of after 30
  // s.
  task.abort();
  release = true;
  auto end = run_bounded(rt, task.wait());
  EXPECT_TRUE(aborted_seen);
  EXPECT_FALSE(second_wait_done);
  EXPECT_EQ(end.end, TaskEnd::aborted);
}

TEST(Task, ATaskThatCatchesTheAbortReturnsNormally) {
  Runtime rt(2);
  auto task = spawn_task_fn(rt.executor(), [&]() -> awaitable<int> {
    try {
      co_await sleep_for(30s);
    } catch (const boost::system::system_error&) {
      // The exception is not rethrown, so the abort is used up here and the task ends as returned
      // with 7 instead of aborted.
      co_return 7;
    }
    co_return 0;
  });
  std::this_thread::sleep_for(5ms);
  task.abort();
  auto end = run_bounded(rt, task.wait());
  EXPECT_EQ(end.end, TaskEnd::returned);
  EXPECT_EQ(end.value, 7);
}

TEST(Task, AFailureIsReportedWithItsText) {
  Runtime rt(2);
  auto task = spawn_task_fn(rt.executor(), []() -> awaitable<int> {
    co_await sleep_for(1ms);
    throw std::runtime_error("plant went away");
  });
  auto end = run_bounded(rt, task.wait());
  EXPECT_EQ(end.end, TaskEnd::failed);
  EXPECT_EQ(end.error, "plant went away");
  EXPECT_FALSE(end.value.has_value());
}

TEST(Task, CancellingAWaiterLeavesTheTaskRunning) {
  Runtime rt(2);
  auto task = spawn_task<int>(rt.executor(), answer_after(30000ms, 5));
  // The 5 ms limit covers only this wait, not the task, which would sleep for 30 s; giving up the
  // wait must not end the task.
  auto first = run_bounded(rt, with_timeout(5ms, task.wait()));
  EXPECT_TRUE(first.timed_out());
  EXPECT_FALSE(task.finished());
  // The task is still there to be waited for (and ended).
  task.abort();
  EXPECT_EQ(run_bounded(rt, task.wait()).end, TaskEnd::aborted);
}

TEST(Task, ManyWaitersAllSeeTheEnd) {
  Runtime rt(4);
  // The 20 ms leave time for waiters to be waiting already when the task ends; one that comes
  // later gets the same outcome.
  auto task = spawn_task<int>(rt.executor(), answer_after(20ms, 9));
  std::vector<TaskHandle<int>> waiters;
  for (int i = 0; i < 8; ++i)
    waiters.push_back(spawn_task_fn(rt.executor(), [task]() -> awaitable<int> {
      auto end = co_await task.wait();
      // The value is present only when the task returned; a failed one leaves it empty, so this
      // line relies on the normal end.
      co_return *end.value;
    }));
  for (auto& w : waiters) {
    auto end = run_bounded(rt, w.wait());
    EXPECT_EQ(end.value, 9);
  }
}

TEST(Task, AnEmptyHandleCountsAsFinished) {
  // A default-made handle has no task behind it, so abort() does nothing and even a wait of 0 ms
  // reports the end as reached.
  TaskHandle<void> none;
  EXPECT_TRUE(none.finished());
  none.abort();
  EXPECT_TRUE(none.wait_blocking_for(0ms));
}

}  // namespace
}  // namespace vm
