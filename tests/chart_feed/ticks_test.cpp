/*
 * Feeds sequences of tick events to ib_tick_to_print and checks, after each one, the print it
 * returns and the delayed flag it leaves. The state carries the last price, a pending size and
 * that flag from step to step, so the order of steps within a case matters. The JSON form of a
 * tick and the length of the repeat window are pinned separately.
 */
#include "chart_feed/ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

namespace vm {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A price alone names no size type, so -1 stands in the field where price_size puts one.
IbTickEvent price(int type, double p) { return {IbTickEvent::Kind::price, type, p, -1, 0}; }
IbTickEvent size(int type, double s) { return {IbTickEvent::Kind::size, type, 0, -1, s}; }
IbTickEvent price_size(int type, double p, double s) {
  // Type 68 is paired with size type 71, and any other price type with 5. That holds for ignored
  // types such as 2 as well.
  return {IbTickEvent::Kind::price_with_size, type, p, type == 68 ? 71 : 5, s};
}

// An empty print means the event must produce nothing. The flag defaults to false, so after a
// delayed event each later step of the case has to set it to true.
struct Step {
  IbTickEvent event;
  std::int64_t at_ms;
  std::optional<IbPrint> print;
  bool delayed_after = false;
};

struct Case {
  const char* what;
  std::vector<Step> steps;
};

const std::int64_t t = 1767366000000;

TEST(IbTickToPrint, Sequences) {
  // Take price_size(4, 5000.25, 3) at t: it prints and leaves 3 pending. A size of 3 at t + 150 is
  // the same trade and gives nothing, while at t + 151 it prints again at 5000.25. The swallowed
  // repeat uses up the pending size, so the next equal size prints. A refused plain price clears
  // the pending size too, but a refused price-with-size leaves it.
  const Case cases[] = {
      {"a last price prints with size 0", {{price(4, 5000.25), t, IbPrint{5000.25, 0}}}},
      {"the size that repeats a price-with-size within 150 ms is the same trade",
       {{price_size(4, 5000.25, 3), t, IbPrint{5000.25, 3}}, {size(5, 3), t + 100, std::nullopt}}},
      {"150 ms is still within",
       {{price_size(4, 5000.25, 3), t, IbPrint{5000.25, 3}}, {size(5, 3), t + 150, std::nullopt}}},
      {"after 150 ms it is a new print",
       {{price_size(4, 5000.25, 3), t, IbPrint{5000.25, 3}}, {size(5, 3), t + 151, IbPrint{5000.25, 3}}}},
      {"another size is a new print",
       {{price_size(4, 5000.25, 3), t, IbPrint{5000.25, 3}}, {size(5, 2), t + 100, IbPrint{5000.25, 2}}}},
      {"a clock that went back counts as within",
       {{price_size(4, 5000.25, 3), t, IbPrint{5000.25, 3}}, {size(5, 3), t - 5000, std::nullopt}}},
      {"a second repeat is printed: the first one cleared the pending size",
       {{price_size(4, 5000.25, 3), t, IbPrint{5000.25, 3}},
        {size(5, 3), t + 10, std::nullopt},
        {size(5, 3), t + 20, IbPrint{5000.25, 3}}}},
      {"a refused price still clears the pending size",
       {{price_size(4, 5000.25, 3), t, IbPrint{5000.25, 3}},
        {price(4, kNaN), t + 10, std::nullopt},
        {size(5, 3), t + 20, IbPrint{5000.25, 3}}}},
      {"a size before any price gives nothing", {{size(5, 3), t, std::nullopt}}},
      {"bad prices give nothing and keep the last price",
       {{price(4, 5000.25), t, IbPrint{5000.25, 0}},
        {price(4, 0), t, std::nullopt},
        {price(4, -1), t, std::nullopt},
        {price(4, kInf), t, std::nullopt},
        {price_size(4, kNaN, 2), t, std::nullopt},
        {size(5, 4), t, IbPrint{5000.25, 4}}}},
      {"a refused price-with-size leaves the pending size as it was",
       {{price_size(4, 5000.25, 3), t, IbPrint{5000.25, 3}},
        {price_size(4, -2, 3), t + 5, std::nullopt},
        {size(5, 3), t + 10, std::nullopt}}},
      {"bad sizes become 0",
       {{price(4, 5000.25), t, IbPrint{5000.25, 0}},
        {size(5, -1), t, IbPrint{5000.25, 0}},
        {size(5, kNaN), t, IbPrint{5000.25, 0}},
        {size(5, kInf), t, IbPrint{5000.25, 0}},
        {price_size(4, 5001, kNaN), t, IbPrint{5001, 0}}}},
      {"a delayed price marks this print and every later one",
       {{price(68, 5000.25), t, IbPrint{5000.25, 0}, true}, {price(4, 5001), t, IbPrint{5001, 0}, true}}},
      {"a delayed size marks the stream",
       {{price(4, 5000.25), t, IbPrint{5000.25, 0}}, {size(71, 2), t, IbPrint{5000.25, 2}, true}}},
      {"a delayed price-with-size too", {{price_size(68, 5000.25, 1), t, IbPrint{5000.25, 1}, true}}},
      {"other tick types change nothing",
       {{price_size(4, 5000.25, 3), t, IbPrint{5000.25, 3}},
        {size(8, 3), t + 10, std::nullopt},  // volume: the pending size stays
        {price(1, 4999), t + 20, std::nullopt},
        {price_size(2, 5001, 9), t + 30, std::nullopt},
        {size(5, 3), t + 40, std::nullopt}}},
      {"a refused delayed price still marks the stream", {{price(68, kNaN), t, std::nullopt, true}}},
  };
  for (const auto& c : cases) {
    // Each case starts from a new state, so no price, pending size or delayed mark leaks in from
    // the case before.
    IbTickState state;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const auto& s = c.steps[i];
      auto got = ib_tick_to_print(state, s.event, s.at_ms);
      // Plain equality works because a NaN size comes out as 0. A NaN in a print would not equal
      // even itself.
      EXPECT_EQ(got, s.print) << c.what << ", step " << i;
      // The flag is checked on steps without a print too, since a refused delayed price still has
      // to set it.
      EXPECT_EQ(state.delayed, s.delayed_after) << c.what << ", step " << i;
    }
  }
}

// Comparing text pins the number forms as well as the key order: the size 3 is written as 3.0 and
// the time as an integer.
TEST(IbTickJson, KeysInOrder) {
  IbTick tick{"ES:202609", 5000.25, 3, 1767366000123, true};
  EXPECT_EQ(to_json(tick).dump(),
            R"({"contract":"ES:202609","price":5000.25,"size":3.0,"at":1767366000123,"delayed":true})");
}

// The table uses literal offsets of 150 and 151 ms, so its boundary cases hold only for this
// value.
TEST(IbTickLimits, TheSizeRepeatWindowIs150Ms) { EXPECT_EQ(kIbSizeRepeatWindowMs, 150); }

}  // namespace
}  // namespace vm
