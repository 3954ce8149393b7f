#pragma once
// Live prices: the tick events of a market-data subscription as this feed
// reads them, and the rule that turns them into prints for `vm-tick`.
// Pure: the receive time is an argument.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace vm {

// TWS tick types this feed reads.
namespace tws_tick {
inline constexpr int last = 4;
inline constexpr int last_size = 5;
inline constexpr int delayed_last = 68;
inline constexpr int delayed_last_size = 71;
}  // namespace tws_tick

struct IbTickEvent {
  enum class Kind { price, size, price_with_size };
  Kind kind = Kind::price;
  int tick_type = 0;  // the price tick type for price events, the size tick type for size events
  double price = 0;
  int size_tick_type = -1;  // price-with-size only
  double size = 0;
};

struct IbTickState {
  struct Pending {
    double size = 0;
    std::int64_t at_ms = 0;
  };
  std::optional<double> last_price;
  std::optional<Pending> pending_size;
  bool delayed = false;
};

struct IbPrint {
  double price = 0, size = 0;
  bool operator==(const IbPrint&) const = default;
};

// A size event that repeats the size of the price-with-size event printed at
// most this long before it is the same trade reported twice.
inline constexpr std::int64_t kIbSizeRepeatWindowMs = 150;

// x when finite and above 0, else 0.
double ib_sanitised_size(double x);

std::optional<IbPrint> ib_tick_to_print(IbTickState& state, const IbTickEvent& event, std::int64_t now_ms);

struct IbTick {
  std::string contract;
  double price = 0, size = 0;
  std::int64_t at = 0;
  bool delayed = false;
};

// {contract, price, size, at, delayed}.
nlohmann::ordered_json to_json(const IbTick& t);

}  // namespace vm
