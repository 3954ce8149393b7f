#pragma once
// The status report of the Databento live feed, and the wall clock it uses.

#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "databento_live/state.h"

namespace vm {

struct DbSubStatus {
  std::string symbol, store_key;
  std::uint64_t generation = 0;
  std::optional<std::string> owner;
  bool replay_done = false;
  std::uint64_t trades = 0;
  std::int64_t last_trade_ms = 0;
};

struct DbLiveStatus {
  bool running = false;
  bool connected = false;
  bool replay_done = false;
  std::string store_key, symbol, dataset;
  std::int64_t last_trade_ms = 0;
  std::int64_t last_msg_ms = 0;
  std::uint64_t trades = 0;
  std::uint64_t batches = 0;
  std::uint32_t reconnects = 0;
  std::uint64_t generation = 0;
  std::uint64_t unrouted = 0;
  std::optional<std::string> last_error;
  std::vector<DbSubStatus> subs;
};

// Takes the status lock, then the list lock, never both at once. `task_finished`
// comes from the session's task handle: a finished task shows as not running.
DbLiveStatus db_status_snapshot(DbShared& shared, bool task_finished);
inline DbLiveStatus db_status_snapshot(DbShared& shared, const TaskHandle<void>& task) {
  return db_status_snapshot(shared, task.finished());
}

// Keys in their fixed order; `lastError` only when there is one, `owner` always (null when none).
nlohmann::ordered_json db_status_json(const DbLiveStatus& s);
nlohmann::ordered_json db_sub_status_json(const DbSubStatus& s);

// Wall-clock milliseconds since the Unix epoch; 0 before it.
std::int64_t now_ms();
std::int64_t now_ms_at(std::chrono::system_clock::time_point t);

}  // namespace vm
