/*
 * Turns the arguments of a command call into typed structs, one decoder per argument shape. A
 * decoder starts from a default-built struct and fills it one field at a time through the reader;
 * the first field that fails ends it with that field's error, and the half-filled struct is
 * dropped. The order of the reads therefore decides which error the caller sees when several
 * arguments are bad. Decoders keep no state and have the shape that the command tables expect for
 * `Decode`, so an error here answers the command before its body runs. Relations between fields
 * are not checked here.
 */
#include "core/command_types.h"

namespace vm {

// Assigns the decoded value to `field` or returns the first error from the enclosing decoder.
#define VM_TAKE(field, expr)                          \
  do {                                                \
    auto vm_r_ = (expr);                              \
    if (!vm_r_) return std::move(vm_r_).take_error(); \
    field = std::move(*vm_r_);                        \
  } while (0)

Result<OpenLinkArgs> decode_open_link(const ArgReader& r) {
  OpenLinkArgs a;
  VM_TAKE(a.target, r.text("target"));
  return a;
}

Result<SyncViewMenuArgs> decode_sync_view_menu(const ArgReader& r) {
  SyncViewMenuArgs a;
  VM_TAKE(a.view, r.text("view"));
  // The key must match the call's camelCase spelling, not the member's name; a mismatch shows up
  // only at run time.
  VM_TAKE(a.rail_shown, r.boolean("railShown"));
  VM_TAKE(a.insights_open, r.boolean("insightsOpen"));
  return a;
}

Result<RthLiveStartArgs> decode_rth_live_start(const ArgReader& r) {
  RthLiveStartArgs a;
  VM_TAKE(a.symbol, r.text("symbol"));
  VM_TAKE(a.exchange, r.text("exchange"));
  VM_TAKE(a.store_key, r.text("storeKey"));
  // Read before the optional fields: a call with both a bad `generation` and a bad `url` is
  // answered with the error for `generation`.
  VM_TAKE(a.generation, r.u64("generation"));
  VM_TAKE(a.owner, r.opt_text("owner"));
  // Nothing here ties `user` to `password`, so one can arrive without the other and the body has
  // to handle that.
  VM_TAKE(a.user, r.opt_text("user"));
  VM_TAKE(a.password, r.opt_text("password"));
  VM_TAKE(a.system_name, r.opt_text("systemName"));
  VM_TAKE(a.url, r.opt_text("url"));
  VM_TAKE(a.remember, r.opt_boolean("remember"));
  return a;
}

Result<RthLiveSubscribeArgs> decode_rth_live_subscribe(const ArgReader& r) {
  RthLiveSubscribeArgs a;
  VM_TAKE(a.symbol, r.text("symbol"));
  VM_TAKE(a.exchange, r.text("exchange"));
  VM_TAKE(a.store_key, r.text("storeKey"));
  VM_TAKE(a.generation, r.u64("generation"));
  return a;
}

Result<OwnerArgs> decode_owner(const ArgReader& r) {
  OwnerArgs a;
  VM_TAKE(a.owner, r.text("owner"));
  return a;
}

Result<SymbolExchangeArgs> decode_symbol_exchange(const ArgReader& r) {
  SymbolExchangeArgs a;
  VM_TAKE(a.symbol, r.text("symbol"));
  VM_TAKE(a.exchange, r.text("exchange"));
  return a;
}

Result<RthListSystemsArgs> decode_rth_list_systems(const ArgReader& r) {
  RthListSystemsArgs a;
  VM_TAKE(a.url, r.opt_text("url"));
  return a;
}

Result<RthHistoryArgs> decode_rth_history(const ArgReader& r) {
  RthHistoryArgs a;
  VM_TAKE(a.symbol, r.text("symbol"));
  VM_TAKE(a.exchange, r.text("exchange"));
  VM_TAKE(a.start_ms, r.i64("startMs"));
  // The two ends are not compared: startMs 2000 with endMs 1000 decodes without an error, so the
  // body must cope with a reversed range.
  VM_TAKE(a.end_ms, r.i64("endMs"));
  return a;
}

Result<IbConnectArgs> decode_ib_connect(const ArgReader& r) {
  IbConnectArgs a;
  VM_TAKE(a.host, r.text("host"));
  // The 16-bit reader matches the member's type, so the assignment itself cannot narrow the value.
  VM_TAKE(a.port, r.u16("port"));
  VM_TAKE(a.client_id, r.i32("clientId"));
  return a;
}

Result<IbBarsArgs> decode_ib_bars(const ArgReader& r) {
  IbBarsArgs a;
  VM_TAKE(a.symbol, r.text("symbol"));
  VM_TAKE(a.exchange, r.text("exchange"));
  VM_TAKE(a.contract_month, r.text("contractMonth"));
  VM_TAKE(a.days, r.i64("days"));
  VM_TAKE(a.since_ms, r.i64("sinceMs"));
  return a;
}

Result<IbContractArgs> decode_ib_contract(const ArgReader& r) {
  IbContractArgs a;
  VM_TAKE(a.symbol, r.text("symbol"));
  VM_TAKE(a.exchange, r.text("exchange"));
  VM_TAKE(a.contract_month, r.text("contractMonth"));
  return a;
}

// There is no exchange here, unlike in the other contract decoders: a release is named by symbol
// and contract month alone.
Result<IbReleaseArgs> decode_ib_release(const ArgReader& r) {
  IbReleaseArgs a;
  VM_TAKE(a.symbol, r.text("symbol"));
  VM_TAKE(a.contract_month, r.text("contractMonth"));
  return a;
}

Result<IbBarsRangeArgs> decode_ib_bars_range(const ArgReader& r) {
  IbBarsRangeArgs a;
  VM_TAKE(a.symbol, r.text("symbol"));
  VM_TAKE(a.exchange, r.text("exchange"));
  VM_TAKE(a.contract_month, r.text("contractMonth"));
  VM_TAKE(a.days, r.i64("days"));
  VM_TAKE(a.end_ms, r.i64("endMs"));
  return a;
}

Result<IbBarsDailyArgs> decode_ib_bars_daily(const ArgReader& r) {
  IbBarsDailyArgs a;
  VM_TAKE(a.symbol, r.text("symbol"));
  VM_TAKE(a.exchange, r.text("exchange"));
  VM_TAKE(a.contract_month, r.text("contractMonth"));
  VM_TAKE(a.years, r.i32("years"));
  VM_TAKE(a.end_ms, r.i64("endMs"));
  return a;
}

Result<IbDoctorArgs> decode_ib_doctor(const ArgReader& r) {
  IbDoctorArgs a;
  VM_TAKE(a.host, r.text("host"));
  VM_TAKE(a.ports, r.u16_list("ports"));
  VM_TAKE(a.client_id, r.i32("clientId"));
  VM_TAKE(a.symbol, r.opt_text("symbol"));
  VM_TAKE(a.exchange, r.opt_text("exchange"));
  VM_TAKE(a.contract_month, r.opt_text("contractMonth"));
  return a;
}

Result<DbLiveStartArgs> decode_db_live_start(const ArgReader& r) {
  DbLiveStartArgs a;
  VM_TAKE(a.key, r.text("key"));
  VM_TAKE(a.dataset, r.text("dataset"));
  VM_TAKE(a.symbol, r.text("symbol"));
  VM_TAKE(a.store_key, r.text("storeKey"));
  VM_TAKE(a.generation, r.u64("generation"));
  VM_TAKE(a.replay_start_ms, r.opt_i64("replayStartMs"));
  VM_TAKE(a.heartbeat_secs, r.opt_u64("heartbeatSecs"));
  VM_TAKE(a.owner, r.opt_text("owner"));
  return a;
}

Result<DbLiveSubscribeArgs> decode_db_live_subscribe(const ArgReader& r) {
  DbLiveSubscribeArgs a;
  VM_TAKE(a.symbol, r.text("symbol"));
  VM_TAKE(a.store_key, r.text("storeKey"));
  VM_TAKE(a.generation, r.u64("generation"));
  VM_TAKE(a.replay_start_ms, r.opt_i64("replayStartMs"));
  return a;
}

Result<DatabentoFetchArgs> decode_databento_fetch(const ArgReader& r) {
  DatabentoFetchArgs a;
  VM_TAKE(a.method, r.text("method"));
  VM_TAKE(a.path, r.text("path"));
  VM_TAKE(a.params, r.text_pairs("params"));
  VM_TAKE(a.key, r.text("key"));
  return a;
}

// The fields sit one level down, inside a single `req` object, so this decoder looks them up
// itself instead of asking the reader for each by name.
Result<IqfeedHistoryArgs> decode_iqfeed_history(const ArgReader& r) {
  IqfeedHistoryArgs a;
  // Keeps the object alive for the whole function: `field` returns pointers into it, so it must
  // not be changed or moved while they are in use.
  nlohmann::json req;
  VM_TAKE(req, r.object("req"));
  // The fields of the request object are reported under the `req` key.
  auto field = [&](const char* name) -> const nlohmann::json* {
    auto it = req.find(name);
    // A null value counts as missing, so {"symbol": null} gets the same answer as a request
    // without `symbol`.
    return it == req.end() || it->is_null() ? nullptr : &*it;
  };
  const nlohmann::json* symbol = field("symbol");
  if (!symbol) return r.invalid("req", "missing field `symbol`");
  // Decoded before the next field is looked up: with a malformed `symbol` and no
  // `intervalSeconds`, the answer is about `symbol`.
  VM_TAKE(a.req.symbol, decode_text(r, "req", *symbol));
  const nlohmann::json* interval = field("intervalSeconds");
  if (!interval) return r.invalid("req", "missing field `intervalSeconds`");
  VM_TAKE(a.req.interval_seconds, decode_i64(r, "req", *interval));
  const nlohmann::json* days = field("days");
  if (!days) return r.invalid("req", "missing field `days`");
  // This decoder adds no bounds of its own to the interval or the days; a limit belongs in the
  // body or has to be added here.
  VM_TAKE(a.req.days, decode_i64(r, "req", *days));
  return a;
}

#undef VM_TAKE

}  // namespace vm
