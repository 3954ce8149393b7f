/*
 * Runs the depth probe against a fake gateway and checks both the requests it sends and the one
 * JSON record it returns. The probe asks for the head timestamp, then for daily history reaching
 * back a number of years derived from that head, then for contract details; a step that fails
 * leaves its error text in the record and the next step still runs. The fixture pins the wall
 * clock and connects before the test body, which must set the fake's answers before it calls
 * probe(). The last tests call the date, number and label helpers directly.
 */
#include "chart_feed/depth_probe.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "chart_feed/connection.h"
#include "chart_feed/ib_support.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using test::FakeBar;
using test::FakeContractDetails;
using test::FakeFields;
using test::IbHarness;
using Replies = std::vector<FakeFields>;

constexpr std::int64_t kNow = 1797206400;  // 2026-12-14T00:00:00Z

// Just the date and the close vary, because those are the parts of a bar that the record shows.
// Numbers are given as texts, the way they travel on the wire.
FakeBar day(std::string date, std::string close) {
  return FakeBar{std::move(date), "10", "12", "9", std::move(close), "100"};
}

FakeContractDetails dated(std::string local_symbol) {
  FakeContractDetails d;
  d.local_symbol = std::move(local_symbol);
  return d;
}

class IbDepthProbeTest : public ::testing::Test {
 protected:
  // The clock is pinned because the years asked for are counted back from now; with a running
  // clock the expected 18 would change over time. The server version is kept as well, since the
  // contract data messages are laid out by it.
  explicit IbDepthProbeTest(int server_version = 176) : h(test::TwsFakeOptions{.server_version = server_version}) {
    h.clock->set_wall(std::chrono::system_clock::time_point(std::chrono::seconds(kNow)));
    version = server_version;
  }
  void SetUp() override { h.connect(); }

  // What the fake answers to each of the three requests; nothing is silence.
  void head(std::function<Replies(const std::string& id)> f) {
    // The request id is field 1 here and is handed to the answer function, as a reply must carry
    // the id of the request it belongs to. Setting an answer again replaces the earlier one, which
    // the tests with several probes rely on.
    h.fake.answer("87", [f](const FakeFields& r) { return f(r[1]); });
  }
  void head_at(std::string timestamp) {
    head([timestamp](const std::string& id) { return Replies{test::fake_head_timestamp(id, timestamp)}; });
  }
  void daily(std::function<Replies(const std::string& id)> f) {
    h.fake.answer("20", [f](const FakeFields& r) { return f(r[1]); });
  }
  void daily_rows(std::vector<FakeBar> rows) {
    daily([rows](const std::string& id) { return Replies{test::fake_historical_data(id, rows)}; });
  }
  void details(std::function<Replies(const std::string& id)> f) {
    // The id is field 2 in this request, because field 1 holds the message version.
    h.fake.answer("9", [f](const FakeFields& r) { return f(r.at(2)); });
  }
  // The end message is added even when there are no entries, so an empty list is a complete answer
  // and not silence. Entries and version are captured by value because the answer runs later,
  // after this call has returned.
  void details_of(std::vector<FakeContractDetails> entries) {
    const int v = version;
    details([entries, v](const std::string& id) {
      Replies out;
      for (const auto& e : entries) out.push_back(test::fake_contract_data(v, id, e));
      out.push_back(test::fake_contract_data_end(id));
      return out;
    });
  }

  // The defaults carry blanks and lower case on purpose, so a plain probe() also covers the
  // clean-up to ES and CME. A failed run is reported here and yields a null value, so the error
  // result is not dereferenced.
  nlohmann::ordered_json probe(std::string symbol = " es ", std::string exchange = "cme") {
    auto a = h.pool.run(ib_depth_probe(h.ctx(), IbSymbolArgs{std::move(symbol), std::move(exchange)}));
    EXPECT_TRUE(a.ok()) << a.error();
    return a.ok() ? *a : nlohmann::ordered_json();
  }
  // Reads the latest history request, since a test may have probed more than once. An empty text
  // means that none was sent or that it could not be read.
  std::string duration_asked() {
    auto got = h.fake.received_with("20");
    if (got.empty()) return "";
    auto r = test::read_fake_request(got.back());
    return r ? r->params.at("duration") : "";
  }

