// rth_load_ticks and rth_load_time_bars: the conversions, and the history
// plant over the local gateway (connection reuse, pacing, reconnects, paged
// replays, errors). A session record is put in place by hand, as the live
// start would leave it.
#include "rithmic_live/history_plant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "gateway_support.h"
#include "rithmic_live/rprotocol.pb.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using testing::FakeReplay;
using testing::FakeReplayRequest;
using testing::FakeScript;
using testing::FeedHarness;
using testing::GatewayFake;
namespace fake_msg = testing::fake_msg;

// NaN and infinity count as present values to std::optional, so they test the converters' numeric
// check separately from the missing-field cases.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds a decoded tick row without a socket. The seconds and microseconds go in as separate lists
// so that a case can give them different lengths, and the optional fields stay unset by default
// because a missing volume is a different input from a volume of 0.
rp::Message tick(std::vector<std::int32_t> ssboe, std::vector<std::int32_t> usecs, std::optional<double> close,
                 std::optional<std::uint64_t> volume = {}, std::optional<std::uint64_t> bid = {},
                 std::optional<std::uint64_t> ask = {}) {
  rp::Message m;
  m.template_id = rp::kResponseTickBarReplay;
  rp::TickBar t;
  t.data_bar_ssboe = std::move(ssboe);
  t.data_bar_usecs = std::move(usecs);
  t.close_price = close;
  t.volume = volume;
  t.bid_volume = bid;
  t.ask_volume = ask;
  m.body = t;
  return m;
}

