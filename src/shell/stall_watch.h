#pragma once
// How long the window thread went without running a short timer while the
// watch was on: the longest time every window stood frozen. Two figures: the
// longest gap by the clock, and the longest the thread itself was busy within
// one gap (its CPU time), which tells work done on the thread apart from a
// machine too busy to run it. Used by the desktop check and the bridge
// benchmark. GTK thread only.

#include <glib.h>
#include <time.h>

#include <algorithm>

namespace vm {

class StallWatch {
 public:
  struct Stall {
    double wall_ms = 0;  // longest gap between two ticks
    double busy_ms = 0;  // longest time the thread itself ran within one gap
  };

  StallWatch() = default;
  StallWatch(const StallWatch&) = delete;
  StallWatch& operator=(const StallWatch&) = delete;
  ~StallWatch() { stop(); }

  void start() {
    stop();
    last_ = g_get_monotonic_time();
    last_cpu_ = thread_cpu_us();
    longest_ = busiest_ = 0;
    source_ = g_timeout_add(kTickMs, &StallWatch::tick, this);
  }
  Stall stop() {
    if (source_ != 0) {
      g_source_remove(source_);
      source_ = 0;
      note(g_get_monotonic_time(), thread_cpu_us());
    }
    return {static_cast<double>(longest_) / 1000.0, static_cast<double>(busiest_) / 1000.0};
  }

 private:
  static constexpr guint kTickMs = 2;

  static gint64 thread_cpu_us() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<gint64>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
  }
  void note(gint64 now, gint64 cpu) {
    longest_ = std::max(longest_, now - last_);
    busiest_ = std::max(busiest_, cpu - last_cpu_);
    last_ = now;
    last_cpu_ = cpu;
  }
  static gboolean tick(gpointer data) {
    auto* w = static_cast<StallWatch*>(data);
    w->note(g_get_monotonic_time(), thread_cpu_us());
    return G_SOURCE_CONTINUE;
  }

  guint source_ = 0;
  gint64 last_ = 0, last_cpu_ = 0, longest_ = 0, busiest_ = 0;
};

}  // namespace vm
