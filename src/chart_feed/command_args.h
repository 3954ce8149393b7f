/*
 * Plain value structs that carry arguments from the decoders to the command coroutines, which take
 * them by value and so own their strings across suspensions. Each struct is filled by the decoder
 * declared for it below.
 */
#pragma once
// Decoded arguments of the ib_ commands, fields in decoding order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/command_args.h"

namespace vm {

struct IbConnectArgs {
  std::string host;
  std::uint16_t port = 0;
  std::int32_t client_id = 0;
};
struct IbBarsArgs {
  std::string symbol, exchange, contract_month;
  // In a snapshot, a since_ms below 1 selects all bars, so 0 means no filter.
  std::int64_t days = 0, since_ms = 0;
};
struct IbContractArgs {
  std::string symbol, exchange, contract_month;
};
struct IbReleaseArgs {
  std::string symbol, contract_month;
};
struct IbBarsRangeArgs {
  std::string symbol, exchange, contract_month;
  std::int64_t days = 0, end_ms = 0;
};
struct IbBarsDailyArgs {
  std::string symbol, exchange, contract_month;
  std::int32_t years = 0;
  std::int64_t end_ms = 0;
};
struct IbSymbolArgs {
  std::string symbol, exchange;
};
struct IbDoctorArgs {
  std::string host;
  std::vector<std::uint16_t> ports;
  std::int32_t client_id = 0;
  // An absent value stays distinct from an empty string, which the plain strings of the other
  // structs cannot express.
  std::optional<std::string> symbol, exchange, contract_month;
};

Result<IbConnectArgs> decode_ib_connect(const ArgReader& r);
Result<IbBarsArgs> decode_ib_bars(const ArgReader& r);
Result<IbContractArgs> decode_ib_contract(const ArgReader& r);
Result<IbReleaseArgs> decode_ib_release(const ArgReader& r);
Result<IbBarsRangeArgs> decode_ib_bars_range(const ArgReader& r);
Result<IbBarsDailyArgs> decode_ib_bars_daily(const ArgReader& r);
Result<IbSymbolArgs> decode_ib_symbol(const ArgReader& r);
Result<IbDoctorArgs> decode_ib_doctor(const ArgReader& r);

}  // namespace vm
