/*
 * Runs the live session from command to window event against a scripted gateway. Each test
 * describes the gateway's connections as ConnScript steps, starts a GatewayFake with them and
 * points a LiveHarness at its port, so the fake has to exist first. Commands then drive the
 * session, and the results are read from three places: the status JSON, the events caught by the
 * app's sink, and the fake's record of its connections. The session works in the background, so
 * tests poll for a state before asserting on it. The silence limit is only about 150 ms with the
 * fast limits, so tests whose script goes quiet raise it unless a reconnect is wanted or harmless.
 */
#include <gtest/gtest.h>

#include <thread>

#include "databento_live/gateway_fake.h"
#include "databento_live/live_support.h"
#include "databento_live/status.h"

namespace vm::db::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The cast is meant for times after the epoch; a negative value would wrap to a huge timestamp.
std::uint64_t ns_from_ms(std::int64_t ms) { return static_cast<std::uint64_t>(ms) * 1000000; }
// A trade stamped with the present is within the 5 s limit and so counts as live. The result is a
// whole number of milliseconds, which keeps expected tMs values exact.
std::uint64_t recent_ns() { return ns_from_ms(now_ms()); }
// One hour back is far outside the 5 s limit, so such a trade leaves a replay running.
std::uint64_t old_ns() { return ns_from_ms(now_ms() - 3600 * 1000); }

// Counts trades and not batches, because how trades are split over batches depends on when a flush
// happens.
std::size_t trades_in(const std::vector<json>& batches, const std::string& store_key) {
  std::size_t n = 0;
  for (auto& b : batches)
    if (b["storeKey"] == store_key) n += b["trades"].size();
  return n;
}

// lastError is missing until something fails, and reading a missing key from a const json object
// is not allowed, so the presence test has to come first.
bool has(const json& st, const char* key, const json& value) { return st.contains(key) && st[key] == value; }

TEST(DbLiveSession, TradesReachTheWindowsAsBatches) {
  struct Case {
    const char* note;
    std::uint8_t version;
    bool compress;
  } cases[] = {{"v2 plain", 2, false}, {"v3 plain", 3, false}, {"v2 zstd", 2, true}, {"v3 zstd", 3, true}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.note);
    // Taken once per case, because the expected JSON further down is computed from the same value.
    std::uint64_t ts = recent_ns();
    ConnScript script;
    script.version = c.version;
    script.compress = c.compress;
    script.steps = {
        Step::send(symbol_mapping_record(c.version, 11, "ESZ4")),
        Step::send(concat(
            {trade_record({.instrument_id = 11, .ts_event = ts, .price = 4512250000000, .size = 2, .side = 'B'}),
             // Not mapped, but the lone subscription takes it.
             trade_record(
                 {.instrument_id = 99, .ts_event = ts + 1000000, .price = 4512500000000, .size = 1, .side = 'A'})})),
    };
    GatewayFake fake({script});
    LiveHarness h(fake.port());
    ASSERT_TRUE(h.start(start_args("ESZ4", "ES:202412", 7)));
    // Emission comes before the count, so wait for both to agree.
    ASSERT_TRUE(h.wait_status([&](const json& st) {
      // Both conditions are needed: the two trades must have been emitted and the batch counter
      // must have caught up with the events, or the later comparison with batches.size() could
      // fail by one.
      auto b = h.app.sink.payloads("vm-db-trades");
      return trades_in(b, "ES:202412") == 2 && st["batches"] == b.size();
    }));
    auto batches = h.app.sink.payloads("vm-db-trades");
    ASSERT_FALSE(batches.empty());
    json all = json::array();
    // The two trades may arrive in one batch or two, so they are flattened before the comparison;
    // store key and generation are checked on each batch.
    for (auto& b : batches) {
      EXPECT_EQ(b["storeKey"], "ES:202412");
      EXPECT_EQ(b["generation"], 7);
      for (auto& t : b["trades"]) all.push_back(t);
    }
    std::int64_t ms = static_cast<std::int64_t>(ts / 1000000);
    // The second trade is stamped 1000000 ns later, which is one millisecond. Side 'B' becomes 1
    // and 'A' becomes -1.
    EXPECT_EQ(all, json::parse("[{\"tMs\":" + std::to_string(ms) + ",\"price\":4512.25,\"size\":2,\"s\":1}," +
                               "{\"tMs\":" + std::to_string(ms + 1) + ",\"price\":4512.5,\"size\":1,\"s\":-1}]"));
    auto st = h.status();
    EXPECT_EQ(st["batches"], batches.size());
    EXPECT_EQ(st["connected"], true);
    EXPECT_EQ(st["unrouted"], 0);
    EXPECT_EQ(st["lastTradeMs"], ms + 1);
    EXPECT_GE(st["lastMsgMs"].get<std::int64_t>(), ms);
  }
}

