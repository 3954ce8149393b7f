/*
 * Runs bar and tick streams against a fake gateway, with a clock the tests move and a sink that
 * collects window events. A typical test connects, scripts the reply to a message id, makes a
 * call, then waits for the background stream to show itself in a snapshot, in the fake's log of
 * received messages or in the sink. In that log "20" is a history request and "25" its cancel, "1"
 * a market data request and "2" its cancel. Feeds and tick streams are both filed under a key such
 * as "ES:202609", and status lists them by it.
 */
#include "chart_feed/streams.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "chart_feed/connection.h"
#include "chart_feed/ib_support.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::bars_args;
using test::FakeBar;
using test::FakeFields;
using test::IbHarness;
using test::TwsFake;

constexpr std::int64_t kT0 = 1704205800;  // 2024-01-02 14:30:00 UTC

// Values are strings because the fake sends them as wire fields. The fixed open, high and low
// match those in bar_json, so a test varies only time, close and volume.
FakeBar bar_at(std::int64_t seconds, std::string close = "4750.25", std::string volume = "12") {
  return FakeBar{std::to_string(seconds), "4750", "4751.5", "4749.75", std::move(close), std::move(volume)};
}

// Answers every streaming history request with three minutes of history.
void answer_history(TwsFake& fake, std::vector<FakeBar> bars = {bar_at(kT0), bar_at(kT0 + 60), bar_at(kT0 + 120)}) {
  // The bars are captured by value because the fake runs this handler later, when a request
  // arrives. Echoing f[1], the request id, is what ties the history to the request that asked for
  // it.
  fake.answer("20",
              [bars](const FakeFields& f) { return std::vector<FakeFields>{test::fake_historical_data(f[1], bars)}; });
}

using ojson = nlohmann::ordered_json;

// Insertion order is kept, so comparing dump() texts also checks the order of the keys. Gateway
// seconds become milliseconds here: kT0 turns into 1704205800000.
ojson bar_json(std::int64_t seconds, double close, double volume = 12) {
  return ojson{{"time", seconds * 1000}, {"open", 4750.0}, {"high", 4751.5},
               {"low", 4749.75},         {"close", close}, {"volume", volume}};
}