// The table fixes which entry of the time lists counts and how the side is derived. With seconds
// {1700000000, 1700000001} and microseconds {0, 250000} the second pair is used: 1700000001 * 1000
// + 250000 / 1000 = 1700000001250. If the microseconds list has no entry at that index, the
// fraction is 0, so {1, 2} with {7} gives 2000. Bid volume alone gives side -1, ask volume alone
// 1, both or neither 0.
TEST(HistoryConversion, TicksFromReplayRows) {
  struct Case {
    const char* what;
    rp::Message reply;
    // An empty optional means the row is skipped: a usable row needs a time and a finite price
    // above 0. A large volume does not cost the row, since 5000000000 is capped at 4294967295, the
    // largest 32-bit value.
    std::optional<Trade> want;
  } cases[] = {
      {"two seconds and two microsecond entries: the second of each", tick({1700000000, 1700000001}, {0, 250000}, 10.5),
       Trade{1700000001250, 10.5, 0, 0}},
      {"one second, no microseconds", tick({1700000000}, {}, 10.5), Trade{1700000000000, 10.5, 0, 0}},
      {"microseconds list too short for the index", tick({1, 2}, {7}, 1.0), Trade{2000, 1.0, 0, 0}},
      {"seller: bid volume only", tick({1}, {}, 1.0, 3, 3, 0), Trade{1000, 1.0, 3, -1}},
      {"buyer: ask volume only", tick({1}, {}, 1.0, 2, {}, 2), Trade{1000, 1.0, 2, 1}},
      {"both sides", tick({1}, {}, 1.0, 2, 1, 1), Trade{1000, 1.0, 2, 0}},
      {"no side", tick({1}, {}, 1.0, 2), Trade{1000, 1.0, 2, 0}},
      {"volume above 32 bits is capped", tick({1}, {}, 1.0, 5000000000ull), Trade{1000, 1.0, 4294967295u, 0}},
      {"price 0", tick({1}, {}, 0.0), std::nullopt},
      {"negative price", tick({1}, {}, -1.0), std::nullopt},
      {"NaN price", tick({1}, {}, kNaN), std::nullopt},
      {"infinite price", tick({1}, {}, kInf), std::nullopt},
      {"no price", tick({1}, {}, std::nullopt), std::nullopt},
      {"no seconds", tick({}, {}, 1.0), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tick_reply_to_trade(c.reply), c.want) << c.what;

  // A reply that holds another body type must give an empty result, not a failed variant access.
  rp::Message other;
  other.template_id = rp::kResponseTimeBarReplay;
  other.body = rp::TimeBar{};
  EXPECT_FALSE(tick_reply_to_trade(other));
}

// Builds a decoded bar row. The marker is the bar's end in seconds; each price is optional so that
// a case can leave out exactly one.
rp::Message bar(std::optional<std::int32_t> marker, std::optional<double> o, std::optional<double> h,
                std::optional<double> l, std::optional<double> c) {
  rp::Message m;
  m.template_id = rp::kResponseTimeBarReplay;
  rp::TimeBar b;
  b.marker = marker;
  b.open_price = o;
  b.high_price = h;
  b.low_price = l;
  b.close_price = c;
  m.body = b;
  return m;
}

// A bar is stamped with its start while the row carries its end, so one minute comes off the
// marker: (1700000060 - 60) * 1000 = 1700000000000.
TEST(HistoryConversion, BarsFromReplayRows) {
  auto full = bar(1700000060, 1, 3, 0.5, 2);
  std::get<rp::TimeBar>(full.body).volume = 10;
  std::get<rp::TimeBar>(full.body).bid_volume = 4;
  std::get<rp::TimeBar>(full.body).ask_volume = 6;
  auto b = bar_reply_to_bar(full);
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, (RthTimeBar{1700000000000, 1, 3, 0.5, 2, 10, 4, 6}));
  // The dump is compared as text, which fixes the key order, the camel-case names and the split
  // between floating-point prices and integer volumes.
  EXPECT_EQ(
      to_ordered_json(*b).dump(),
      R"({"time":1700000000000,"open":1.0,"high":3.0,"low":0.5,"close":2.0,"volume":10,"bidVolume":4,"askVolume":6})");
  // Marker 60 gives time 0, which is still a valid bar, and the three volumes that were never set
  // come out as 0.
  EXPECT_EQ(bar_reply_to_bar(bar(60, 1, 1, 1, 1)), (RthTimeBar{0, 1, 1, 1, 1, 0, 0, 0}));

  // Each row spoils one field and keeps the rest valid, so a failure points at the check that let
  // it through. One bad price is enough to drop the whole bar.
  struct Case {
    const char* what;
    rp::Message reply;
  } skipped[] = {
      {"no marker", bar(std::nullopt, 1, 1, 1, 1)}, {"no low", bar(60, 1, 1, std::nullopt, 1)},
      {"zero open", bar(60, 0, 1, 1, 1)},           {"NaN high", bar(60, 1, kNaN, 1, 1)},
      {"infinite close", bar(60, 1, 1, 1, kInf)},   {"negative low", bar(60, 1, 1, -1, 1)},
  };
  for (const auto& c : skipped) EXPECT_FALSE(bar_reply_to_bar(c.reply)) << c.what;
}

// The slot carries the error across the messages of one replay. A message without an error leaves
// it alone, and once filled it is not overwritten, so the earliest cause is the one reported.
TEST(HistoryConversion, FirstReplyErrorKeepsTheFirst) {
  std::optional<std::string> slot;
  rp::Message ok;
  first_reply_error(slot, ok);
  EXPECT_FALSE(slot);
  rp::Message one;
  one.rp_code = {"3"};
  one.error = rp::reply_error(one.rp_code, {});
  first_reply_error(slot, one);
  EXPECT_EQ(slot, "request rejected: [3]");
  rp::Message two;
  // This error has its own code and text, so an overwrite of the slot would show in the comparison
  // below.
  two.rp_code = {"5", "later"};
  two.error = rp::reply_error(two.rp_code, {});
  first_reply_error(slot, two);
  EXPECT_EQ(slot, "request rejected: [3]");
}

// --- Over the gateway ------------------------------------------------------------------