TEST(DbLiveSession, TwoSubscriptionsRoutedByMapping) {
  std::uint64_t ts = recent_ns();
  ConnScript script;
  // The gateway holds its records until both subscriptions are in, so both entries exist when the
  // mappings are applied. Of the four trades, instruments 1 and 2 account for three, and
  // instrument 3 has no mapping and ends up unrouted.
  script.steps = {
      // The second symbol arrives as a live subscription on the running session.
      Step::await_subscriptions(2),
      Step::send(concat({symbol_mapping_record(2, 1, "ESZ4"), symbol_mapping_record(2, 2, "NQZ4"),
                         trade_record({.instrument_id = 1, .ts_event = ts, .price = 1000000000}),
                         trade_record({.instrument_id = 2, .ts_event = ts, .price = 2000000000}),
                         trade_record({.instrument_id = 2, .ts_event = ts, .price = 3000000000}),
                         trade_record({.instrument_id = 3, .ts_event = ts, .price = 4000000000})})),
  };
  GatewayFake fake({script});
  LiveHarness h(fake.port());
  ASSERT_TRUE(h.start(start_args("ESZ4", "ES:1", 1, "w1")));
  // The second symbol must be added after the session has started. Earlier it could go out with
  // the initial subscriptions, and late_subscriptions would stay empty.
  ASSERT_TRUE(fake.wait_until([](auto& f) { return f.connection_count() && f.connections()[0].started; }));
  // The lower-case symbol reaches the gateway as NQZ4, as the subscription line checked below
  // shows.
  auto sub = h.subscribe({"nqz4", "NQ:1", 2, std::nullopt});
  ASSERT_TRUE(sub && (*sub)["created"] == true);
  ASSERT_TRUE(h.wait_status([](const json& st) { return st["trades"] == 3 && st["unrouted"] == 1; }));
  // A trade is counted when it is routed but emitted only at the next flush, so the events need a
  // wait of their own.
  ASSERT_TRUE(h.wait_status([&](const json&) {
    auto b = h.app.sink.payloads("vm-db-trades");
    return trades_in(b, "ES:1") == 1 && trades_in(b, "NQ:1") == 2;
  }));
  // Each batch carries the generation of its own subscription, even though both share one
  // connection.
  for (auto& b : h.app.sink.payloads("vm-db-trades")) EXPECT_EQ(b["generation"], b["storeKey"] == "ES:1" ? 1 : 2);
  auto conns = fake.connections();
  // Adding a symbol without a replay start joins the running session; a second connection here
  // would mean an unneeded restart.
  ASSERT_EQ(conns.size(), 1u);
  EXPECT_EQ(conns[0].late_subscriptions, (std::vector<std::string>{"schema=trades|stype_in=raw_symbol|symbols=NQZ4"}));
  auto st = h.status();
  EXPECT_EQ(st["subs"][1]["trades"], 2);
  EXPECT_EQ(st["subs"][1]["replayDone"], true);
}

