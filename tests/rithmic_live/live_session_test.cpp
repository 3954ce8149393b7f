// The live session end to end: the commands through the dispatcher, the
// session task against the local gateway over real sockets.
#include "rithmic_live/live_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "gateway_support.h"
#include "rithmic_live/commands.h"
#include "rithmic_live/session_task.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using testing::FakeScript;
using testing::GatewayFake;
namespace fake_msg = testing::fake_msg;

// Joins a local gateway to a command harness, with the gateway first because the harness needs its
// CA file. No session is put in place: each test has to start one through rth_live_start, so the
// session task really connects and logs in.
struct Live {
  explicit Live(GatewayFake::ScriptFor script, RthLimits limits = testing::fast_limits())
      : fake(std::move(script)), h({{"rithmicCaFile", fake.ca_file().string()}}, limits) {}

  // Arguments for a start as owner chart-2. The symbol and exchange are not normalised, so each
  // start also relies on the command trimming and upper-casing them. Tests that need another owner
  // change the returned copy.
  nlohmann::json start_args(const std::string& symbol = " esz4 ", std::uint64_t generation = 7,
                            const std::string& store_key = "ES:202412") const {
    return {{"symbol", symbol},   {"exchange", "cme"}, {"storeKey", store_key}, {"generation", generation},
            {"owner", "chart-2"}, {"user", "alice"},   {"password", "secret"},  {"systemName", "Rithmic Test"},
            {"url", fake.url()}};
  }
  // Uses EXPECT because ASSERT works only in functions that return void.
  nlohmann::ordered_json status() {
    auto a = h.call("rth_live_status");
    EXPECT_TRUE(a.ok());
    return a.ok() ? *a : nlohmann::ordered_json();
  }
  // Polls the status until `done` holds (bounded).
  template <class F>
  bool status_until(F done, std::chrono::milliseconds limit = 5s) {
    return fake.wait_until([&] { return done(status()); }, limit);
  }

  GatewayFake fake;
  testing::FeedHarness h;
};

// True once the login is done and exactly n entries exist, all subscribed. The exact count
// matters: a symbol not yet added, or one too many, must not pass as ready.
bool all_subscribed(const nlohmann::ordered_json& s, std::size_t n) {
  if (!s["loggedIn"].get<bool>() || s["subs"].size() != n) return false;
  for (const auto& sub : s["subs"])
    if (!sub["subscribed"].get<bool>()) return false;
  return true;
}

