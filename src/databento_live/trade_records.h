#pragma once
// The trade records of the live feed: one print, and the payload of one
// `vm-db-trades` event (one batch per subscription and flush).

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace vm::db {

struct Trade {
  std::int64_t t_ms = 0;  // epoch milliseconds
  double price = 0;
  std::uint32_t size = 0;
  std::int8_t side = 0;  // +1 buyer aggressor, -1 seller, 0 unknown
  bool operator==(const Trade&) const = default;
};

struct TradeBatch {
  std::string store_key;
  std::uint64_t generation = 0;
  std::vector<Trade> trades;  // oldest first, in routing order
};

// {"tMs","price","size","s"}; a non-finite price is written as null.
nlohmann::ordered_json trade_json(const Trade& t);
// {"storeKey","generation","trades"}
nlohmann::ordered_json trade_batch_json(const TradeBatch& b);

}  // namespace vm::db
