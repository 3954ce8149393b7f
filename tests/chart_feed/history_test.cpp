/*
 * Drives the one-shot history commands against a fake gateway and checks both ends: the request
 * that went out and the JSON or error that came back. A test first scripts the fake's reply per
 * message id, then runs a command through the harness pool, which blocks until the answer is
 * there, and then reads the newest request from the fake's log. The tests rely on a newly scripted
 * reply taking the place of the earlier one for the same id. A command needs a connection first,
 * except where its absence is the point. The plain TEST cases check the pure helpers for end time,
 * year span and contract without a gateway.
 */
#include "chart_feed/history.h"

#include <date/date.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "chart_feed/connection.h"
#include "chart_feed/ib_support.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::FakeBar;
using test::FakeFields;
using test::IbHarness;
using test::TwsFake;

// Open, high, low and volume are fixed, so a test varies just the date and the close. Both are
// text, as on the wire, which lets a test send a close such as "abc".
FakeBar row(std::string date, std::string close) {
  return FakeBar{std::move(date), "10", "12", "9", std::move(close), "100"};
}

// One-shot history requests get these rows, whatever they ask.
void answer_rows(TwsFake& fake, std::vector<FakeBar> rows) {
  // f[1] is the request id, and the reply must carry it back to be matched to the waiting command.
  // The rows are captured by copy because the handler runs after this function has returned.
  fake.answer("20",
              [rows](const FakeFields& f) { return std::vector<FakeFields>{test::fake_historical_data(f[1], rows)}; });
}

test::FakeRequest last_history_request(IbHarness& h) {
  auto all = h.fake.received_with("20");
  EXPECT_FALSE(all.empty());
  // A request that cannot be parsed is recorded as a failure, and the caller gets an empty
  // FakeRequest, so its later params.at calls find no key.
  auto r = test::read_fake_request(all.back());
  EXPECT_TRUE(r) << "a request of the wrong shape";
  return r ? *r : test::FakeRequest{};
}

// GoogleTest builds a new fixture for each test, so connection, scripted replies and request log
// start fresh. Connecting is left to the test, since the not-connected case needs a harness
// without a client.
class IbHistory : public ::testing::Test {
 protected:
  Answer range(std::int64_t days, std::int64_t end_ms, std::string month = "202609") {
    // The padded, lower-case symbol and exchange are deliberate: the wire checks expect "ES" and
    // "CME", so they also cover the command's clean-up of its arguments.
    return h.pool.run(ib_bars_range(h.ctx(), IbBarsRangeArgs{" es ", "cme", std::move(month), days, end_ms}));
  }
  Answer daily(std::int32_t years, std::int64_t end_ms, std::string month = "202609") {
    return h.pool.run(ib_bars_daily(h.ctx(), IbBarsDailyArgs{"ES", "CME", std::move(month), years, end_ms}));
  }
  Answer contfut() { return h.pool.run(ib_bars_contfut(h.ctx(), IbSymbolArgs{" es ", "cme"})); }
  IbHarness h;
};

// Days are held to 1 through 30: 0 and -3 ask for "1 D", 45 for "30 D". The end loses its
// milliseconds by division toward zero: 1500 ms becomes second 1, and -1500 ms becomes second -1,
// which is 23:59:59 on the last day of 1969.
TEST_F(IbHistory, MinuteRangeOnTheWire) {
  h.connect();
  answer_rows(h.fake, {});
  struct Case {
    std::int64_t days, end_ms;
    const char* duration;
    const char* end;
  } cases[] = {
      {0, 1500, "1 D", "19700101-00:00:01"},
      {-3, -1500, "1 D", "19691231-23:59:59"},  // toward zero, then taken as seconds
      {1, 1767366000999, "1 D", "20260102-15:00:00"},
      {45, 253402300799999, "30 D", "99991231-23:59:59"},
      {5, 0, "5 D", "19700101-00:00:00"},
  };
  // The commands run one after another, so the newest logged request belongs to the case at hand.
  for (const auto& c : cases) {
    auto a = range(c.days, c.end_ms);
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(a->dump(), "[]") << "no rows";
    auto r = last_history_request(h);
    EXPECT_EQ(r.params.at("duration"), c.duration) << c.days;
    EXPECT_EQ(r.params.at("endDateTime"), c.end) << c.end_ms;
    EXPECT_EQ(r.params.at("barSize"), "1 min");
    EXPECT_EQ(r.params.at("whatToShow"), "TRADES");
    EXPECT_EQ(r.params.at("useRTH"), "0");
    EXPECT_EQ(r.params.at("formatDate"), "2");
    EXPECT_EQ(r.params.at("keepUpToDate"), "0");
    EXPECT_EQ(r.symbol, "ES");
    EXPECT_EQ(r.exchange, "CME");
    EXPECT_EQ(r.sec_type, "FUT");
    EXPECT_EQ(r.month, "202609");
  }
  // Each request had its one answer: nothing to cancel.
  std::this_thread::sleep_for(50ms);
  // Message 25 is the cancel. It would arrive on its own time, so without the short sleep this
  // check could pass before a stray cancel reached the fake.
  EXPECT_TRUE(h.fake.received_with("25").empty());
}