TEST(IbBars, AKeptUpToDateStreamReachesTheWindowsAsVmBarEvents) {
  IbHarness h;
  h.connect();
  answer_history(h.fake);
  // Blanks and lower case are normalised into the key ES:202609. The first call answers without
  // waiting for history, hence "loading" with no bars.
  auto first = h.bars(bars_args(" es ", "202609 "));
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->dump(), R"({"contract":"ES:202609","status":"loading","count":0,"bars":[]})");
  ASSERT_TRUE(h.wait_for_status(bars_args("ES"), "live"));
  ASSERT_TRUE(h.wait_for_requests("20", 1));
  // Updates pushed later must carry this id, or they would not belong to the running stream.
  const std::string id = h.last_request_id("20");
  EXPECT_TRUE(h.events(kVmBarEvent).empty()) << "history bars are read by snapshot, not sent";

  // An update of a minute the history holds: in place, one event.
  ASSERT_TRUE(h.fake.push(test::fake_historical_update(id, bar_at(kT0 + 60, "4755"))));
  // The sink's count is cumulative over the test: one event here, three after the two pushes
  // further down.
  ASSERT_TRUE(h.app.sink.wait_for(kVmBarEvent, 1, 5000ms));
  auto held = h.bars(bars_args("ES"));
  ASSERT_TRUE(held.ok());
  EXPECT_EQ((*held)["count"], 3);
  EXPECT_EQ((*held)["bars"][1].dump(), bar_json(kT0 + 60, 4755).dump());
  EXPECT_EQ((*held)["bars"][2]["time"], (kT0 + 120) * 1000) << "the order is unchanged";

  // A new minute, then the same minute again with a new close.
  ASSERT_TRUE(h.fake.push(test::fake_historical_update(id, bar_at(kT0 + 180, "4752"))));
  // The close and the volume both change, so the last event and the last held bar show that the
  // whole bar is replaced.
  ASSERT_TRUE(h.fake.push(test::fake_historical_update(id, bar_at(kT0 + 180, "4753.5", "20"))));
  ASSERT_TRUE(h.app.sink.wait_for(kVmBarEvent, 3, 5000ms));
  // The wait above returns as soon as the third event is there. The pause gives an unwanted fourth
  // one time to arrive before the exact count.
  std::this_thread::sleep_for(30ms);
  auto events = h.events(kVmBarEvent);
  ASSERT_EQ(events.size(), 3u) << "one event per update";
  // Going through dump and parse turns the ordered JSON into the plain json type of the events, so
  // key order plays no part in these three comparisons.
  EXPECT_EQ(events[0], json::parse(ojson({{"contract", "ES:202609"}, {"bar", bar_json(kT0 + 60, 4755)}}).dump()));
  EXPECT_EQ(events[1], json::parse(ojson({{"contract", "ES:202609"}, {"bar", bar_json(kT0 + 180, 4752)}}).dump()));
  EXPECT_EQ(events[2],
            json::parse(ojson({{"contract", "ES:202609"}, {"bar", bar_json(kT0 + 180, 4753.5, 20)}}).dump()));
  for (const auto& e : h.app.sink.named(kVmBarEvent)) EXPECT_FALSE(e.label) << "sent to every window";

  auto snap = h.bars(bars_args("ES"));
  ASSERT_TRUE(snap.ok());
  EXPECT_EQ((*snap)["status"], "live");
  // Three history bars plus one new minute. The second update of kT0 + 180 replaced the bar of the
  // first instead of adding a fifth.
  EXPECT_EQ((*snap)["count"], 4);
  // Keys of the snapshot and of each bar in their fixed order.
  EXPECT_EQ((*snap)["bars"][3].dump(), bar_json(kT0 + 180, 4753.5, 20).dump());
  // rfind with start position 0 can match only at the beginning, so this checks a prefix of the
  // text.
  EXPECT_EQ(snap->dump().rfind(R"({"contract":"ES:202609","status":"live","count":4,"bars":[)", 0), 0u);
}

// The days argument becomes the duration field: 0 selects five days, -3 is raised to 1, 45 is cut
// to 30, and 1 and 30 pass unchanged.
TEST(IbBars, TheRequestOnTheWireAndItsDayClamp) {
  IbHarness h;
  h.connect();
  struct Case {
    const char* symbol;
    std::int64_t days;
    const char* duration;
  } cases[] = {{"ES", 0, "5 D"}, {"NQ", 1, "1 D"}, {"MES", 45, "30 D"}, {"MNQ", -3, "1 D"}, {"RTY", 30, "30 D"}};
  // The exchange is given as " cme " and has to reach the wire trimmed and in upper case. A
  // different symbol per case makes five separate feeds.
  for (const auto& c : cases) ASSERT_TRUE(h.bars(bars_args(c.symbol, "202609", c.days, 0, " cme ")).ok());
  ASSERT_TRUE(h.wait_for_requests("20", std::size(cases)));
  // Requests are looked up by symbol, so the order in which they reach the fake does not matter.
  std::map<std::string, test::FakeRequest> by_symbol;
  for (const auto& f : h.fake.received_with("20")) {
    auto r = test::read_fake_request(f);
    ASSERT_TRUE(r) << "a request of the wrong shape";
    by_symbol[r->symbol] = *r;
  }
  for (const auto& c : cases) {
    const auto& r = by_symbol.at(c.symbol);
    EXPECT_EQ(r.params.at("duration"), c.duration) << c.symbol;
    EXPECT_EQ(r.sec_type, "FUT");
    EXPECT_EQ(r.month, "202609");
    EXPECT_EQ(r.exchange, "CME");
    EXPECT_EQ(r.currency, "USD");
    EXPECT_EQ(r.params.at("barSize"), "1 min");
    EXPECT_EQ(r.params.at("whatToShow"), "TRADES");
    EXPECT_EQ(r.params.at("useRTH"), "0");
    EXPECT_EQ(r.params.at("keepUpToDate"), "1");
    EXPECT_EQ(r.params.at("endDateTime"), "") << "kept up to date: no end";
    EXPECT_EQ(r.params.at("formatDate"), "2") << "intraday times as epoch seconds";
  }
}

