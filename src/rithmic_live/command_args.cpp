#include "rithmic_live/command_args.h"

namespace vm {

Result<RthLiveStartArgs> decode_rth_live_start(const ArgReader& r) {
  RthLiveStartArgs a;
  VM_TAKE(a.symbol, r.text("symbol"));
  VM_TAKE(a.exchange, r.text("exchange"));
  VM_TAKE(a.store_key, r.text("storeKey"));
  VM_TAKE(a.generation, r.u64("generation"));
  VM_TAKE(a.owner, r.opt_text("owner"));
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

Result<RthSymbolArgs> decode_rth_symbol(const ArgReader& r) {
  RthSymbolArgs a;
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
  VM_TAKE(a.end_ms, r.i64("endMs"));
  return a;
}

}  // namespace vm
