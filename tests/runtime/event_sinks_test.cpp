/*
 * Checks a sink that queues events for a delivery callback and one that records them for look-up
 * by name. The queued sink lives in an inner scope in both of its tests, so its destructor has
 * finished delivering before the results are read without a lock.
 */
#include "runtime/event_sinks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace vm {
namespace {

using namespace std::chrono_literals;

TEST(QueuedEventSink, EmitReturnsWhileDeliveryIsStuckAndOrderIsKept) {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  std::vector<std::string> delivered;
  {
    // The mutex, condition variable, flag and vector are declared before the sink because the
    // callback still uses them while the sink is being destroyed.
    QueuedEventSink sink([&](const EmittedEvent& e) {
      std::unique_lock l(mu);
      cv.wait(l, [&] { return open; });
      delivered.push_back((e.label ? *e.label + ":" : std::string()) + e.name + "=" + e.payload.dump());
    });
    // The receiver is stuck; every emit still returns.
    for (int i = 0; i < 100; ++i) sink.emit("vm-test", i);
    sink.emit_to("chart-2", "vm-one", nullptr);
    {
      // The gate has to open before the scope ends, or the destructor would wait forever on the
      // stuck callback.
      std::lock_guard l(mu);
      open = true;
    }
    cv.notify_all();
  }  // the destructor delivers what is queued
  ASSERT_EQ(delivered.size(), 101u);
  EXPECT_EQ(delivered.front(), "vm-test=0");
  EXPECT_EQ(delivered[99], "vm-test=99");
  EXPECT_EQ(delivered.back(), "chart-2:vm-one=null");
}

TEST(QueuedEventSink, AFailingDeliveryIsCountedAndTheNextOneGoesThrough) {
  std::vector<int> ok;
  std::mutex mu;
  QueuedEventSink* seen_sink = nullptr;
  {
    QueuedEventSink sink([&](const EmittedEvent& e) {
      // Payload 1 throws before the push, so only 2 can reach the vector.
      if (e.payload.get<int>() == 1) throw std::runtime_error("window gone");
      std::lock_guard l(mu);
      ok.push_back(e.payload.get<int>());
    });
    seen_sink = &sink;
    sink.emit("vm-x", 1);
    sink.emit("vm-x", 2);
    auto until = std::chrono::steady_clock::now() + 5s;
    while (sink.queued() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(sink.failed_deliveries(), 1u);
  }
  (void)seen_sink;
  EXPECT_EQ(ok, std::vector<int>{2});
}

TEST(MemoryEventSink, RecordsAndWaits) {
  MemoryEventSink sink;
  std::thread t([&] {
    std::this_thread::sleep_for(2ms);
    sink.emit("vm-a", 1);
    sink.emit_to("main", "vm-a", 2);
  });
  // Both ways of emitting count towards the two: the plain event and the one addressed to a label.
  EXPECT_TRUE(sink.wait_for("vm-a", 2, 5000ms));
  t.join();
  auto a = sink.named("vm-a");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_FALSE(a[0].label);
  EXPECT_EQ(a[1].label, "main");
  EXPECT_FALSE(sink.wait_for("vm-b", 1, 1ms));
}

}  // namespace
}  // namespace vm