nlohmann::json window(std::int64_t start_s = 1700000000, std::int64_t end_s = 1700000600) {
  // The symbol is padded and lower-case on purpose: the tests that look at the request expect ESZ4
  // and CME, so the command must trim and upper-case first. The window is given in seconds here
  // and sent in milliseconds, while the gateway gets seconds again: 1700000000 becomes startMs
  // 1700000000000 and then start_index 1700000000.
  return {{"symbol", " esz4 "}, {"exchange", "cme"}, {"startMs", start_s * 1000}, {"endMs", end_s * 1000}};
}

// Joins a local gateway to a command harness that trusts its CA file. The member order matters:
// the harness is built from the gateway's CA file, so the gateway has to be constructed first, and
// it is then destroyed last, after the harness that connects to it.
struct Gateway {
  explicit Gateway(GatewayFake::ScriptFor script, RthLimits limits = testing::fast_limits())
      : fake(std::move(script)), h({{"rithmicCaFile", fake.ca_file().string()}}, limits) {
    // The history commands need a session to take the URL and login from. Placing the record
    // directly avoids a live start, so the connections and logins the gateway counts are those of
    // the history plant alone.
    h.put_session(fake.url());
  }
  GatewayFake fake;
  FeedHarness h;
};

// Counts complete login lines in captured stderr by walking all matches. The local and UTC times
// are matched by shape only, as their values change from run to run, but the user id and the rest
// of the wording must match exactly.
int login_lines(const std::string& err) {
  static const std::regex line(
      R"(Rithmic login \(history\): unique_user_id fake-uid-1, at \d{4}-\d\d-\d\d \d\d:\d\d:\d\d \(UTC[+-]\d\d:\d\d\), \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC\.\n)");
  return static_cast<int>(std::distance(std::sregex_iterator(err.begin(), err.end(), line), std::sregex_iterator()));
}

// Follows one tick load from the replay rows to the JSON answer, then checks what the gateway
// received for the request and for the login.
TEST(RthHistory, TicksFromAMultiMessageReplaySorted) {
  Gateway g([](int) {
    FakeScript s;
    s.wire = FakeScript::Wire::coalesced;
    s.replay = [](const FakeReplayRequest& q) {
      const std::int32_t t = q.start;
      FakeReplay r;
      // The rows arrive out of time order, with two at t + 1 whose prices are 100.5 and then
      // 101.0. Only a sort that keeps arrival order among equal times gives the answer expected
      // below.
      r.messages = {
          fake_msg::tick_row(q.user_msg, {t + 3}, {}, 100.25, 1, {}, 1),
          fake_msg::tick_row(q.user_msg, {t + 1}, {}, 100.5, 2, 2, {}),
          fake_msg::tick_row(q.user_msg, {t + 2}, {}, 0.0, 9),  // no price: skipped
          fake_msg::tick_row(q.user_msg, {t + 2}, {}, 100.75, 3),
          fake_msg::tick_row(q.user_msg, {t + 1}, {}, 101.0, 4, 1, 1),
          fake_msg::replay_end(true, q.user_msg, {"0"}),
      };
      return r;
    };
    return s;
  });
  auto a = g.h.call("rth_load_ticks", window());
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a->dump(), R"([{"tMs":1700000001000,"price":100.5,"size":2,"s":-1},)"
                       R"({"tMs":1700000001000,"price":101.0,"size":4,"s":0},)"
                       R"({"tMs":1700000002000,"price":100.75,"size":3,"s":0},)"
                       R"({"tMs":1700000003000,"price":100.25,"size":1,"s":1}])");

  // Template 206 is the tick replay request. Exactly one is expected, because this short replay is
  // not taken as cut and so needs no second page.
  auto req = g.fake.received(206);
  ASSERT_EQ(req.size(), 1u);
  auto q = req[0].as<rp::pb::RequestTickBarReplay>();
  EXPECT_EQ(q.symbol(), "ESZ4");
  EXPECT_EQ(q.exchange(), "CME");
  EXPECT_EQ(q.start_index(), 1700000000);
  EXPECT_EQ(q.finish_index(), 1700000600);
  // The history plant logs in with the session's login.
  auto login = g.fake.received(10).at(0).as<rp::pb::RequestLogin>();
  EXPECT_EQ(login.infra_type(), rp::pb::HISTORY_PLANT);
  EXPECT_EQ(login.user(), "alice");
  EXPECT_EQ(login.password(), "secret");
  EXPECT_EQ(login.system_name(), "Rithmic Test");
}