// The since bound is inclusive and in milliseconds, while count stays the number of bars held.
TEST(IbBars, SinceFiltersTheBarsButNotTheCount) {
  IbHarness h;
  h.connect();
  answer_history(h.fake);
  ASSERT_TRUE(h.bars(bars_args("ES")).ok());
  ASSERT_TRUE(h.wait_for_status(bars_args("ES"), "live"));
  // With bars at kT0, +60 and +120 seconds, a bound equal to the first bar's time keeps all three
  // and one millisecond more drops the first. The time of the last bar keeps one, a second later
  // none. Zero and negative values filter nothing.
  struct Case {
    std::int64_t since_ms;
    std::size_t bars;
  } cases[] = {{0, 3}, {-5, 3}, {kT0 * 1000, 3}, {kT0 * 1000 + 1, 2}, {(kT0 + 120) * 1000, 1}, {(kT0 + 121) * 1000, 0}};
  for (const auto& c : cases) {
    auto snap = h.bars(bars_args("ES", "202609", 10, c.since_ms));
    ASSERT_TRUE(snap.ok());
    EXPECT_EQ((*snap)["count"], 3) << c.since_ms;
    EXPECT_EQ((*snap)["bars"].size(), c.bars) << c.since_ms;
  }
}

TEST(IbBars, ConcurrentCallsForOneContractMakeOneRequest) {
  IbHarness h;
  h.connect();
  std::vector<std::future<std::optional<Answer>>> calls;
  // Spelled differently, with other days and exchanges: one key, one feed.
  for (int i = 0; i < 8; ++i)
    calls.push_back(
        h.pool.start(ib_bars(h.ctx(), bars_args(i % 2 ? "es" : " ES ", "202609", i, 0, i % 3 ? "CME" : "GLOBEX"))));
  for (auto& c : calls) {
    auto a = test::Pool::take(c);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ((*a)["contract"], "ES:202609");
    // The fake has no history answer scripted in this test, so no call can find the feed already
    // live.
    EXPECT_EQ((*a)["status"], "loading");
  }
  ASSERT_TRUE(h.wait_for_requests("20", 1));
  // wait_for_requests is satisfied by the first request, so a duplicate needs this time to show up
  // before the exact count below.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(h.fake.received_with("20").size(), 1u);
  EXPECT_EQ((*h.status())["feeds"], json::array({"ES:202609"}));
}

