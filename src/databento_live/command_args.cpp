/*
 * Reads the named arguments of a start or subscribe request into typed structs, one camelCase key
 * per field. Values are passed on as received: trimming, replay checks and heartbeat clamping
 * happen later, in the command bodies that take these structs.
 */
#include "databento_live/command_args.h"

namespace vm {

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

}  // namespace vm
