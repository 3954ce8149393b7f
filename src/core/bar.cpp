/*
 * Writes bars as JSON objects, with ordered_json keeping the keys in the order they are assigned,
 * where plain json would sort them.
 */
#include "core/bar.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace vm {

namespace {
nlohmann::ordered_json finite_or_null(double v) {
  return std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json(nullptr);
}
}  // namespace

nlohmann::ordered_json bar_to_json(const Bar& bar) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["time"] = bar.time;
  j["open"] = finite_or_null(bar.open);
  j["high"] = finite_or_null(bar.high);
  j["low"] = finite_or_null(bar.low);
  j["close"] = finite_or_null(bar.close);
  j["volume"] = finite_or_null(bar.volume);
  return j;
}

nlohmann::ordered_json bars_to_json(const std::vector<Bar>& bars) {
  // Made an array up front so that an empty list gives [] and not null.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& b : bars) out.push_back(bar_to_json(b));
  return out;
}

}  // namespace vm