// An error stays visible, and stops repeated calls from flooding the gateway with requests, until
// the feed is thirty seconds old. The call made then replaces the feed.
TEST(IbBars, AFeedInErrorIsAskedAgainOnceThirtySecondsOld) {
  IbHarness h;
  h.connect();
  // The first request gets history and then an error; the second a clean start.
  int requests = 0;
  h.fake.answer("20", [&requests](const FakeFields& f) {
    // The counter picks the reply: the first request gets one bar and then the error, a later one
    // gets two other bars.
    if (++requests == 1)
      return std::vector<FakeFields>{
          test::fake_historical_data(f[1], {bar_at(kT0)}),
          test::fake_error(f[1], 162,
                           "Historical Market Data Service error message:API historical data query cancelled: 7")};
    return std::vector<FakeFields>{test::fake_historical_data(f[1], {bar_at(kT0 + 60), bar_at(kT0 + 120)})};
  });
  ASSERT_TRUE(h.bars(bars_args("ES")).ok());
  ASSERT_TRUE(h.wait_for_status(bars_args("ES"), "error"));
  const std::string old_id = h.last_request_id("20");
  // The failed request is cancelled at the gateway.
  ASSERT_TRUE(h.wait_for_requests("25", 1));
  EXPECT_EQ(h.last_request_id("25"), old_id);

  // Ten seconds on: the error, with the bars held so far.
  h.clock->advance(10s);
  // At ten seconds the call still answers from the failed feed: its error text, its one bar and no
  // second request.
  auto early = h.bars(bars_args("ES"));
  ASSERT_TRUE(early.ok());
  EXPECT_EQ((*early)["error"],
            "IB error 162: Historical Market Data Service error message:API historical data query cancelled: 7");
  EXPECT_EQ((*early)["count"], 1);
  EXPECT_EQ(h.fake.received_with("20").size(), 1u);

  // Thirty seconds after creation: a fresh feed and a fresh request.
  h.clock->advance(20s);
  // The two advances add up to 30 seconds, which is already enough. The new feed starts empty and
  // does not inherit the old bar.
  auto again = h.bars(bars_args("ES"));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->dump(), R"({"contract":"ES:202609","status":"loading","count":0,"bars":[]})");
  ASSERT_TRUE(h.wait_for_requests("20", 2));
  // A new id keeps late messages for the failed request away from the new feed.
  EXPECT_NE(h.last_request_id("20"), old_id);
  ASSERT_TRUE(h.wait_for_status(bars_args("ES"), "live"));
  // Two bars come from the second reply alone. Three would mean that the first feed's bar had been
  // carried over.
  EXPECT_EQ((*h.bars(bars_args("ES")))["count"], 2);
}

// Silence before the first history and silence after it are told apart by their error texts. Both
// end the stream and both send a cancel.
TEST(IbBars, SilenceEndsTheStreamWithItsOwnMessage) {
  IbHarness h;
  h.connect();
  // MES gets no answer at all; ES gets its history and then nothing.
  h.fake.answer("20", [](const FakeFields& f) {
    auto r = test::read_fake_request(f);
    // The optional is tested before it is read. The empty list returned for other symbols makes
    // the fake send nothing.
    if (r && r->symbol == "ES") return std::vector<FakeFields>{test::fake_historical_data(f[1], {bar_at(kT0)})};
    return std::vector<FakeFields>{};
  });
  ASSERT_TRUE(h.bars(bars_args("MES")).ok());
  ASSERT_TRUE(h.bars(bars_args("ES")).ok());
  ASSERT_TRUE(h.wait_for_status(bars_args("MES"), "error"));
  ASSERT_TRUE(h.wait_for_status(bars_args("ES"), "error"));
  EXPECT_EQ((*h.bars(bars_args("MES")))["error"], "IB did not answer the history request in 10 minutes; asking again.");
  auto es = h.bars(bars_args("ES"));
  EXPECT_EQ((*es)["error"], "Bar stream went quiet; resubscribing.");
  EXPECT_EQ((*es)["count"], 1) << "the bars received stay";
  // Both silent requests were cancelled at the gateway.
  EXPECT_TRUE(h.wait_for_requests("25", 2));
}

// The client is checked before the feed, so held bars are not served without a connection: the
// answer is the same with no feed and with a live one.
TEST(IbBars, WithoutAClientEvenAnExistingFeedAnswersNotConnected) {
  IbHarness h;
  const std::string not_connected =
      R"({"contract":"ES:202609","status":"error","error":"Not connected to IB Gateway. Connect first, then try again.","count":0,"bars":[]})";
  auto none = h.bars(bars_args("ES"));
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none->dump(), not_connected);

  h.connect();
  answer_history(h.fake);
  ASSERT_TRUE(h.bars(bars_args("ES")).ok());
  ASSERT_TRUE(h.wait_for_status(bars_args("ES"), "live"));
  h.pool.run([&]() -> boost::asio::awaitable<void> {
    // The slot is guarded by an awaitable lock and has to be emptied from a coroutine. run blocks
    // until that coroutine ends, which keeps the temporary lambda and its captures alive long
    // enough.
    auto slot = co_await h.state->client.lock();
    slot->reset();  // as though the slot were emptied, the feed left in place
  }());
  // The feed still holds three bars, yet the text expected has count 0 and an empty list.
  EXPECT_EQ(h.bars(bars_args("ES"))->dump(), not_connected);
}

