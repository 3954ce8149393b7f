#pragma once
// The long-running Databento live session task and its parts.

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/app_handle.h"
#include "databento_live/dbn_decoder.h"
#include "databento_live/limits.h"
#include "databento_live/live_client.h"
#include "databento_live/state.h"

namespace vm {

// One subscription to send: which entry, and where its replay starts (none: live only).
struct DbSubEntry {
  std::string symbol;
  std::size_t index = 0;
  std::optional<db::EpochNanos> start;
  bool operator==(const DbSubEntry&) const = default;
};

// `last_ts_event` itself when the entry has routed a trade (the replayed trades
// at it that were routed already are dropped, see DbSub), else its replay start.
std::optional<db::EpochNanos> db_sub_start(const DbSub& sub);
// These three are called with the list locked.
std::vector<DbSubEntry> collect_db_unsubscribed(const std::vector<DbSub>& subs);
std::vector<DbSubEntry> collect_db_resubscribe(const std::vector<DbSub>& subs);
std::vector<std::size_t> replaying_db_subs(const std::vector<DbSub>& subs);

// Emits one `vm-db-trades` batch per entry with pending trades and counts them.
void flush_db_trades(AppHandle& app, DbShared& shared);

// Sends one trades subscription by raw symbol for the entry.
boost::asio::awaitable<std::optional<db::ClientError>> db_live_send_subscription(db::LiveClient& client,
                                                                                 const DbSubEntry& entry);

// The gateway's instrument ids of this connection, mapped to list indices.
using DbInstrumentMap = std::unordered_map<std::uint32_t, std::size_t>;

// A trade as the windows see it; none for a trade without a usable price.
std::optional<db::Trade> db_trade_from(const db::TradeRecord& r);

// Applies one decoded record to the shared records; `now` is now_ms().
void apply_db_record(DbShared& shared, DbInstrumentMap& instruments, const db::DbnRecord& record, std::int64_t now,
                     std::int64_t caught_up_ms);

// Runs until a fatal error (running false) or until aborted.
boost::asio::awaitable<void> db_live_session_task(AppHandle* app, std::string key, std::string dataset,
                                                  std::shared_ptr<DbShared> shared, std::uint64_t heartbeat_secs,
                                                  db::DbLiveLimits limits);

}  // namespace vm
