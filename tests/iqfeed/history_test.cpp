// The IQFeed client against a local IQConnect stand-in.

#include "iqfeed/history.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "iqfeed/history_client.h"
#include "iqfeed/iqconnect_fake.h"
#include "support/fake_server.h"
#include "support/test_app.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using test::IqConnectFake;

// The fake's first bar time; the bar one minute later is this plus 60000 ms.
constexpr std::int64_t k0931 = 1704187860000;  // 2024-01-02 09:31:00 UTC

// Sets only the port and the limit for a single wait. The limit for the whole exchange keeps its
// default, so a test that needs a shorter one must set it itself.
IqfeedLimits limits_for(const IqConnectFake& fake, std::chrono::milliseconds read_timeout = 2s) {
  return {fake.port(), read_timeout};
}

const IqfeedRequest kEs{"@ESH24", 60, 5};

// The symbol goes out exactly as given: the leading blank and the lower case of " qcl#" survive,
// and zeros are sent as zeros. The TP near the end of the request is the id that the answer lines
// start with.
TEST(IqfeedHistory, SendsTheProtocolAndRequestLines) {
  struct Case {
    IqfeedRequest req;
    const char* wire;
  };
  const Case cases[] = {
      {kEs, "S,SET PROTOCOL,6.2\r\nHID,@ESH24,60,5,,,,1,TP,\r\n"},
      {{" qcl#", 0, 0}, "S,SET PROTOCOL,6.2\r\nHID, qcl#,0,0,,,,1,TP,\r\n"},
  };
  for (const auto& c : cases) {
    IqConnectFake fake({"TP,!ENDMSG!,\r\n"});
    auto bars = iqfeed_fetch_history(c.req, limits_for(fake));
    ASSERT_TRUE(bars.ok()) << bars.error();
    EXPECT_TRUE(bars->empty());
    // The fake stores the request before it sends its first chunk, so once the fetch has seen the
    // end marker this text is complete.
    EXPECT_EQ(fake.received(), c.wire);
  }
}