  int version = 176;
  IbHarness h;
};

TEST_F(IbDepthProbeTest, ThreeRequestsOnTheWireAndTheWholeRecord) {
  head_at("1235952000");  // 2009-03-02: 6,496 days before now
  daily_rows({day("20150105", "2011.25"), day("20200601", "3055.5"), day("20261211", "6012")});
  // Three entries give two labels: the repeated ESZ6 is merged, and the rest are sorted as text,
  // where the digit in ES1Z6 comes before the Z in ESZ6.
  details_of({dated("ESZ6"), dated("ESZ6"), dated("ES1Z6")});
  const auto j = probe();
  EXPECT_EQ(j.dump(),
            R"({"contfutHead":"2009-03-02","contfutYearsAsked":18,"contfutBars":3,)"
            R"("contfutFirst":"2015-01-05 close 2011.25","contfutLast":"2026-12-11 close 6012","contfutError":"",)"
            R"("datedKnown":["202612 ES1Z6","202612 ESZ6"],"datedError":""})");

  // One after the other: head timestamp, daily history, contract details.
  std::vector<std::string> order;
  // The fake also records other traffic, such as the handshake, so just the three request codes
  // are kept.
  for (const auto& f : h.fake.received())
    if (f[0] == "87" || f[0] == "20" || f[0] == "9") order.push_back(f[0]);
  EXPECT_EQ(order, (std::vector<std::string>{"87", "20", "9"}));

  auto head_req = test::read_fake_request(h.fake.received_with("87").at(0));
  ASSERT_TRUE(head_req);
  EXPECT_EQ(head_req->sec_type, "CONTFUT");
  EXPECT_EQ(head_req->symbol, "ES");
  EXPECT_EQ(head_req->exchange, "CME");
  EXPECT_EQ(head_req->currency, "USD");
  EXPECT_EQ(head_req->params.at("whatToShow"), "TRADES");
  EXPECT_EQ(head_req->params.at("useRTH"), "0");

  auto hist = test::read_fake_request(h.fake.received_with("20").at(0));
  ASSERT_TRUE(hist);
  EXPECT_EQ(hist->sec_type, "CONTFUT");
  EXPECT_EQ(hist->symbol, "ES");
  // The continuous future is asked for without a month, unlike the dated contracts in the details
  // request below.
  EXPECT_EQ(hist->month, "");
  EXPECT_EQ(hist->params.at("duration"), "18 Y");
  EXPECT_EQ(hist->params.at("barSize"), "1 day");
  EXPECT_EQ(hist->params.at("endDateTime"), "");
  EXPECT_EQ(hist->params.at("whatToShow"), "TRADES");
  EXPECT_EQ(hist->params.at("useRTH"), "0");
  EXPECT_EQ(hist->params.at("keepUpToDate"), "0");

  auto det = test::read_fake_request(h.fake.received_with("9").at(0));
  ASSERT_TRUE(det) << "a contract-details request of the wrong shape";
  EXPECT_EQ(det->params.at("version"), "8");
  EXPECT_EQ(det->sec_type, "FUT");
  EXPECT_EQ(det->symbol, "ES");
  EXPECT_EQ(det->exchange, "CME");
  EXPECT_EQ(det->currency, "USD");
  EXPECT_EQ(det->month, "202612");
  EXPECT_EQ(det->params.at("includeExpired"), "0");
  EXPECT_EQ(det->params.count("issuerId"), 1u) << "server version 176 takes the issuer id";
}

TEST_F(IbDepthProbeTest, TheYearsFollowTheHeadUpToThirty) {
  daily_rows({});
  details_of({});
  // Part years are rounded up and the result is held between 1 and 30. 14,600 days make 40 years
  // and are capped at 30; 100 days make 1; a head after now would be negative and also gives 1;
  // 6,496 days are about 17.8 years and give 18.
  struct Case {
    std::string head;
    int years;
  } cases[] = {
      {std::to_string(kNow - 40LL * 365 * 86400), 30},  // forty years back: capped
      {std::to_string(kNow - 100 * 86400), 1},          // a hundred days
      {std::to_string(kNow + 3 * 86400), 1},            // a few days ahead
      {"1235952000", 18},
  };
  for (const auto& c : cases) {
    head_at(c.head);
    // The number is checked twice, in the record and in the duration text on the wire, so the two
    // cannot drift apart.
    auto j = probe();
    EXPECT_EQ(j["contfutYearsAsked"], c.years) << c.head;
    EXPECT_EQ(duration_asked(), std::to_string(c.years) + " Y") << c.head;
  }
}

