/*
 * Checks the parts of the live feed that need no network connection. A message with a last trade
 * is turned into a trade, routed to a matching subscription, held there as pending and sent out in
 * batches by a flush, while counters and errors gather in the shared status from which the
 * snapshot is built. The tests drive these steps by filling the shared state by hand and reading
 * copies back. Further tables fix the symbol checks, the login configuration, the log and error
 * texts and the limits of a history request.
 */
#include "rithmic_live/feed_logic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "rithmic_live/client_error.h"
#include "rithmic_live/status.h"
#include "support/memory_event_sink.h"

namespace vm {
namespace {

using namespace std::chrono_literals;

// The defaults serve tests in which only symbol and exchange matter; routing and flush tests pass
// their own key and generation to tell subscriptions apart.
RthSub make_sub(std::string symbol, std::string exchange, std::string store_key = "k", std::uint64_t generation = 1) {
  RthSub s;
  s.symbol = std::move(symbol);
  s.exchange = std::move(exchange);
  s.store_key = std::move(store_key);
  s.generation = generation;
  return s;
}

TEST(CheckSymbolExchange, ConvertsOrNamesWhatIsMissing) {
  // The escaped bytes are the UTF-8 form of the ideographic space, so trimming must know Unicode
  // blanks and not just ASCII ones.
  auto ok = check_symbol_exchange(" es ", "cme\xE3\x80\x80");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->first, "ES");
  EXPECT_EQ(ok->second, "CME");

  auto no_symbol = check_symbol_exchange(" \t ", "CME");
  ASSERT_FALSE(no_symbol.ok());
  EXPECT_EQ(no_symbol.error(), "No symbol to subscribe.");

