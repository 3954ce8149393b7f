#pragma once
// Every time limit of the Databento live session task and its client.

#include <chrono>
#include <cstdint>

#include "databento_live/live_client.h"
#include "runtime/limits.h"

namespace vm::db {

struct DbLiveLimits {
  // Back-off 1 s doubling to 30 s, flush every 250 ms.
  LiveFeedLimits feed;
  // Longest wait for one record, so flushes and the silence check keep running.
  std::chrono::milliseconds record_wait{250};
  // The silence limit is 3 x the heartbeat interval, counted in these units
  // (one second in production; tests shrink it so "30s" passes in 30 ms).
  std::chrono::milliseconds silence_unit{std::chrono::seconds(1)};
  // A replaying subscription has caught up when a trade is no older than this.
  std::int64_t replay_caught_up_ms = 5000;
  ClientLimits client;
};

inline constexpr std::uint64_t kDefaultHeartbeatSecs = 10;
inline constexpr std::uint64_t kMinHeartbeatSecs = 5;
inline constexpr std::uint64_t kMaxHeartbeatSecs = 1800;
inline constexpr std::uint64_t kSilenceHeartbeats = 3;

}  // namespace vm::db
