/*
 * Turns the state of a session and its subscriptions into status records and those records into
 * JSON. The session's form nests the form of each subscription under "subs". Keys come out in the
 * order they are assigned here, because ordered_json keeps insertion order.
 */
#include "rithmic_live/records.h"

namespace vm {

using nlohmann::ordered_json;

namespace {

// Keeps the key in the object with a null value when there is no text.
ordered_json opt_text_or_null(const std::optional<std::string>& v) {
  return v ? ordered_json(*v) : ordered_json(nullptr);
}

}  // namespace

RthSubStatus sub_status(const RthSub& sub) {
  // Filled by position, so this list must follow the field order of RthSubStatus; two swapped
  // strings would still compile.
  return RthSubStatus{sub.symbol,     sub.exchange, sub.store_key, sub.generation,   sub.owner,
                      sub.subscribed, sub.rejected, sub.trades,    sub.last_trade_ms};
}

ordered_json to_ordered_json(const RthSubStatus& s) {
  ordered_json j = ordered_json::object();
  j["symbol"] = s.symbol;
  j["exchange"] = s.exchange;
  j["storeKey"] = s.store_key;
  j["generation"] = s.generation;
  j["owner"] = opt_text_or_null(s.owner);
  j["subscribed"] = s.subscribed;
  // Left out when unset, unlike "owner", which is then null.
  if (s.rejected) j["rejected"] = *s.rejected;
  j["trades"] = s.trades;
  j["lastTradeMs"] = s.last_trade_ms;
  return j;
}

ordered_json to_ordered_json(const RthLiveStatus& s) {
  ordered_json j = ordered_json::object();
  j["running"] = s.running;
  j["connected"] = s.connected;
  j["loggedIn"] = s.logged_in;
  j["systemName"] = s.system_name;
  if (s.fcm_id) j["fcmId"] = *s.fcm_id;
  if (s.ib_id) j["ibId"] = *s.ib_id;
  j["storeKey"] = s.store_key;
  j["symbol"] = s.symbol;
  j["lastTradeMs"] = s.last_trade_ms;
  j["lastMsgMs"] = s.last_msg_ms;
  j["trades"] = s.trades;
  j["batches"] = s.batches;
  j["reconnects"] = s.reconnects;
  j["generation"] = s.generation;
  j["unrouted"] = s.unrouted;
  j["lagged"] = s.lagged;
  j["forcedLogout"] = s.forced_logout;
  if (s.last_error) j["lastError"] = *s.last_error;
  if (s.login_saved) j["loginSaved"] = *s.login_saved;
  // Starts as an array, so a session without subscriptions gives [] and not null.
  ordered_json subs = ordered_json::array();
  for (const auto& sub : s.subs) subs.push_back(to_ordered_json(sub));
  j["subs"] = std::move(subs);
  return j;
}

}  // namespace vm