// Years are held to 1 through 5: 0 and -1 give "1 Y", 9 gives "5 Y".
TEST_F(IbHistory, DailyRangeOnTheWire) {
  h.connect();
  answer_rows(h.fake, {});
  struct Case {
    std::int32_t years;
    const char* duration;
  } cases[] = {{0, "1 Y"}, {-1, "1 Y"}, {2, "2 Y"}, {9, "5 Y"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(daily(c.years, 1767366000000).ok());
    auto r = last_history_request(h);
    EXPECT_EQ(r.params.at("duration"), c.duration) << c.years;
    EXPECT_EQ(r.params.at("barSize"), "1 day");
    EXPECT_EQ(r.params.at("endDateTime"), "20260102-15:00:00");
    EXPECT_EQ(r.params.at("keepUpToDate"), "0");
  }
}

TEST_F(IbHistory, RowsBecomeBars) {
  h.connect();
  // Minute rows in epoch seconds; a date-only row has no place in minute history.
  answer_rows(h.fake, {row("1704205800", "11"), row("1704205860", "abc")});
  // One bad field fails the whole answer, even though the row before it is good; no partial list
  // comes back.
  auto bad = range(1, 1767366000000);
  ASSERT_FALSE(bad.ok()) << "an unreadable price is an error, not a zero";
  EXPECT_EQ(bad.error(), "TWS message 17 has a bad bar field: not a number.");

  // The middle row is dropped without an error and the others keep their order. Epoch seconds turn
  // into milliseconds: 1704205800 becomes 1704205800000.
  answer_rows(h.fake, {row("1704205800", "11"), row("20240102", "11.5"), row("1704205860", "12")});
  auto minutes = range(1, 1767366000000);
  ASSERT_TRUE(minutes.ok()) << minutes.error();
  EXPECT_EQ(minutes->dump(),
            R"([{"time":1704205800000,"open":10.0,"high":12.0,"low":9.0,"close":11.0,"volume":100.0},)"
            R"({"time":1704205860000,"open":10.0,"high":12.0,"low":9.0,"close":12.0,"volume":100.0}])");

  // Daily rows stand for noon UTC of their date; one on 1969-12-31 has no place.
  answer_rows(h.fake, {row("20240102", "11"), row("19691231", "1"), row("20240103", "12")});
  // Noon of 1969-12-31 is 43,200 s before the epoch, so that row is left out and two of three
  // remain. Midnight of 2024-01-02 is 1704153600 s; adding 43,200 gives the 1704196800 checked
  // below, and the next day is 86,400 s later.
  auto days = daily(1, 1767366000000);
  ASSERT_TRUE(days.ok()) << days.error();
  ASSERT_EQ(days->size(), 2u);
  EXPECT_EQ((*days)[0]["time"], 1704196800000);  // 2024-01-02T12:00:00Z
  EXPECT_EQ((*days)[1]["time"], 1704283200000);
}

TEST_F(IbHistory, TheGatewaysRefusalIsTheAnswer) {
  h.connect();
  // Both messages carry the id of the request. The command has to read past 2176 and keep waiting;
  // ending on the first error message would return the notice instead of the refusal.
  h.fake.answer("20", [](const FakeFields& f) {
    return std::vector<FakeFields>{
        test::fake_error(f[1], 2176, "Warning: your request was adjusted"),  // a notice: not the answer
        test::fake_error(f[1], 162,
                         "Historical Market Data Service error message:HMDS query returned no data: ESU6@CME Trades")};
  });
  auto a = range(3, 1767366000000);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(),
            "IB error 162: Historical Market Data Service error message:HMDS query returned no data: ESU6@CME Trades");
  auto d = daily(3, 1767366000000);
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error(), a.error());
}

