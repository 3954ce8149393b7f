/*
 * Writes a trade, or a batch with its store key and generation, as JSON with keys in insertion
 * order.
 */
#include "databento_live/trade_records.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace vm::db {

nlohmann::ordered_json trade_json(const Trade& t) {
  nlohmann::ordered_json j;
  j["tMs"] = t.t_ms;
  // JSON has no NaN or infinity, so such a price becomes null and the key stays present.
  if (std::isfinite(t.price))
    j["price"] = t.price;
  else
    j["price"] = nullptr;
  j["size"] = t.size;
  j["s"] = static_cast<int>(t.side);
  return j;
}

nlohmann::ordered_json trade_batch_json(const TradeBatch& b) {
  nlohmann::ordered_json j;
  j["storeKey"] = b.store_key;
  j["generation"] = b.generation;
  auto trades = nlohmann::ordered_json::array();
  for (const auto& t : b.trades) trades.push_back(trade_json(t));
  j["trades"] = std::move(trades);
  return j;
}

}  // namespace vm::db