// Each row is a list of separate writes, so line ends and fields can fall on either side of a
// read. The bars must come back in arrival order, neither sorted nor with duplicates removed.
TEST(IqfeedHistory, ReadsAnswersLineByLine) {
  const IqfeedBar first{k0931, 9.5, 10.25, 9.0, 10.0, 250};
  const IqfeedBar second{k0931 + 60000, 10.0, 10.5, 9.75, 10.25, 120};
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::vector<IqfeedBar> bars;
  };
  // In the first row the time is cut at "09:3" and a carriage return arrives apart from its line
  // feed. The 09:33 bar follows the end marker and must not appear in the result.
  const Case cases[] = {
      {"protocol 6.2 layout, split across writes, end marker stops reading",
       {"S,CURRENT PROTOCOL,6.2,\r\nTP,LH,2024-01-02 09:3", "1:00,10.25,9.00,9.50,10.00,5000,250,12,\r", "\n",
        "TP,LH,2024-01-02 09:32:00,10.5,9.75,10.0,10.25,5120,120,8,\r\nTP,!ENDMSG!,\r\n",
        "TP,LH,2024-01-02 09:33:00,1,1,1,1,1,1,1,\r\n"},
       {first, second}},
      {"plain layout, order and duplicates kept",
       {"TP,2024-01-02 09:32:00,10.5,9.75,10.0,10.25,5120,120,\r\nTP,2024-01-02 "
        "09:31:00,10.25,9.00,9.50,10.00,5000,250,\r\n"
        "TP,2024-01-02 09:31:00,10.25,9.00,9.50,10.00,5000,250,\r\n!ENDMSG!\r\n"},
       {second, first, first}},
      {"stream ends without a marker; a last line without a line end counts",
       {"TP,2024-01-02 09:31:00,10.25,9.00,9.50,10.00,5000,250,\r\n",
        "TP,2024-01-02 09:32:00,10.5,9.75,10.0,10.25,5120,120,"},
       {first, second}},
      {"no data is an empty answer", {"TP,E,!NO_DATA!,\r\nTP,!ENDMSG!,\r\n"}, {}},
      {"no data with the request id ends the answer with the bars so far",
       {"TP,2024-01-02 09:31:00,10.25,9.00,9.50,10.00,5000,250,\r\nTP,E,!NO_DATA!,\r\n",
        "TP,2024-01-02 09:32:00,10.5,9.75,10.0,10.25,5120,120,\r\n"},
       {first}},
      {"unreadable lines are skipped",
       {"garbage\r\n\r\n   \r\nTP,2024-01-02 09:31:00.5,1,1,1,1,1,1,\r\nTP,!ENDMSG!,\r\n"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IqConnectFake fake(c.chunks);
    auto bars = iqfeed_fetch_history(kEs, limits_for(fake));
    ASSERT_TRUE(bars.ok()) << bars.error();
    EXPECT_EQ(*bars, c.bars);
  }
}

// Every script sends a good bar first. The fetch must still return only the error, so a caller
// cannot mistake a broken answer for a short but complete one.
TEST(IqfeedHistory, FailuresDropTheBarsRead) {
  const std::string bar = "TP,LH,2024-01-02 09:31:00,10.25,9.00,9.50,10.00,5000,250,12,\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    IqConnectFake::After after;
    std::string error;
  };
  const Case cases[] = {
      {"error line with the request id",
       {bar, "TP,E,Invalid symbol.,\r\n"},
       IqConnectFake::After::close,
       "IQFeed error: TP,E,Invalid symbol.,"},
      {"error line without it",
       {bar + "E,!SYNTAX_ERROR!,\r\n"},
       IqConnectFake::After::close,
       "IQFeed error: E,!SYNTAX_ERROR!,"},
      {"no data without the request id",
       {bar, "E,!NO_DATA!,\r\nTP,!ENDMSG!,\r\n"},
       IqConnectFake::After::close,
       "IQFeed error: E,!NO_DATA!,"},
      {"a line that is not UTF-8",
       {bar, "TP,\xC3(,\r\n"},
       IqConnectFake::After::close,
       "IQFeed sent a line that is not valid UTF-8."},
      {"silence after the bars", {bar}, IqConnectFake::After::stay_silent, "Connection timed out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IqConnectFake fake(c.chunks, c.after);
    // The 300 ms limit matters for the silent row: the fake keeps that connection open, so only
    // the read timeout can end the fetch.
    auto bars = iqfeed_fetch_history(kEs, limits_for(fake, 300ms));
    ASSERT_FALSE(bars.ok());
    EXPECT_EQ(bars.error(), c.error);
  }
}

TEST(IqfeedHistory, TheWholeExchangeIsBoundedToo) {
  // Every wait is short, but the answer never ends.
  const std::string bar = "TP,2024-01-02 09:31:00,10.25,9.00,9.50,10.00,5000,250,\r\n";
  // One hundred chunks 50 ms apart take about 5 seconds. Left to run out, the script would close
  // the connection, which counts as a normal end of the answer.
  IqConnectFake fake(std::vector<std::string>(100, bar), IqConnectFake::After::close, 20s, 50ms);
  IqfeedLimits limits = limits_for(fake, 2s);
  // Each wait lasts about 50 ms, far below the 2 second read timeout, so only this limit can stop
  // the fetch.
  limits.exchange = 400ms;
  auto started = std::chrono::steady_clock::now();
  auto bars = iqfeed_fetch_history(kEs, limits);
  ASSERT_FALSE(bars.ok());
  EXPECT_EQ(bars.error(), "IQFeed did not finish its answer within 0.4 seconds.");
  // Well under the 5 seconds of the script, which shows that the fetch gave up early, with slack
  // for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

// The message must carry both the address that was tried and the system's own reason.
TEST(IqfeedHistory, RefusedConnectionNamesThePort) {
  std::uint16_t port = test::closed_local_port();
  auto bars = iqfeed_fetch_history(kEs, {port, 1s});
  ASSERT_FALSE(bars.ok());
  EXPECT_EQ(bars.error(), "Cannot reach IQFeed on 127.0.0.1:" + std::to_string(port) +
                              ". Is IQConnect running? (Connection refused)");
}

// The symbol is pasted into a comma-separated line. "ES,1" would push the later fields one place
// on, and "ES\nHID,X" would start a second request.
TEST(IqfeedHistory, SymbolThatWouldChangeTheRequestIsRefusedBeforeConnecting) {
  IqConnectFake fake({"TP,!ENDMSG!,\r\n"}, IqConnectFake::After::close, 1s);
  for (const char* symbol : {"ES,1", "ES\r", "ES\nHID,X"}) {
    SCOPED_TRACE(symbol);
    auto bars = iqfeed_fetch_history({symbol, 60, 1}, limits_for(fake));
    ASSERT_FALSE(bars.ok());
    EXPECT_EQ(bars.error(), "The IQFeed symbol must not contain a comma or a line break.");
  }
  // The same fake serves all three symbols, so one count covers the whole loop.
  EXPECT_EQ(fake.connections(), 0);
}

TEST(IqfeedHistory, CommandUsesThePortSettingAndAnswersBarJson) {
  IqConnectFake fake({"TP,LH,2024-01-02 09:31:00,10.25,9.00,9.50,10.00,5000,250,12,\r\nTP,!ENDMSG!,\r\n"});
  // The command takes its port from the settings, so this entry is what leads it to the fake.
  test::TestApp app(nlohmann::json{{"iqfeedPort", fake.port()}});
  Answer answer = iqfeed_history(CommandContext{&app, nullptr, "main"}, IqfeedHistoryArgs{kEs});
  ASSERT_TRUE(answer.ok()) << answer.error();
  // Both sides are compared as parsed JSON, so key order does not matter and the integer 250
  // equals the bar's 250.0.
  EXPECT_EQ(
      nlohmann::json(answer.value()),
      nlohmann::json::parse(R"([{"time":1704187860000,"open":9.5,"high":10.25,"low":9.0,"close":10.0,"volume":250}])"));
}

// Guards the defaults that the other tests shorten. A port setting of 0 or of the wrong type falls
// back to 9100 without an error, and changing the port leaves the read timeout alone.
TEST(IqfeedHistory, ProductionLimits) {
  IqfeedLimits limits;
  EXPECT_EQ(limits.port, 9100);
  EXPECT_EQ(limits.read_timeout, 20s);
  EXPECT_EQ(limits.exchange, 120s);
  EXPECT_EQ(iqfeed_limits_from(nlohmann::json::object()).port, 9100);
  EXPECT_EQ(iqfeed_limits_from(nlohmann::json{{"iqfeedPort", 0}}).port, 9100);
  EXPECT_EQ(iqfeed_limits_from(nlohmann::json{{"iqfeedPort", "x"}}).port, 9100);
  EXPECT_EQ(iqfeed_limits_from(nlohmann::json{{"iqfeedPort", 9200}}).port, 9200);
  EXPECT_EQ(iqfeed_limits_from(nlohmann::json{{"iqfeedPort", 9200}}).read_timeout, 20s);
}

}  // namespace
}  // namespace vm
