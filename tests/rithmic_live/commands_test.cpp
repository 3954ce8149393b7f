// The Rithmic commands of this feed part, reached through the dispatcher as
// the front end reaches them.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "lib/dispatcher.h"
#include "rithmic_live/command_table.h"
#include "rithmic_live/records.h"
#include "rithmic_live/state.h"
#include "rithmic_live/stored_login.h"
#include "runtime/executor.h"
#include "support/temp_folder.h"
#include "support/test_app.h"

namespace vm {
namespace {

using namespace std::chrono_literals;

// Wires a test app, a runtime and the managed states to a dispatcher that knows only the Rithmic
// commands. Members are destroyed in reverse order, so the dispatcher goes before the states,
// executor and app it was built from.
class Harness {
 public:
  explicit Harness(std::filesystem::path config) : app({}, std::move(config)), rt(2) {
    // Registered before the dispatcher exists, so the first command already finds the session
    // state.
    states.manage(std::make_shared<RthLiveState>());
    dispatcher =
        std::make_unique<Dispatcher>(app, states, rt.executor(), CommandTable::merge({rithmic_commands()}).value());
  }

  // Invokes a command and waits (bounded) for its one answer.
  Answer call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    // The promise is shared because the callback holds a copy of it: after a timeout this function
    // returns, and a late answer must still have a live promise to set.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    bool handled = dispatcher->invoke_handler(
        CommandCall{name, std::move(args), "main", [promise](Answer a) { promise->set_value(std::move(a)); }});
    EXPECT_TRUE(handled) << name;
    // Turns a command that never answers into a failed Answer after ten seconds, so the test fails
    // instead of hanging.
    if (future.wait_for(10s) != std::future_status::ready) return fail("no answer in time");
    return future.get();
  }

  test::TestApp app;
  Runtime rt;  // outlives the task handles kept in `states`
  ManagedStates states;
  std::unique_ptr<Dispatcher> dispatcher;
};

TEST(RthCommands, StatusWithoutASessionIsTheEmptyRecord) {
  test::TempFolder tmp;
  Harness h(tmp.path());
  auto a = h.call("rth_live_status");
  ASSERT_TRUE(a.ok()) << a.error();
  // The comparison covers the full record, so it also proves that there is no lastError key while
  // no error has been set.
  EXPECT_EQ(*a, nlohmann::json::parse(
                    R"({"running":false,"connected":false,"loggedIn":false,"systemName":"","storeKey":"","symbol":"",)"
                    R"("lastTradeMs":0,"lastMsgMs":0,"trades":0,"batches":0,"reconnects":0,"generation":0,)"
                    R"("unrouted":0,"lagged":0,"forcedLogout":false,"subs":[]})"));
}

