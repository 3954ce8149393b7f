#pragma once
// Managed state of the Rithmic feed: holds the running live session, if any.
//
// Locks, outermost first:
// - RthLiveState::lock (asynchronous) guards RthLiveState::session. Commands
//   and the shutdown take it; the session task never does.
// - Inside RthShared, `subs`, `status` and `ticker` are short-held blocking
//   locks (Guarded): only for copies and updates, never across a wait, never
//   two at a time.
// - RthHistoryCache's two asynchronous locks belong to the history commands:
//   `last_request_lock` before `connection_lock`. A history login that has
//   just been accepted takes RthLiveState::lock briefly (inside
//   `connection_lock`) to check that its session is still the one held, so
//   nobody may wait for a RthHistoryCache lock while holding RthLiveState::lock.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rithmic_live/limits.h"
#include "rithmic_live/records.h"
#include "runtime/async_mutex.h"
#include "runtime/guarded.h"
#include "runtime/task.h"

namespace vm {

// A connection to one Rithmic plant, as the R|Protocol client gives it.
class RthPlant;
// What the session task uses of the world (session_task.h); tests replace it.
struct RthTaskHooks;

// Shared between the session task and the commands; lives as long as its last holder.
struct RthShared {
  Guarded<std::vector<RthSub>> subs;  // one per (symbol, exchange), in creation order; never removed
  Guarded<RthStatus> status;
  Guarded<std::shared_ptr<RthPlant>> ticker;  // from an accepted login until the connection is given up
  std::atomic<bool> subs_dirty{false};        // a sub needs a market-data request
  std::atomic<bool> stop_requested{false};    // the task logs out and ends
};

// History-plant reuse and pacing of one session.
struct RthHistoryCache {
  AsyncMutex connection_lock;
  std::shared_ptr<RthPlant> connection;  // guarded by connection_lock; null = none
  AsyncMutex last_request_lock;
  std::optional<std::chrono::steady_clock::time_point> last_request;  // guarded by last_request_lock
};

struct RthSession {
  std::string user;
  std::string password;
  std::string system_name;
  std::string url;
  TaskHandle<void> task;
  std::shared_ptr<RthShared> shared;
  std::shared_ptr<RthHistoryCache> history;
};

struct RthLiveState {
  AsyncMutex lock;
  std::optional<RthSession> session;  // guarded by `lock`
  // Set before the state is shared and never changed afterwards: the feed's
  // limits (tests shorten them).
  RthLimits limits;
  // Likewise: none in production; tests put an in-memory client, sleep or clock here.
  std::shared_ptr<const RthTaskHooks> hooks;
};

}  // namespace vm