TEST(DbLiveSession, ABurstLeavesAsOneBatchPerFlushInterval) {
  auto limits = fast_limits();
  // Wider than the fast 40 ms, so that the 50 ms pause between the first two bursts falls inside
  // one interval and the 200 ms pause before the third does not.
  limits.feed.flush_every = 120ms;
  limits.record_wait = 120ms;
  limits.silence_unit = 1s;  // a slow run's pause between bursts must not count as silence
  Bytes burst;
  for (int i = 0; i < 300; ++i)
    burst = concat(
        {burst, trade_record({.ts_event = recent_ns() + static_cast<std::uint64_t>(i), .price = 1000000000 + i})});
  ConnScript script;
  script.steps = {Step::send(burst), Step::pause(50ms), Step::send(burst), Step::pause(200ms), Step::send(burst)};
  GatewayFake fake({script});
  LiveHarness h(fake.port(), limits);
  ASSERT_TRUE(h.start(start_args("ESZ4", "ES:1", 3)));
  ASSERT_TRUE(h.wait_status([](const json& st) { return st["trades"] == 900; }));
  // Waits for all 900 trades in the events and not just in the status, since the last batch may
  // still be pending when the count is reached.
  ASSERT_TRUE(h.app.sink.wait_until([](const std::vector<test::EmittedEvent>& ev) {
    std::size_t n = 0;
    for (auto& e : ev)
      if (e.name == "vm-db-trades") n += e.payload["trades"].size();
    return n == 900;
  }));
  auto events = h.app.sink.events();
  std::vector<std::chrono::steady_clock::time_point> at;
  for (auto& e : events) {
    ASSERT_EQ(e.name, "vm-db-trades");
    at.push_back(e.at);
    EXPECT_FALSE(e.payload["trades"].empty());
  }
  // The number is an upper bound, not an exact count: a flush may fall in the middle of a burst
  // and split it.
  EXPECT_LE(at.size(), 6u) << "900 trades in three bursts leave in a handful of events";
  // Neighbouring events must lie at least 110 ms apart, which leaves 10 ms of tolerance below the
  // 120 ms interval.
  for (std::size_t i = 1; i < at.size(); ++i)
    EXPECT_GE(at[i] - at[i - 1], 110ms) << "no two batches of one subscription within the flush interval";
  EXPECT_TRUE(h.wait_status([&](const json& st) { return st["batches"] == at.size(); }));
}

// Each case first shows that an old trade leaves the replay open, then ends it in one of two ways:
// by a trade that is recent enough, or by the gateway's completion record, which counts because
// only one entry is replaying.
TEST(DbLiveSession, ReplayEndsOnARecentTradeOrALoneReplayCompleted) {
  std::int64_t start_ms = now_ms() - 3600 * 1000;
  struct Case {
    const char* note;
    Bytes ending;
  } cases[] = {
      {"a trade no older than 5 s", trade_record({.ts_event = recent_ns(), .price = 1000000000})},
      {"replay completed while only this entry replays", system_record(2, "Finished replay", 3)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.note);
    ConnScript script;
    // The 300 ms pause keeps the entry in its replaying state long enough for the check of
    // replayDone == false to see it before the ending arrives.
    script.steps = {Step::send(trade_record({.ts_event = old_ns(), .price = 1000000000})), Step::pause(300ms),
                    Step::send(c.ending)};
    GatewayFake fake({script});
    auto limits = fast_limits();
    limits.silence_unit = 1s;  // the pause must not count as silence
    LiveHarness h(fake.port(), limits);
    auto a = start_args("ESZ4");
    a.replay_start_ms = start_ms;
    ASSERT_TRUE(h.start(a));
    ASSERT_TRUE(h.wait_status([](const json& st) { return st["trades"] == 1; }));
    EXPECT_EQ(h.status()["replayDone"], false) << "an hour-old trade is still replay";
    ASSERT_TRUE(h.wait_status([](const json& st) { return st["replayDone"] == true; }));
    auto conns = fake.connections();
    ASSERT_GE(conns.size(), 1u);
    // The command takes milliseconds and the gateway line carries nanoseconds, so six zeros are
    // appended.
    EXPECT_EQ(line_field(conns[0].subscriptions.at(0), "start"), std::to_string(start_ms) + "000000");
  }
}

