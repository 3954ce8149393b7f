// The iqfeed_history command: its table entry and the request record.
#include "iqfeed/command_args.h"

#include <gtest/gtest.h>

#include "iqfeed/command_table.h"
#include "support/command_table_check.h"

namespace vm {
namespace {

using nlohmann::json;

// Checks the iqfeed_history command from two sides: its command table must hold exactly that one
// name, run on a thread of its own, and its decoder must turn JSON arguments into a request record
// or a precise error. The decoder check runs a table of accepted and rejected inputs through one
// helper and compares whole error strings. A final direct decode then reads the values, which the
// table cannot show.
TEST(IqfeedCommandTable, RunsOnAThreadOfItsOwn) {
  EXPECT_EQ(test::names_and_kinds(iqfeed_commands()), (test::NamedKinds{{"iqfeed_history", RunsOn::own_thread}}));
}

TEST(IqfeedRequestRecord, ObjectOrArrayAndEveryErrorNamesTheRecord) {
  const std::string prefix = "invalid args `req` for command `iqfeed_history`: ";
  struct Case {
    const char* what;
    const char* req;  // JSON text of `req`
    // JSON pointer paths of keys given more than once. They are passed separately because a parsed
    // JSON object holds each key once, so `req` alone cannot show a repeat.
    std::vector<std::string> repeated;
    const char* error;  // after the prefix; nullptr: accepted
  };
  // The range edges sit on both sides of u32: 4294967295 is accepted, while 4294967296 and -1 are
  // rejected with different wording.
  const Case cases[] = {
      {"object", R"({"symbol":"@ES#","intervalSeconds":60,"days":6,"other":1})", {}, nullptr},
      {"array of the three values", R"(["@ES#",60,6])", {}, nullptr},
      {"u32 extremes", R"({"symbol":"","intervalSeconds":0,"days":4294967295})", {}, nullptr},
      {"a repeated key that is not a field is ignored",
       R"({"symbol":"@ES#","intervalSeconds":60,"days":6})",
       {"/req/other"},
       nullptr},
      {"a field given twice",
       R"({"symbol":"@ES#","intervalSeconds":60,"days":6})",
       {"/req/days"},
       "duplicate field `days` of struct IqfeedRequest"},
      {"missing field", R"({"symbol":"@ES#","days":6})", {}, "missing field `intervalSeconds` of struct IqfeedRequest"},
      {"text for a number",
       R"({"symbol":"@ES#","intervalSeconds":"60","days":6})",
       {},
       "field `intervalSeconds` of struct IqfeedRequest: invalid type: string, expected an integer from 0 to "
       "4294967295"},
      {"negative",
       R"(["ES",-1,1])",
       {},
       "field `intervalSeconds` of struct IqfeedRequest: invalid value: negative integer, expected an integer from 0 "
       "to 4294967295"},
      {"above u32",
       R"(["ES",60,4294967296])",
       {},
       "field `days` of struct IqfeedRequest: invalid value: integer out of range, expected an integer from 0 to "
       "4294967295"},
      {"fraction",
       R"(["ES",60.5,1])",
       {},
       "field `intervalSeconds` of struct IqfeedRequest: invalid type: floating point number, expected an integer "
       "from 0 to 4294967295"},
      {"null symbol",
       R"({"symbol":null,"intervalSeconds":60,"days":6})",
       {},
       "field `symbol` of struct IqfeedRequest: invalid type: null, expected a string"},
      {"short array", R"(["ES",60])", {}, "invalid length 2, expected struct IqfeedRequest with 3 elements"},
      {"long array", R"(["ES",60,6,1])", {}, "invalid length 4, expected struct IqfeedRequest with 3 elements"},
      {"a text", R"("ES")", {}, "invalid type: string, expected struct IqfeedRequest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json args = {{"req", json::parse(c.req)}};
    // An accepted record is expected to yield an empty string, so a null `error` must not get the
    // prefix.
    EXPECT_EQ(test::decode_error(decode_iqfeed_history, "iqfeed_history", args, &c.repeated),
              c.error ? prefix + c.error : "");
  }
  // With no `req` at all, the error still carries the same prefix.
  auto missing = test::decode_error(decode_iqfeed_history, "iqfeed_history", json::object());
  EXPECT_EQ(missing, prefix + "command iqfeed_history missing required key req");

  // Array elements are matched by position: symbol, interval, then days.
  const json array_form = {{"req", json::parse(R"(["@ES#",60,6])")}};
  ArgReader r("iqfeed_history", array_form);
  auto decoded = decode_iqfeed_history(r);
  // Stops the test here on failure, since the lines below dereference the result.
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->req.symbol, "@ES#");
  EXPECT_EQ(decoded->req.interval_seconds, 60u);
  EXPECT_EQ(decoded->req.days, 6u);
}

}  // namespace
}  // namespace vm