// A bad month is reported inside a successful answer, as a snapshot with status "error", and
// leaves no entry under feeds.
TEST(IbBars, ABadContractMonthMakesNoFeed) {
  IbHarness h;
  h.connect();
  auto a = h.bars(bars_args("ES", "2026-9"));
  ASSERT_TRUE(a.ok());
  EXPECT_EQ((*a)["status"], "error");
  EXPECT_EQ((*a)["error"], "Invalid contract month '2026-9': expected YYYYMM, e.g. 202609.");
  EXPECT_EQ((*h.status())["feeds"], json::array());
}

TEST(IbStreams, AClientTakenBeforeADisconnectFilesNoStream) {
  IbHarness h;
  h.connect();
  // A disconnect that has counted but not yet emptied the registry or the
  // slot: the client is still there, but nothing may be filed on it.
  h.state->generation.fetch_add(1);
  auto bars = h.bars(bars_args("ES"));
  ASSERT_TRUE(bars.ok());
  // Both calls give the same text in different ways: bars as the error of an otherwise normal
  // snapshot, ticks as a failed result.
  EXPECT_EQ((*bars)["error"], kIbNotConnected);
  auto ticks = h.ticks(IbContractArgs{"ES", "CME", "202609"});
  ASSERT_FALSE(ticks.ok());
  EXPECT_EQ(ticks.error(), kIbNotConnected);
  auto s = h.status();
  EXPECT_EQ((*s)["feeds"], json::array());
  EXPECT_EQ((*s)["tickers"], json::array());
  // Nothing can be waited for when the point is that no request goes out, so the test allows some
  // time and then checks that the log is empty.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(h.fake.received_with("20").empty());
  EXPECT_TRUE(h.fake.received_with("1").empty());
}

