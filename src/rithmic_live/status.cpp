/*
 * Builds the answer to a status request from a session's shared state. Values are copied out under
 * the locks, with trade totals worked out over the subscriptions, and turned into JSON afterwards
 * with no lock held.
 */
#include "rithmic_live/status.h"

namespace vm {

RthLiveStatus rth_status_snapshot(const RthShared& shared, const TaskHandle<void>& task) {
  RthLiveStatus out;
  shared.status.with([&](const RthStatus& s) {
    out.system_name = s.system_name;
    out.fcm_id = s.fcm_id;
    out.ib_id = s.ib_id;
    out.last_error = s.last_error;
    out.last_msg_ms = s.last_msg_ms;
    out.batches = s.batches;
    out.unrouted = s.unrouted;
    out.lagged = s.lagged;
    out.reconnects = s.reconnects;
    out.running = s.running;
    out.connected = s.connected;
    out.logged_in = s.logged_in;
    out.forced_logout = s.forced_logout;
    out.login_saved = s.login_saved;
  });
  shared.subs.with([&](const std::vector<RthSub>& subs) {
    // The first entry also fills the top-level fields; with no entries they keep their defaults.
    if (!subs.empty()) {
      out.store_key = subs.front().store_key;
      out.symbol = subs.front().symbol;
      out.generation = subs.front().generation;
    }
    out.subs.reserve(subs.size());
    for (const auto& sub : subs) {
      out.trades += sub.trades;
      if (sub.last_trade_ms > out.last_trade_ms) out.last_trade_ms = sub.last_trade_ms;
      out.subs.push_back(sub_status(sub));
    }
  });
  // A task that was aborted had no chance to write its closing status, so its stored flags may
  // still say true.
  if (task.finished()) {
    out.running = false;
    out.connected = false;
  }
  return out;
}

RthLiveStatus rth_empty_status() { return RthLiveStatus{}; }

Answer live_status_answer(const RthLiveStatus& status) {
  nlohmann::ordered_json j = to_ordered_json(status);
  // Writing the text checks every string; a failure is the command's error.
  auto text = json_text(j);
  // The text itself is dropped; the answer carries the JSON value.
  if (!text) return std::move(text).take_error();
  return nlohmann::json(j);
}

}  // namespace vm