TEST_F(IbDepthProbeTest, TheHeadDateIsReadInTheOffsetItCameWith) {
  daily_rows({});
  details_of({});
  // 23:30 at five hours behind UTC is 04:30 UTC on 3 March, so converting to UTC before taking the
  // date would show the wrong day.
  head_at("20090302 23:30:00 EST");  // already 3 March in UTC
  EXPECT_EQ(probe()["contfutHead"], "2009-03-02");
}

TEST_F(IbDepthProbeTest, AHeadThatFailsOrStaysSilentAsksTenYears) {
  daily_rows({day("20261211", "6012")});
  details_of({dated("ESZ6")});
  // Without a head there is nothing to count years from, so the probe falls back to ten. The error
  // goes into contfutHead itself, behind the prefix "error: ".
  head([](const std::string& id) { return Replies{test::fake_error(id, 162, "HMDS query returned no data")}; });
  auto refused = probe();
  EXPECT_EQ(refused["contfutHead"], "error: IB error 162: HMDS query returned no data");
  EXPECT_EQ(refused["contfutYearsAsked"], 10);
  EXPECT_EQ(refused["contfutError"], "") << "the head's failure is not the daily request's";
  EXPECT_EQ(refused["contfutBars"], 1);
  EXPECT_EQ(duration_asked(), "10 Y");

  // No reply at all makes the probe run into its own time limit. The fallback is the same ten
  // years, but the gateway still holds an open request that has to be cancelled.
  head([](const std::string&) { return Replies{}; });
  auto silent = probe();
  EXPECT_EQ(silent["contfutHead"], "error: timed out");
  EXPECT_EQ(silent["contfutYearsAsked"], 10);
  EXPECT_EQ(duration_asked(), "10 Y");
  EXPECT_EQ(silent["datedKnown"], nlohmann::ordered_json::parse(R"(["202612 ESZ6"])"));
  // The abandoned head request is cancelled at the gateway.
  ASSERT_TRUE(h.wait_for_requests("90", 1));
  // The cancel must carry the id of the head request it ends; another id would leave that request
  // open.
  EXPECT_EQ(h.last_request_id("90"), h.last_request_id("87"));
}

TEST_F(IbDepthProbeTest, DailyOutcomes) {
  head_at("1235952000");
  details_of({dated("ESZ6")});

  // The close arrives as 4512.0 and is shown as 4512, because the record uses the shortest decimal
  // text.
  daily_rows({day("20261211", "4512.0")});
  auto one = probe();
  EXPECT_EQ(one["contfutBars"], 1);
  EXPECT_EQ(one["contfutFirst"], "2026-12-11 close 4512");
  EXPECT_EQ(one["contfutLast"], "2026-12-11 close 4512") << "one bar shows in both";

  // A row at or before the epoch is dropped by the conversion and not counted.
  daily_rows({day("19691231", "1"), day("20261211", "4512.25")});
  auto dropped = probe();
  EXPECT_EQ(dropped["contfutBars"], 1);
  EXPECT_EQ(dropped["contfutFirst"], "2026-12-11 close 4512.25");

  // An answer without rows is a valid result: the count is 0 and the first and last texts are
  // empty, but contfutError stays empty too. That is how a reader tells it from the refusal and
  // the silence below.
  daily_rows({});
  auto empty = probe();
  EXPECT_EQ(empty["contfutBars"], 0);
  EXPECT_EQ(empty["contfutFirst"], "");
  EXPECT_EQ(empty["contfutLast"], "");
  EXPECT_EQ(empty["contfutError"], "");

  daily([](const std::string& id) {
    return Replies{
        test::fake_error(id, 162, "Historical Market Data Service error message:No market data permissions.")};
  });
  auto refused = probe();
  EXPECT_EQ(refused["contfutError"],
            "IB error 162: Historical Market Data Service error message:No market data permissions.");
  EXPECT_EQ(refused["contfutBars"], 0);
  EXPECT_EQ(refused["datedKnown"], nlohmann::ordered_json::parse(R"(["202612 ESZ6"])")) << "the next step still ran";

  daily([](const std::string&) { return Replies{}; });
  auto silent = probe();
  EXPECT_EQ(silent["contfutError"], "timed out");
  EXPECT_EQ(silent["contfutBars"], 0);
  EXPECT_EQ(silent["contfutFirst"], "");
  // The cancel may reach the fake after the probe has returned, so the test waits for it before
  // comparing ids.
  ASSERT_TRUE(h.wait_for_requests("25", 1));
  EXPECT_EQ(h.last_request_id("25"), h.last_request_id("20"));
}