  // A no-break space alone counts as blank. The symbol is checked first, which is why its cleaned
  // form NQ can appear in this message.
  auto no_exchange = check_symbol_exchange(" nq ", "\xC2\xA0");
  ASSERT_FALSE(no_exchange.ok());
  EXPECT_EQ(no_exchange.error(), "No exchange for NQ.");
}

TEST(FindSub, MatchesSymbolAndOptionalExchange) {
  // ES is listed twice on purpose: with an exchange the second one can be picked, without one the
  // first in the list wins.
  std::vector<RthSub> subs{make_sub("ES", "CME"), make_sub("ES", "CBOT"), make_sub("NQ", "CME")};
  struct Case {
    const char* what;
    const char* symbol;
    std::optional<std::string_view> exchange;
    // The result is an index into the list, or empty when nothing matches. An unknown exchange
    // gives no match and does not fall back to the symbol alone.
    std::optional<std::size_t> found;
  } cases[] = {
      {"exact pair", "ES", "CBOT", 1},
      {"trimmed and upper-cased", " es ", " cbot", 1},
      {"no exchange: first with the symbol", "ES", std::nullopt, 0},
      {"empty exchange counts as none", "ES", "", 0},
      {"blank exchange counts as none", "NQ", "  ", 2},
      {"unknown exchange", "ES", "EUREX", std::nullopt},
      {"unknown symbol", "CL", "NYMEX", std::nullopt},
      {"empty symbol", "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_sub(subs, c.symbol, c.exchange), c.found) << c.what;
}

TEST(CollectUnsubscribed, SkipsSubscribedAndRefused) {
  std::vector<RthSub> subs{make_sub("ES", "CME"), make_sub("NQ", "CME"), make_sub("CL", "NYMEX"),
                           make_sub("GC", "COMEX")};
  subs[1].subscribed = true;
  subs[2].rejected = "no permission";
  // The last number is the position in the full list, not in the result: GC comes second here but
  // keeps index 3, so the caller can go back to the right entry. A refused subscription is not
  // offered again.
  EXPECT_EQ(collect_unsubscribed(subs), (std::vector<UnsubscribedSub>{{"ES", "CME", 0}, {"GC", "COMEX", 3}}));
}

constexpr std::int32_t S = 1700000000;
// Widened before the multiplication, because 1700000000 * 1000 does not fit in 32 bits.
constexpr std::int64_t SMS = std::int64_t{S} * 1000;

// The source time is preferred, with nanoseconds before microseconds; without source seconds,
// ssboe and usecs are used. Fractions are cut to whole milliseconds: 2900000 ns add 2 ms and 1999
// us add 1 ms. A fraction without its seconds gives no trade.
TEST(LastTradeToTrade, TimeFieldsPrecedence) {
  struct Case {
    const char* what;
    LastTradeFields m;
    std::optional<std::int64_t> t_ms;
  };
  // Starts each message with a valid price, so that only the time fields decide whether a trade
  // comes out.
  auto with = [](auto fill) {
    LastTradeFields m;
    m.trade_price = 10.0;
    fill(m);
    return m;
  };
  Case cases[] = {
      {"source nsecs", with([](auto& m) { m.source_ssboe = S, m.source_nsecs = 2900000; }), SMS + 2},
      {"source usecs", with([](auto& m) { m.source_ssboe = S, m.source_usecs = 250000; }), SMS + 250},
      {"nsecs wins over usecs",
       with([](auto& m) { m.source_ssboe = S, m.source_nsecs = 1000000, m.source_usecs = 900000; }), SMS + 1},
      {"source seconds alone", with([](auto& m) { m.source_ssboe = S; }), SMS},
      {"source wins over ssboe", with([](auto& m) { m.source_ssboe = S, m.ssboe = 5, m.usecs = 999999; }), SMS},
      {"ssboe and usecs", with([](auto& m) { m.ssboe = S, m.usecs = 999000; }), SMS + 999},
      {"ssboe, usecs rounded down", with([](auto& m) { m.ssboe = S, m.usecs = 1999; }), SMS + 1},
      {"ssboe alone", with([](auto& m) { m.ssboe = S; }), SMS},
      {"usecs without seconds", with([](auto& m) { m.usecs = 5, m.source_nsecs = 5; }), std::nullopt},
      {"no time at all", with([](auto&) {}), std::nullopt},
      {"largest 32-bit seconds",
       with([](auto& m) { m.source_ssboe = std::numeric_limits<std::int32_t>::max(), m.source_nsecs = 999999999; }),
       std::int64_t{std::numeric_limits<std::int32_t>::max()} * 1000 + 999},
  };
  for (const auto& c : cases) {
    auto t = last_trade_to_trade(c.m);
    // Must stop on a mismatch, since the lines below read both optionals.
    ASSERT_EQ(t.has_value(), c.t_ms.has_value()) << c.what;
    if (t) {
      EXPECT_EQ(t->t_ms, *c.t_ms) << c.what;
    }
  }
}

// Only a finite price above zero makes a trade. A missing, zero or negative size becomes 0 and
// does not discard it. Aggressor 1 is a buy with side 1, 2 is a sell with side -1, and other
// values or none give side 0.
TEST(LastTradeToTrade, PricesSizesAndSides) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::optional<double> price;
    std::optional<std::int32_t> size, aggressor;
    bool usable;
    // The wanted size and side are placeholders in rows that are not usable; the loop leaves those
    // rows before comparing them.
    std::uint32_t want_size;
    std::int8_t want_side;
  } cases[] = {
      {"buy", 4000.25, 3, 1, true, 3, 1},
      {"sell", 4000.25, 1, 2, true, 1, -1},
      {"side absent", 4000.25, 1, std::nullopt, true, 1, 0},
      {"side unknown", 4000.25, 1, 3, true, 1, 0},
      {"side zero", 4000.25, 1, 0, true, 1, 0},
      {"size zero", 1.0, 0, 1, true, 0, 1},
      {"size negative", 1.0, -5, 1, true, 0, 1},
      {"size absent", 1.0, std::nullopt, 1, true, 0, 1},
      {"price zero", 0.0, 1, 1, false, 0, 0},
      {"price negative", -1.0, 1, 1, false, 0, 0},
      {"price NaN", nan, 1, 1, false, 0, 0},
      {"price infinite", inf, 1, 1, false, 0, 0},
      {"price absent", std::nullopt, 1, 1, false, 0, 0},
  };
  for (const auto& c : cases) {
    LastTradeFields m;
    m.trade_price = c.price;
    m.trade_size = c.size;
    m.aggressor = c.aggressor;
    // Any valid time will do here; without one, every row would be refused for the wrong reason.
    m.ssboe = 1;
    auto t = last_trade_to_trade(m);
    ASSERT_EQ(t.has_value(), c.usable) << c.what;
    if (!t) continue;
    EXPECT_EQ(t->price, *c.price) << c.what;
    EXPECT_EQ(t->size, c.want_size) << c.what;
    EXPECT_EQ(t->s, c.want_side) << c.what;
  }
}

// One message is reused and changed step by step, so each call differs from the one before only in
// the fields set just above it. The last argument is the receive time, which differs per call to
// show which one was stored.
TEST(RouteLastTrade, RoutesCountsAndStampsTheMessage) {
  RthShared shared;
  shared.subs.set({make_sub("ES", "CME", "ES:1", 4), make_sub("NQ", "CME", "NQ:1", 5)});
  LastTradeFields m;
  m.trade_price = 5000.5;
  m.trade_size = 2;
  m.aggressor = 1;
  m.ssboe = 100;
  m.symbol = "NQ";
  m.exchange = "CME";
  EXPECT_EQ(route_last_trade(shared, m, 1111), TradeRoute::routed);

  m.symbol = "ES";
  m.exchange.reset();  // no exchange: symbol alone
  m.ssboe = 200;
  EXPECT_EQ(route_last_trade(shared, m, 2222), TradeRoute::routed);

  // No subscription has this symbol, so the message is counted as unrouted and changes neither of
  // the two lists.
  m.symbol = "CL";
  EXPECT_EQ(route_last_trade(shared, m, 3333), TradeRoute::unrouted);

  // The symbol would match, so the zero price is the sole reason for the refusal.
  LastTradeFields bad = m;
  bad.symbol = "ES";
  bad.trade_price = 0.0;
  EXPECT_EQ(route_last_trade(shared, bad, 4444), TradeRoute::unusable);

  auto subs = shared.subs.copy();
  EXPECT_EQ(subs[0].trades, 1u);
  // The trade time comes from the message, 200 seconds as 200000 ms, and not from the receive time
  // 2222.
  EXPECT_EQ(subs[0].last_trade_ms, 200000);
  ASSERT_EQ(subs[0].pending.size(), 1u);
  EXPECT_EQ(subs[0].pending[0], (Trade{200000, 5000.5, 2, 1}));
  EXPECT_EQ(subs[1].trades, 1u);
  auto st = shared.status.copy();
  EXPECT_EQ(st.unrouted, 1u);  // the unusable message is not counted
  // Even the unusable message updates the receive time, since it still proves that the connection
  // is alive.
  EXPECT_EQ(st.last_msg_ms, 4444);
}

// An event sink whose broadcast always fails, used to show that a flush survives it.
class ThrowingSink final : public EventSink {
 public:
  void emit(std::string_view, const nlohmann::ordered_json&) override {
    // Counted before the throw, so the test can tell that the attempt was made.
    ++calls;
    throw std::runtime_error("no window");
  }
  void emit_to(std::string_view, std::string_view, const nlohmann::ordered_json&) override {}
  int calls = 0;
};

TEST(FlushTrades, OneBatchPerSubscriptionWithNewTrades) {
  RthShared shared;
  // The middle subscription gets no pending trades, so the flush has to skip it and still reach
  // the third.
  shared.subs.set({make_sub("ES", "CME", "ES:202412", 7), make_sub("NQ", "CME", "NQ:202412", 8),
                   make_sub("CL", "NYMEX", "CL:202501", 9)});
  shared.subs.with([](std::vector<RthSub>& subs) {
    subs[0].pending = {{1, 1.5, 1, 1}, {2, 1.75, 2, -1}};
    subs[2].pending = {{3, 80.0, 1, 0}};
  });
  test::MemoryEventSink sink;
  // The return value is the number of batches, not of trades: three trades in two subscriptions
  // give 2.
  EXPECT_EQ(flush_trades(sink, shared), 2u);
  auto events = sink.named("vm-rth-trades");
  ASSERT_EQ(events.size(), 2u);
  // No label means that the event goes to all windows; the store key and generation in the payload
  // tell receivers which subscription it belongs to.
  EXPECT_FALSE(events[0].label);
  EXPECT_EQ(events[0].payload["storeKey"], "ES:202412");
  EXPECT_EQ(events[0].payload["generation"], 7);
  EXPECT_EQ(events[0].payload["trades"].size(), 2u);
  EXPECT_EQ(events[1].payload["storeKey"], "CL:202501");
  EXPECT_EQ(events[1].payload["trades"][0]["price"], 80.0);
  EXPECT_EQ(shared.status.copy().batches, 2u);
  // The flush must empty the pending lists, otherwise the next call would send the same trades
  // twice.
  for (const auto& s : shared.subs.copy()) EXPECT_TRUE(s.pending.empty());

  // Nothing new: no events, no batches.
  EXPECT_EQ(flush_trades(sink, shared), 0u);
  EXPECT_EQ(sink.named("vm-rth-trades").size(), 2u);
  EXPECT_EQ(shared.status.copy().batches, 2u);

  // A failing emit is ignored; the batch counts as made.
  shared.subs.with([](std::vector<RthSub>& subs) { subs[1].pending = {{4, 1.0, 1, 0}}; });
  ThrowingSink broken;
  EXPECT_EQ(flush_trades(broken, shared), 1u);
  EXPECT_EQ(broken.calls, 1);
  // Two batches from before plus the failed one make 3.
  EXPECT_EQ(shared.status.copy().batches, 3u);
}

// The snapshot joins the shared status, the subscription list and the state of the task. Once the
// task has ended, running and connected are reported as false whatever the status holds, while the
// login flag, logout flag and last error pass through.
TEST(StatusSnapshot, SumsSubscriptionsAndHonoursTheTaskEnd) {
  RthShared shared;
  shared.status.with([](RthStatus& s) {
    s.running = true;
    s.connected = true;
    s.logged_in = true;
    s.system_name = "Rithmic Paper Trading";
    s.forced_logout = true;
    s.last_error = "gone";
  });
  auto a = make_sub("ES", "CME", "ES:1", 3);
  a.trades = 5;
  a.last_trade_ms = 100;
  auto b = make_sub("NQ", "CME", "NQ:1", 4);
  b.trades = 7;
  b.last_trade_ms = 250;
  shared.subs.set({a, b});

  // An empty handle counts as a finished task.
  TaskHandle<void> ended;
  auto s = rth_status_snapshot(shared, ended);
  EXPECT_FALSE(s.running);
  EXPECT_FALSE(s.connected);
  EXPECT_TRUE(s.logged_in);
  EXPECT_TRUE(s.forced_logout);
  EXPECT_EQ(s.last_error, "gone");
  // Store key, symbol and generation come from the first subscription, whereas the counters cover
  // the whole list: trades are summed, 5 + 7 = 12, and the latest trade time is the larger of 100
  // and 250.
  EXPECT_EQ(s.store_key, "ES:1");
  EXPECT_EQ(s.symbol, "ES");
  EXPECT_EQ(s.generation, 3u);
  EXPECT_EQ(s.trades, 12u);
  EXPECT_EQ(s.last_trade_ms, 250);
  ASSERT_EQ(s.subs.size(), 2u);
  EXPECT_EQ(s.subs[1].symbol, "NQ");

  // With no subscription there is no first entry to read, so the key stays empty and the sum is 0.
  RthShared none;
  auto e = rth_status_snapshot(none, ended);
  EXPECT_EQ(e.store_key, "");
  EXPECT_EQ(e.trades, 0u);
  EXPECT_TRUE(e.subs.empty());
}

TEST(SetLastError, ReplacesTheText) {
  RthShared shared;
  set_last_error(shared, "first");
  set_last_error(shared, "second");
  EXPECT_EQ(shared.status.copy().last_error, "second");
}

// The environment is derived from the system name by looking for words without regard to case.
// "test" is looked for before "paper", as "paper test" shows, and a name with neither is taken as
// live, so a misspelt test system would be treated as live.
TEST(BuildConfig, EnvironmentAndFields) {
  struct Case {
    const char* system;
    RthEnvironment env;
  } cases[] = {
      {"Rithmic Test", RthEnvironment::test}, {"Rithmic Paper Trading", RthEnvironment::demo},
      {"PAPER", RthEnvironment::demo},        {"paper test", RthEnvironment::test},
      {"Rithmic 01", RthEnvironment::live},   {"T\xC3\x89ST", RthEnvironment::live},  // only ASCII letters are lowered
  };
  for (const auto& c : cases) {
    auto cfg = rth_build_config({"bob", "pw", c.system, "wss://gw.example:443"});
    ASSERT_TRUE(cfg.ok()) << c.system;
    EXPECT_EQ(cfg->environment, c.env) << c.system;
  }
  auto cfg = rth_build_config({"bob", "pw", "Rithmic Test", "wss://gw.example:443"});
  ASSERT_TRUE(cfg.ok());
  EXPECT_EQ(cfg->gateway_url, "wss://gw.example:443");
  // One address is entered, and it fills both the main and the alternative gateway.
  EXPECT_EQ(cfg->alt_gateway_url, "wss://gw.example:443");
  EXPECT_EQ(cfg->user, "bob");
  EXPECT_EQ(cfg->password, "pw");
  EXPECT_EQ(cfg->system_name, "Rithmic Test");
  EXPECT_EQ(cfg->app_name, "Vellamont");
  EXPECT_EQ(cfg->app_version, "0.2.9");

  // An https address is refused while wss is accepted. The prefix tells the user that the settings
  // are at fault, not the connection.
  auto refused = rth_build_config({"bob", "pw", "Rithmic Test", "https://gw.example"});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("Rithmic config: ", 0), 0u) << refused.error();
}