// The bar load sorts and filters like the tick load, and moves each bar from its end to its start.
// The row marked 1700000060 therefore comes out at 1700000000000, exactly the start of the window.
TEST(RthHistory, OneMinuteBars) {
  Gateway g([](int) {
    FakeScript s;
    s.replay = [](const FakeReplayRequest& q) {
      FakeReplay r;
      r.messages = {
          fake_msg::bar_row(q.user_msg, 1700000120, 2, 4, 1, 3, 20, 5, 15),
          fake_msg::bar_row(q.user_msg, 1700000060, 1, 2, 0.5, 1.5, 10),
          fake_msg::bar_row(q.user_msg, 1700000180, 1, 2, std::nullopt, 1.5),  // no low: skipped
          fake_msg::replay_end(false, q.user_msg, {"0"}),
      };
      return r;
    };
    return s;
  });
  auto a = g.h.call("rth_load_time_bars", window());
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(
      a->dump(),
      R"([{"time":1700000000000,"open":1.0,"high":2.0,"low":0.5,"close":1.5,"volume":10,"bidVolume":0,"askVolume":0},)"
      R"({"time":1700000060000,"open":2.0,"high":4.0,"low":1.0,"close":3.0,"volume":20,"bidVolume":5,"askVolume":15}])");
  // The one-minute bars are asked for as type 2 with period 1. The window bounds go out unshifted;
  // the minute is taken off only when the rows are converted.
  auto q = g.fake.received(202).at(0).as<rp::pb::RequestTimeBarReplay>();
  EXPECT_EQ(q.bar_type(), 2);
  EXPECT_EQ(q.bar_type_period(), 1);
  EXPECT_EQ(q.symbol(), "ESZ4");
  EXPECT_EQ(q.start_index(), 1700000000);
  EXPECT_EQ(q.finish_index(), 1700000600);
}

// An end of replay with code "7" is an empty result and not a failure, so a window without trades
// gives the caller an empty list for ticks and bars alike.
TEST(RthHistory, NoDataIsAnEmptyList) {
  Gateway g([](int) { return FakeScript{}; });  // every replay answers "7", "no data"
  for (const char* cmd : {"rth_load_ticks", "rth_load_time_bars"}) {
    auto a = g.h.call(cmd, window());
    ASSERT_TRUE(a.ok()) << cmd << ": " << a.error();
    EXPECT_EQ(a->dump(), "[]") << cmd;
  }
}

// Error rows and an error in the replay's end matter only when no row could be used. The same
// errors are sent twice, first alone and then with one good tick, and only the first load fails.
TEST(RthHistory, ErrorsCountOnlyWhenNothingUsableCame) {
  Gateway g([](int) {
    FakeScript s;
    s.replay = [](const FakeReplayRequest& q) {
      FakeReplay r;
      r.messages = {fake_msg::replay_error_row(true, q.user_msg, {"5", "first trouble"}),
                    fake_msg::replay_error_row(true, q.user_msg, {"6", "second trouble"})};
      // The page number counts replays from 0 and runs on across commands, so the first load gets
      // errors only and the second load gets the tick.
      if (q.page == 1) r.messages.push_back(fake_msg::tick_row(q.user_msg, {q.start}, {}, 7.0, 1));
      r.messages.push_back(fake_msg::replay_end(true, q.user_msg, {"3", "replay incomplete"}));
      return r;
    };
    return s;
  });
  auto all_errors = g.h.call("rth_load_ticks", window());
  ASSERT_FALSE(all_errors.ok());
  // Codes 5, 6 and 3 arrive in that order, and the first one is reported with its text.
  EXPECT_EQ(all_errors.error(), "Rithmic: request rejected: [5] first trouble");
  auto one_row = g.h.call("rth_load_ticks", window());
  ASSERT_TRUE(one_row.ok()) << one_row.error();
  EXPECT_EQ(one_row->dump(), R"([{"tMs":1700000000000,"price":7.0,"size":1,"s":0}])");
}