TEST_F(IbDepthProbeTest, ContractDetailsOutcomes) {
  head_at("1235952000");
  daily_rows({day("20261211", "6012")});

  // No contracts and no error is a valid answer; the cases after it give the same empty list but
  // with an error text.
  details_of({});
  auto none = probe();
  EXPECT_EQ(none["datedKnown"], nlohmann::ordered_json::array());
  EXPECT_EQ(none["datedError"], "");

  details([](const std::string& id) {
    return Replies{test::fake_error(id, 200, "No security definition has been found for the request")};
  });
  auto refused = probe();
  // The whole record is compared to show that a failure in the last step leaves the results of the
  // first two untouched.
  EXPECT_EQ(refused.dump(),
            R"({"contfutHead":"2009-03-02","contfutYearsAsked":18,"contfutBars":1,)"
            R"("contfutFirst":"2026-12-11 close 6012","contfutLast":"2026-12-11 close 6012","contfutError":"",)"
            R"("datedKnown":[],"datedError":"IB error 200: No security definition has been found for the request"})");

  details([](const std::string&) { return Replies{}; });
  auto silent = probe();
  EXPECT_EQ(silent["datedError"], "timed out");
  EXPECT_EQ(silent["datedKnown"], nlohmann::ordered_json::array());

  // Entries without their end are not an answer yet.
  details([this](const std::string& id) { return Replies{test::fake_contract_data(version, id, dated("ESZ6"))}; });
  EXPECT_EQ(probe()["datedError"], "timed out");
}

// Mixes silence and a refusal over the three steps. The run as a whole must still succeed, which
// probe() checks, and the keys must all be there in their usual order with empty values where a
// step gave nothing.
TEST_F(IbDepthProbeTest, EveryStepFailingStillGivesOneRecord) {
  head([](const std::string&) { return Replies{}; });
  daily([](const std::string&) { return Replies{}; });
  details([](const std::string& id) { return Replies{test::fake_error(id, 200, "No security definition")}; });
  EXPECT_EQ(
      probe().dump(),
      R"({"contfutHead":"error: timed out","contfutYearsAsked":10,"contfutBars":0,"contfutFirst":"",)"
      R"("contfutLast":"","contfutError":"timed out","datedKnown":[],"datedError":"IB error 200: No security definition"})");
}

TEST_F(IbDepthProbeTest, AContractDataMessageThatCannotBeReadIsTheDetailsError) {
  head_at("1235952000");
  daily_rows({});
  details([](const std::string& id) {
    // Dropping the last field cuts the message short by the one that the expected error names. The
    // end message still follows, so the test shows that a broken entry fails the step and is not
    // skipped to give an empty but successful list.
    FakeFields bad = test::fake_contract_data(176, id, dated("ESZ6"));
    bad.pop_back();
    return Replies{bad, test::fake_contract_data_end(id)};
  });
  auto j = probe();
  EXPECT_EQ(j["datedError"], "TWS message 10 has a bad suggestedSizeIncrement field: missing.");
  EXPECT_EQ(j["datedKnown"], nlohmann::ordered_json::array());
}