TEST(DbLiveSession, SilenceGivesUpTheConnectionAndRetries) {
  GatewayFake fake({ConnScript{}});  // starts the session, then says nothing at all
  LiveHarness h(fake.port());
  ASSERT_TRUE(h.start(start_args("ESZ4")));  // heartbeat 10 s: silence limit 30 "s" of 5 ms
  ASSERT_TRUE(fake.wait_until([](auto& f) { return f.connection_count() >= 2; }));
  // The message speaks of 30s although only 150 ms passed, because it names the limit in units and
  // the unit is shortened here. Giving up a silent connection counts as a reconnect.
  ASSERT_TRUE(h.wait_status([](const json& st) {
    return has(st, "lastError", "Nothing received for 30s, not even a heartbeat.") && st["reconnects"] >= 1;
  }));
  auto conns = fake.connections();
  // 30 units of 5 ms make 150 ms. This is a lower bound only, as the back-off and scheduling add
  // to it.
  EXPECT_GE(conns[1].accepted - conns[0].accepted, 150ms);
  EXPECT_EQ(conns[0].heartbeat_secs, 10u);
  EXPECT_EQ(h.status()["running"], true);
}

TEST(DbLiveSession, BackoffDoublesToItsCapWhileAttemptsFail) {
  ConnScript hangup;
  // The connection is closed as soon as it is accepted, so no attempt gets as far as a session and
  // the waits keep growing.
  hangup.close_on_accept = true;
  GatewayFake fake({hangup});
  LiveHarness h(fake.port());  // back-off 10 ms doubling to 300 ms
  ASSERT_TRUE(h.start(start_args("ESZ4")));
  // The seven waits add up to 910 ms, so the 10 s limit leaves ample room for a slow run.
  ASSERT_TRUE(fake.wait_until([](auto& f) { return f.connection_count() >= 8; }, 10s));
  auto conns = fake.connections();
  const std::chrono::milliseconds waits[] = {10ms, 20ms, 40ms, 80ms, 160ms, 300ms, 300ms};
  // Eight connections have seven gaps between them. Each gap is checked from below, since
  // connecting takes some time on top of the wait.
  for (std::size_t i = 0; i < 7; ++i) EXPECT_GE(conns[i + 1].accepted - conns[i].accepted, waits[i]) << i;
  // Without the cap the seventh wait would have doubled to 640 ms and gone over this bound of 600
  // ms.
  EXPECT_LT(conns[7].accepted - conns[6].accepted, 2 * 300ms) << "the cap holds";
  auto st = h.status();
  EXPECT_GE(st["reconnects"].get<int>(), 7);
  EXPECT_EQ(st["running"], true);
  EXPECT_EQ(st["connected"], false);
  EXPECT_EQ(st["lastError"], "I/O error: the gateway closed the connection during authentication");
}

// Errors that a retry cannot cure end the task instead of starting the back-off. The start command
// still succeeds, because the failure arises later in the background and shows only in the status.
TEST(DbLiveSession, FatalClientErrorsEndTheTask) {
  ConnScript refuse;
  refuse.refuse_auth = true;
  struct Case {
    const char* note;
    std::string key;
    std::size_t connections;
    // The connection count tells where each key fails: a refused key needs one connection, while a
    // malformed one is rejected before any is made. The blank in the last case makes the key 33
    // characters long, which shows that it is not trimmed.
    std::string error;
  } cases[] = {
      {"the gateway refuses the key", kTestKey, 1, "authentication failed: Authentication failed."},
      {"a key of the wrong form", "db-not-a-real-key", 0, "bad argument `key`: expected a key of 32 characters"},
      {"a key with blanks around it is passed on unchanged", std::string(" ") + kTestKey, 0,
       "bad argument `key`: expected a key of 32 characters"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.note);
    GatewayFake fake({refuse});
    LiveHarness h(fake.port());
    auto a = start_args("ESZ4");
    a.key = c.key;
    auto started = h.start(a);
    ASSERT_TRUE(started);
    EXPECT_EQ((*started)["running"], true) << "the start itself does not fail";
    ASSERT_TRUE(h.wait_status([](const json& st) { return st["running"] == false; }));
    auto st = h.status();
    EXPECT_EQ(st["lastError"], c.error);
    EXPECT_EQ(st["dataset"], "GLBX.MDP3");
    EXPECT_EQ(st.dump().find(kTestKey), std::string::npos) << "the key is never shown";
    // The first three back-off waits would be 10, 20 and 40 ms, 70 ms together, so a retry would
    // have shown up within this time.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(fake.connection_count(), c.connections) << "no retry";
    EXPECT_EQ(h.subscribe({"NQZ4", "NQ:1", 1, std::nullopt}).error(), "No running Databento session.");
    // The start named no owner, yet "main" holds the subscription. The ended session keeps its
    // entries until they are released or replaced.
    EXPECT_EQ(*h.release("main"), 1) << "its owners can still be released";
  }
  // A new start replaces the ended session.
  GatewayFake fake({refuse, ConnScript{}});
  LiveHarness h(fake.port());
  ASSERT_TRUE(h.start(start_args("ESZ4")));
  // The first session must have ended before the next start; a start during a running session
  // would add to it and not replace it.
  ASSERT_TRUE(h.wait_status([](const json& st) { return st["running"] == false; }));
  auto again = h.start(start_args("NQZ4", "NQ:1", 5));
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)["running"], true);
  // Neither the old entry nor the old error carries over into the new session.
  EXPECT_EQ((*again)["subs"].size(), 1u);
  EXPECT_EQ((*again)["symbol"], "NQZ4");
  EXPECT_FALSE(again->contains("lastError"));
  ASSERT_TRUE(h.wait_status([](const json& st) { return st["connected"] == true; }));
}

