/*
 * Builds the live feed's status report and turns it into JSON. The snapshot copies the
 * session-wide fields and then the subscription list, each under its own mutex, into a
 * DbLiveStatus that owns its data, so the JSON functions need no lock. The clock helpers at the
 * end give wall-clock milliseconds.
 */
#include "databento_live/status.h"

#include <nlohmann/json.hpp>

namespace vm {

DbLiveStatus db_status_snapshot(DbShared& shared, bool task_finished) {
  DbLiveStatus out;
  {
    std::lock_guard lock(shared.status_mu);
    const DbStatus& st = shared.status;
    out.running = st.running;
    out.connected = st.connected;
    out.dataset = st.dataset;
    out.last_error = st.last_error;
    out.last_msg_ms = st.last_msg_ms;
    out.batches = st.batches;
    out.unrouted = st.unrouted;
    out.reconnects = st.reconnects;
  }
  {
    // The status lock is released by now, so the two halves of the report may show slightly
    // different moments.
    std::lock_guard lock(shared.subs_mu);
    if (!shared.subs.empty()) {
      // Starts true so the loop can AND each entry into it: flags true, false give false. With no
      // entries it stays false.
      out.replay_done = true;
      const DbSub& first = shared.subs.front();
      out.symbol = first.symbol;
      out.store_key = first.store_key;
      out.generation = first.generation;
    }
    for (const DbSub& sub : shared.subs) {
      out.replay_done = out.replay_done && sub.replay_done;
      out.trades += sub.trades;
      if (sub.last_trade_ms > out.last_trade_ms) out.last_trade_ms = sub.last_trade_ms;
      out.subs.push_back(
          {sub.symbol, sub.store_key, sub.generation, sub.owner, sub.replay_done, sub.trades, sub.last_trade_ms});
    }
  }
  // Applied last, over the copied flags, which a task that ended early may have left true.
  if (task_finished) {
    out.running = false;
    out.connected = false;
  }
  return out;
}

nlohmann::ordered_json db_sub_status_json(const DbSubStatus& s) {
  nlohmann::ordered_json j;
  j["symbol"] = s.symbol;
  j["storeKey"] = s.store_key;
  j["generation"] = s.generation;
  if (s.owner)
    j["owner"] = *s.owner;
  else
    j["owner"] = nullptr;
  j["replayDone"] = s.replay_done;
  j["trades"] = s.trades;
  j["lastTradeMs"] = s.last_trade_ms;
  return j;
}

nlohmann::ordered_json db_status_json(const DbLiveStatus& s) {
  nlohmann::ordered_json j;
  j["running"] = s.running;
  j["connected"] = s.connected;
  j["replayDone"] = s.replay_done;
  j["storeKey"] = s.store_key;
  j["symbol"] = s.symbol;
  j["dataset"] = s.dataset;
  j["lastTradeMs"] = s.last_trade_ms;
  j["lastMsgMs"] = s.last_msg_ms;
  j["trades"] = s.trades;
  j["batches"] = s.batches;
  j["reconnects"] = s.reconnects;
  j["generation"] = s.generation;
  j["unrouted"] = s.unrouted;
  if (s.last_error) j["lastError"] = *s.last_error;
  auto subs = nlohmann::ordered_json::array();
  for (const auto& sub : s.subs) subs.push_back(db_sub_status_json(sub));
  j["subs"] = std::move(subs);
  return j;
}

std::int64_t now_ms_at(std::chrono::system_clock::time_point t) {
  auto since = t.time_since_epoch();
  // Tested before the cast, which cuts towards zero: 1500 microseconds before the epoch would
  // otherwise give -1.
  if (since.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

std::int64_t now_ms() { return now_ms_at(std::chrono::system_clock::now()); }

}  // namespace vm
