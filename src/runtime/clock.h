#pragma once
// Injectable clocks. Feed logic asks a Clock for "now" instead of reading the
// system clocks, so tests can set the time; the timers themselves always run
// on the real monotonic clock (tests use millisecond limits instead).

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vm {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic instant: for pacing and elapsed time.
  virtual std::chrono::steady_clock::time_point mono_now() const = 0;
  // Wall-clock instant.
  virtual std::chrono::system_clock::time_point wall_now() const = 0;

  // Wall-clock milliseconds since 1970-01-01 UTC; 0 for an instant before it.
  std::int64_t wall_ms() const { return epoch_ms(wall_now()); }

  static std::int64_t epoch_ms(std::chrono::system_clock::time_point t) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
  }
};

// The real clocks.
class SystemClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point mono_now() const override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point wall_now() const override { return std::chrono::system_clock::now(); }
};

// The process-wide real clock.
Clock& system_clock();

// A clock that moves only when told (thread-safe). Starts at the given instants.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::chrono::system_clock::time_point wall = {}, std::chrono::steady_clock::time_point mono = {})
      : wall_(wall.time_since_epoch().count()), mono_(mono.time_since_epoch().count()) {}

  std::chrono::steady_clock::time_point mono_now() const override {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(mono_.load()));
  }
  std::chrono::system_clock::time_point wall_now() const override {
    return std::chrono::system_clock::time_point(std::chrono::system_clock::duration(wall_.load()));
  }

  // Moves both clocks forward by `d`.
  template <class Rep, class Period>
  void advance(std::chrono::duration<Rep, Period> d) {
    mono_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(d).count();
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(d).count();
  }
  void set_wall(std::chrono::system_clock::time_point t) { wall_ = t.time_since_epoch().count(); }
  void set_wall_ms(std::int64_t ms) { set_wall(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms))); }

 private:
  std::atomic<std::chrono::system_clock::rep> wall_;
  std::atomic<std::chrono::steady_clock::rep> mono_;
};

}  // namespace vm