TEST(DbLiveSession, HowAConnectionEndsIsRecorded) {
  auto limits = fast_limits();
  // With the usual 10 ms a second attempt would soon follow and could change the status before the
  // test has read it.
  limits.feed.backoff_start = 3s;  // hold the first outcome in view
  // In the first case the gateway's own message must survive the close that follows it, or the
  // generic text would hide the cause. A record length of zero ends the connection, since it gives
  // no way to find the next record, while short and unknown records with a usable length are
  // stepped over and the trade behind them still counts.
  struct Case {
    const char* note;
    std::vector<Step> steps;
    std::string error;
    int trades;
  } cases[] = {
      {"gateway error, then the gateway closes",
       {Step::send(error_record(2, "Unknown symbol: ESZ9")), Step::close()},
       "Gateway: Unknown symbol: ESZ9",
       0},
      {"the gateway closes", {Step::close()}, "The gateway closed the connection.", 0},
      {"a record length below the header",
       {Step::send(trade_record({.ts_event = 1, .price = 1})), Step::send(raw_record(0, 0))},
       "DBN error: record length of 0 bytes is below the 16-byte header",
       1},
      {"short and unknown records are skipped",
       {Step::send(concat({raw_record(0x00, 10), raw_record(0xC3, 6), raw_record(0x16, 20),
                           trade_record({.ts_event = 1, .price = 1})})),
        Step::close()},
       "The gateway closed the connection.",
       1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.note);
    ConnScript script;
    script.steps = c.steps;
    GatewayFake fake({script});
    LiveHarness h(fake.port(), limits);
    ASSERT_TRUE(h.start(start_args("ESZ4")));
    // Both parts are awaited together, because the error can be recorded while the connection
    // still shows as open.
    ASSERT_TRUE(h.wait_status([&](const json& st) {
      return has(st, "lastError", c.error) && st["connected"] == false;
    })) << h.status().dump();
    auto st = h.status();
    EXPECT_EQ(st["trades"], c.trades);
    EXPECT_EQ(st["running"], true);
    // The events are read without a further wait, so this relies on the last trades being emitted
    // before the status shows the connection as closed.
    EXPECT_EQ(trades_in(h.app.sink.payloads("vm-db-trades"), "ES:202412"), static_cast<std::size_t>(c.trades))
        << "trades routed before the end are flushed";
  }
}

