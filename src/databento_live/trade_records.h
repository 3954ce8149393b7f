#pragma once
// The trade records of the live feed are the shared ones both feeds publish.

#include "core/trade_records.h"

namespace vm::db {

using vm::Trade;
using vm::TradeBatch;

inline nlohmann::ordered_json trade_json(const Trade& t) { return to_ordered_json(t); }
inline nlohmann::ordered_json trade_batch_json(const TradeBatch& b) { return to_ordered_json(b); }

}  // namespace vm::db
