// The argument readers every command table uses.
#include "core/command_args.h"

#include <gtest/gtest.h>

namespace vm {
namespace {

using nlohmann::json;

// Reads `key` of `args` as `type` for the command "cmd"; answers the error text ("" when accepted).
std::string read_error(const std::string& type, const json& args, const char* key = "k") {
  ArgReader r("cmd", args);
  // Generic because the readers return results with different value types. An empty text can stand
  // for acceptance only because a refusal carries a message.
  auto error_of = [](const auto& result) { return result ? std::string() : result.error(); };
  if (type == "text") return error_of(r.text(key));
  if (type == "opt_text") return error_of(r.opt_text(key));
  if (type == "boolean") return error_of(r.boolean(key));
  if (type == "opt_boolean") return error_of(r.opt_boolean(key));
  if (type == "u16") return error_of(r.u16(key));
  if (type == "i32") return error_of(r.i32(key));
  if (type == "i64") return error_of(r.i64(key));
  if (type == "u64") return error_of(r.u64(key));
  if (type == "opt_i64") return error_of(r.opt_i64(key));
  if (type == "opt_u64") return error_of(r.opt_u64(key));
  if (type == "u16_list") return error_of(r.u16_list(key));
  if (type == "text_pairs") return error_of(r.text_pairs(key));
  return "unknown reader";
}

// Every refusal starts with this, including a missing key, so the table holds only what follows.
// The key and command must match the defaults in read_error.
constexpr const char* kPrefix = "invalid args `k` for command `cmd`: ";

TEST(CommandArgs, ReadersTable) {
  struct Case {
    const char* what;
    const char* type;
    const char* args;    // JSON text
    const char* detail;  // after the prefix; nullptr: accepted
  };
  // A wrong JSON type is reported as "invalid type", a number outside the range as "invalid
  // value". The type is judged by how the number is written, so 7497.0 and 1e3 are refused for u16
  // although both are whole and in range. Null counts as missing for a required key and as absent
  // for an optional one. The limits are tested at the edge: -2147483648 passes as i32, while one
  // less does not.
  const Case cases[] = {
      {"missing", "text", "{}", "command cmd missing required key k"},
      {"null required is missing", "text", R"({"k":null})", "command cmd missing required key k"},
      {"keys are case-sensitive", "text", R"({"K":"x"})", "command cmd missing required key k"},
      {"number for text", "text", R"({"k":5})", "invalid type: integer, expected a string"},
      {"text", "text", R"({"k":"x","other":1})", nullptr},
      {"optional absent", "opt_text", "{}", nullptr},
      {"optional null", "opt_text", R"({"k":null})", nullptr},
      {"optional wrong type", "opt_text", R"({"k":[]})", "invalid type: array, expected a string"},
      {"boolean as string", "boolean", R"({"k":"true"})", "invalid type: string, expected a boolean"},
      {"optional boolean", "opt_boolean", R"({"k":false})", nullptr},
      {"u16 above", "u16", R"({"k":70000})",
       "invalid value: integer out of range, expected an integer from 0 to 65535"},
      {"u16 fraction", "u16", R"({"k":7497.5})",
       "invalid type: floating point number, expected an integer from 0 to 65535"},
      {"a whole number written as a float is refused", "u16", R"({"k":7497.0})",
       "invalid type: floating point number, expected an integer from 0 to 65535"},
      {"an exponent is refused", "u16", R"({"k":1e3})",
       "invalid type: floating point number, expected an integer from 0 to 65535"},
      {"i32 below", "i32", R"({"k":-2147483649})",
       "invalid value: integer out of range, expected an integer from -2147483648 to 2147483647"},
      {"i32 min", "i32", R"({"k":-2147483648})", nullptr},
      {"i64 extremes", "i64", R"({"k":-9223372036854775808})", nullptr},
      {"i64 above", "i64", R"({"k":9223372036854775808})",
       "invalid value: integer out of range, expected an integer from -9223372036854775808 to 9223372036854775807"},
      {"u64 max", "u64", R"({"k":18446744073709551615})", nullptr},
      {"u64 negative", "u64", R"({"k":-1})",
       "invalid value: negative integer, expected an integer from 0 to 18446744073709551615"},
      {"u64 fraction", "u64", R"({"k":1.5})",
       "invalid type: floating point number, expected an integer from 0 to 18446744073709551615"},
      {"optional u64 negative", "opt_u64", R"({"k":-1})",
       "invalid value: negative integer, expected an integer from 0 to 18446744073709551615"},
      {"optional i64 null", "opt_i64", R"({"k":null})", nullptr},
      {"a list with a bad element", "u16_list", R"({"k":[7497,70000]})",
       "invalid value: integer out of range, expected an integer from 0 to 65535"},
      {"not a list", "u16_list", R"({"k":7497})",
       "invalid type: integer, expected a sequence of integers from 0 to 65535"},
      {"pairs", "text_pairs", R"({"k":[["a","1"],["a","2"]]})", nullptr},
      {"a pair of one", "text_pairs", R"({"k":[["a"]]})", "invalid length 1, expected a pair of 2 strings"},
      {"a pair value that is no text", "text_pairs", R"({"k":[["a",1]]})", "invalid type: integer, expected a string"},
      {"arguments that are no object", "text", R"([1])", "command cmd missing required key k"},
  };
  // The JSON text is parsed anew for each case, so number forms such as 7497.0 reach the reader as
  // a client would send them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read_error(c.type, json::parse(c.args)), c.detail ? std::string(kPrefix) + c.detail : "");
  }
}

TEST(CommandArgs, ErrorsNeverRepeatTheReceivedValue) {
  const std::string secret = "hunter2-very-secret";
  for (const char* type : {"text", "u16", "boolean", "text_pairs"}) {
    SCOPED_TRACE(type);
    // The value is an object holding the secret, which is the wrong type for all four readers, so
    // each one has to produce an error. That error must still name the key, or the sender could
    // not find the mistake.
    auto err = read_error(type, json{{"k", json{{"v", secret}}}});
    EXPECT_NE(err.find("`k`"), std::string::npos);
    EXPECT_EQ(err.find(secret), std::string::npos);
  }
  // A bare number is checked too, since a key or password may arrive unquoted.
  EXPECT_EQ(read_error("text", json{{"k", 12345678901}}).find("12345678901"), std::string::npos);
}

TEST(CommandArgs, RepeatedKeysByObject) {
  // These are JSON pointers, in which ~1 stands for a slash, so a~1b is the key a/b. For /req only
  // direct children count: /req/deep/x lies one level too deep, and /reqx/y merely shares the
  // leading letters.
  const std::vector<std::string> repeated{"/req/symbol", "/req/a~1b", "/req/deep/x", "/top", "/reqx/y"};
  const json none = json::object();
  // The list is handed in separately because a parsed json object holds one value per key and can
  // no longer show that a key was repeated.
  ArgReader r("cmd", none, &repeated);
  EXPECT_EQ(r.repeated_keys_in("/req"), (std::vector<std::string>{"symbol", "a/b"}));
  // The empty path is the top-level object, so just the pointer with a single part matches.
  EXPECT_EQ(r.repeated_keys_in(""), (std::vector<std::string>{"top"}));
  // Without a list the reader reports no repeats instead of failing.
  EXPECT_TRUE(ArgReader("cmd", none).repeated_keys_in("").empty());
}

}  // namespace
}  // namespace vm
