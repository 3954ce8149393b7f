#include "rithmic_live/records.h"

#include <charconv>
#include <cmath>

namespace vm {

using nlohmann::ordered_json;

namespace {

ordered_json opt_text_or_null(const std::optional<std::string>& v) {
  return v ? ordered_json(*v) : ordered_json(nullptr);
}

ordered_json float_or_null(double v) { return std::isfinite(v) ? ordered_json(v) : ordered_json(nullptr); }

void write(std::string& out, const ordered_json& v) {
  switch (v.type()) {
    case ordered_json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        out += ordered_json(it.key()).dump(-1, ' ', false, ordered_json::error_handler_t::strict);
        out += ':';
        write(out, it.value());
      }
      out += '}';
      break;
    }
    case ordered_json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        write(out, e);
      }
      out += ']';
      break;
    }
    case ordered_json::value_t::number_float: {
      double d = v.get<double>();
      if (!std::isfinite(d)) {
        out += "null";
        break;
      }
      // std::to_chars without a precision gives the shortest round-trip form.
      char buf[64];
      auto res = std::to_chars(buf, buf + sizeof buf, d);
      out.append(buf, res.ptr);
      break;
    }
    default:
      out += v.dump(-1, ' ', false, ordered_json::error_handler_t::strict);
  }
}

}  // namespace

RthSubStatus sub_status(const RthSub& sub) {
  return RthSubStatus{sub.symbol,     sub.exchange, sub.store_key, sub.generation, sub.owner,
                      sub.subscribed, sub.rejected, sub.trades,    sub.last_trade_ms};
}

ordered_json to_ordered_json(const Trade& t) {
  ordered_json j = ordered_json::object();
  j["tMs"] = t.t_ms;
  j["price"] = float_or_null(t.price);
  j["size"] = t.size;
  j["s"] = static_cast<int>(t.s);
  return j;
}

ordered_json to_ordered_json(const TradeBatch& b) {
  ordered_json j = ordered_json::object();
  j["storeKey"] = b.store_key;
  j["generation"] = b.generation;
  ordered_json trades = ordered_json::array();
  for (const auto& t : b.trades) trades.push_back(to_ordered_json(t));
  j["trades"] = std::move(trades);
  return j;
}

ordered_json to_ordered_json(const RthSubStatus& s) {
  ordered_json j = ordered_json::object();
  j["symbol"] = s.symbol;
  j["exchange"] = s.exchange;
  j["storeKey"] = s.store_key;
  j["generation"] = s.generation;
  j["owner"] = opt_text_or_null(s.owner);
  j["subscribed"] = s.subscribed;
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
  ordered_json subs = ordered_json::array();
  for (const auto& sub : s.subs) subs.push_back(to_ordered_json(sub));
  j["subs"] = std::move(subs);
  return j;
}

Result<std::string> json_text(const ordered_json& value) {
  std::string out;
  try {
    write(out, value);
  } catch (const ordered_json::exception& e) {
    return fail(e.what());
  }
  return out;
}

}  // namespace vm
