/*
 * Drives the live session commands through a harness connected to a fake gateway, and checks both
 * the answers and what the gateway received. The tests cover one session's life: starting it,
 * adding symbols, passing symbols between owners, releasing them and stopping. A session holds a
 * list of subscriptions, each with an owner that may be null, and most checks read that list back
 * through status(). Where a test looks at the gateway it first waits for it, because start answers
 * before the connection is up.
 */
#include <gtest/gtest.h>

#include "databento_live/gateway_fake.h"
#include "databento_live/live_support.h"

namespace vm::db::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Gives a fixed text for a success, so an unexpected success shows up as a readable mismatch.
std::string error_of(const Answer& a) { return a ? std::string("(no error)") : a.error(); }

TEST(DbLiveStart, ValidationOrderBeforeAnyLock) {
  GatewayFake fake({});
  LiveHarness h(fake.port());
  // Starts from arguments that would be accepted and changes only what the row names, so each
  // row's error has a single source, or two where the order of checks is the point.
  auto with = [](auto change) {
    auto a = start_args("ESZ4");
    change(a);
    return a;
  };
  // The first two rows break two fields each and so fix the order: symbol, then key, then dataset.
  // 253402300800000 ms is the first instant of the year 10000, one millisecond too late; the
  // negative value is one millisecond before the year -9999 begins. The last rows use characters
  // that separate fields or lines in the gateway's text protocol, where a symbol could otherwise
  // add fields or requests of its own.
  struct Case {
    const char* note;
    DbLiveStartArgs args;
    std::string error;
  } cases[] = {
      {"blank symbol before a blank key", with([](auto& a) {
         a.symbol = " \t";
         a.key = "";
       }),
       "No symbol to subscribe."},
      {"blank key before a blank dataset", with([](auto& a) {
         a.key = "  ";
         a.dataset = "";
       }),
       "No Databento key on file."},
      {"blank dataset", with([](auto& a) { a.dataset = " "; }), "No dataset named."},
      {"replay start past 9999", with([](auto& a) { a.replay_start_ms = 253402300800000; }),
       "Bad replay start (253402300800000 ms): timestamp was not in range"},
      {"replay start before -9999", with([](auto& a) { a.replay_start_ms = -377705116800001; }),
       "Bad replay start (-377705116800001 ms): timestamp was not in range"},
      {"symbol list injection", with([](auto& a) { a.symbol = "ESZ4,NQZ4"; }),
       "The symbol may not contain ',', '|', '=' or a line break."},
      {"field injection in the symbol", with([](auto& a) { a.symbol = "ESZ4|start=0"; }),
       "The symbol may not contain ',', '|', '=' or a line break."},
      {"line injection in the symbol", with([](auto& a) { a.symbol = "ES\nstart_session=1"; }),
       "The symbol may not contain ',', '|', '=' or a line break."},
      {"field injection in the dataset", with([](auto& a) { a.dataset = "GLBX.MDP3|ts_out=1"; }),
       "The dataset may not contain ',', '|', '=' or a line break."},
  };
  // All rows share one harness, so the two checks after the loop cover every failure together.
  for (auto& c : cases) {
    EXPECT_EQ(error_of(h.start(c.args)), c.error) << c.note;
  }
  EXPECT_EQ(h.status()["subs"].size(), 0u) << "no failure creates a session";
  EXPECT_EQ(fake.connection_count(), 0u) << "nothing was sent";
}

TEST(DbLiveStart, NewSessionAnswer) {
  GatewayFake fake({});
  LiveHarness h(fake.port());
  // The symbol is trimmed and put in upper case, and the dataset is trimmed. The answer and the
  // line sent to the gateway both have to show the cleaned form.
  auto a = start_args("  esz4 ", "ES:202412", 42);
  a.dataset = " GLBX.MDP3 ";
  auto s = h.start(a);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ((*s)["running"], true);
  // The answer is given before the gateway connection is up, so a new session reports running but
  // not yet connected.
  EXPECT_EQ((*s)["connected"], false);
  EXPECT_EQ((*s)["replayDone"], false);
  EXPECT_EQ((*s)["symbol"], "ESZ4");
  EXPECT_EQ((*s)["storeKey"], "ES:202412");
  EXPECT_EQ((*s)["generation"], 42);
  EXPECT_EQ((*s)["dataset"], "GLBX.MDP3");
  EXPECT_EQ((*s)["trades"], 0);
  // The field is left out, not set to null, while there is no error.
  EXPECT_FALSE(s->contains("lastError"));
  ASSERT_EQ((*s)["subs"].size(), 1u);
  EXPECT_EQ((*s)["subs"][0]["owner"], "main") << "no owner given";
  ASSERT_TRUE(fake.wait_until([](auto& f) { return f.connection_count() > 0 && f.connections()[0].started; }));
  auto c = fake.connections()[0];
  EXPECT_EQ(c.dataset, "GLBX.MDP3");
  EXPECT_EQ(c.subscriptions, (std::vector<std::string>{"schema=trades|stype_in=raw_symbol|symbols=ESZ4"}));
  EXPECT_TRUE(h.wait_status([](const json& st) { return st["replayDone"] == true; }))
      << "live only: done as soon as subscribed";
}