// Follows trades from the gateway to the window events for two symbols, then asks for a front
// month over the same session and stops it. Events are routed by store key and carry the
// generation given when the symbol was added.
TEST(RthLive, TradesReachTheWindowsAsBatchesAndStopLogsOut) {
  Live g([](int) { return FakeScript{}; });
  auto started = g.h.call("rth_live_start", g.start_args());
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ((*started)["running"], true);
  EXPECT_EQ((*started)["symbol"], "ESZ4");

  // Trades are pushed only after the subscription is confirmed; the start command returns before
  // the session task has got that far.
  ASSERT_TRUE(g.status_until([](const auto& s) { return all_subscribed(s, 1); }));
  auto md = g.fake.received(100);
  ASSERT_EQ(md.size(), 1u);

  // A second symbol through rth_live_subscribe: subscribed at the next loop head.
  auto sub = g.h.call("rth_live_subscribe",
                      {{"symbol", "nqz4"}, {"exchange", "CME"}, {"storeKey", "NQ:202412"}, {"generation", 9}});
  ASSERT_TRUE(sub.ok()) << sub.error();
  EXPECT_EQ((*sub)["created"], true);
  // This subscribe names no owner, so the entry is kept without one.
  EXPECT_EQ((*sub)["status"]["subs"][1]["owner"], nullptr);
  ASSERT_TRUE(g.status_until([](const auto& s) { return all_subscribed(s, 2); }));

  // Aggressor 1 becomes side 1, aggressor 2 becomes -1 and a missing one 0. The time joins seconds
  // and microseconds into milliseconds: 1700000002 s and 999000 us give 1700000002999. CLZ4 was
  // never subscribed, so it counts as unrouted and not among the 3 trades.
  g.fake.push(0, fake_msg::last_trade("ESZ4", "CME", 5000.25, 3, 1700000000, 250000, 1));
  g.fake.push(0, fake_msg::last_trade("ESZ4", "CME", 5000.5, 1, 1700000001, 0, 2));
  g.fake.push(0, fake_msg::last_trade("NQZ4", "CME", 18000.0, 2, 1700000002, 999000, std::nullopt));
  g.fake.push(0, fake_msg::last_trade("CLZ4", "NYMEX", 70.0, 2, 1700000002, 0, 1));
  // Each batch holds one store key, so two batches are the least that can carry both symbols.
  ASSERT_TRUE(g.h.app.sink.wait_for("vm-rth-trades", 2, 3s));
  ASSERT_TRUE(g.status_until([](const auto& s) { return s["unrouted"] == 1 && s["trades"] == 3; }));

  // The payloads are joined into one string, so a second NQ batch would also break the exact
  // comparison below.
  std::string nq;
  for (const auto& e : g.h.app.sink.named("vm-rth-trades")) {
    if (e.payload["storeKey"] == "NQ:202412") nq += e.payload.dump();
  }
  // Both trades may come in one batch or in two.
  std::vector<nlohmann::ordered_json> es_trades;
  for (const auto& e : g.h.app.sink.named("vm-rth-trades"))
    if (e.payload["storeKey"] == "ES:202412") {
      EXPECT_EQ(e.payload["generation"], 7);
      for (const auto& t : e.payload["trades"]) es_trades.push_back(t);
    }
  ASSERT_EQ(es_trades.size(), 2u);
  EXPECT_EQ(es_trades[0].dump(), R"({"tMs":1700000000250,"price":5000.25,"size":3,"s":1})");
  EXPECT_EQ(es_trades[1].dump(), R"({"tMs":1700000001000,"price":5000.5,"size":1,"s":-1})");
  EXPECT_EQ(
      nq, R"({"storeKey":"NQ:202412","generation":9,"trades":[{"tMs":1700000002999,"price":18000.0,"size":2,"s":0}]})");

  auto front = g.h.call("rth_front_month", {{"symbol", " es "}, {"exchange", "cme"}});
  ASSERT_TRUE(front.ok()) << front.error();
  EXPECT_EQ(front->dump(), R"({"symbol":"ES","exchange":"CME","tradingSymbol":"ESZ6","isFrontMonth":true})");

  ::testing::internal::CaptureStderr();
  auto stopped = g.h.call("rth_live_stop");
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(stopped.ok());
  EXPECT_TRUE(stopped->is_null());
  // Searches for the ticker's line instead of comparing the whole text, since the stop may write
  // other lines as well.
  EXPECT_NE(err.find("Rithmic logout (ticker): accepted.\n"), std::string::npos) << err;
  EXPECT_EQ(g.fake.received(12).size(), 1u);
  // Status still answers after the stop, and reports no running session and an empty list.
  EXPECT_EQ(g.status()["running"], false);
  EXPECT_EQ(g.status()["subs"].size(), 0u);
}

