// The ib_ command table: names, where each runs, argument decoding.
#include "chart_feed/command_table.h"

#include <gtest/gtest.h>

#include "chart_feed/command_args.h"
#include "support/command_table_check.h"

namespace vm {
namespace {

using nlohmann::json;

// Compares the table as a whole, so adding, dropping or renaming a command, or changing where it
// runs, needs the same change here.
TEST(IbCommandTable, NamesAndWhereEachRuns) {
  const test::NamedKinds expected{
      {"ib_direct_connect", RunsOn::task}, {"ib_direct_status", RunsOn::task}, {"ib_direct_disconnect", RunsOn::task},
      {"ib_bars", RunsOn::task},           {"ib_ticks", RunsOn::task},         {"ib_release", RunsOn::task},
      {"ib_bars_range", RunsOn::task},     {"ib_bars_daily", RunsOn::task},    {"ib_bars_contfut", RunsOn::task},
      {"ib_depth_probe", RunsOn::task},    {"ib_doctor_check", RunsOn::task},
  };
  EXPECT_EQ(test::names_and_kinds(ib_commands()), expected);
}

// The decoders run while the table of cases is built; the loop only compares their texts. The port
// fails because 70000 is above 65535, and the years because 1.5 is refused rather than rounded.
// The doctor accepts a null symbol and an empty port list. In the last case two keys are bad, a
// missing symbol and a numeric exchange, and the answer names the symbol.
TEST(IbCommandTable, Decoding) {
  struct Case {
    const char* what;
    std::string error;  // "" accepted
    std::string expected;
  };
  const Case cases[] = {
      {"port 70000",
       test::decode_error(decode_ib_connect, "ib_direct_connect",
                          json{{"host", "h"}, {"port", 70000}, {"clientId", 1}}),
       "invalid args `port` for command `ib_direct_connect`: invalid value: integer out of range, expected an integer "
       "from 0 to 65535"},
      {"years as a fraction",
       test::decode_error(
           decode_ib_bars_daily, "ib_bars_daily",
           json{{"symbol", "ES"}, {"exchange", "CME"}, {"contractMonth", "202612"}, {"years", 1.5}, {"endMs", 0}}),
       "invalid args `years` for command `ib_bars_daily`: invalid type: floating point number, expected an integer "
       "from -2147483648 to 2147483647"},
      {"the doctor without a contract",
       test::decode_error(decode_ib_doctor, "ib_doctor_check",
                          json{{"host", "h"}, {"ports", json::array()}, {"clientId", 1}, {"symbol", nullptr}}),
       ""},
      {"the first failing key decides", test::decode_error(decode_ib_symbol, "ib_bars_contfut", json{{"exchange", 1}}),
       "invalid args `symbol` for command `ib_bars_contfut`: command ib_bars_contfut missing required key symbol"},
  };
  for (const auto& c : cases) {
    // Puts the case's name into a failure message, since the compared texts alone may not tell
    // which row failed.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.error, c.expected);
  }
}

}  // namespace
}  // namespace vm