// A gateway in another language escapes what is not ASCII; the page gets the text itself.
TEST_F(IbHistory, AnEscapedRefusalReachesThePageAsText) {
  h.connect();
  h.fake.answer("20", [](const FakeFields& f) {
    return std::vector<FakeFields>{test::fake_error(f[1], 162, "\\u5386\\u53f2\\u6570\\u636e: no data")};
  });
  auto a = range(3, 1767366000000);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "IB error 162: \xE5\x8E\x86\xE5\x8F\xB2\xE6\x95\xB0\xE6\x8D\xAE: no data");
}

// There is no connect() here, and month and end date are both invalid. Getting the connection
// error shows that the client is looked up before the arguments are checked.
TEST_F(IbHistory, NoClientComesFirstWhateverElseIsWrong) {
  for (auto a : {range(5, 253402300800000, "2026-09"), daily(2, 253402300800000, "2026-09")}) {
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), kIbNotConnected);
  }
}

// The first case has a bad month and a bad end, and the month is what gets reported, so it is
// checked first. The second shows that the month is trimmed before it is judged and quoted. Range
// and daily must give the same text.
TEST_F(IbHistory, ChecksRunInTheirOrderWhenConnected) {
  h.connect();
  // The refused cases never use these rows; they serve the one accepted call at the end.
  answer_rows(h.fake, {});
  struct Case {
    const char* month;
    std::int64_t end_ms;
    std::string error;
  } cases[] = {
      {"2026-09", 253402300800000, "Invalid contract month '2026-09': expected YYYYMM, e.g. 202609."},
      {" 202600 ", 0, "Invalid contract month '202600': month must be 01-12."},
      {"202609", 253402300800000, "Bad end date (253402300800000 ms): timestamp was not in range"},
      {"202609", -377705116801000, "Bad end date (-377705116801000 ms): timestamp was not in range"},
  };
  for (const auto& c : cases) {
    for (auto a : {range(5, c.end_ms, c.month), daily(2, c.end_ms, c.month)}) {
      ASSERT_FALSE(a.ok()) << c.month << " " << c.end_ms;
      EXPECT_EQ(a.error(), c.error);
    }
  }
  EXPECT_TRUE(h.fake.received_with("20").empty()) << "nothing was sent";
  // The first second of the range is accepted.
  EXPECT_TRUE(range(1, -377705116800000).ok());
}

// The fraction is dropped before the range is checked, so -377705116800999 ms still counts as the
// first accepted second, while one millisecond less falls into the second before it and is
// refused.
TEST(IbEndSeconds, RoundsTowardZeroWithinTheYears) {
  struct Case {
    std::int64_t ms;
    std::optional<std::int64_t> seconds;
  } cases[] = {{1500, 1},
               {-1500, -1},
               {-999, 0},
               {253402300799999, 253402300799},
               {253402300800000, std::nullopt},
               {-377705116800999, -377705116800},
               {-377705116801000, std::nullopt}};
  for (const auto& c : cases) {
    auto s = ib_end_seconds(c.ms);
    ASSERT_EQ(s.ok(), c.seconds.has_value()) << c.ms;
    if (c.seconds) {
      EXPECT_EQ(*s, *c.seconds);
    }
  }
}