// Ownership rules for a symbol: its owner may start it again, another owner is refused while it is
// held, and anyone may take it once it has no owner.
TEST(RthLive, StartJoinsTakesOverAndRefusesAnotherOwnersSymbol) {
  Live g([](int) { return FakeScript{}; });
  ASSERT_TRUE(g.h.call("rth_live_start", g.start_args()).ok());
  ASSERT_TRUE(g.status_until([](const auto& s) { return all_subscribed(s, 1); }));

  // Same owner, same symbol: taken over without a new market-data request.
  auto again = g.h.call("rth_live_start", g.start_args("ESZ4", 8, "ES:new"));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ((*again)["generation"], 8);
  EXPECT_EQ((*again)["storeKey"], "ES:new");
  EXPECT_EQ((*again)["subs"][0]["subscribed"], true);

  // Written in lower case to show that the symbol is normalised before it is compared with the
  // entries in use.
  auto other = g.start_args("esz4");
  other["owner"] = "chart-3";
  auto refused = g.h.call("rth_live_start", other);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "ESZ4 is already being used by another chart. Pick a different ticker.");

  // The owner's second symbol leaves its first one ownerless, still subscribed.
  auto second = g.h.call("rth_live_start", g.start_args("NQZ4", 2, "NQ:1"));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ((*second)["subs"][0]["owner"], nullptr);
  EXPECT_EQ((*second)["subs"][1]["owner"], "chart-2");
  ASSERT_TRUE(g.status_until([](const auto& s) { return all_subscribed(s, 2); }));
  // Two market-data requests in all, one for ESZ4 and one for NQZ4; the takeover of ESZ4 added
  // none.
  EXPECT_EQ(g.fake.received(100).size(), 2u);

  // The padded label is trimmed before it is matched. The count is 1 because ESZ4 lost its owner
  // when NQZ4 was started, which leaves only NQZ4 to release.
  auto released = g.h.call("rth_live_release", {{"owner", " chart-2 "}});
  ASSERT_TRUE(released.ok());
  EXPECT_EQ(*released, 1);
  // A closed window's label, as the shell releases it.
  EXPECT_EQ(testing::run_bounded(g.h.rt, rth_release_window_owner(g.h.states, "chart-2")), 0u);
  // The arguments refused earlier now work, as ESZ4 has no owner any more.
  EXPECT_TRUE(g.h.call("rth_live_start", other).ok());
}

// A forced logout is final: the session stays visible in the status with its reason, but commands
// that need a running session are refused and no reconnection follows.
TEST(RthLive, ForcedLogoutEndsTheSession) {
  Live g([](int) { return FakeScript{}; });
  ASSERT_TRUE(g.h.call("rth_live_start", g.start_args()).ok());
  ASSERT_TRUE(g.status_until([](const auto& s) { return all_subscribed(s, 1); }));
  g.fake.push(0, fake_msg::forced_logout());
  ASSERT_TRUE(g.status_until([](const auto& s) { return s["forcedLogout"] == true; }));
  auto s = g.status();
  EXPECT_EQ(s["running"], false);
  EXPECT_EQ(s["connected"], false);
  // The length and the full text are both checked, so a shortened message would fail here.
  EXPECT_EQ(s["lastError"].get<std::string>().size(), 200u);
  EXPECT_EQ(s["lastError"], std::string(kRthForcedLogoutText));
  auto sub =
      g.h.call("rth_live_subscribe", {{"symbol", "nq"}, {"exchange", "cme"}, {"storeKey", "k"}, {"generation", 1}});
  ASSERT_FALSE(sub.ok());
  EXPECT_EQ(sub.error(), "No running Rithmic session.");
  auto fm = g.h.call("rth_front_month", {{"symbol", "es"}, {"exchange", "cme"}});
  ASSERT_FALSE(fm.ok());
  EXPECT_EQ(fm.error(), "No running Rithmic session.");
  // Something that must not happen cannot be waited for, so the test allows some time in which a
  // reconnection would show.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(g.fake.connections(), 1) << "no reconnection after a forced logout";
}

