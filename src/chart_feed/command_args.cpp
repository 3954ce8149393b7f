/*
 * Builds the argument struct of each ib_ command from an ArgReader, one named argument at a time.
 * The quoted camelCase keys are what the caller must send, while the struct fields can be renamed
 * freely. Reads follow the field order of the header. Nothing here limits a number beyond the
 * integer width it is read with.
 */
#include "chart_feed/command_args.h"

namespace vm {

Result<IbConnectArgs> decode_ib_connect(const ArgReader& r) {
  IbConnectArgs a;
  VM_TAKE(a.host, r.text("host"));
  VM_TAKE(a.port, r.u16("port"));
  VM_TAKE(a.client_id, r.i32("clientId"));
  return a;
}

Result<IbBarsArgs> decode_ib_bars(const ArgReader& r) {
  IbBarsArgs a;
  VM_TAKE(a.symbol, r.text("symbol"));
  VM_TAKE(a.exchange, r.text("exchange"));
  VM_TAKE(a.contract_month, r.text("contractMonth"));
  // Not clamped here: 0 passes through, and ib_bars_day_count is what maps it to 5.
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

// No exchange is read, so a release names its contract by symbol and month alone.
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
  // The contract parts use the optional reader, unlike host, ports and clientId above.
  VM_TAKE(a.symbol, r.opt_text("symbol"));
  VM_TAKE(a.exchange, r.opt_text("exchange"));
  VM_TAKE(a.contract_month, r.opt_text("contractMonth"));
  return a;
}

// Serves both ib_bars_contfut and ib_depth_probe, so a change here affects two commands.
Result<IbSymbolArgs> decode_ib_symbol(const ArgReader& r) {
  IbSymbolArgs a;
  VM_TAKE(a.symbol, r.text("symbol"));
  VM_TAKE(a.exchange, r.text("exchange"));
  return a;
}

}  // namespace vm
