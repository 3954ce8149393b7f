#pragma once
// The trade records both live feeds publish (`vm-rth-trades`, `vm-db-trades`)
// and the JSON writer of the feeds' records.
//
// JSON forms are compact (no spaces), keys in a fixed order, integers exact
// over the whole 64-bit range, a float as the shortest decimal that reads
// back to the same value, a non-finite float as null. Texts must be valid
// UTF-8; writing one that is not fails with the writer's error text.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/result.h"

namespace vm {

struct Trade {
  std::int64_t t_ms = 0;  // trade time, ms since 1970-01-01 UTC
  double price = 0;
  std::uint32_t size = 0;  // 0 when the source gave none
  std::int8_t s = 0;       // aggressor: +1 buyer, -1 seller, 0 unknown
  bool operator==(const Trade&) const = default;
};

struct TradeBatch {
  std::string store_key;
  std::uint64_t generation = 0;
  std::vector<Trade> trades;  // oldest first
};

// {"tMs","price","size","s"} and {"storeKey","generation","trades"}.
nlohmann::ordered_json to_ordered_json(const Trade& t);
nlohmann::ordered_json to_ordered_json(const TradeBatch& b);

// The compact text of a JSON value: keys in the value's order, shortest
// round-trip floats, non-finite floats as null. Fails on invalid UTF-8.
Result<std::string> json_text(const nlohmann::ordered_json& value);

}  // namespace vm
