/*
 * Checks a coroutine mutex on a runtime with four threads: waiters are served in arrival order,
 * and a waiter or holder that is cancelled does not leave the lock stuck. The usual pattern is to
 * take the lock from the test thread, spawn tasks that queue behind it, wait until waiting() shows
 * them, and then release. The shared Log records who got the lock and in what order.
 */
#include "runtime/async_mutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/deadline.h"
#include "runtime/task.h"
#include "runtime_test_support.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using boost::asio::awaitable;
using testing::run_bounded;

// Records the order in which tasks got the lock.
struct Log {
  // Tasks append from several pool threads while the test thread polls, so access is locked and
  // get() returns a copy.
  std::mutex mu;
  std::vector<std::string> order;
  void add(std::string s) {
    std::lock_guard l(mu);
    order.push_back(std::move(s));
  }
  std::vector<std::string> get() {
    std::lock_guard l(mu);
    return order;
  }
};

awaitable<void> take_and_log(AsyncMutex& mu, Log& log, std::string name, std::chrono::milliseconds hold) {
  // The guard lives in the coroutine frame, so the lock is held through the sleep and released
  // when the frame is destroyed, whether by returning or by an abort.
  auto g = co_await mu.lock();
  log.add(name);
  co_await sleep_for(hold);
}

// Waits until `n` tasks queue on the mutex, so spawn order becomes queue order.
void wait_for_queue(const AsyncMutex& mu, std::size_t n) {
  auto until = std::chrono::steady_clock::now() + 5s;
  while (mu.waiting() < n && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  // A failed ASSERT here leaves only this helper; the calling test runs on, already marked as
  // failed.
  ASSERT_EQ(mu.waiting(), n);
}

TEST(AsyncMutex, HandsTheLockToWaitersInArrivalOrder) {
  Runtime rt(4);
  AsyncMutex mu;
  Log log;
  auto held = mu.try_lock();
  ASSERT_TRUE(held);
  std::vector<TaskHandle<void>> tasks;
  for (std::string name : {"b", "c", "d"}) {
    tasks.push_back(spawn_task<void>(rt.executor(), take_and_log(mu, log, name, 1ms)));
    // Waiting for 1, then 2, then 3 waiters before the next spawn fixes the order, which four
    // threads would otherwise leave to chance.
    wait_for_queue(mu, tasks.size());
  }
  // A newcomer cannot overtake the queue, even at the instant of release.
  EXPECT_FALSE(mu.try_lock());
  held->unlock();
  for (auto& t : tasks) run_bounded(rt, t.wait());
  EXPECT_EQ(log.get(), (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_FALSE(mu.is_locked());
}

TEST(AsyncMutex, AWaiterThatGivesUpLeavesTheQueue) {
  Runtime rt(4);
  AsyncMutex mu;
  Log log;
  auto held = mu.try_lock();
  // b gives up after 50 ms; c, queued meanwhile, must still get the lock.
  auto b = spawn_task_fn(rt.executor(), [&]() -> awaitable<bool> {
    auto r = co_await with_timeout(50ms, mu.lock());
    co_return r.timed_out();
  });
  // Queue c behind b (b may already have given up on a loaded machine; the
  // hand-off to c must work either way).
  auto until = std::chrono::steady_clock::now() + 5s;
  // Also stops once b has finished, since b may join and leave the queue between two looks at
  // waiting().
  while (mu.waiting() == 0 && !b.finished() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(1ms);
  auto c = spawn_task<void>(rt.executor(), take_and_log(mu, log, "c", 0ms));
  EXPECT_EQ(run_bounded(rt, b.wait()).value, true);
  wait_for_queue(mu, 1);  // only c is left
  held->unlock();
  run_bounded(rt, c.wait());
  EXPECT_EQ(log.get(), (std::vector<std::string>{"c"}));
  EXPECT_FALSE(mu.is_locked());
}

TEST(AsyncMutex, AnAbortedWaiterDoesNotKeepTheLock) {
  Runtime rt(4);
  AsyncMutex mu;
  Log log;
  auto held = mu.try_lock();
  auto b = spawn_task<void>(rt.executor(), take_and_log(mu, log, "b", 0ms));
  wait_for_queue(mu, 1);
  b.abort();
  EXPECT_EQ(run_bounded(rt, b.wait()).end, TaskEnd::aborted);
  // The aborted task must be out of the queue before the release, or the lock could be handed to a
  // task that no longer exists.
  EXPECT_EQ(mu.waiting(), 0u);
  held->unlock();
  EXPECT_FALSE(mu.is_locked());
  // The guard returned here is a temporary, so the lock is free again when the statement ends.
  EXPECT_TRUE(mu.try_lock());
  EXPECT_TRUE(log.get().empty());
}

TEST(AsyncMutex, AbortingTheHolderReleasesTheLock) {
  Runtime rt(4);
  AsyncMutex mu;
  Log log;
  // The 30 s hold far exceeds the 5 s waits, so b depends on the abort to get the lock promptly.
  auto holder = spawn_task<void>(rt.executor(), take_and_log(mu, log, "a", 30000ms));
  auto until = std::chrono::steady_clock::now() + 5s;
  while (log.get().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  auto next = spawn_task<void>(rt.executor(), take_and_log(mu, log, "b", 0ms));
  wait_for_queue(mu, 1);
  holder.abort();
  run_bounded(rt, next.wait());
  EXPECT_EQ(log.get(), (std::vector<std::string>{"a", "b"}));
}

TEST(AsyncMutex, KeepsManyTasksMutuallyExclusive) {
  Runtime rt(4);
  AsyncMutex mu;
  // Plain ints on purpose: the mutex under test is all that keeps four threads from racing on
  // them.
  int inside = 0, max_inside = 0, total = 0;
  std::vector<TaskHandle<void>> tasks;
  for (int i = 0; i < 32; ++i)
    tasks.push_back(spawn_task_fn(rt.executor(), [&]() -> awaitable<void> {
      for (int k = 0; k < 20; ++k) {
        auto g = co_await mu.lock();
        max_inside = std::max(max_inside, ++inside);
        // Suspending while holding the lock gives other tasks a chance to run, so a broken mutex
        // would push inside to 2.
        co_await sleep_for(0ms);
        ++total;
        --inside;
      }
    }));
  for (auto& t : tasks) EXPECT_EQ(run_bounded(rt, t.wait()).end, TaskEnd::returned);
  EXPECT_EQ(max_inside, 1);
  // 32 tasks of 20 rounds make 640; a lost increment would leave the total lower.
  EXPECT_EQ(total, 32 * 20);
}

}  // namespace
}  // namespace vm
