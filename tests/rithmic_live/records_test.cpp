/*
 * Pins the exact JSON text written for trades, trade batches, subscription states and the live
 * status. Records go through to_ordered_json and then json_text, and the result is compared as a
 * string, so key order, number format and the choice between null and a left-out key are all fixed
 * here. Two further tests take the live status through live_status_answer, to check that large
 * numbers survive and that bad text becomes an error.
 */
#include "rithmic_live/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rithmic_live/status.h"

namespace vm {
namespace {

// 18446744073709551615, far beyond the whole numbers a double holds exactly, so any detour through
// floating point would show.
constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// JSON has no form for infinity or NaN, so the rows below expect null for such prices.
const double kInf = std::numeric_limits<double>::infinity();

std::string text_of(const nlohmann::ordered_json& j) {
  auto t = json_text(j);
  // EXPECT rather than ASSERT, because a gtest ASSERT needs a function returning void. On failure
  // the helper returns an empty string, which then fails the caller's comparison too.
  EXPECT_TRUE(t.ok()) << (t.ok() ? "" : t.error());
  return t.ok() ? *t : std::string();
}

TEST(RecordsJson, TradesAndBatches) {
  struct Case {
    const char* what;
    // Values are time in milliseconds, price, size and side. A whole price is written as 100, not
    // 100.0, and 4294967295 is the largest unsigned 32-bit size.
    Trade trade;
    const char* json;
  } cases[] = {
      {"plain", {1700000000123, 4321.25, 3, 1}, R"({"tMs":1700000000123,"price":4321.25,"size":3,"s":1})"},
      {"shortest float", {1, 0.1, 1, -1}, R"({"tMs":1,"price":0.1,"size":1,"s":-1})"},
      {"float needing 17 digits", {1, 1.0 / 3.0, 1, 0}, R"({"tMs":1,"price":0.3333333333333333,"size":1,"s":0})"},
      {"whole price", {1, 100.0, 1, 0}, R"({"tMs":1,"price":100,"size":1,"s":0})"},
      {"NaN price", {5, kNaN, 0, 0}, R"({"tMs":5,"price":null,"size":0,"s":0})"},
      {"infinite price", {5, -kInf, 0, 0}, R"({"tMs":5,"price":null,"size":0,"s":0})"},
      {"before 1970", {-86400000, 1.5, 4294967295u, 1}, R"({"tMs":-86400000,"price":1.5,"size":4294967295,"s":1})"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(to_ordered_json(c.trade)), c.json) << c.what;

  // A batch without trades still writes an empty array, so a reader finds the key either way.
  TradeBatch empty{"ES:202412", kMaxU64, {}};
  EXPECT_EQ(text_of(to_ordered_json(empty)),
            R"({"storeKey":"ES:202412","generation":18446744073709551615,"trades":[]})");
  TradeBatch two{"NQ:CONT", 7, {{1, 2.5, 1, 1}, {2, 2.75, 2, -1}}};
  EXPECT_EQ(text_of(to_ordered_json(two)),
            R"({"storeKey":"NQ:CONT","generation":7,"trades":[{"tMs":1,"price":2.5,"size":1,"s":1},)"
            R"({"tMs":2,"price":2.75,"size":2,"s":-1}]})");
}

TEST(RecordsJson, SubStatus) {
  // The two empty optionals are written differently: a missing owner becomes null, while a missing
  // rejected text drops its key.
  RthSubStatus ownerless{"ES", "CME", "ES:202412", 3, std::nullopt, true, std::nullopt, 10, 1700000000000};
  EXPECT_EQ(text_of(to_ordered_json(ownerless)),
            R"({"symbol":"ES","exchange":"CME","storeKey":"ES:202412","generation":3,"owner":null,)"
            R"("subscribed":true,"trades":10,"lastTradeMs":1700000000000})");
  RthSubStatus refused{"ZZ", "CME", "k", kMaxU64, "chart-2/tab1", false, "no such symbol", 0, 0};
  EXPECT_EQ(text_of(to_ordered_json(refused)),
            R"({"symbol":"ZZ","exchange":"CME","storeKey":"k","generation":18446744073709551615,)"
            R"("owner":"chart-2/tab1","subscribed":false,"rejected":"no such symbol","trades":0,"lastTradeMs":0})");
}

TEST(RecordsJson, LiveStatus) {
  // The keys fcmId, ibId, lastError and loginSaved are absent here, whereas empty strings, zeros
  // and the empty subs list are written.
  EXPECT_EQ(text_of(to_ordered_json(rth_empty_status())),
            R"({"running":false,"connected":false,"loggedIn":false,"systemName":"","storeKey":"","symbol":"",)"
            R"("lastTradeMs":0,"lastMsgMs":0,"trades":0,"batches":0,"reconnects":0,"generation":0,"unrouted":0,)"
            R"("lagged":0,"forcedLogout":false,"subs":[]})");

  RthLiveStatus full;
  full.running = true;
  full.connected = true;
  full.logged_in = true;
  full.system_name = "Rithmic Test";
  full.fcm_id = "FCM";
  full.ib_id = "IB";
  full.store_key = "ES:202412";
  full.symbol = "ES";
  // The numbers from here on differ from each other, so two swapped fields would change the text.
  full.last_trade_ms = 9;
  full.last_msg_ms = 10;
  full.trades = 11;
  full.batches = 12;
  full.reconnects = 4294967295u;
  full.generation = kMaxU64;
  full.unrouted = 14;
  full.lagged = 15;
  full.forced_logout = false;
  full.last_error = "Rithmic: bad";
  // Setting false explicitly makes the key appear; the empty status above, where it is unset,
  // leaves it out.
  full.login_saved = false;
  full.subs.push_back({"ES", "CME", "ES:202412", kMaxU64, "main", true, std::nullopt, 11, 9});
  EXPECT_EQ(text_of(to_ordered_json(full)),
            R"({"running":true,"connected":true,"loggedIn":true,"systemName":"Rithmic Test","fcmId":"FCM",)"
            R"("ibId":"IB","storeKey":"ES:202412","symbol":"ES","lastTradeMs":9,"lastMsgMs":10,"trades":11,)"
            R"("batches":12,"reconnects":4294967295,"generation":18446744073709551615,"unrouted":14,"lagged":15,)"
            R"("forcedLogout":false,"lastError":"Rithmic: bad","loginSaved":false,"subs":[{"symbol":"ES",)"
            R"("exchange":"CME","storeKey":"ES:202412","generation":18446744073709551615,"owner":"main",)"
            R"("subscribed":true,"trades":11,"lastTradeMs":9}]})");
}

TEST(RecordsJson, LargestGenerationRoundTripsThroughTheAnswer) {
  RthLiveStatus s;
  s.generation = kMaxU64;
  auto answer = live_status_answer(s);
  ASSERT_TRUE(answer.ok());
  // Parsing the dumped text again tests what a reader gets. Through a double the value would round
  // up to 2^64 and no longer match.
  auto reread = nlohmann::json::parse(answer->dump());
  EXPECT_EQ(reread["generation"].get<std::uint64_t>(), kMaxU64);
}

TEST(RecordsJson, InvalidUtf8IsAWriterErrorNotAnAnswer) {
  RthLiveStatus s;
  // The byte 0xFF cannot occur in valid UTF-8.
  s.system_name = "bad \xff text";
  EXPECT_FALSE(json_text(to_ordered_json(s)).ok());
  auto answer = live_status_answer(s);
  ASSERT_FALSE(answer.ok());
  // Looks just for the encoding's name, so the rest of the wording can change.
  EXPECT_NE(answer.error().find("UTF-8"), std::string::npos) << answer.error();
}

TEST(RecordsJson, TextsAreEscaped) {
  RthSubStatus s{"E\"S", "C\\ME", "line\nbreak", 0, "é", false, std::nullopt, 0, 0};
  EXPECT_EQ(text_of(to_ordered_json(s)),
            "{\"symbol\":\"E\\\"S\",\"exchange\":\"C\\\\ME\",\"storeKey\":\"line\\nbreak\",\"generation\":0,"
            "\"owner\":\"\xC3\xA9\",\"subscribed\":false,\"trades\":0,\"lastTradeMs\":0}");
}

}  // namespace
}  // namespace vm