TEST(DbLiveStart, HeartbeatIsHeldToItsRange) {
  // No value gives 10 seconds, and anything else is held between 5 and 1800: 0 and 4 are raised to
  // 5, 6 passes unchanged and 5000 is lowered to 1800.
  struct Case {
    std::optional<std::uint64_t> asked;
    std::uint64_t sent;
  } cases[] = {{std::nullopt, 10}, {0, 5}, {4, 5}, {6, 6}, {5000, 1800}};
  for (auto c : cases) {
    // Each case needs its own gateway and session, since a start on a running session would only
    // add to it.
    GatewayFake fake({});
    LiveHarness h(fake.port());
    auto a = start_args("ESZ4");
    a.heartbeat_secs = c.asked;
    ASSERT_TRUE(h.start(a));
    // The interval is read only once the gateway has authenticated the client; before that the
    // recorded value may not be there yet.
    ASSERT_TRUE(fake.wait_until([](auto& f) { return f.connection_count() > 0 && f.connections()[0].authenticated; }));
    EXPECT_EQ(fake.connections()[0].heartbeat_secs, c.sent);
  }
}

TEST(DbLiveStart, OwnershipTable) {
  GatewayFake fake({});
  LiveHarness h(fake.port());
  // Returns "absent" for a symbol not in the list, so it cannot be confused with a subscription
  // whose owner is null.
  auto owner_of = [&](const std::string& symbol) -> json {
    json st = h.status();
    for (auto& s : st["subs"])
      if (s["symbol"] == symbol) return s["owner"];
    return "absent";
  };
  ASSERT_TRUE(h.start(start_args("ESZ4", "ES:1", 1, "w1")));
  // Another owner cannot take a held symbol; nothing changes.
  EXPECT_EQ(error_of(h.start(start_args("esz4", "ES:x", 9, "w2"))),
            "ESZ4 is already being used by another chart. Pick a different ticker.");
  auto st = h.status();
  EXPECT_EQ(st["subs"][0]["storeKey"], "ES:1");
  EXPECT_EQ(st["subs"][0]["generation"], 1);
  EXPECT_EQ(owner_of("ESZ4"), "w1");
  // Owners compare byte for byte: "W1" is another chart.
  EXPECT_FALSE(h.start(start_args("ESZ4", "ES:x", 9, "W1")));

  // w1 moves to NQZ4: ESZ4 stays in the list without an owner.
  auto moved = h.start(start_args("NQZ4", "NQ:1", 2, "w1"));
  ASSERT_TRUE(moved);
  EXPECT_EQ((*moved)["subs"].size(), 2u);
  EXPECT_EQ(owner_of("ESZ4"), nullptr);
  EXPECT_EQ(owner_of("NQZ4"), "w1");
  // Now w2 may take ESZ4 over (a re-target).
  auto taken = h.start(start_args("ESZ4", "ES:2", 5, "w2"));
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_EQ(owner_of("ESZ4"), "w2");
  // The entry is changed in place: it stays first in the list and takes the new store key and
  // generation.
  EXPECT_EQ((*taken)["subs"][0]["storeKey"], "ES:2");
  EXPECT_EQ((*taken)["subs"][0]["generation"], 5);
  // A running session keeps its dataset and key: a later start only adds.
  auto other = start_args("CLZ4", "CL:1", 1, "w3");
  other.dataset = "XNAS.ITCH";
  other.key = "db-different-key-0000000000000000";
  auto added = h.start(other);
  ASSERT_TRUE(added);
  EXPECT_EQ((*added)["dataset"], "GLBX.MDP3");
  EXPECT_EQ((*added)["subs"].size(), 3u);
}