// The shared status still says running and connected, as it would if the task ended without
// resetting it. The command must look at the task itself and report both as false, while the
// logout flag and the last error are kept for the user.
TEST(RthCommands, StatusOfAnEndedSessionShowsItStopped) {
  test::TempFolder tmp;
  Harness h(tmp.path());
  auto state = h.states.try_get<RthLiveState>();
  auto shared = std::make_shared<RthShared>();
  shared->status.with([](RthStatus& s) {
    s.running = true;
    s.connected = true;
    s.system_name = "Rithmic Test";
    s.forced_logout = true;
    s.last_error = "ended elsewhere";
  });
  RthSub sub;
  sub.symbol = "ES";
  sub.exchange = "CME";
  sub.store_key = "ES:202412";
  // The maximum value shows that the generation passes through the JSON answer without loss.
  sub.generation = std::numeric_limits<std::uint64_t>::max();
  sub.owner = "main";
  shared->subs.set({sub});
  RthSession session;
  session.shared = shared;
  session.history = std::make_shared<RthHistoryCache>();
  // A coroutine that returns at once stands for a session that is over. The wait below makes sure
  // that it has finished before the status is asked, otherwise the result would depend on timing.
  session.task = spawn_task_fn(h.rt.executor(), []() -> boost::asio::awaitable<void> { co_return; });
  ASSERT_TRUE(session.task.wait_blocking_for(5s));
  state->session = std::move(session);

  auto a = h.call("rth_live_status");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ((*a)["running"], false);
  EXPECT_EQ((*a)["connected"], false);
  EXPECT_EQ((*a)["forcedLogout"], true);
  EXPECT_EQ((*a)["lastError"], "ended elsewhere");
  EXPECT_EQ((*a)["generation"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ((*a)["subs"][0]["owner"], "main");
}

// Walks through one saved login: nothing saved, saved, cleared, cleared again. The "config" folder
// is not created here, so status and clear must also cope with its absence.
TEST(RthCommands, SavedLoginStatusAndClear) {
  test::TempFolder tmp;
  Harness h(tmp.path() / "config");
  auto none = h.call("rth_creds_status");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, nlohmann::json::parse(R"({"saved":false,"user":"","systemName":"","url":""})"));
  auto cleared = h.call("rth_creds_clear");
  ASSERT_TRUE(cleared.ok());
  EXPECT_TRUE(cleared->is_null());

  StoredLogin login{1, "alice", "hunter2", "Rithmic Test", "wss://gw.example:443"};
  // Saves through the same place that the commands look up, since no command in this test stores a
  // login.
  ASSERT_TRUE(save_stored_login(login_place(h.app, &h.states), login).ok());
  auto saved = h.call("rth_creds_status");
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(*saved, nlohmann::json::parse(
                        R"({"saved":true,"user":"alice","systemName":"Rithmic Test","url":"wss://gw.example:443"})"));
  // The status answer shows user, system and address but must not hold the password anywhere in
  // its text.
  EXPECT_EQ(saved->dump().find("hunter2"), std::string::npos);

  ASSERT_TRUE(h.call("rth_creds_clear").ok());
  EXPECT_EQ((*h.call("rth_creds_status"))["saved"], false);
  // Clearing when nothing is left is a success, so callers need not ask for the status first.
  EXPECT_TRUE(h.call("rth_creds_clear").ok());
}

TEST(RthCommands, ClearFailsWithoutAConfigurationFolder) {
  // Braces are needed: with round brackets this line would declare a function. The empty path
  // stands for an app without a configuration folder.
  Harness h{std::filesystem::path()};
  auto a = h.call("rth_creds_clear");
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "The app config folder is unavailable.");
  // Reading is more lenient than clearing: without a folder the status simply says that nothing is
  // saved.
  auto s = h.call("rth_creds_status");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ((*s)["saved"], false);
}

TEST(RthCommands, WithoutASession) {
  test::TempFolder tmp;
  Harness h(tmp.path());
  // Stopping must be repeatable, so the second round expects the same null answer as the first.
  for (int i = 0; i < 2; ++i) {
    auto a = h.call("rth_live_stop");
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_TRUE(a->is_null());
  }
  auto released = h.call("rth_live_release", {{"owner", "main"}});
  ASSERT_TRUE(released.ok());
  // With no session there is nothing to release, which is answered with 0 and not with an error.
  EXPECT_EQ(*released, 0);

  // The rows also fix the order of the checks: a blank symbol or exchange is reported even though
  // there is no session, so arguments are checked first. The exchange error shows the symbol
  // already trimmed and upper-cased, "nq" as NQ.
  struct Case {
    const char* command;
    nlohmann::json args;
    const char* error;
  } cases[] = {
      {"rth_live_subscribe",
       {{"symbol", "es"}, {"exchange", "cme"}, {"storeKey", "ES:202412"}, {"generation", 1}},
       "No running Rithmic session."},
      {"rth_live_subscribe",
       {{"symbol", "  "}, {"exchange", "cme"}, {"storeKey", "k"}, {"generation", 1}},
       "No symbol to subscribe."},
      {"rth_live_subscribe",
       {{"symbol", "nq"}, {"exchange", " "}, {"storeKey", "k"}, {"generation", 1}},
       "No exchange for NQ."},
      {"rth_front_month", {{"symbol", "es"}, {"exchange", "cme"}}, "No running Rithmic session."},
      {"rth_front_month", {{"symbol", " "}, {"exchange", "cme"}}, "No symbol to subscribe."},
  };
  for (const auto& c : cases) {
    auto a = h.call(c.command, c.args);
    ASSERT_FALSE(a.ok()) << c.command << " " << c.args.dump();
    EXPECT_EQ(a.error(), c.error) << c.command << " " << c.args.dump();
  }
}

}  // namespace
}  // namespace vm
