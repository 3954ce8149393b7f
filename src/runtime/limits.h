#pragma once
// Time limits are data, never literals in the code that waits: each feed keeps
// one record of its limits with the production values as defaults, tests pass
// a record at millisecond scale, and one test per feed pins the defaults.
// This file holds the part every live feed shares, and the reconnect back-off.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>

namespace vm {

using Duration = std::chrono::nanoseconds;

// A limit as the sentences that name it write it: whole seconds as "3", others
// with their fraction, "0.4".
std::string seconds_text(Duration limit);
// With its unit: "1 second", "0.4 seconds", "30 seconds".
std::string seconds_phrase(Duration limit);
// A size limit as the sentences that name it write it: whole megabytes
// (rounded down) from 1 MB on, "512 MB"; bytes below, "4000 bytes".
std::string bytes_phrase(std::size_t bytes);

struct LiveFeedLimits {
  // Reconnect back-off: the first wait, doubled after each wait up to the cap.
  Duration backoff_start = std::chrono::seconds(1);
  Duration backoff_cap = std::chrono::seconds(30);
  // Pending trades are flushed to the windows at most this often.
  Duration flush_every = std::chrono::milliseconds(250);
};

// The reconnect back-off: 1, 2, 4, 8, 16, 30, 30, ... seconds with the
// production limits; reset() after a successful start returns to the first wait.
class Backoff {
 public:
  explicit Backoff(const LiveFeedLimits& limits = {})
      : start_(limits.backoff_start), cap_(limits.backoff_cap), next_(limits.backoff_start) {}

  // The wait to make now; the following one is doubled (capped).
  Duration take() {
    Duration now = next_;
    next_ = next_ >= cap_ / 2 ? cap_ : std::min(cap_, next_ * 2);
    return now;
  }
  Duration peek() const { return next_; }
  void reset() { next_ = start_; }

 private:
  Duration start_, cap_, next_;
};

}  // namespace vm
