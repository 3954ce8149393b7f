#pragma once
// The records of the Rithmic live feed and their exact JSON forms (see
// trade_records.h for the JSON rules).

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/trade_records.h"

namespace vm {

// One live subscription of the session.
struct RthSub {
  std::string symbol;          // trimmed, upper case
  std::string exchange;        // trimmed, upper case
  std::string store_key;       // as the front end gave it
  std::vector<Trade> pending;  // routed, not yet emitted
  std::optional<std::string> owner;
  std::optional<std::string> rejected;  // why the subscription was refused on this connection
  std::uint64_t generation = 0;
  std::uint64_t trades = 0;
  std::int64_t last_trade_ms = 0;
  bool subscribed = false;
};

// The session's mutable status, written by the session task.
struct RthStatus {
  bool running = true;
  bool connected = false;
  bool logged_in = false;
  std::string system_name;
  std::optional<std::string> fcm_id;
  std::optional<std::string> ib_id;
  std::int64_t last_msg_ms = 0;
  std::uint64_t batches = 0;
  std::uint32_t reconnects = 0;
  std::uint64_t unrouted = 0;
  std::uint64_t lagged = 0;
  bool forced_logout = false;
  std::optional<std::string> last_error;
  std::optional<bool> login_saved;
};

struct RthSubStatus {
  std::string symbol, exchange, store_key;
  std::uint64_t generation = 0;
  std::optional<std::string> owner;
  bool subscribed = false;
  std::optional<std::string> rejected;
  std::uint64_t trades = 0;
  std::int64_t last_trade_ms = 0;
};

struct RthLiveStatus {
  bool running = false;
  bool connected = false;
  bool logged_in = false;
  std::string system_name;
  std::optional<std::string> fcm_id, ib_id;
  std::string store_key, symbol;
  std::int64_t last_trade_ms = 0;
  std::int64_t last_msg_ms = 0;
  std::uint64_t trades = 0;
  std::uint64_t batches = 0;
  std::uint32_t reconnects = 0;
  std::uint64_t generation = 0;
  std::uint64_t unrouted = 0;
  std::uint64_t lagged = 0;
  bool forced_logout = false;
  std::optional<std::string> last_error;
  std::optional<bool> login_saved;
  std::vector<RthSubStatus> subs;
};

RthSubStatus sub_status(const RthSub& sub);

// Structured JSON forms, keys in their order.
nlohmann::ordered_json to_ordered_json(const RthSubStatus& s);
nlohmann::ordered_json to_ordered_json(const RthLiveStatus& s);

}  // namespace vm