TEST(DbLiveSession, ADropBetweenTradesSharingATimestampLosesAndDoublesNothing) {
  // One aggressor order filling three resting ones: three trades at one
  // ts_event. The connection drops after the first of them.
  const std::uint64_t ts = 1700000000123456789ull;
  auto at = [](std::uint64_t t, std::int64_t price) {
    return TradeFields{.instrument_id = 1, .ts_event = t, .price = price, .size = 1, .side = 'B'};
  };
  // Only the first two trades arrive before the drop, so the resume point is ts with one trade
  // routed there. The replay from ts brings four trades; the first of them is dropped as known,
  // and 2 + 3 gives the 5 expected.
  const std::vector<TradeFields> held = {at(ts - 5, 4511000000000), at(ts, 4512000000000), at(ts, 4512250000000),
                                         at(ts, 4512500000000), at(ts + 1, 4513000000000)};
  ConnScript first;
  first.steps = {Step::send(trade_record(held[0])), Step::send(trade_record(held[1])), Step::pause(100ms),
                 Step::close()};
  ConnScript second;
  second.history = held;  // the gateway replays from the requested start, inclusive
  GatewayFake fake({first, second});
  LiveHarness h(fake.port());
  ASSERT_TRUE(h.start(start_args("ESZ4")));
  ASSERT_TRUE(h.wait_status([](const json& st) { return st["trades"] == 5; }));
  // Gives a doubled trade time to arrive, so that the later checks for exactly five mean
  // something.
  std::this_thread::sleep_for(100ms);
  auto conns = fake.connections();
  // The second connection goes quiet after its history and may be given up for a third, hence no
  // exact number. That one would resume at ts + 1 and drop the single trade already routed there.
  ASSERT_GE(conns.size(), 2u);
  EXPECT_EQ(conns[0].subscriptions, (std::vector<std::string>{"schema=trades|stype_in=raw_symbol|symbols=ESZ4"}));
  // Starting one nanosecond later would lose the two trades at ts that had not arrived; starting
  // at ts without the drop count would deliver the first one twice.
  EXPECT_EQ(conns[1].subscriptions,
            (std::vector<std::string>{"schema=trades|stype_in=raw_symbol|symbols=ESZ4|start=1700000000123456789"}))
      << "resumed at the last routed ts_event itself";
  ASSERT_TRUE(h.wait_status([&](const json&) {
    std::size_t n = 0;
    for (auto& b : h.app.sink.payloads("vm-db-trades")) n += b["trades"].size();
    return n == 5;
  }));
  std::vector<double> prices;
  for (auto& b : h.app.sink.payloads("vm-db-trades"))
    for (auto& t : b["trades"]) prices.push_back(t["price"].get<double>());
  EXPECT_EQ(prices, (std::vector<double>{4511, 4512, 4512.25, 4512.5, 4513})) << "each trade once, in order";
  EXPECT_EQ(h.status()["trades"], 5);
  EXPECT_EQ(h.status()["unrouted"], 0);
}

// A subscription with a replay start is not added to a session that has already started. The
// connection is replaced instead, and all entries are subscribed again before the new session
// starts. Both commands must behave the same way.
TEST(DbLiveSession, AReplayStartForARunningSessionRestartsIt) {
  for (bool by_start : {false, true}) {
    SCOPED_TRACE(by_start ? "db_live_start" : "db_live_subscribe");
    GatewayFake fake({ConnScript{}});
    auto limits = fast_limits();
    limits.silence_unit = 1s;  // no silence reconnects in this test
    LiveHarness h(fake.port(), limits);
    ASSERT_TRUE(h.start(start_args("ESZ4", "ES:1", 1, "w1")));
    ASSERT_TRUE(h.wait_status([](const json& st) { return st["connected"] == true; }));
    std::int64_t replay_ms = 1700000000000;
    if (by_start) {
      auto a = start_args("NQZ4", "NQ:1", 2, "w2");
      a.replay_start_ms = replay_ms;
      ASSERT_TRUE(h.start(a));
    } else {
      ASSERT_TRUE(h.subscribe({"NQZ4", "NQ:1", 2, replay_ms}));
    }
    // Waiting for the start and not just for the connection makes sure the list of initial
    // subscriptions is complete.
    ASSERT_TRUE(fake.wait_until([](auto& f) { return f.connection_count() >= 2 && f.connections()[1].started; }));
    auto conns = fake.connections();
    EXPECT_TRUE(conns[0].late_subscriptions.empty()) << "nothing with a start went to the started session";
    EXPECT_FALSE(conns[0].refused_late_replay);
    // ESZ4 has routed no trade and asked for no start, so it is subscribed again without one. Only
    // NQZ4 carries the requested time, converted to nanoseconds.
    EXPECT_EQ(conns[1].subscriptions,
              (std::vector<std::string>{"schema=trades|stype_in=raw_symbol|symbols=ESZ4",
                                        "schema=trades|stype_in=raw_symbol|symbols=NQZ4|start=1700000000000000000"}));
    ASSERT_TRUE(h.wait_status([](const json& st) { return st["connected"] == true; }));
    // The reconnect counter is for lost connections, so a restart caused by a command must leave
    // it at zero.
    EXPECT_EQ(h.status()["reconnects"], 0) << "a restart does not wait or count";
  }
}