TEST(StderrLines, LoginAndLogout) {
  // 2024-03-05 12:34:56.789 UTC
  auto utc = std::chrono::system_clock::time_point(std::chrono::milliseconds(1709642096789));
  // The local time is the UTC instant plus the offset, 12:34:56 + 2 h = 14:34:56, and the 789 ms
  // are cut off. Both times are printed so that lines from different machines can be compared.
  EXPECT_EQ(
      rth_login_text("ticker", std::string("u-42"), LocalTime{utc, std::chrono::hours(2)}),
      "Rithmic login (ticker): unique_user_id u-42, at 2024-03-05 14:34:56 (UTC+02:00), 2024-03-05 12:34:56 UTC.");
  // The minus applies to hours and minutes together, giving UTC-05:30 and 07:04:56. An empty id is
  // worded like a missing one.
  EXPECT_EQ(rth_login_text("history", std::string(""), LocalTime{utc, -(std::chrono::hours(5) + 30min)}),
            "Rithmic login (history): accepted, no unique_user_id in the answer, at 2024-03-05 07:04:56 (UTC-05:30), "
            "2024-03-05 12:34:56 UTC.");
  EXPECT_EQ(rth_login_text("ticker", std::nullopt, LocalTime{utc, 0s}),
            "Rithmic login (ticker): accepted, no unique_user_id in the answer, at 2024-03-05 12:34:56 (UTC+00:00), "
            "2024-03-05 12:34:56 UTC.");

  using K = RthLogoutOutcome::Kind;
  // Accepted and timed out are complete sentences and ignore the detail text; the other two
  // outcomes append it.
  EXPECT_EQ(rth_logout_text("ticker", {K::accepted, ""}), "Rithmic logout (ticker): accepted.");
  EXPECT_EQ(rth_logout_text("history", {K::rithmic_said, "not logged in"}),
            "Rithmic logout (history): Rithmic said: not logged in");
  EXPECT_EQ(rth_logout_text("ticker", {K::no_answer, "connection closed"}),
            "Rithmic logout (ticker): no answer: connection closed");
  EXPECT_EQ(rth_logout_text("ticker", {K::timed_out, ""}), "Rithmic logout (ticker): timed out.");
}

