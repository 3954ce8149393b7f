// The pass-through's command table entry and its argument decoding.
#include "databento/command_table.h"

#include <gtest/gtest.h>

#include "databento/command_args.h"
#include "support/command_table_check.h"

namespace vm {
namespace {

using nlohmann::json;

TEST(DatabentoCommandTable, OneTaskCommand) {
  // The whole table is compared, so adding a command or changing where it runs has to be reflected
  // here.
  EXPECT_EQ(test::names_and_kinds(databento_commands()), (test::NamedKinds{{"databento_fetch", RunsOn::task}}));
}

TEST(DatabentoCommandTable, ParamsArePairsOfTextAndTheKeyIsNeverRepeated) {
  // The other fields are well formed, so a refusal can only be caused by the params passed in.
  auto with_params = [](json params) {
    return json{{"method", "GET"}, {"path", "a.b"}, {"params", std::move(params)}, {"key", "k"}};
  };
  EXPECT_EQ(test::decode_error(decode_databento_fetch, "databento_fetch", with_params(json::parse(R"([["a"]])"))),
            "invalid args `params` for command `databento_fetch`: invalid length 1, expected a pair of 2 strings");
  EXPECT_EQ(test::decode_error(decode_databento_fetch, "databento_fetch", with_params(json::parse(R"([["a",1]])"))),
            "invalid args `params` for command `databento_fetch`: invalid type: integer, expected a string");
  json bad_key = with_params(json::array());
  // The empty params list is accepted, which leaves the number in place of a text as the one
  // mistake. The error has to name the field without showing its digits, since the key is a
  // credential.
  bad_key["key"] = 12345678901;
  auto err = test::decode_error(decode_databento_fetch, "databento_fetch", bad_key);
  EXPECT_NE(err.find("`key`"), std::string::npos);
  EXPECT_EQ(err.find("12345678901"), std::string::npos);
}

}  // namespace
}  // namespace vm