TEST(DbLiveSession, RetargetReconnectsWithTheNewGeneration) {
  ConnScript first;
  first.steps = {Step::send(trade_record({.ts_event = recent_ns(), .price = 1000000000}))};
  ConnScript second;
  second.steps = {Step::send(trade_record({.ts_event = recent_ns(), .price = 2000000000}))};
  GatewayFake fake({first, second});
  auto limits = fast_limits();
  limits.silence_unit = 1s;
  LiveHarness h(fake.port(), limits);
  ASSERT_TRUE(h.start(start_args("ESZ4", "ES:1", 1, "w1")));
  // The first batch must be out before the re-target, so that the trade is sure to leave under
  // generation 1.
  ASSERT_TRUE(h.wait_status([](const json& st) { return st["trades"] == 1 && st["batches"] == 1; }));
  // Symbol, store key and owner are the same as before; the new generation and the replay start
  // are what make this a re-target.
  auto a = start_args("ESZ4", "ES:1", 2, "w1");
  a.replay_start_ms = 1700000000000;
  auto re = h.start(a);
  ASSERT_TRUE(re);
  EXPECT_EQ((*re)["trades"], 0) << "a re-target starts the counts afresh";
  EXPECT_EQ((*re)["lastTradeMs"], 0);
  EXPECT_EQ((*re)["generation"], 2);
  ASSERT_TRUE(fake.wait_until([](auto& f) { return f.connection_count() >= 2 && f.connections()[1].started; }));
  // The requested start is used, not the last ts_event of the previous generation, which lies much
  // later and would skip the replay.
  EXPECT_EQ(fake.connections()[1].subscriptions,
            (std::vector<std::string>{"schema=trades|stype_in=raw_symbol|symbols=ESZ4|start=1700000000000000000"}));
  // The two counters differ in scope: trades started again from zero with the re-target, while
  // batches goes on counting across it.
  ASSERT_TRUE(h.wait_status([](const json& st) { return st["trades"] == 1 && st["batches"] == 2; }));
  auto batches = h.app.sink.payloads("vm-db-trades");
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0]["generation"], 1);
  EXPECT_EQ(batches[1]["generation"], 2);
  EXPECT_EQ(batches[1]["trades"][0]["price"], 2.0);
  EXPECT_EQ(h.status()["reconnects"], 0);
}

TEST(DbLiveSession, StopEndsTheTaskAndItsEvents) {
  ConnScript script;
  // 200 trades with 10 ms between them keep the gateway sending for about 2 s, well past the
  // checks below. Silence after the stop is then due to the stop and not to a finished script.
  for (int i = 0; i < 200; ++i) {
    script.steps.push_back(Step::send(trade_record({.ts_event = recent_ns(), .price = 1000000000})));
    script.steps.push_back(Step::pause(10ms));
  }
  GatewayFake fake({script});
  LiveHarness h(fake.port());
  ASSERT_TRUE(h.start(start_args("ESZ4")));
  ASSERT_TRUE(h.app.sink.wait_until([](const std::vector<test::EmittedEvent>& ev) { return ev.size() >= 2; }));
  ASSERT_TRUE(*h.stop() == nullptr);
  // A batch already on its way may still come out, so the count is taken only after this pause.
  std::this_thread::sleep_for(100ms);
  auto seen = h.app.sink.events().size();
  // Five flush intervals of 40 ms pass here while the gateway would still be sending, enough for a
  // task that survived the stop to emit again.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(h.app.sink.events().size(), seen) << "nothing is emitted after the stop";
  // The stop also has to close the connection on the client side, not merely keep quiet about what
  // it receives.
  ASSERT_TRUE(fake.wait_until([](auto& f) { return f.connections()[0].client_closed; }));
  EXPECT_EQ(h.status()["subs"].size(), 0u);
}

}  // namespace
}  // namespace vm::db::testing