TEST(ClientErrors, TextsKindsAndLoginRejections) {
  using K = RthErrorKind;
  // Each row holds the plain text, whether the error is of a reconnect kind and the wording used
  // for a failed login.
  struct Case {
    RthClientError e;
    const char* text;
    bool reconnect;
    const char* login_text;
  } cases[] = {
      {{K::connection_failed, "refused", {}},
       "connection failed: refused",
       true,
       "Rithmic rejected the login: connection failed: refused"},
      {{K::connection_closed, "", {}}, "connection closed", true, "Rithmic rejected the login: connection closed"},
      {{K::send_failed, "", {}},
       "WebSocket send failed or timed out",
       true,
       "Rithmic rejected the login: WebSocket send failed or timed out"},
      {{K::empty_response, "", {}}, "empty response", false, "Rithmic rejected the login: empty response"},
      {{K::request_timed_out, "", {}}, "request timed out", false, "Rithmic rejected the login: request timed out"},
      {{K::request_rejected, "bad password", std::string("13")},
       "request rejected: [13] bad password",
       false,
       "Rithmic rejected the login: [13] bad password"},
      {{K::request_rejected, "", std::string("13")},
       "request rejected: [13]",
       false,
       "Rithmic rejected the login: [13]"},
      {{K::request_rejected, "bad password", {}},
       "request rejected: bad password",
       false,
       "Rithmic rejected the login: bad password"},
      {{K::request_rejected, "", {}}, "request rejected", false, "Rithmic rejected the login."},
      {{K::protocol_error, "short frame", {}},
       "protocol error: short frame",
       false,
       "Rithmic rejected the login: protocol error: short frame"},
      {{K::invalid_argument, "symbol", {}},
       "invalid argument: symbol",
       false,
       "Rithmic rejected the login: invalid argument: symbol"},
      {{K::no_trade_route, "CME", {}},
       "no trade route for exchange CME",
       false,
       "Rithmic rejected the login: no trade route for exchange CME"},
      {{K::heartbeat_timeout, "", {}}, "heartbeat timeout", true, "Rithmic rejected the login: heartbeat timeout"},
      {{K::forced_logout, "elsewhere", {}},
       "forced logout: elsewhere",
       true,
       "Rithmic rejected the login: forced logout: elsewhere"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.e.text(), c.text);
    // Lost or failed connections, a heartbeat timeout and a forced logout are of the reconnect
    // kind. A request that timed out is not, because the connection itself may still be working.
    EXPECT_EQ(c.e.is_reconnect_kind(), c.reconnect) << c.text;
    // For a rejected request the login text drops "request rejected" and keeps only the code and
    // reason; with neither it ends after "login". Other kinds keep their full text after the
    // colon.
    EXPECT_EQ(login_rejected_text(c.e), c.login_text);
  }
  RthClientError err{K::request_rejected, "x", std::string("3")};
  // The second entry of the reply is the readable reason and later entries are ignored. With fewer
  // than two entries the text of the error is used instead.
  EXPECT_EQ(reply_detail({"3", "permission denied"}, err), "permission denied");
  EXPECT_EQ(reply_detail({"3", "permission denied", "extra"}, err), "permission denied");
  EXPECT_EQ(reply_detail({"3"}, err), "request rejected: [3] x");
  EXPECT_EQ(reply_detail({}, err), "request rejected: [3] x");
}