// The connection is cached in the session and shared by tick and bar loads: three commands, three
// replay requests, but a single login and a single login line.
TEST(RthHistory, OneLoginPerSessionAndItsStderrLine) {
  Gateway g([](int) { return FakeScript{}; });
  ::testing::internal::CaptureStderr();
  // The capture has to be running before this call, because the first command is the one that logs
  // in and writes the line.
  auto a = g.h.call("rth_load_ticks", window());
  auto b = g.h.call("rth_load_time_bars", window());
  auto c = g.h.call("rth_load_ticks", window());
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  EXPECT_EQ(g.fake.connections(), 1);
  EXPECT_EQ(g.fake.received(10).size(), 1u);
  EXPECT_EQ(g.fake.received(206).size() + g.fake.received(202).size(), 3u);
  EXPECT_EQ(login_lines(err), 1) << err;
}

// Two commands started together share one history connection, and their replays must run one after
// the other with the gap between them.
TEST(RthHistory, RequestsArePacedAQuarterSecondApart) {
  RthLimits limits = testing::fast_limits();
  limits.history_gap = 250ms;
  Gateway g([](int) { return FakeScript{}; }, limits);
  // Both are started before either is awaited; waiting for the first one here would hide a missing
  // queue between them.
  auto first = g.h.start("rth_load_ticks", window());
  auto second = g.h.start("rth_load_time_bars", window());
  ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(first.get().ok());
  EXPECT_TRUE(second.get().ok());

  // Keeps the replay requests in order of arrival and leaves out the login. Either command may
  // come first, so the check relies on position and not on template.
  std::vector<testing::FakeReceived> requests;
  for (const auto& r : g.fake.received())
    if (r.template_id == 202 || r.template_id == 206) requests.push_back(r);
  auto answered = g.fake.replay_answered();
  ASSERT_EQ(requests.size(), 2u);
  ASSERT_GE(answered.size(), 1u);
  // The second request goes out only after the first one's end plus the gap.
  EXPECT_GE(requests[1].at - answered[0], 250ms);
}

// A connection lost in the middle of a replay fails that command, which is not retried by itself.
// The next command connects and logs in again, hence two connections, two logins and two login
// lines.
TEST(RthHistory, AClosedConnectionIsMadeAgainByTheNextCommand) {
  Gateway g([](int index) {
    FakeScript s;
    // The index is the connection's number, so only the first connection breaks off and the second
    // one answers normally.
    if (index == 0)
      s.replay = [](const FakeReplayRequest&) {
        FakeReplay r;
        r.close_abruptly_after = true;  // mid-replay, without a word
        return r;
      };
    return s;
  });
  ::testing::internal::CaptureStderr();
  auto a = g.h.call("rth_load_ticks", window());
  auto b = g.h.call("rth_load_ticks", window());
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "connection closed");
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(g.fake.connections(), 2);
  EXPECT_EQ(g.fake.received(10).size(), 2u);
  EXPECT_EQ(login_lines(err), 2) << err;
}

