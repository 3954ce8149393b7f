/*
 * Carries raw request values from the decoders to the db_live_ command bodies. Optional fields
 * keep "not given" apart from any value, so the body picks the default: a start without an owner
 * belongs to "main".
 */
#pragma once
// Decoded arguments of the db_live_ commands, fields in decoding order.

#include <cstdint>
#include <optional>
#include <string>

#include "core/command_args.h"

namespace vm {

struct DbLiveStartArgs {
  std::string key, dataset, symbol, store_key;
  std::uint64_t generation = 0;
  std::optional<std::int64_t> replay_start_ms;
  std::optional<std::uint64_t> heartbeat_secs;
  std::optional<std::string> owner;
};
struct DbLiveSubscribeArgs {
  std::string symbol, store_key;
  std::uint64_t generation = 0;
  std::optional<std::int64_t> replay_start_ms;
};

Result<DbLiveStartArgs> decode_db_live_start(const ArgReader& r);
Result<DbLiveSubscribeArgs> decode_db_live_subscribe(const ArgReader& r);

}  // namespace vm