TEST(DbLiveSubscribe, Table) {
  GatewayFake fake({});
  LiveHarness h(fake.port());
  DbLiveSubscribeArgs blank{"   ", "K", 1, std::nullopt};
  EXPECT_EQ(error_of(h.subscribe(blank)), "No symbol to subscribe.") << "checked with no session too";
  EXPECT_EQ(error_of(h.subscribe({"ESZ4", "K", 1, std::nullopt})), "No running Databento session.");
  // There is still no session, yet the answer names the bad argument: validation comes before the
  // session check.
  EXPECT_EQ(error_of(h.subscribe({"ESZ4", "K", 1, 253402300800000})),
            "Bad replay start (253402300800000 ms): timestamp was not in range");
  EXPECT_EQ(error_of(h.subscribe({"ES|Z4", "K", 1, std::nullopt})),
            "The symbol may not contain ',', '|', '=' or a line break.");

  ASSERT_TRUE(h.start(start_args("ESZ4", "ES:1", 3, "w1")));
  // For a symbol already in the list nothing is updated: the new store key, generation and replay
  // start are dropped, and the owner stays. `created` tells the caller which of the two happened.
  auto same = h.subscribe({" esz4 ", "ES:other", 99, 1000});
  ASSERT_TRUE(same);
  EXPECT_EQ((*same)["created"], false);
  EXPECT_EQ((*same)["status"]["subs"][0]["storeKey"], "ES:1");
  EXPECT_EQ((*same)["status"]["subs"][0]["generation"], 3);
  EXPECT_EQ((*same)["status"]["subs"][0]["owner"], "w1");

  auto added = h.subscribe({"nqz4", "NQ:1", 8, std::nullopt});
  ASSERT_TRUE(added);
  EXPECT_EQ((*added)["created"], true);
  auto last = (*added)["status"]["subs"].back();
  EXPECT_EQ(last["symbol"], "NQZ4");
  // Unlike start, subscribe takes no owner, so the new entry is free for a chart to claim later.
  EXPECT_EQ(last["owner"], nullptr);
  EXPECT_EQ(last["replayDone"], false);
  EXPECT_EQ(last["trades"], 0);
  EXPECT_EQ(last["lastTradeMs"], 0);
}

TEST(DbLiveRelease, OwnersAndWindowClose) {
  GatewayFake fake({});
  LiveHarness h(fake.port());
  EXPECT_EQ(*h.release("main"), 0) << "no session";
  EXPECT_EQ(h.window_closed("main"), 0u);
  ASSERT_TRUE(h.start(start_args("A1", "A", 1, "main")));
  // Every start uses a different owner, so none of them releases an earlier symbol and all six
  // entries keep the owner they were given.
  ASSERT_TRUE(h.start(start_args("A2", "A", 1, "main/t2")));
  ASSERT_TRUE(h.start(start_args("A3", "A", 1, "mainx")));
  ASSERT_TRUE(h.start(start_args("A4", "A", 1, "main/")));
  ASSERT_TRUE(h.start(start_args("A5", "A", 1, "MAIN")));
  ASSERT_TRUE(h.start(start_args("B1", "B", 1, "chart-2")));
  EXPECT_EQ(*h.release("   "), 0);
  // A label covers itself and whatever follows it after a slash, so A1 and A2 are released.
  // "mainx" has no slash, "main/" has nothing after it, and "MAIN" differs in case, so those three
  // stay owned.
  EXPECT_EQ(*h.release("  main "), 2) << "main and main/t2, trimmed";
  EXPECT_EQ(*h.release("main"), 0) << "already released";
  // The window close passes the label as given (no trimming).
  EXPECT_EQ(h.window_closed(" chart-2"), 0u);
  EXPECT_EQ(h.window_closed("chart-2"), 1u);
  json subs = h.status()["subs"];
  ASSERT_EQ(subs.size(), 6u);
  std::vector<json> owners;
  for (auto& s : subs) owners.push_back(s["owner"]);
  // Entries keep the order in which they were started, A1 to A5 and then B1.
  EXPECT_EQ(owners, (std::vector<json>{nullptr, nullptr, "mainx", "main/", "MAIN", nullptr}));
  // Released entries stay subscribed: a new chart may take them.
  EXPECT_TRUE(h.start(start_args("A1", "A", 2, "chart-3")));
}

TEST(DbLiveStop, TwiceAndAfterwards) {
  GatewayFake fake({});
  LiveHarness h(fake.port());
  ASSERT_TRUE(h.start(start_args("ESZ4")));
  EXPECT_EQ(*h.stop(), nullptr);
  // Stopping with no session is not an error, so a caller need not check first.
  EXPECT_EQ(*h.stop(), nullptr);
  // Comparing the whole text also catches a field too many, such as an error left over from the
  // ended session.
  EXPECT_EQ(h.status().dump(), json::parse(R"({"running":false,"connected":false,"replayDone":false,"storeKey":"",)"
                                           R"("symbol":"","dataset":"","lastTradeMs":0,"lastMsgMs":0,"trades":0,)"
                                           R"("batches":0,"reconnects":0,"generation":0,"unrouted":0,"subs":[]})")
                                   .dump());
  EXPECT_EQ(error_of(h.subscribe({"ESZ4", "K", 1, std::nullopt})), "No running Databento session.");
  EXPECT_EQ(*h.release("main"), 0);
  // A new start makes a new session.
  auto s = h.start(start_args("NQZ4"));
  ASSERT_TRUE(s);
  EXPECT_EQ((*s)["symbol"], "NQZ4");
}

}  // namespace
}  // namespace vm::db::testing
