#pragma once
// One bar: the element of every bar list the core answers and of `vm-bar`.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

namespace vm {

struct Bar {
  std::int64_t time = 0;  // start of the bar, milliseconds since the Unix epoch
  double open = 0, high = 0, low = 0, close = 0, volume = 0;
  bool operator==(const Bar&) const = default;
};

// {time, open, high, low, close, volume} in this order; a non-finite float is written as null.
nlohmann::ordered_json bar_to_json(const Bar& bar);
nlohmann::ordered_json bars_to_json(const std::vector<Bar>& bars);

}  // namespace vm