// Here the connection dies while idle. The next command must notice this before it sends anything,
// and succeed over a new connection instead of reporting the old one's end.
TEST(RthHistory, AConnectionThatEndedBetweenRequestsIsReplaced) {
  Gateway g([](int) { return FakeScript{}; });
  ASSERT_TRUE(g.h.call("rth_load_ticks", window()).ok());
  g.fake.close_abruptly(0);
  ASSERT_TRUE(g.fake.wait_until([&] { return g.fake.ended() == 1; }, 3s));
  auto history = g.h.state->session->history;
  // The gateway seeing the end is not enough: the client side learns of it separately. Without
  // this wait the next command could still find the connection marked open and fail on it. The
  // closed connection stays in the cache until a command replaces it.
  ASSERT_TRUE(g.fake.wait_until([&] { return !history->connection->is_open(); }, 3s));
  auto b = g.h.call("rth_load_ticks", window());
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(g.fake.connections(), 2);
  EXPECT_EQ(g.fake.received(10).size(), 2u);
}

// A reply that reaches the row limit is taken as cut, and the load goes on from the last second it
// received. That second is asked for again because more of its rows may have been cut off, so rows
// already held must not be added twice.
TEST(RthHistory, ACutReplayIsPagedOnUntilTheWindowIsCovered) {
  RthLimits limits = testing::fast_limits();
  limits.client.replay_cut_rows = 5;
  Gateway g(
      [](int) {
        FakeScript s;
        s.replay = [](const FakeReplayRequest& q) {
          FakeReplay r;
          auto row = [&](std::int32_t t, double p) { return fake_msg::tick_row(q.user_msg, {t}, {}, p, 1); };
          // Five rows meet the limit of 5, with the last two in second 1003. The next request runs
          // from 1003 to 2000 and returns those two plus one new row; three rows are below the
          // limit, so paging stops there.
          if (q.page == 0)  // cut at five rows
            r.messages = {row(1000, 1), row(1001, 2), row(1002, 3), row(1003, 4), row(1003, 5)};
          else  // from the last second on: its two rows again, then the rest
            r.messages = {row(1003, 4), row(1003, 5), row(1004, 6)};
          r.messages.push_back(fake_msg::replay_end(true, q.user_msg, {"0"}));
          return r;
        };
        return s;
      },
      limits);
  auto a = g.h.call("rth_load_ticks", window(1000, 2000));
  ASSERT_TRUE(a.ok()) << a.error();
  // The prices serve as row numbers. Two rows share second 1003, so times alone could not show
  // whether a row was lost or doubled.
  std::vector<double> prices;
  for (const auto& t : *a) prices.push_back(t["price"].get<double>());
  EXPECT_EQ(prices, (std::vector<double>{1, 2, 3, 4, 5, 6}));
  auto req = g.fake.received(206);
  ASSERT_EQ(req.size(), 2u);
  EXPECT_EQ(req[1].as<rp::pb::RequestTickBarReplay>().start_index(), 1003);
  EXPECT_EQ(req[1].as<rp::pb::RequestTickBarReplay>().finish_index(), 2000);
}

// Each block stops the setup at a different step and expects its own message: a refused login, a
// login without an answer, and a connection that is never completed. A failed attempt must not
// stay in the cache or leave its socket open.
TEST(RthHistory, LoginFailures) {
  {
    Gateway g([](int) {
      FakeScript s;
      s.login = FakeScript::Login::refuse;
      return s;
    });
    auto a = g.h.call("rth_load_ticks", window());
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), "Rithmic rejected the history login: permission denied");
    // Nothing was cached: the next command connects again.
    auto b = g.h.call("rth_load_ticks", window());
    EXPECT_EQ(g.fake.connections(), 2);
    EXPECT_TRUE(g.fake.wait_until([&] { return g.fake.ended() == 2; }, 3s));
  }
  {
    Gateway g([](int) {
      FakeScript s;
      s.login = FakeScript::Login::silent;
      return s;
    });
    auto a = g.h.call("rth_load_time_bars", window());
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), "Rithmic history login timed out.");
    EXPECT_TRUE(g.fake.wait_until([&] { return g.fake.ended() == 1; }, 3s));
  }
  {
    RthLimits limits = testing::fast_limits();
    // The stalled TLS handshake has to run into the connect limit and not the login limit, which
    // is why the message names the URL.
    limits.history_connect = 150ms;
    Gateway g(
        [](int) {
          FakeScript s;
          s.stall_tls = true;
          return s;
        },
        limits);
    auto a = g.h.call("rth_load_ticks", window());
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), "Connecting to " + g.fake.url() + " (history) timed out.");
  }
}