// Eight messages make four events. The first price prints 5000.25 with size 3 and its repeated
// size is dropped, as are the bid, the type report and the notice. Type 68 prints 5001 with size
// 0, type 71 prints the same price with size 2, and the last price prints 5001.5, still marked
// delayed.
TEST(IbTicks, PricesAndSizesReachTheWindowsAsVmTickEvents) {
  IbHarness h;
  h.connect();
  // Setting the wall clock makes the "at" value of every event predictable.
  h.clock->set_wall_ms(1767366000123);
  // Two calls, one spelled with blanks and another exchange: one stream.
  ASSERT_TRUE(h.ticks(IbContractArgs{" es ", "cme", "202609"}).ok());
  // The exchange is not part of the key, so this call joins the running stream and its NYMEX never
  // reaches the wire.
  auto second = h.ticks(IbContractArgs{"ES", "NYMEX", "202609"});
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(second->is_null());
  ASSERT_TRUE(h.wait_for_requests("1", 1));
  std::this_thread::sleep_for(50ms);
  ASSERT_EQ(h.fake.received_with("1").size(), 1u);
  auto req = test::read_fake_request(h.fake.received_with("1")[0]);
  ASSERT_TRUE(req);
  EXPECT_EQ(req->symbol, "ES");
  EXPECT_EQ(req->exchange, "CME") << "the first call's exchange";
  EXPECT_EQ(req->sec_type, "FUT");
  EXPECT_EQ(req->month, "202609");
  EXPECT_EQ(req->params.at("genericTickList"), "");
  EXPECT_EQ(req->params.at("snapshot"), "0");
  EXPECT_EQ(req->params.at("regulatorySnapshot"), "0");
  const std::string id = req->id;

  // A price with its size, the size again (the same trade), a bid (ignored),
  // the delayed-data notice and type report (skipped), then delayed prints.
  for (const auto& m :
       {test::fake_tick_price(id, 4, "5000.25", "3"), test::fake_tick_size(id, 5, "3"),
        test::fake_tick_price(id, 1, "5000", "7"), test::fake_market_data_type(id, 3),
        test::fake_error(id, 10167, "Requested market data is not subscribed. Displaying delayed market data."),
        test::fake_tick_price(id, 68, "5001", ""), test::fake_tick_size(id, 71, "2"),
        test::fake_tick_price(id, 4, "5001.5", "")})
    ASSERT_TRUE(h.fake.push(m));
  // The notice with code 10167 must not end the stream: the delayed prints pushed after it still
  // have to arrive.
  ASSERT_TRUE(h.app.sink.wait_for(kVmTickEvent, 4, 5000ms));
  std::this_thread::sleep_for(50ms);
  auto ticks = h.events(kVmTickEvent);
  std::vector<json> want = {
      json::parse(R"({"contract":"ES:202609","price":5000.25,"size":3.0,"at":1767366000123,"delayed":false})"),
      json::parse(R"({"contract":"ES:202609","price":5001.0,"size":0.0,"at":1767366000123,"delayed":true})"),
      json::parse(R"({"contract":"ES:202609","price":5001.0,"size":2.0,"at":1767366000123,"delayed":true})"),
      json::parse(R"({"contract":"ES:202609","price":5001.5,"size":0.0,"at":1767366000123,"delayed":true})"),
  };
  // Comparing the whole list checks the order too, and after the pause above also that no extra
  // event came.
  EXPECT_EQ(ticks, want);
  EXPECT_EQ((*h.status())["tickers"], json::array({"ES:202609"}));
}

TEST(IbTicks, AnErrorEndsTheStreamAndTheNextCallStartsAFreshOne) {
  IbHarness h;
  h.connect();
  ASSERT_TRUE(h.ticks(IbContractArgs{"ES", "CME", "202609"}).ok());
  ASSERT_TRUE(h.wait_for_requests("1", 1));
  const std::string first = h.last_request_id("1");
  ASSERT_TRUE(h.fake.push(test::fake_error(first, 200, "No security definition has been found for the request")));
  // The entry goes when the stream's task ends, in the background. The test has to see it gone
  // before asking again, or the next call could join the stream that is ending.
  ASSERT_TRUE(h.wait_for_tickers([](const auto& keys) { return keys.empty(); }));
  EXPECT_TRUE(h.events(kVmTickEvent).empty());
  // The subscription was released: its cancel went out.
  ASSERT_TRUE(h.wait_for_requests("2", 1));
  EXPECT_EQ(h.last_request_id("2"), first);

  ASSERT_TRUE(h.ticks(IbContractArgs{"ES", "CME", "202609"}).ok());
  ASSERT_TRUE(h.wait_for_requests("1", 2));
  // Only a new subscription gets a new id, so this tells a fresh stream from a revived one.
  EXPECT_NE(h.last_request_id("1"), first);
  EXPECT_EQ((*h.status())["tickers"], json::array({"ES:202609"}));
}