// The two ways to lose a session side by side: a refused login ends it for good, while a dropped
// connection is made again and its symbols are subscribed anew.
TEST(RthLive, RefusedLoginEndsAndReconnectsAfterADroppedConnection) {
  {
    Live g([](int) {
      FakeScript s;
      s.login = FakeScript::Login::refuse;
      return s;
    });
    ASSERT_TRUE(g.h.call("rth_live_start", g.start_args()).ok());
    ASSERT_TRUE(g.status_until([](const auto& s) { return s["running"] == false; }));
    EXPECT_EQ(g.status()["lastError"], "Rithmic rejected the login: permission denied");
  }
  {
    RthLimits limits = testing::fast_limits();
    // A short first backoff keeps the wait for the reconnection brief.
    limits.feed.backoff_start = 20ms;
    Live g([](int) { return FakeScript{}; }, limits);
    ASSERT_TRUE(g.h.call("rth_live_start", g.start_args()).ok());
    ASSERT_TRUE(g.status_until([](const auto& s) { return all_subscribed(s, 1); }));
    g.fake.close_abruptly(0);
    // The connection count is part of the condition because, just after the drop, the status may
    // still describe the old connection as subscribed.
    ASSERT_TRUE(g.status_until([&](const auto& s) { return g.fake.connections() == 2 && all_subscribed(s, 1); }));
    EXPECT_EQ(g.status()["reconnects"], 1);
    EXPECT_EQ(g.fake.received(100).size(), 2u) << "every entry is asked for again";
  }
}

TEST(RthLive, ExitShutdownIsBoundedAgainstAGatewayThatNeverAnswers) {
  // Production exit limits; the gateway answers neither logout nor anything after the login.
  RthLimits limits = testing::fast_limits();
  // A default-constructed RthLimits holds the production values, so these three replace the fast
  // test limits and the times below are the real ones.
  limits.exit_wait = RthLimits{}.exit_wait;
  limits.exit_bound = RthLimits{}.exit_bound;
  limits.task_grace = RthLimits{}.task_grace;
  Live g(
      [](int) {
        FakeScript s;
        // Only the logout goes unanswered. The login and the market-data request are still
        // answered, as the wait for a subscribed entry requires.
        s.answer_logout = false;
        return s;
      },
      limits);
  ASSERT_TRUE(g.h.call("rth_live_start", g.start_args()).ok());
  ASSERT_TRUE(g.status_until([](const auto& s) { return all_subscribed(s, 1); }));
  // Copied first, because the exit removes the session and the task has to be checked afterwards.
  auto task = g.h.state->session->task;
  const auto began = std::chrono::steady_clock::now();
  rth_exit_logout(g.h.state, g.h.rt.executor());
  const auto took = std::chrono::steady_clock::now() - began;
  // The upper limit is the 2.5 s exit bound plus 200 ms for scheduling. The lower one sits just
  // under 900 ms + 500 ms = 1.4 s, so an exit that skipped the wait for the logout would fail.
  EXPECT_LT(took, 2500ms + 200ms);
  EXPECT_GE(took, 1300ms) << "the task had its 1.4 s to log out";
  EXPECT_FALSE(g.h.state->session);
  EXPECT_TRUE(task.wait_blocking_for(1s)) << "the task was aborted";
  EXPECT_EQ(g.fake.received(12).size(), 1u);
}

// Fixes the defaults, so that changing one has to be done here as well. The exit values depend on
// each other: exit_wait plus task_grace is 1.4 s and has to stay below the exit_bound of 2.5 s, or
// the task would lose part of its time to log out.
TEST(RthLive, ProductionLimits) {
  RthLimits l;
  EXPECT_EQ(l.stop_wait, 3s);
  EXPECT_EQ(l.exit_wait, 900ms);
  EXPECT_EQ(l.task_grace, 500ms);
  EXPECT_EQ(l.exit_bound, 2500ms);
  EXPECT_EQ(l.ticker_logout, 3s);
  EXPECT_EQ(l.connect, 20s);
  EXPECT_EQ(l.login, 20s);
  EXPECT_EQ(l.subscribe, 20s);
  EXPECT_EQ(l.front_month, 20s);
  EXPECT_EQ(l.receive_wait, 250ms);
  EXPECT_EQ(l.feed.flush_every, 250ms);
}

}  // namespace
}  // namespace vm
