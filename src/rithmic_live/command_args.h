#pragma once
// Decoded arguments of the rth_ commands, fields in decoding order.

#include <cstdint>
#include <optional>
#include <string>

#include "core/command_args.h"

namespace vm {

struct RthLiveStartArgs {
  std::string symbol, exchange, store_key;
  std::uint64_t generation = 0;
  std::optional<std::string> owner, user, password, system_name, url;
  std::optional<bool> remember;
};
struct RthLiveSubscribeArgs {
  std::string symbol, exchange, store_key;
  std::uint64_t generation = 0;
};
struct RthSymbolArgs {
  std::string symbol, exchange;
};
struct RthListSystemsArgs {
  std::optional<std::string> url;
};
struct RthHistoryArgs {
  std::string symbol, exchange;
  std::int64_t start_ms = 0, end_ms = 0;
};

Result<RthLiveStartArgs> decode_rth_live_start(const ArgReader& r);
Result<RthLiveSubscribeArgs> decode_rth_live_subscribe(const ArgReader& r);
Result<RthSymbolArgs> decode_rth_symbol(const ArgReader& r);
Result<RthListSystemsArgs> decode_rth_list_systems(const ArgReader& r);
Result<RthHistoryArgs> decode_rth_history(const ArgReader& r);

}  // namespace vm