// The span is divided by 31,536,000 s, truncated, increased by one and held between 1 and the cap.
// 283,824,000 s is exactly nine such years and gives 10; one second less gives 9. A head two years
// ahead gives -2 + 1 = -1, raised to 1.
TEST(IbHeadSpanYears, WholeYearsOfThreeHundredSixtyFiveDaysPlusOne) {
  using std::chrono::seconds;
  using std::chrono::system_clock;
  const auto now = system_clock::time_point(seconds(1797206400));  // 2026-12-14T00:00:00Z
  const std::int64_t now_s = 1797206400;
  // Shifts the fields by the offset and stores the offset with them, so the instant stays
  // unix_seconds whatever offset a case picks.
  auto at = [](std::int64_t unix_seconds, std::int32_t offset = 0) {
    // The head as the gateway might give it: a local time with its offset.
    auto local = unix_seconds + offset;
    // The division truncates, so this works for local times from 1970 on; the oldest head here, 40
    // years back, is in 1986.
    auto day = local / 86400;
    auto ymd = date::year_month_day{date::sys_days{date::days{day}}};
    auto tod = local - day * 86400;
    return IbDateTime{static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()),
                      static_cast<unsigned>(ymd.day()),
                      static_cast<std::uint32_t>(tod / 3600),
                      static_cast<std::uint32_t>(tod / 60 % 60),
                      static_cast<std::uint32_t>(tod % 60),
                      offset};
  };
  struct Case {
    const char* what;
    IbDateTime head;
    int cap, years;
  } cases[] = {
      {"100 days back", at(now_s - 100 * 86400), 10, 1},
      {"283,823,999 s: q 8", at(now_s - 283823999), 10, 9},
      {"283,824,000 s: q 9", at(now_s - 283824000), 10, 10},
      {"40 years back", at(now_s - 40LL * 31536000), 10, 10},
      {"40 years back, cap 30", at(now_s - 40LL * 31536000), 30, 30},
      {"2017-12-15 to 2026-12-14: two leap days, q 9", IbDateTime{2017, 12, 15, 0, 0, 0, 0}, 10, 10},
      {"three days ahead: q 0", at(now_s + 3 * 86400), 10, 1},
      {"two years ahead: q -2", at(now_s + 2 * 31536000LL), 10, 1},
      {"an offset is taken into account", at(now_s - 283824000, -5 * 3600), 10, 10},
      {"one second short, in another offset", at(now_s - 283823999, 9 * 3600), 10, 9},
  };
  for (const auto& c : cases) EXPECT_EQ(head_span_years(c.head, now, c.cap), c.years) << c.what;
}

TEST(IbContinuousContract, ContfutOnTheGivenExchangeWithoutAMonth) {
  auto c = ib_continuous_contract("ES", "CME");
  EXPECT_EQ(c.sec_type, "CONTFUT");
  EXPECT_EQ(c.symbol, "ES");
  EXPECT_EQ(c.exchange, "CME");
  EXPECT_EQ(c.currency, "USD");
  EXPECT_EQ(c.last_trade_date_or_contract_month, "");
  EXPECT_EQ(c.multiplier, "");
  EXPECT_EQ(ib_continuous_contract("ES", "").exchange, "") << "the builder's CME is replaced, even by nothing";
}

class IbContfut : public IbHistory {
 protected:
  void SetUp() override {
    // The year span is counted from this wall time. At the harness's default start, 2027-01-02, a
    // head of 2024-01-01 would already be three 365-day years old and ask for "4 Y" instead of the
    // "3 Y" expected below.
    h.clock->set_wall(std::chrono::system_clock::time_point(std::chrono::seconds(1797206400)));  // 2026-12-14
    h.connect();
  }
  // The daily request's rows; the head request's answer per case.
  void answer_daily(std::vector<FakeBar> rows) { answer_rows(h.fake, std::move(rows)); }
  void answer_head(std::function<std::vector<FakeFields>(const std::string& id)> answer) {
    h.fake.answer("87", [answer](const FakeFields& f) { return answer(f[1]); });
  }
};

TEST_F(IbContfut, BothRequestsOnTheWire) {
  answer_head([](const std::string& id) {
    return std::vector<FakeFields>{test::fake_head_timestamp(id, std::to_string(1797206400 - 100 * 86400))};
  });
  answer_daily({row("20261211", "6012")});
  auto a = contfut();
  ASSERT_TRUE(a.ok()) << a.error();
  // Midnight of 2026-12-11 is 1796947200 s; noon makes it 1796990400, in milliseconds here.
  EXPECT_EQ(a->dump(), R"([{"time":1796990400000,"open":10.0,"high":12.0,"low":9.0,"close":6012.0,"volume":100.0}])");

  ASSERT_EQ(h.fake.received_with("87").size(), 1u);
  auto head = test::read_fake_request(h.fake.received_with("87")[0]);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->symbol, "ES");
  EXPECT_EQ(head->exchange, "CME");
  EXPECT_EQ(head->sec_type, "CONTFUT");
  EXPECT_EQ(head->currency, "USD");
  EXPECT_EQ(head->month, "");
  EXPECT_EQ(head->params.at("whatToShow"), "TRADES");
  EXPECT_EQ(head->params.at("useRTH"), "0");

  auto r = last_history_request(h);
  EXPECT_EQ(r.sec_type, "CONTFUT");
  EXPECT_EQ(r.symbol, "ES");
  EXPECT_EQ(r.exchange, "CME");
  EXPECT_EQ(r.month, "");
  EXPECT_EQ(r.params.at("duration"), "1 Y") << "100 days of data: one year";
  EXPECT_EQ(r.params.at("endDateTime"), "") << "continuous futures take no end";
  EXPECT_EQ(r.params.at("barSize"), "1 day");
  EXPECT_EQ(r.params.at("whatToShow"), "TRADES");
  EXPECT_EQ(r.params.at("keepUpToDate"), "0");
}