// Repeats the fixture with server version 187, which changes both what the fake announces and how
// details_of lays out its messages.
class IbDepthProbeAt187 : public IbDepthProbeTest {
 protected:
  IbDepthProbeAt187() : IbDepthProbeTest(187) {}
};

TEST_F(IbDepthProbeAt187, TheNewestLayoutIsRead) {
  head_at("1235952000");
  daily_rows({});
  FakeContractDetails d = dated("ESZ6");
  // A filled ineligibility list adds entries to the message that the reader has to get through
  // without losing the month and the local symbol.
  d.ineligibility = {{"R1", "Not allowed"}};
  details_of({d});
  EXPECT_EQ(probe()["datedKnown"], nlohmann::ordered_json::parse(R"(["202612 ESZ6"])"));
}

TEST(IbDepthProbeWithoutClient, FailsBeforeAnyRequest) {
  // The harness is built without the fixture, so connect() is not called. The probe must then fail
  // as a whole, with no record and nothing sent to the fake.
  IbHarness h;
  auto a = h.pool.run(ib_depth_probe(h.ctx(), IbSymbolArgs{"ES", "CME"}));
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "Not connected to IB Gateway. Connect first, then try again.");
  EXPECT_TRUE(h.fake.received().empty());
}

TEST(IbDepthProbeText, EpochDates) {
  // Milliseconds are cut to seconds toward zero before the date is taken, so -999 is still second
  // 0 while -1000 is the last second of 1969. Years from -9999 to 9999 have a text and a time
  // outside them gives an empty one: 253402300800000 is the first millisecond of year 10000.
  struct Case {
    std::int64_t ms;
    const char* date;
  } cases[] = {
      {0, "1970-01-01"},
      {-1, "1970-01-01"},  // second 0 after rounding toward zero
      {-999, "1970-01-01"},
      {-1000, "1969-12-31"},
      {1704153600000, "2024-01-02"},  // the first and
      {1704239999999, "2024-01-02"},  // the last millisecond of 2 January 2024
      {253402300799999, "9999-12-31"},
      {253402300800000, ""},
      {-377705116800000, "-9999-01-01"},
      {-377705116800999, "-9999-01-01"},  // still second -377,705,116,800
      {-377705116801000, ""},
      {-62135596800000, "0001-01-01"},
      {-62167219200000, "0000-01-01"},
      {-62198755200000, "-0001-01-01"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_epoch_ms_date(c.ms), c.date) << c.ms;
}

TEST(IbDepthProbeText, ShortestDecimals) {
  // The text has just enough digits to read back as the same double, so 0.1 stays short and
  // 0.30000000000000004 needs all of its digits. Exponents are written out in full, as 1e21 and
  // 1e-7 show.
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {4512.25, "4512.25"}, {4512.0, "4512"},
      {6012, "6012"},       {0.1, "0.1"},
      {-2.5, "-2.5"},       {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},  {0.30000000000000004, "0.30000000000000004"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortest_decimal_text(c.v), c.text) << c.text;
}

TEST(IbDepthProbeText, HeadDatesAndLabels) {
  // The date is taken in the value's own offset; in UTC this instant is already 13 May. Years
  // below 1000 are padded to four digits.
  EXPECT_EQ(ib_date_text(IbDateTime{2017, 5, 12, 23, 0, 0, -5 * 3600}), "2017-05-12");
  EXPECT_EQ(ib_date_text(IbDateTime{987, 1, 2, 0, 0, 0, 0}), "0987-01-02");

  std::vector<TwsContractDetails> entries(4);
  // The third pair repeats the first and is merged. The empty pair is not filtered out: its label
  // is the joining blank alone, which sorts to the front.
  const char* raw[][2] = {{"202612", "ESZ6"}, {"202612", "ES1Z6"}, {"202612", "ESZ6"}, {"", ""}};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].contract_month = raw[i][0];
    entries[i].contract.local_symbol = raw[i][1];
  }
  EXPECT_EQ(dated_contract_labels(entries), (std::vector<std::string>{" ", "202612 ES1Z6", "202612 ESZ6"}));
  EXPECT_TRUE(dated_contract_labels({}).empty());
}

}  // namespace
}  // namespace vm