// A replay that takes too long fails its command but says nothing about the connection's health,
// so the next command uses the same connection and login.
TEST(RthHistory, AReplayPastItsDeadlineKeepsTheConnection) {
  RthLimits limits = testing::fast_limits();
  limits.tick_replay = 200ms;
  Gateway g(
      [](int) {
        FakeScript s;
        s.replay = [](const FakeReplayRequest& q) {
          FakeReplay r;
          // Only the first replay stays silent. The second one is answered, which shows that the
          // abandoned request does not block the one after it.
          r.silent = q.page == 0;
          if (!r.silent) r.messages = {fake_msg::replay_end(true, q.user_msg, {"7", "no data"})};
          return r;
        };
        return s;
      },
      limits);
  auto a = g.h.call("rth_load_ticks", window());
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "Rithmic did not finish the history request in time.");
  auto b = g.h.call("rth_load_ticks", window());
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(g.fake.connections(), 1);
  EXPECT_EQ(g.fake.received(10).size(), 1u);
}

// The harness starts without a session, so any argument error reported here was found before the
// session was looked up. Only the valid arguments in the last row get as far as the missing
// session.
TEST(RthHistory, ChecksComeBeforeTheSession) {
  FeedHarness h(nlohmann::json::object());
  // A start of 0 counts as an empty window even though the end is later. The end 2147483647001 is
  // one millisecond past the last second that fits in a signed 32-bit index. The exchange error
  // shows the symbol already in upper case.
  struct Case {
    nlohmann::json args;
    std::string text;
  } cases[] = {
      {{{"symbol", "  "}, {"exchange", "CME"}, {"startMs", 1000}, {"endMs", 2000}}, "No symbol to subscribe."},
      {{{"symbol", "nq"}, {"exchange", " "}, {"startMs", 1000}, {"endMs", 2000}}, "No exchange for NQ."},
      {{{"symbol", "ES"}, {"exchange", "CME"}, {"startMs", 0}, {"endMs", 2000}}, "The history window is empty."},
      {{{"symbol", "ES"}, {"exchange", "CME"}, {"startMs", 1000}, {"endMs", 2147483647001}},
       "The history window is out of range."},
      {{{"symbol", "ES"}, {"exchange", "CME"}, {"startMs", 1000}, {"endMs", 2000}}, "No running Rithmic session."},
  };
  for (const auto& c : cases) {
    for (const char* cmd : {"rth_load_ticks", "rth_load_time_bars"}) {
      auto a = h.call(cmd, c.args);
      ASSERT_FALSE(a.ok()) << cmd << " " << c.args.dump();
      EXPECT_EQ(a.error(), c.text) << cmd << " " << c.args.dump();
    }
  }

  // A session whose task has ended (a forced logout) is no running session.
  h.put_session("wss://127.0.0.1:1");
  h.state->session->task.abort();
  // Aborting only asks the task to end, so the test waits until it has really finished before it
  // expects the session to count as not running.
  ASSERT_TRUE(h.state->session->task.wait_blocking_for(2s));
  auto a = h.call("rth_load_ticks", window());
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "No running Rithmic session.");
}