TEST_F(IbContfut, TheYearsFollowTheHead) {
  // Empty rows are enough, since only the requested duration is looked at.
  answer_daily({});
  struct Case {
    const char* head;
    const char* duration;
  } cases[] = {
      {"1513296000", "10 Y"},            // 2017-12-15: nine 365-day years and a bit
      {"20171215-00:00:00", "10 Y"},     // the same instant in the UTC text form
      {"20240101 00:00:00 EST", "3 Y"},  // a local time with its zone
      {"1955000000", "1 Y"},             // years ahead
  };
  // The third head is about 1,078 days old: two full 365-day years plus one gives "3 Y". The last
  // lies about five years ahead, and the result is raised to one year.
  for (const auto& c : cases) {
    std::string head = c.head;
    answer_head([head](const std::string& id) { return std::vector<FakeFields>{test::fake_head_timestamp(id, head)}; });
    auto a = contfut();
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(last_history_request(h).params.at("duration"), c.duration) << c.head;
  }
}

// The head only decides how many years to ask for, so its failure must not fail the command: the
// daily request still goes out, with five years.
TEST_F(IbContfut, AHeadThatFailsOrStaysSilentGivesFiveYears) {
  answer_daily({row("20261211", "6012")});
  // A refusal of the head request.
  answer_head([](const std::string& id) { return std::vector<FakeFields>{test::fake_error(id, 162, "no head")}; });
  auto refused = contfut();
  ASSERT_TRUE(refused.ok()) << refused.error();
  EXPECT_EQ(refused->size(), 1u);
  EXPECT_EQ(last_history_request(h).params.at("duration"), "5 Y");

  // No answer within the limit: abandoned, cancelled at the gateway, five years.
  answer_head([](const std::string&) { return std::vector<FakeFields>{}; });
  auto silent = contfut();
  ASSERT_TRUE(silent.ok()) << silent.error();
  EXPECT_EQ(last_history_request(h).params.at("duration"), "5 Y");
  // The cancel may reach the fake after the command has returned, hence the wait. The ids must
  // match, so that the cancel names the abandoned head request.
  ASSERT_TRUE(h.wait_for_requests("90", 1));
  EXPECT_EQ(h.last_request_id("90"), h.last_request_id("87"));
}

// With both requests silent, the head's 300 ms pass first and then the daily request's 1 s. Unlike
// the head, the daily rows have no fallback, so this timeout is the command's error.
TEST_F(IbContfut, ASilentDailyRequestTimesOut) {
  answer_head([](const std::string&) { return std::vector<FakeFields>{}; });
  h.fake.answer("20", [](const FakeFields&) { return std::vector<FakeFields>{}; });
  auto a = contfut();
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), kIbContfutTimedOut);
  EXPECT_EQ(a.error(), "IB continuous history timed out.");
  ASSERT_TRUE(h.wait_for_requests("25", 1));
  EXPECT_EQ(h.last_request_id("25"), h.last_request_id("20"));
}

TEST_F(IbContfut, RefusalsAndEmptyAnswers) {
  answer_head(
      [](const std::string& id) { return std::vector<FakeFields>{test::fake_head_timestamp(id, "1513296000")}; });
  h.fake.answer("20", [](const FakeFields& f) {
    return std::vector<FakeFields>{
        test::fake_error(f[1], 200, "No security definition has been found for the request")};
  });
  auto refused = contfut();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "IB error 200: No security definition has been found for the request");

  // Only the reply to message 20 changes; the head reply from above stays. No rows is a success
  // with an empty list, not an error.
  answer_daily({});
  auto empty = contfut();
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->dump(), "[]");
}

// Uses a bare harness because the IbContfut fixture connects in SetUp. The log must be empty
// altogether, head request included.
TEST(IbContfutWithoutClient, FailsBeforeAnyRequest) {
  IbHarness h;
  auto a = h.pool.run(ib_bars_contfut(h.ctx(), IbSymbolArgs{"ES", "CME"}));
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), kIbNotConnected);
  EXPECT_TRUE(h.fake.received().empty());
}

}  // namespace
}  // namespace vm