// Milliseconds become whole seconds, with the start rounded down and the end up, so the window
// never loses part of the request: 1999 to 2001 becomes 1 to 3. The start must be above zero and
// before the end, and the rounded end must fit in a signed 32-bit number.
TEST(CheckHistoryWindow, BoundsAndRounding) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t start, end;
    std::optional<HistoryWindow> window;
    // Null in the rows that expect a window; the loop compares the text only when none is
    // expected.
    const char* error;
  } cases[] = {
      {0, 5000, std::nullopt, "The history window is empty."},
      {-5, 5000, std::nullopt, "The history window is empty."},
      {1000, 1000, std::nullopt, "The history window is empty."},
      {2000, 1000, std::nullopt, "The history window is empty."},
      {1, 2, HistoryWindow{0, 1}, nullptr},
      {1000, 2000, HistoryWindow{1, 2}, nullptr},
      {1999, 2001, HistoryWindow{1, 3}, nullptr},
      {1000, 2147483647000, HistoryWindow{1, 2147483647}, nullptr},
      {1000, 2147483647001, std::nullopt, "The history window is out of range."},
      {2147483647999, 2147483648000, std::nullopt, "The history window is out of range."},
      {2147483648000, 2147483649000, std::nullopt, "The history window is out of range."},
      // (end + 999) would overflow here; the window is simply out of range.
      {1000, kMax, std::nullopt, "The history window is out of range."},
      {1000, kMax - 500, std::nullopt, "The history window is out of range."},
      {kMax - 1, kMax, std::nullopt, "The history window is out of range."},
  };
  for (const auto& c : cases) {
    // The end 2147483647000 is the last one allowed, as one more millisecond rounds up to
    // 2147483648 seconds. Rows near the 64-bit maximum make sure that the rounding itself does not
    // overflow into a value that looks valid.
    auto w = check_history_window(c.start, c.end);
    if (c.window) {
      ASSERT_TRUE(w.ok()) << c.start << " " << c.end << ": " << w.error();
      EXPECT_EQ(*w, *c.window) << c.start << " " << c.end;
    } else {
      ASSERT_FALSE(w.ok()) << c.start << " " << c.end;
      EXPECT_EQ(w.error(), c.error) << c.start << " " << c.end;
    }
  }
}

}  // namespace
}  // namespace vm
