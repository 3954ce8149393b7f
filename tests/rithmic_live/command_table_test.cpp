// The rth_ command table: names, where each runs, argument decoding.
#include "rithmic_live/command_table.h"

#include <gtest/gtest.h>

#include "rithmic_live/command_args.h"
#include "support/command_table_check.h"

namespace vm {
namespace {

using nlohmann::json;

// Compares the whole table, so an added, removed or moved command fails here. The two saved-login
// commands run on a thread of their own, the others as tasks.
TEST(RthCommandTable, NamesAndWhereEachRuns) {
  const test::NamedKinds expected{
      {"rth_live_start", RunsOn::task},        {"rth_live_subscribe", RunsOn::task},
      {"rth_live_status", RunsOn::task},       {"rth_live_release", RunsOn::task},
      {"rth_live_stop", RunsOn::task},         {"rth_front_month", RunsOn::task},
      {"rth_list_systems", RunsOn::task},      {"rth_load_ticks", RunsOn::task},
      {"rth_load_time_bars", RunsOn::task},    {"rth_creds_status", RunsOn::own_thread},
      {"rth_creds_clear", RunsOn::own_thread},
  };
  EXPECT_EQ(test::names_and_kinds(rithmic_commands()), expected);
}

TEST(RthCommandTable, GenerationMustBeAnUnsignedIntegerAndOwnerIsOptional) {
  const json base = {{"symbol", "ESZ6"}, {"exchange", "CME"}, {"storeKey", "ES:202612"}};
  // A fraction, a negative number, a numeric string and a boolean must each be refused without
  // conversion. Only the start of the message is fixed, as the rest depends on the value.
  for (json g : {json(1.5), json(-1), json("1"), json(true)}) {
    SCOPED_TRACE(g.dump());
    json args = base;
    args["generation"] = g;
    auto err = test::decode_error(decode_rth_live_start, "rth_live_start", args);
    EXPECT_EQ(err.rfind("invalid args `generation` for command `rth_live_start`: ", 0), 0u) << err;
  }
  json max = base;
  // The largest 64-bit unsigned value must arrive exactly; a detour through double would round it.
  // A null owner decodes like an absent one.
  max["generation"] = 18446744073709551615ull;
  max["owner"] = nullptr;
  ArgReader r("rth_live_start", max);
  auto decoded = decode_rth_live_start(r);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->generation, 18446744073709551615ull);
  EXPECT_FALSE(decoded->owner.has_value());
  // A password of the wrong type is named, never repeated.
  max["password"] = json{{"v", "hunter2-very-secret"}};
  // The error must name the field but hold no part of the value, because such messages can end up
  // in logs or on screen.
  auto err = test::decode_error(decode_rth_live_start, "rth_live_start", max);
  EXPECT_NE(err.find("`password`"), std::string::npos);
  EXPECT_EQ(err.find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace vm
