#include "core/command_args.h"

#include <gtest/gtest.h>

#include "core/command_types.h"

namespace vm {
namespace {

using nlohmann::json;

struct DecodeCase {
  const char* what;
  const char* command;
  const char* args;   // JSON text
  const char* error;  // empty: accepted
};

// Runs the decoder the dispatcher uses for `command` and answers its error text ("" when accepted).
std::string decode_error(const std::string& command, const json& args) {
  ArgReader r(command, args);
  auto error_of = [](const auto& result) { return result ? std::string() : result.error(); };
  if (command == "open_link") return error_of(decode_open_link(r));
  if (command == "sync_view_menu") return error_of(decode_sync_view_menu(r));
  if (command == "rth_live_start") return error_of(decode_rth_live_start(r));
  if (command == "ib_direct_connect") return error_of(decode_ib_connect(r));
  if (command == "ib_bars_daily") return error_of(decode_ib_bars_daily(r));
  if (command == "ib_doctor_check") return error_of(decode_ib_doctor(r));
  if (command == "db_live_start") return error_of(decode_db_live_start(r));
  if (command == "databento_fetch") return error_of(decode_databento_fetch(r));
  if (command == "iqfeed_history") return error_of(decode_iqfeed_history(r));
  if (command == "rth_load_ticks") return error_of(decode_rth_history(r));
  return "unknown test command";
}

constexpr const char* kRthStart = R"("symbol":"ESZ6","exchange":"CME","storeKey":"ES:202612")";

TEST(CommandArgs, DecodingTable) {
  const std::string start_base = std::string("{") + kRthStart;
  const DecodeCase cases[] = {
      {"missing target", "open_link", "{}",
       "invalid args `target` for command `open_link`: command open_link missing required key target"},
      {"number target", "open_link", R"({"target":5})",
       "invalid args `target` for command `open_link`: invalid type: integer, expected a string"},
      {"null required is missing", "open_link", R"({"target":null})",
       "invalid args `target` for command `open_link`: command open_link missing required key target"},
      {"keys are case-sensitive", "open_link", R"({"Target":"support"})",
       "invalid args `target` for command `open_link`: command open_link missing required key target"},
      {"unknown keys ignored", "open_link", R"({"target":"support","extra":1})", ""},
      {"railShown as string", "sync_view_menu", R"({"view":"multi","railShown":"true","insightsOpen":false})",
       "invalid args `railShown` for command `sync_view_menu`: invalid type: string, expected a boolean"},
      {"first failing key decides", "sync_view_menu", R"({"railShown":"x"})",
       "invalid args `view` for command `sync_view_menu`: command sync_view_menu missing required key view"},
      {"port 70000", "ib_direct_connect", R"({"host":"127.0.0.1","port":70000,"clientId":1})",
       "invalid args `port` for command `ib_direct_connect`: invalid value: integer out of range, expected an "
       "integer from 0 to 65535"},
      {"port fraction", "ib_direct_connect", R"({"host":"h","port":7497.5,"clientId":1})",
       "invalid args `port` for command `ib_direct_connect`: invalid type: floating point number, expected an "
       "integer from 0 to 65535"},
      {"whole number written as float is refused", "ib_direct_connect", R"({"host":"h","port":7497.0,"clientId":1})",
       "invalid args `port` for command `ib_direct_connect`: invalid type: floating point number, expected an "
       "integer from 0 to 65535"},
      {"exponent is refused", "ib_direct_connect", R"({"host":"h","port":1e3,"clientId":1})",
       "invalid args `port` for command `ib_direct_connect`: invalid type: floating point number, expected an "
       "integer from 0 to 65535"},
      {"clientId below i32", "ib_direct_connect", R"({"host":"h","port":1,"clientId":-2147483649})",
       "invalid args `clientId` for command `ib_direct_connect`: invalid value: integer out of range, expected an "
       "integer from -2147483648 to 2147483647"},
      {"clientId at i32 min", "ib_direct_connect", R"({"host":"h","port":0,"clientId":-2147483648})", ""},
      {"years fraction", "ib_bars_daily",
       R"({"symbol":"ES","exchange":"CME","contractMonth":"202612","years":1.5,"endMs":0})",
       "invalid args `years` for command `ib_bars_daily`: invalid type: floating point number, expected an integer "
       "from -2147483648 to 2147483647"},
      {"ports list with a bad element", "ib_doctor_check", R"({"host":"h","ports":[7497,70000],"clientId":1})",
       "invalid args `ports` for command `ib_doctor_check`: invalid value: integer out of range, expected an "
       "integer from 0 to 65535"},
      {"optional contract as null", "ib_doctor_check",
       R"({"host":"h","ports":[],"clientId":1,"symbol":null,"exchange":null,"contractMonth":null})", ""},
      {"heartbeatSecs negative", "db_live_start",
       R"({"key":"k","dataset":"GLBX.MDP3","symbol":"ES","storeKey":"ES:202612","generation":1,"heartbeatSecs":-1})",
       "invalid args `heartbeatSecs` for command `db_live_start`: invalid value: negative integer, expected an "
       "integer from 0 to 18446744073709551615"},
      {"params not pairs", "databento_fetch", R"({"method":"GET","path":"a.b","params":[["a"]],"key":"k"})",
       "invalid args `params` for command `databento_fetch`: invalid length 1, expected a pair of 2 strings"},
      {"params value not text", "databento_fetch", R"({"method":"GET","path":"a.b","params":[["a",1]],"key":"k"})",
       "invalid args `params` for command `databento_fetch`: invalid type: integer, expected a string"},
      {"iqfeed req field", "iqfeed_history", R"({"req":{"symbol":"@ES#","intervalSeconds":"60","days":6}})",
       "invalid args `req` for command `iqfeed_history`: invalid type: string, expected an integer from "
       "-9223372036854775808 to 9223372036854775807"},
      {"iqfeed req ok", "iqfeed_history", R"({"req":{"symbol":"@ES#","intervalSeconds":60,"days":6}})", ""},
      {"i64 max accepted", "rth_load_ticks",
       R"({"symbol":"ES","exchange":"CME","startMs":-9223372036854775808,"endMs":9223372036854775807})", ""},
      {"i64 overflow refused", "rth_load_ticks",
       R"({"symbol":"ES","exchange":"CME","startMs":0,"endMs":9223372036854775808})",
       "invalid args `endMs` for command `rth_load_ticks`: invalid value: integer out of range, expected an integer "
       "from -9223372036854775808 to 9223372036854775807"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode_error(c.command, json::parse(c.args)), c.error);
  }
}

TEST(CommandArgs, GenerationMustBeUnsignedInteger) {
  const char* bad[] = {"1.5", "-1", "\"1\"", "true"};
  for (const char* g : bad) {
    SCOPED_TRACE(g);
    auto args = json::parse(std::string("{") + kRthStart + R"(,"generation":)" + g + "}");
    auto err = decode_error("rth_live_start", args);
    EXPECT_EQ(err.rfind("invalid args `generation` for command `rth_live_start`: ", 0), 0u) << err;
  }
  auto max = json::parse(std::string("{") + kRthStart + R"(,"generation":18446744073709551615})");
  ArgReader r("rth_live_start", max);
  auto decoded = decode_rth_live_start(r);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->generation, 18446744073709551615ull);
  EXPECT_FALSE(decoded->owner.has_value());
}

TEST(CommandArgs, ErrorsNeverRepeatTheReceivedValue) {
  const std::string secret = "hunter2-very-secret";
  auto args = json::parse(std::string("{") + kRthStart + R"(,"generation":1,"password":{"v":")" + secret + R"("}})");
  auto err = decode_error("rth_live_start", args);
  EXPECT_NE(err.find("`password`"), std::string::npos);
  EXPECT_EQ(err.find(secret), std::string::npos);
  auto fetch = json::parse(R"({"method":"GET","path":"a.b","params":[],"key":12345678901})");
  err = decode_error("databento_fetch", fetch);
  EXPECT_EQ(err.find("12345678901"), std::string::npos);
}

}  // namespace
}  // namespace vm
