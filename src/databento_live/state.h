#pragma once
// Managed state of the Databento live feed: at most one live session, and the
// records that the commands and the session task share.

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "databento_live/control_lines.h"
#include "databento_live/limits.h"
#include "databento_live/trade_records.h"
#include "runtime/async_mutex.h"
#include "runtime/task.h"

namespace vm {

// One live subscription: one symbol of the session.
struct DbSub {
  std::optional<db::EpochNanos> replay_start;  // where the gateway replays from while nothing was routed yet
  // The latest ts_event routed here, and how many trades with it were routed.
  // Several trades may share one ts_event (one aggressor order filling several
  // resting ones), so a reconnect resumes at that ts_event itself and drops
  // as many replayed trades at it as were routed already.
  std::optional<std::uint64_t> last_ts_event;
  std::uint32_t routed_at_last_ts = 0;
  std::uint32_t replayed_to_drop = 0;
  std::string symbol;  // trimmed, upper case; unique in the list
  std::string store_key;
  std::vector<db::Trade> pending;
  std::optional<std::string> owner;
  std::uint64_t generation = 0;
  std::uint64_t trades = 0;
  std::int64_t last_trade_ms = 0;
  bool subscribed = false;
  bool replaying = false;
  bool replay_done = false;
};

struct DbStatus {
  std::string dataset;
  std::optional<std::string> last_error;
  std::int64_t last_msg_ms = 0;
  std::uint64_t batches = 0;
  std::uint64_t unrouted = 0;
  std::uint32_t reconnects = 0;
  bool running = true;
  bool connected = false;
};

// Shared by the session and its task. The two mutexes are held for short
// copies only, never together and never across a wait or an emission.
struct DbShared {
  std::mutex subs_mu;
  // Entries are only ever appended, so an index stays valid for the session's life.
  std::vector<DbSub> subs;
  std::mutex status_mu;
  DbStatus status;
  std::atomic<bool> subs_dirty{false};
  std::atomic<bool> restart_requested{false};
};

struct DbSession {
  TaskHandle<void> task;
  std::shared_ptr<DbShared> shared;
};

struct DbLiveState {
  AsyncMutex mu;
  std::optional<DbSession> session;  // guarded by `mu`
  // The session task's limits and where it runs (none: the shared runtime);
  // tests shorten the one and choose the other.
  db::DbLiveLimits limits;
  std::optional<boost::asio::any_io_executor> task_executor;
};

}  // namespace vm
