/*
 * Turns market-data events into prints, with a state carried from one event to the next. A usable
 * price is remembered so that a later size event can be printed at it, and a price-with-size
 * leaves its size behind so that the repeat which follows can be dropped. Events must therefore be
 * passed in the order they arrived, with one state per subscription.
 */
#include "chart_feed/ticks.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace vm {

namespace {
bool usable_price(double p) { return std::isfinite(p) && p > 0; }
}  // namespace

double ib_sanitised_size(double x) { return std::isfinite(x) && x > 0 ? x : 0.0; }

std::optional<IbPrint> ib_tick_to_print(IbTickState& state, const IbTickEvent& event, std::int64_t now_ms) {
  switch (event.kind) {
    case IbTickEvent::Kind::price: {
      if (event.tick_type != tws_tick::last && event.tick_type != tws_tick::delayed_last) return std::nullopt;
      // Stays set once a delayed tick was seen; nothing here clears it.
      if (event.tick_type == tws_tick::delayed_last) state.delayed = true;
      // Any last price ends the pairing with an earlier price-with-size, even
      // one refused below.
      state.pending_size.reset();
      if (!usable_price(event.price)) return std::nullopt;
      state.last_price = event.price;
      // A bare price brings no size, so it prints with 0; a later size event prints this price
      // again with its size.
      return IbPrint{event.price, 0};
    }
    case IbTickEvent::Kind::size: {
      if (event.tick_type != tws_tick::last_size && event.tick_type != tws_tick::delayed_last_size) return std::nullopt;
      if (event.tick_type == tws_tick::delayed_last_size) state.delayed = true;
      auto pending = state.pending_size;
      // Cleared whether it matches or not, so one price-with-size absorbs at most one size event:
      // after 100 at 0 ms, a 100 at 50 ms is dropped and another at 60 ms prints.
      state.pending_size.reset();
      double size = ib_sanitised_size(event.size);
      // The gateway follows a price-with-size with a size event of the same
      // trade; a clock that went back still counts as within the window.
      if (pending && now_ms - pending->at_ms <= kIbSizeRepeatWindowMs && size == pending->size) return std::nullopt;
      // A size that comes before any usable price has nothing to be printed at.
      if (!state.last_price) return std::nullopt;
      return IbPrint{*state.last_price, size};
    }
    case IbTickEvent::Kind::price_with_size: {
      if (event.tick_type != tws_tick::last && event.tick_type != tws_tick::delayed_last) return std::nullopt;
      if (event.tick_type == tws_tick::delayed_last) state.delayed = true;
      if (!usable_price(event.price)) return std::nullopt;
      double size = ib_sanitised_size(event.size);
      state.last_price = event.price;
      state.pending_size = IbTickState::Pending{size, now_ms};
      return IbPrint{event.price, size};
    }
  }
  return std::nullopt;
}

nlohmann::ordered_json to_json(const IbTick& t) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["contract"] = t.contract;
  j["price"] = t.price;
  j["size"] = t.size;
  j["at"] = t.at;
  j["delayed"] = t.delayed;
  return j;
}

}  // namespace vm