// When a stream ends it may remove only its own entry. If it erased by key alone, it would take
// out a newer stream filed under the same key.
TEST(IbTicks, ALateEndLeavesANewerStreamsEntry) {
  IbHarness h;
  h.connect();
  ASSERT_TRUE(h.ticks(IbContractArgs{"ES", "CME", "202609"}).ok());
  ASSERT_TRUE(h.wait_for_requests("1", 1));
  TaskHandle<void> old_task, newer;
  // Hold the registry while the old stream ends, and put a newer stream's
  // entry under the key meanwhile (as a release and a new ib_ticks would).
  h.pool.run([&]() -> boost::asio::awaitable<void> {
    // The old task needs this lock to touch the registry, so it cannot remove anything until the
    // coroutine ends and lets go.
    auto tickers = co_await h.state->tickers->lock();
    // The handle is copied out before the entry is overwritten, as the test waits on it later.
    old_task = (*tickers)["ES:202609"].task;
    h.fake.push(test::fake_error(h.last_request_id("1"), 200, "No security definition has been found"));
    // This blocks the thread instead of suspending, so the old stream has to make its progress on
    // another thread of the pool.
    TwsFake::wait_until([&] { return h.fake.received_with("2").size() == 1; });  // the old task reached its end
    // This task does nothing and never touches the registry, so only the old task could make the
    // entry disappear.
    newer = spawn_task(h.pool.executor(), []() -> boost::asio::awaitable<void> { co_return; }());
    (*tickers)["ES:202609"] = IbTickerEntry{newer, 424242};
  }());
  // Once the old task has finished, its cleanup is behind it and the status below is final.
  ASSERT_TRUE(old_task.wait_blocking_for(5s));
  auto s = h.status();
  EXPECT_EQ((*s)["tickers"], json::array({"ES:202609"})) << "the newer stream's entry stays";
}

TEST(IbRelease, RemovesTheFeedAndTheStreamAndCancelsBoth) {
  IbHarness h;
  h.connect();
  answer_history(h.fake);
  ASSERT_TRUE(h.bars(bars_args("ES")).ok());
  ASSERT_TRUE(h.ticks(IbContractArgs{"ES", "CME", "202609"}).ok());
  // A second feed shows that a release touches only its own key.
  ASSERT_TRUE(h.bars(bars_args("NQ")).ok());
  ASSERT_TRUE(h.wait_for_status(bars_args("ES"), "live"));
  ASSERT_TRUE(h.wait_for_requests("1", 1));
  std::string history_id;
  // The feeds for ES and NQ both sent message "20", and the later arrival may be either, so the ES
  // id is found by symbol and not by last_request_id.
  for (const auto& f : h.fake.received_with("20"))
    if (test::read_fake_request(f)->symbol == "ES") history_id = f[1];
  const std::string ticks_id = h.last_request_id("1");

  // One release covers both the feed and the tick stream of the key, after the same trimming of
  // blanks as in the other calls.
  auto r = h.release(IbReleaseArgs{" es", "202609 "});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->is_null());
  auto s = h.status();
  EXPECT_EQ((*s)["feeds"], json::array({"NQ:202609"}));
  EXPECT_EQ((*s)["tickers"], json::array());
  ASSERT_TRUE(h.wait_for_requests("25", 1));
  ASSERT_TRUE(h.wait_for_requests("2", 1));
  EXPECT_EQ(h.last_request_id("25"), history_id);
  EXPECT_EQ(h.last_request_id("2"), ticks_id);

  // A key with a feed only, and one that was never started.
  EXPECT_TRUE(h.release(IbReleaseArgs{"NQ", "202609"}).ok());
  // Releasing a key that has nothing filed succeeds, so a caller need not know what is running.
  EXPECT_TRUE(h.release(IbReleaseArgs{"ZZ", "209912"}).ok());
  EXPECT_EQ((*h.status())["feeds"], json::array());
}

TEST(IbTicks, NotConnectedComesBeforeTheMonthCheck) {
  IbHarness h;
  // This month is malformed as well, so the error text shows which check comes first.
  auto a = h.ticks(IbContractArgs{"ES", "CME", "2026-13"});
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), kIbNotConnected);
  h.connect();
  // Six digits pass the format check and month 13 then fails the range check, with its own
  // message.
  auto b = h.ticks(IbContractArgs{"ES", "CME", "202613"});
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error(), "Invalid contract month '202613': month must be 01-12.");
  EXPECT_EQ((*h.status())["tickers"], json::array());
}

}  // namespace
}  // namespace vm
