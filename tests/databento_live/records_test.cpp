/*
 * Checks the parts of the live feed that need no connection: status and trade JSON, trade
 * conversion, record routing, resume lists, default limits and the replay range. The routing cases
 * fill a DbShared by hand, pass records through apply_db_record with a fixed clock and read the
 * counters back from the same object. Order matters there, because each record may change the
 * instrument map, an entry or its resume point before the next one arrives. Session behaviour over
 * a connection is not exercised here.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "databento_live/limits.h"
#include "databento_live/session.h"
#include "databento_live/status.h"
#include "databento_live/text.h"

namespace vm {
namespace {

using namespace std::chrono_literals;

// The store key is built from s.symbol, not from the parameter, which has been moved from by then.
// "ESZ4" gives "ESZ4:K", so a test can tell a mixed-up symbol and store key apart.
DbSub sub(std::string symbol, std::optional<std::string> owner = std::nullopt) {
  DbSub s;
  s.symbol = std::move(symbol);
  s.store_key = s.symbol + ":K";
  s.owner = std::move(owner);
  return s;
}

// Comparing the dumped text pins the key order as well as the values. With no entries the symbol
// and store key are empty strings, replayDone is false, and lastError is left out instead of being
// null.
TEST(DbStatusJson, EmptyListAndKeyOrder) {
  DbShared shared;
  shared.status.dataset = "GLBX.MDP3";
  auto s = db_status_snapshot(shared, false);
  EXPECT_EQ(db_status_json(s).dump(),
            R"({"running":true,"connected":false,"replayDone":false,"storeKey":"","symbol":"","dataset":"GLBX.MDP3",)"
            R"("lastTradeMs":0,"lastMsgMs":0,"trades":0,"batches":0,"reconnects":0,"generation":0,"unrouted":0,)"
            R"("subs":[]})");
}

TEST(DbStatusJson, EntriesErrorsAndFinishedTask) {
  DbShared shared;
  shared.status.last_error = "Gateway: x";
  shared.status.connected = true;
  DbSub a = sub("ESZ4", "w1");
  a.generation = 4;
  a.trades = 3;
  a.last_trade_ms = 900;
  a.replay_done = true;
  DbSub b = sub("NQZ4");
  b.trades = 4;
  b.last_trade_ms = 800;
  shared.subs = {a, b};

  // The top-level fields are folded from the entries: trades is 3 + 4 = 7, while symbol, store key
  // and generation come from the first entry. replayDone needs both entries to be done, and here
  // only the first is.
  auto s = db_status_snapshot(shared, false);
  EXPECT_EQ(s.trades, 7u);
  EXPECT_EQ(s.last_trade_ms, 900);
  EXPECT_EQ(s.symbol, "ESZ4");
  EXPECT_EQ(s.store_key, "ESZ4:K");
  EXPECT_EQ(s.generation, 4u);
  EXPECT_FALSE(s.replay_done) << "one entry still replaying";
  auto j = db_status_json(s);
  EXPECT_EQ(j["lastError"], "Gateway: x");
  EXPECT_EQ(
      j["subs"][1].dump(),
      R"({"symbol":"NQZ4","storeKey":"NQZ4:K","generation":0,"owner":null,"replayDone":false,"trades":4,"lastTradeMs":800})");

  shared.subs[1].replay_done = true;
  EXPECT_TRUE(db_status_snapshot(shared, false).replay_done);

  // The second argument says that the task has finished. It forces running and connected to false
  // in the snapshot only, and keeps the last error so that the reason for the end stays readable.
  auto finished = db_status_snapshot(shared, true);
  EXPECT_FALSE(finished.running);
  EXPECT_FALSE(finished.connected);
  EXPECT_TRUE(shared.status.running) << "the record itself is left alone";
  EXPECT_EQ(finished.last_error, "Gateway: x");

  shared.status.last_error.reset();
  EXPECT_FALSE(db_status_json(db_status_snapshot(shared, false)).contains("lastError"));
}

// JSON has no NaN, so a NaN price is written as null. A time before the epoch passes through as it
// is.
TEST(TradeJson, Forms) {
  EXPECT_EQ(db::trade_batch_json({"ES:202412", 7, {{1700000000123, 4512.25, 2, 1}, {-5, NAN, 0, 0}}}).dump(),
            R"({"storeKey":"ES:202412","generation":7,"trades":[{"tMs":1700000000123,"price":4512.25,"size":2,"s":1},)"
            R"({"tMs":-5,"price":null,"size":0,"s":0}]})");
}

TEST(NowMs, BeforeTheEpochIsZero) {
  using std::chrono::system_clock;
  EXPECT_EQ(now_ms_at(system_clock::time_point(-1s)), 0);
  // Nanoseconds are cut, not rounded: the trailing 456789 ns vanish and 123 ms remain.
  EXPECT_EQ(now_ms_at(system_clock::time_point(1700000000123456789ns)), 1700000000123);
  EXPECT_GT(now_ms(), 1700000000000);
}

// A has only a requested start, B has routed trades and is subscribed, and C is replaying without
// a start. B resumes at its last event, 5000, and not at its older requested start of 10.
TEST(DbCollect, EntriesAndStarts) {
  std::vector<DbSub> subs = {sub("A"), sub("B"), sub("C")};
  subs[0].replay_start = db::EpochNanos{1000};
  subs[1].last_ts_event = 5000;
  subs[1].replay_start = db::EpochNanos{10};
  subs[1].subscribed = true;
  subs[2].replaying = true;
  EXPECT_EQ(collect_db_resubscribe(subs),
            (std::vector<DbSubEntry>{{"A", 0, db::EpochNanos{1000}}, {"B", 1, db::EpochNanos{5000}}, {"C", 2, {}}}));
  // The number in an entry is its index in the full list, so C keeps 2 although B is left out.
  // Renumbering would make a caller update the wrong subscription.
  EXPECT_EQ(collect_db_unsubscribed(subs), (std::vector<DbSubEntry>{{"A", 0, db::EpochNanos{1000}}, {"C", 2, {}}}));
  EXPECT_EQ(replaying_db_subs(subs), (std::vector<std::size_t>{2}));
  // A resume starts at the last routed ts_event itself: trades may share it.
  subs[0].last_ts_event = UINT64_MAX;
  // The resume point wins over the requested start of 1000 and is used without adding one, which
  // at this value would wrap to zero.
  EXPECT_EQ(db_sub_start(subs[0]), static_cast<db::EpochNanos>(UINT64_MAX));
}

// Price is in units of 1e-9, so 1000000000 stands for 1.0. The default side 'N' converts to 0.
db::TradeRecord trade(std::uint32_t instrument, std::uint64_t ts, std::int64_t price, char side = 'N',
                      std::uint32_t size = 1) {
  db::TradeRecord t;
  t.hd.rtype = db::kRtypeTrade;
  t.hd.instrument_id = instrument;
  t.hd.ts_event = ts;
  t.price = price;
  t.side = side;
  t.size = size;
  return t;
}

TEST(DbTradeFrom, Conversion) {
  // 1700000000123456789 ns is cut to 1700000000123 ms, and 4512250000000 / 1e9 gives 4512.25.
  auto t = db_trade_from(trade(1, 1700000000123456789ull, 4512250000000, 'B', 3));
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, (db::Trade{1700000000123, 4512.25, 3, 1}));
  struct Case {
    char side;
    int s;
  } sides[] = {{'A', -1}, {'B', 1}, {'N', 0}, {'x', 0}};
  for (auto c : sides) EXPECT_EQ(db_trade_from(trade(1, 0, 1, c.side))->s, c.s) << c.side;
  // Undefined, zero and negative prices yield no trade at all, so a caller must test the result
  // before using it. The smallest positive price, 1, is accepted by the loop above.
  for (std::int64_t bad : {db::kUndefinedPrice, std::int64_t{0}, std::int64_t{-250}})
    EXPECT_FALSE(db_trade_from(trade(1, 0, bad))) << bad;
}

constexpr std::int64_t kNow = 1700000000000;
constexpr std::int64_t kCaughtUp = 5000;

// The map and the entries persist between calls to apply. Passing a later `now` shows whether that
// very record moved last_msg_ms.
struct Fixture {
  DbShared shared;
  DbInstrumentMap map;
  void apply(const db::DbnRecord& r, std::int64_t now = kNow) { apply_db_record(shared, map, r, now, kCaughtUp); }
};

// A trade without a usable price is dropped ahead of the bookkeeping: it neither refreshes the
// last message time nor counts as unrouted, even though a lone entry would have taken it.
TEST(ApplyDbRecord, DroppedTradesChangeNothing) {
  Fixture f;
  f.shared.subs = {sub("ESZ4")};
  for (std::int64_t bad : {db::kUndefinedPrice, std::int64_t{0}, std::int64_t{-1}}) f.apply(trade(1, 1, bad));
  EXPECT_EQ(f.shared.status.last_msg_ms, 0);
  EXPECT_EQ(f.shared.status.unrouted, 0u);
  EXPECT_EQ(f.shared.subs[0].trades, 0u);
  EXPECT_TRUE(f.shared.subs[0].pending.empty());
}

TEST(ApplyDbRecord, AResumedReplayDropsTheTradesAtItsStartThatWereRoutedAlready) {
  Fixture f;
  f.shared.subs = {sub("ESZ4")};
  DbSub& s = f.shared.subs[0];
  // Before the drop: one trade at 100, then two sharing 200.
  for (std::uint64_t ts : {100u, 200u, 200u}) f.apply(trade(1, ts, 1000000000));
  EXPECT_EQ(s.last_ts_event, 200u);
  EXPECT_EQ(s.routed_at_last_ts, 2u);
  // The reconnect resumes at 200 and expects those two again.
  s.replayed_to_drop = s.routed_at_last_ts;
  // Only the pending trades are cleared, so that their number shows what the replay adds. The
  // trade count stays at 3 and goes on from there.
  s.pending.clear();
  struct Step {
    std::uint64_t ts;
    bool emitted;
  };
  // With two trades to drop, the first two at 200 are swallowed and the third is new, since it
  // shares the timestamp but had not arrived before the drop. Both at 300 pass, which brings the
  // count from 3 to 6.
  const Step replay[] = {{200, false}, {200, false}, {200, true}, {300, true}, {300, true}};
  std::uint64_t trades = s.trades;
  for (const auto& r : replay) {
    SCOPED_TRACE(r.ts);
    std::size_t before = s.pending.size();
    f.apply(trade(1, r.ts, 1000000000));
    EXPECT_EQ(s.pending.size(), before + (r.emitted ? 1 : 0));
    trades += r.emitted ? 1 : 0;
    EXPECT_EQ(s.trades, trades);
  }
  // The count belongs to the newest timestamp: the first trade at 300 restarts it at 1 and the
  // second makes it 2.
  EXPECT_EQ(s.last_ts_event, 300u);
  EXPECT_EQ(s.routed_at_last_ts, 2u);
  EXPECT_EQ(f.shared.status.unrouted, 0u) << "a dropped replay is no unrouted trade";
  // An older trade is routed but does not move the resume point back.
  f.apply(trade(1, 250, 1000000000));
  EXPECT_EQ(s.last_ts_event, 300u);
}

TEST(ApplyDbRecord, RoutingByMappingAndToALoneEntry) {
  {
    Fixture f;
    f.shared.subs = {sub("ESZ4")};
    f.apply(trade(99, 2000000000, 5 * 1000000000ll));
    EXPECT_EQ(f.shared.subs[0].trades, 1u) << "a lone entry takes any instrument before a mapping";
    EXPECT_EQ(f.shared.subs[0].last_ts_event, 2000000000u);
    EXPECT_EQ(f.shared.subs[0].last_trade_ms, 2000);
    EXPECT_EQ(f.shared.status.last_msg_ms, kNow);
  }
  Fixture f;
  f.shared.subs = {sub("ESZ4"), sub("NQZ4")};
  // With two entries there is no telling whose instrument 7 is, so the trade is counted as
  // unrouted and not given to the first entry.
  f.apply(trade(7, 1, 1000000000));
  EXPECT_EQ(f.shared.status.unrouted, 1u) << "two entries and no mapping";
  f.apply(db::SymbolMappingRecord{{0, db::kRtypeSymbolMapping, 1, 7, 0}, "NQZ4", "x"});
  f.apply(db::SymbolMappingRecord{{0, db::kRtypeSymbolMapping, 1, 8, 0}, "ESZ4", "y"});
  f.apply(db::SymbolMappingRecord{{0, db::kRtypeSymbolMapping, 1, 9, 0}, "CLZ4", "z"});
  f.apply(trade(7, 3000000, 1000000000));
  f.apply(trade(8, 4000000, 2000000000));
  f.apply(trade(8, 2000000, 2000000000));  // older: still taken, lastTradeMs goes back
  f.apply(trade(9, 1, 1000000000));        // mapped symbol not in the list
  EXPECT_EQ(f.shared.subs[1].trades, 1u);
  EXPECT_EQ(f.shared.subs[0].trades, 2u);
  // 2000000 ns is 2 ms. This field follows arrival order, unlike last_ts_event, which does not
  // move back.
  EXPECT_EQ(f.shared.subs[0].last_trade_ms, 2);
  EXPECT_EQ(f.shared.status.unrouted, 2u);
  EXPECT_EQ(f.shared.subs[0].pending.size(), 2u);
  // A mapping that is remapped follows the latest record.
  f.apply(db::SymbolMappingRecord{{0, db::kRtypeSymbolMapping, 1, 7, 0}, "ESZ4", "x"});
  f.apply(trade(7, 1, 1000000000));
  EXPECT_EQ(f.shared.subs[0].trades, 3u);
  // An index beyond the list routes nowhere.
  f.map[50] = 9;
  // Index 9 against a list of two entries must be caught before the list is accessed; the trade
  // then counts as unrouted.
  f.apply(trade(50, 1, 1000000000));
  EXPECT_EQ(f.shared.status.unrouted, 3u);
}

TEST(ApplyDbRecord, ReplayEnds) {
  auto replaying_pair = [] {
    auto f = std::make_unique<Fixture>();
    f->shared.subs = {sub("ESZ4"), sub("NQZ4")};
    for (auto& s : f->shared.subs) s.replaying = true;
    // The map is seeded directly: instrument 1 belongs to entry 0 and instrument 2 to entry 1, so
    // no mapping records are needed.
    f->map = {{1, 0}, {2, 1}};
    return f;
  };
  db::SystemRecord done{{0, db::kRtypeSystem, 0, 0, 0}, "Finished", db::kSystemReplayCompleted};
  {
    auto f = replaying_pair();
    f->apply(done);
    EXPECT_TRUE(f->shared.subs[0].replaying && f->shared.subs[1].replaying) << "two replaying: nobody's is told";
    EXPECT_EQ(f->shared.status.last_msg_ms, kNow);
  }
  {
    auto f = replaying_pair();
    // With a single entry still replaying, the completion record can only mean that one, although
    // it names no symbol.
    f->shared.subs[1].replaying = false;
    f->apply(done);
    EXPECT_FALSE(f->shared.subs[0].replaying);
    EXPECT_TRUE(f->shared.subs[0].replay_done);
  }
  {
    auto f = replaying_pair();
    db::SystemRecord heartbeat{{0, db::kRtypeSystem, 0, 0, 0}, "Heartbeat", db::kSystemHeartbeat};
    // The text says "Finished" but there is no code. The code decides, so the replay goes on.
    db::SystemRecord v1{{0, db::kRtypeSystem, 0, 0, 0}, "Finished", std::nullopt};
    f->shared.subs[1].replaying = false;
    f->apply(heartbeat);
    f->apply(v1);
    EXPECT_TRUE(f->shared.subs[0].replaying) << "only code 3 ends a replay";
  }
  {
    auto f = replaying_pair();
    // The two times straddle the limit: a trade 5001 ms old is still replay, one exactly 5000 ms
    // old ends it. Only the entry that received the trade is affected.
    std::uint64_t old_ns = static_cast<std::uint64_t>(kNow - kCaughtUp - 1) * 1000000;
    std::uint64_t recent_ns = static_cast<std::uint64_t>(kNow - kCaughtUp) * 1000000;
    f->apply(trade(1, old_ns, 1000000000));
    EXPECT_TRUE(f->shared.subs[0].replaying) << "a trade older than 5 s is still replay";
    f->apply(trade(1, recent_ns, 1000000000));
    EXPECT_FALSE(f->shared.subs[0].replaying);
    EXPECT_TRUE(f->shared.subs[0].replay_done);
    EXPECT_TRUE(f->shared.subs[1].replaying);
  }
}

TEST(ApplyDbRecord, ErrorsShortAndOtherRecords) {
  Fixture f;
  f.shared.subs = {sub("ESZ4")};
  f.apply(db::UndersizedRecord{{10, db::kRtypeTrade, 1, 1, 5}, 48});
  EXPECT_EQ(f.shared.status.last_msg_ms, 0) << "a short record changes no field";
  f.apply(db::ErrorRecord{{80, db::kRtypeError, 0, 0, 0}, "Unknown symbol ESX9", 2, true});
  EXPECT_EQ(f.shared.status.last_error, "Gateway: Unknown symbol ESX9");
  // An error whose text cannot be decoded still replaces the previous one, with a fixed wording in
  // its place.
  f.apply(db::ErrorRecord{{80, db::kRtypeError, 0, 0, 0}, std::nullopt, 2, true}, kNow + 1);
  EXPECT_EQ(f.shared.status.last_error, "Gateway: Gateway error (undecodable text)");
  EXPECT_EQ(f.shared.status.last_msg_ms, kNow + 1);
  f.apply(db::OtherRecord{{14, 0xA0, 0, 0, 0}}, kNow + 2);
  EXPECT_EQ(f.shared.status.last_msg_ms, kNow + 2);
  // A mapping without a readable symbol counts as a received message but adds nothing to the map.
  f.apply(db::SymbolMappingRecord{{0, db::kRtypeSymbolMapping, 1, 7, 0}, std::nullopt, "x"}, kNow + 3);
  EXPECT_EQ(f.shared.status.last_msg_ms, kNow + 3);
  EXPECT_TRUE(f.map.empty());
}

TEST(DbLiveLimits, ProductionValues) {
  db::DbLiveLimits l;
  EXPECT_EQ(l.feed.backoff_start, 1s);
  EXPECT_EQ(l.feed.backoff_cap, 30s);
  EXPECT_EQ(l.feed.flush_every, 250ms);
  EXPECT_EQ(l.record_wait, 250ms);
  EXPECT_EQ(l.silence_unit, 1s);
  EXPECT_EQ(l.replay_caught_up_ms, 5000);
  Backoff b(l.feed);
  std::vector<std::chrono::nanoseconds> waits;
  for (int i = 0; i < 8; ++i) waits.push_back(b.take());
  // take() returns the current wait and doubles the next one. After 16 s the doubled value of 32 s
  // is cut to the 30 s cap and stays there.
  EXPECT_EQ(waits, (std::vector<std::chrono::nanoseconds>{1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s}));
}

// Both ends of the range are inclusive; one millisecond beyond either is an error that quotes the
// value given.
TEST(CommandText, ReplayRange) {
  struct Case {
    std::int64_t ms;
    bool ok;
  } cases[] = {{253402300799999, true},
               {253402300800000, false},
               {-377705116800000, true},
               {-377705116800001, false},
               {0, true}};
  for (auto c : cases) {
    auto r = db::check_replay_start(c.ms);
    EXPECT_EQ(!r.error, c.ok) << c.ms;
    if (c.ok) {
      // The widest value times 1000000 is about 2.5e20, more than 64 bits can hold, hence the
      // 128-bit product.
      EXPECT_EQ(r.nanos, static_cast<__int128>(c.ms) * 1000000);
    } else {
      EXPECT_EQ(*r.error, "Bad replay start (" + std::to_string(c.ms) + " ms): timestamp was not in range");
    }
  }
  EXPECT_FALSE(db::check_replay_start(std::nullopt).nanos);
}

}  // namespace
}  // namespace vm
