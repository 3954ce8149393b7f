// The db_live_ command table: names, where each runs, argument decoding.
#include "databento_live/command_table.h"

#include <gtest/gtest.h>

#include "databento_live/command_args.h"
#include "support/command_table_check.h"

namespace vm {
namespace {

using nlohmann::json;

// Compares the whole table with a fixed list, so a command that is added, dropped or moved to
// another kind has to be entered here as well.
TEST(DbLiveCommandTable, NamesAndWhereEachRuns) {
  const test::NamedKinds expected{
      {"db_live_start", RunsOn::task},   {"db_live_subscribe", RunsOn::task}, {"db_live_status", RunsOn::task},
      {"db_live_release", RunsOn::task}, {"db_live_stop", RunsOn::task},
  };
  EXPECT_EQ(test::names_and_kinds(databento_live_commands()), expected);
}

TEST(DbLiveCommandTable, HeartbeatMustBeUnsigned) {
  // Only heartbeatSecs is wrong, so the error can come from nothing else. A plain conversion would
  // turn -1 into 18446744073709551615, a huge interval, instead of refusing it.
  const json args = {{"key", "k"},         {"dataset", "GLBX.MDP3"}, {"symbol", "ES"},
                     {"storeKey", "ES:1"}, {"generation", 1},        {"heartbeatSecs", -1}};
  EXPECT_EQ(test::decode_error(decode_db_live_start, "db_live_start", args),
            "invalid args `heartbeatSecs` for command `db_live_start`: invalid value: negative integer, expected an "
            "integer from 0 to 18446744073709551615");
}

}  // namespace
}  // namespace vm