// Covers a stop that comes while the history login is under way. The command must look at the
// session again after the login, then close the new connection instead of caching it or sending
// the replay.
TEST(RthHistory, ALoginFinishedAfterAStopLeavesNoConnectionBehind) {
  Gateway g([](int) {
    FakeScript s;
    s.login_delay = 100ms;
    return s;
  });
  // Taken now because the session record is removed below, while the cache is still inspected at
  // the end.
  auto history = g.h.state->session->history;
  auto answer = g.h.start("rth_load_ticks", window());
  // The login request has arrived but its answer is held back for 100 ms; the stop has to fall
  // within that time.
  ASSERT_TRUE(g.fake.wait_until([&] { return g.fake.received(10).size() == 1; }, 3s));

  // What a stop does first: take the session out of the state.
  auto task = g.h.state->session->task;
  // The state is passed as a parameter because the coroutine frame keeps its own copy of
  // parameters, while a capture would live only as long as the lambda object. The session is reset
  // under the state's lock, as other commands may be using it.
  testing::run_bounded(g.h.rt, [](std::shared_ptr<RthLiveState> st) -> boost::asio::awaitable<int> {
    auto guard = co_await st->lock.lock();
    st->session.reset();
    co_return 0;
  }(g.h.state));
  task.abort();

  ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
  auto a = answer.get();
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "No running Rithmic session.");
  EXPECT_FALSE(history->connection);
  EXPECT_TRUE(g.fake.wait_until([&] { return g.fake.ended() == 1; }, 3s)) << "the logged-in connection stayed open";
  EXPECT_TRUE(g.fake.received(206).empty());
}

// Whatever the gateway does with the logout, the cached connection is given up, one line with the
// outcome is written, and the call returns within its limit.
TEST(RthHistory, TheLogoutOfTheCachedConnectionAndItsLine) {
  struct Case {
    const char* what;
    std::function<void(FakeScript&)> script;
    bool drop_first;  // the connection has ended before the logout
    std::string line;
  } cases[] = {
      {"accepted", [](FakeScript&) {}, false, "Rithmic logout (history): accepted.\n"},
      {"refused",
       [](FakeScript& s) {
         s.logout_codes = {"9", "not logged in"};
       },
       false, "Rithmic logout (history): Rithmic said: not logged in\n"},
      {"no answer", [](FakeScript& s) { s.answer_logout = false; }, false, "Rithmic logout (history): timed out.\n"},
      {"already gone", [](FakeScript&) {}, true, "Rithmic logout (history): no answer: connection closed\n"},
  };
  for (const auto& c : cases) {
    Gateway g([&](int) {
      FakeScript s;
      c.script(s);
      return s;
    });
    auto history = g.h.state->session->history;
    ASSERT_TRUE(g.h.call("rth_load_ticks", window()).ok()) << c.what;
    if (c.drop_first) {
      g.fake.close_abruptly(0);
      ASSERT_TRUE(g.fake.wait_until([&] { return !history->connection->is_open(); }, 3s));
    }
    ::testing::internal::CaptureStderr();
    // The capture begins after the load, so the login line is not part of the text compared below.
    // The logout gets 200 ms; the 2 s checked later is a loose bound for slow machines.
    const auto started = std::chrono::steady_clock::now();
    auto outcome = testing::run_bounded(g.h.rt, rth_history_logout(*history, 200ms));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line) << c.what;
    // The result is set even when the logout was refused, timed out or found the connection gone.
    // It is empty only when there was no connection to log out, as the last part shows.
    ASSERT_TRUE(outcome) << c.what;
    EXPECT_FALSE(history->connection) << c.what;
    EXPECT_LT(took, 2s) << c.what;
    // In the dropped case the gateway itself ended the connection earlier, so its end would prove
    // nothing about the logout.
    if (!c.drop_first) {
      EXPECT_TRUE(g.fake.wait_until([&] { return g.fake.ended() == 1; }, 3s)) << c.what;
    }
  }

  // Without a cached connection nothing is sent and nothing is written.
  RthHistoryCache empty;
  Runtime rt(1);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(testing::run_bounded(rt, rth_history_logout(empty, 200ms)));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace vm
