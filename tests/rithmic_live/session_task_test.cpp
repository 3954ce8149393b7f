// The session task's state machine against an in-memory scripted client.
#include "rithmic_live/session_task.h"

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/deadline.h"
#include "runtime/executor.h"
#include "runtime/task.h"
#include "support/temp_folder.h"
#include "support/test_app.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

// An empty detail leaves the task with the text of the kind alone, as in "heartbeat timeout"; with
// a detail the tests expect both, as in "connection failed: refused".
RthClientError err(RthErrorKind kind, std::string detail = {}, std::optional<std::string> code = {}) {
  RthClientError e;
  e.kind = kind;
  e.detail = std::move(detail);
  e.code = std::move(code);
  return e;
}

rp::Message accepted_login() {
  rp::Message m;
  m.template_id = rp::kResponseLogin;
  m.rp_code = {"0"};
  rp::LoginReply r;
  r.fcm_id = "fcm";
  r.ib_id = "ib";
  r.unique_user_id = "uid";
  m.body = r;
  return m;
}

// Builds a reply that carries the server's codes and a client error at once, so a test can see
// which of the two the task takes its text from.
rp::Message with_error(std::int32_t template_id, std::vector<std::string> rp_code, RthClientError e) {
  rp::Message m;
  m.template_id = template_id;
  m.rp_code = std::move(rp_code);
  m.error = std::move(e);
  return m;
}

// With usecs at 0 the event time is simply ssboe times 1000, so 1700000001 becomes a tMs of
// 1700000001000. The snapshot mark stays unset unless asked for.
rp::Message last_trade(const std::string& symbol, double price, std::int32_t ssboe, bool snapshot = false) {
  rp::Message m;
  m.template_id = rp::kLastTrade;
  rp::LastTrade t;
  t.fields.symbol = symbol;
  t.fields.exchange = "CME";
  t.fields.trade_price = price;
  t.fields.trade_size = 1;
  t.fields.aggressor = 1;
  t.fields.ssboe = ssboe;
  t.fields.usecs = 0;
  if (snapshot) t.is_snapshot = true;
  m.body = t;
  return m;
}

RpStream::Item item(rp::Message m) {
  RpStream::Item i;
  i.kind = RpStream::Item::Kind::message;
  i.message = std::move(m);
  return i;
}

// What one connection does.
struct Conn {
  // When set, the connector returns this error and builds no link, so the other fields of the
  // connection go unused.
  std::optional<RthClientError> connect_error;
  // Takes the shared state so that a script can change it in the middle of the call, for example
  // to request a stop before the reply arrives.
  std::function<RthPlant::Reply(RthShared&)> login = [](RthShared&) { return RthPlant::Reply(accepted_login()); };
  std::function<RthPlant::Reply(const std::string&, RthShared&)> subscribe = [](const std::string&, RthShared&) {
    rp::Message m;
    m.template_id = rp::kResponseMarketData;
    m.rp_code = {"0"};
    return RthPlant::Reply(m);
  };
  std::deque<RpStream::Item> items;  // then the stream stays quiet
};

// State common to the connector and every link of one run. The mutex guards the counters and the
// symbol list while the task runs; the tests read them without it once the task has ended.
struct Script {
  std::mutex mu;
  // Called with the zero-based number of the connection attempt, which lets a script behave
  // differently after a reconnect.
  std::function<Conn(int)> conn_for;
  int connects = 0;
  std::vector<std::string> subscribed;
  int logouts = 0;
  std::shared_ptr<RthShared> shared;
};

class ScriptedLink final : public RthTickerLink {
 public:
  ScriptedLink(std::shared_ptr<Script> s, Conn c) : s_(std::move(s)), c_(std::move(c)) {}
  asio::awaitable<RthPlant::Reply> login() override { co_return c_.login(*s_->shared); }
  asio::awaitable<RthPlant::Reply> logout() override {
    {
      std::lock_guard l(s_->mu);
      ++s_->logouts;
    }
    rp::Message m;
    m.template_id = rp::kResponseLogout;
    m.rp_code = {"0"};
    co_return RthPlant::Reply(m);
  }
  asio::awaitable<RthPlant::Reply> subscribe(std::string symbol, std::string) override {
    {
      // Recorded before the scripted reply is made, so refused symbols are listed as well, in the
      // order they were asked for.
      std::lock_guard l(s_->mu);
      s_->subscribed.push_back(symbol);
    }
    co_return c_.subscribe(symbol, *s_->shared);
  }
  asio::awaitable<RpStream::Item> next() override {
    if (!c_.items.empty()) {
      RpStream::Item i = std::move(c_.items.front());
      c_.items.pop_front();
      co_return i;
    }
    // Once the script is used up, an hour of silence far exceeds the 20 ms receive wait set in
    // run(), so the task meets a quiet stream and not a closed one.
    co_await sleep_for(1h);
    co_return RpStream::Item{};
  }
  void close() override {}
  std::shared_ptr<RthPlant> handle() override { return handle_; }

 private:
  std::shared_ptr<Script> s_;
  Conn c_;
  // The pointer is non-null although it wraps nothing; the tests only check whether the task has
  // published a handle in the shared state or cleared it.
  std::shared_ptr<RthPlant> handle_ = std::make_shared<RthPlant>(nullptr);
};

class ScriptedConnector final : public RthTickerConnector {
 public:
  explicit ScriptedConnector(std::shared_ptr<Script> s) : s_(std::move(s)) {}
  asio::awaitable<RpResult<std::shared_ptr<RthTickerLink>>> connect(RthClientConfig) override {
    int index;
    {
      std::lock_guard l(s_->mu);
      // The old value is the index, so the first attempt gets 0, while the counter ends as the
      // number of attempts, failed ones included.
      index = s_->connects++;
    }
    Conn c = s_->conn_for(index);
    if (c.connect_error) co_return *c.connect_error;
    co_return std::shared_ptr<RthTickerLink>(std::make_shared<ScriptedLink>(s_, std::move(c)));
  }

 private:
  std::shared_ptr<Script> s_;
};

// Holds everything for one run of the task. Construct it, call run() once, assert that it ended,
// then read the status, the waits, the script and the sink.
struct TaskRun {
  explicit TaskRun(std::function<Conn(int)> conn_for, std::vector<std::string> symbols = {"ESZ4"}) : rt(2) {
    script = std::make_shared<Script>();
    script->conn_for = std::move(conn_for);
    shared = std::make_shared<RthShared>();
    script->shared = shared;
    shared->status.with([](RthStatus& s) { s.system_name = "Rithmic Test"; });
    shared->subs.with([&](std::vector<RthSub>& subs) {
      for (const auto& sym : symbols) {
        RthSub sub;
        sub.symbol = sym;
        sub.exchange = "CME";
        // The key takes the first two characters of the symbol, so "ESZ4" gives "ES:202412".
        sub.store_key = sym.substr(0, 2) + ":202412";
        // The size is read before the push, so generations count from 1 in the order of the
        // symbols.
        sub.generation = subs.size() + 1;
        subs.push_back(sub);
      }
    });
    clock = std::make_shared<ManualClock>(std::chrono::system_clock::time_point(1700000000s));
  }

  // Runs the task until it ends (bounded). `on_sleep` sees each back-off wait.
  void run(std::function<void(Duration, RthShared&)> on_sleep = {}, std::optional<StoredLogin> save = {}) {
    RthTaskInputs in;
    in.app = &app;
    in.login = RthLogin{"alice", "secret", "Rithmic Test", "wss://127.0.0.1:1"};
    in.shared = shared;
    in.save = std::move(save);
    // Short limits keep a quiet stream or a stuck login from stretching the test towards the
    // five-second bound below.
    in.limits.login = 100ms;
    in.limits.receive_wait = 20ms;
    in.hooks.connector = std::make_shared<ScriptedConnector>(script);
    in.hooks.clock = clock;
    auto sleeps_ptr = &sleeps;
    auto sh = shared;
    // Returns at once, so a 30 s back-off costs no real time. The wait is recorded before the
    // callback runs, which lets a callback count the current wait through sleeps.size().
    in.hooks.sleep = [sleeps_ptr, on_sleep, sh](Duration d) -> asio::awaitable<void> {
      sleeps_ptr->push_back(d);
      if (on_sleep) on_sleep(d, *sh);
      co_return;
    };
    auto saves_ptr = &saves;
    in.hooks.save = [saves_ptr](const StoredLogin&) {
      ++*saves_ptr;
      return ok_status();
    };
    auto task = spawn_task_fn(rt.executor(), [in]() -> asio::awaitable<void> { co_await rth_live_session_task(in); });
    // On a timeout the flag stays false and the task is aborted, with one more second to finish,
    // because its hooks still point into this object.
    ended = task.wait_blocking_for(5s);
    if (!ended) {
      task.abort();
      task.wait_blocking_for(1s);
    }
  }

  RthStatus status() const { return shared->status.copy(); }

  test::TestApp app;
  Runtime rt;
  std::shared_ptr<Script> script;
  std::shared_ptr<RthShared> shared;
  std::shared_ptr<ManualClock> clock;
  std::vector<Duration> sleeps;
  int saves = 0;
  bool ended = false;
};

// Ends a retried case after its first wait. A case that is not retried never gets here, since the
// task ends without sleeping.
void stop_on_first_sleep(Duration, RthShared& s) { s.stop_requested = true; }

// Covers both ways a login can fail: a reply message that carries an error, and a bare client
// error with no message. Each case checks the text shown and whether the task retries or gives up.
TEST(RthSessionTask, LoginOutcomes) {
  auto rejected = [](std::optional<std::string> code, std::string detail) {
    RthClientError e;
    e.kind = RthErrorKind::request_rejected;
    e.code = std::move(code);
    e.detail = std::move(detail);
    return e;
  };
  struct Case {
    const char* what;
    std::function<RthPlant::Reply(RthShared&)> login;
    std::string last_error;
    // True means exactly one back-off wait and one counted reconnect; false means the task ends
    // with neither.
    bool retried;
  } cases[] = {
      {"error reply",
       [&](RthShared&) {
         // The detail "x" differs from the reply's own text on purpose: the expected message shows
         // that the server's "permission denied" wins.
         return RthPlant::Reply(with_error(rp::kResponseLogin, {"13", "permission denied"}, rejected("13", "x")));
       },
       "Rithmic rejected the login: permission denied", false},
      {"error reply of a reconnect kind",
       [](RthShared&) {
         return RthPlant::Reply(with_error(rp::kResponseLogin, {}, err(RthErrorKind::heartbeat_timeout)));
       },
       "heartbeat timeout", true},
      {"connection closed", [](RthShared&) { return RthPlant::Reply(err(RthErrorKind::connection_closed)); },
       "connection closed", true},
      {"rejection by the client", [&](RthShared&) { return RthPlant::Reply(rejected("5", "bad login")); },
       "Rithmic rejected the login: [5] bad login", false},
      {"empty rejection", [&](RthShared&) { return RthPlant::Reply(rejected(std::nullopt, "")); },
       "Rithmic rejected the login.", false},
      {"other client error", [](RthShared&) { return RthPlant::Reply(err(RthErrorKind::request_timed_out)); },
       "Rithmic rejected the login: request timed out", false},
  };
  for (const auto& c : cases) {
    // A fresh run for each case starts the waits and the reconnect count from zero.
    TaskRun r([&](int) {
      Conn conn;
      conn.login = c.login;
      return conn;
    });
    r.run(stop_on_first_sleep);
    ASSERT_TRUE(r.ended) << c.what;
    RthStatus s = r.status();
    EXPECT_EQ(s.last_error, c.last_error) << c.what;
    EXPECT_FALSE(s.running) << c.what;
    EXPECT_FALSE(s.connected) << c.what;
    EXPECT_FALSE(s.logged_in) << c.what;
    EXPECT_EQ(r.sleeps.size(), c.retried ? 1u : 0u) << c.what;
    EXPECT_EQ(s.reconnects, c.retried ? 1u : 0u) << c.what;
  }
}

TEST(RthSessionTask, BackoffDoublesToThirtySeconds) {
  TaskRun r([](int) {
    Conn c;
    c.connect_error = err(RthErrorKind::connection_failed, "refused");
    return c;
  });
  r.run([&](Duration, RthShared& s) {
    // The stop is raised within the seventh wait. One more attempt follows and ends the task
    // without an eighth wait, hence 8 connects against 7 reconnects.
    if (r.sleeps.size() == 7) s.stop_requested = true;
  });
  ASSERT_TRUE(r.ended);
  // Doubling 16 s would give 32 s, so the cap of 30 s applies from the sixth wait on.
  const std::vector<Duration> want{1s, 2s, 4s, 8s, 16s, 30s, 30s};
  EXPECT_EQ(r.sleeps, want);
  EXPECT_EQ(r.status().reconnects, 7u);
  EXPECT_EQ(r.status().last_error, "connection failed: refused");
  EXPECT_EQ(r.script->connects, 8);
}

TEST(RthSessionTask, AnAcceptedLoginResetsTheBackoff) {
  // Fails, fails, logs in and drops, fails: waits 1, 2, then 1 again.
  TaskRun r([](int i) {
    Conn c;
    if (i == 0 || i == 1 || i == 3) c.connect_error = err(RthErrorKind::connection_failed, "x");
    // This connection keeps the default login, which is accepted, and then reports a closed
    // stream, so the drop comes after the reset.
    if (i == 2) {
      RpStream::Item closed;
      closed.kind = RpStream::Item::Kind::closed;
      c.items.push_back(closed);
    }
    return c;
  });
  r.run([&](Duration, RthShared& s) {
    if (r.sleeps.size() == 4) s.stop_requested = true;
  });
  ASSERT_TRUE(r.ended);
  // The third wait follows the drop and starts over at 1 s; the failure of the fourth attempt
  // doubles it to 2 s.
  const std::vector<Duration> want{1s, 2s, 1s, 2s};
  EXPECT_EQ(r.sleeps, want);
}

// The first connection runs through the kinds of stream item and ends in a heartbeat notice that
// leads to a reconnect. The second ends in a forced logout, after which the task must not retry.
TEST(RthSessionTask, ReceiveTableReconnectAndForcedLogout) {
  TaskRun r(
      [](int i) {
        Conn c;
        if (i == 0) {
          c.items.push_back(item(last_trade("ESZ4", 5000, 1700000000, true)));  // a snapshot: not a new trade
          c.items.push_back(item(last_trade("ESZ4", 5001, 1700000001)));
          c.items.push_back(item(last_trade("NQZ4", 18000, 1700000002)));
          // No subscription has this symbol, so the trade adds one to the unrouted count and
          // produces no event.
          c.items.push_back(item(last_trade("CLZ4", 70, 1700000002)));
          c.items.push_back(item(last_trade("ESZ4", 0, 1700000003)));  // unusable price
          RpStream::Item lagged;
          lagged.kind = RpStream::Item::Kind::lagged;
          // The number of lost messages is added to the status, so one item with 3 yields a lagged
          // count of 3.
          lagged.lost = 3;
          c.items.push_back(lagged);
          rp::Message reject;
          reject.template_id = rp::kReject;
          reject.rp_code = {"3", "bad request"};
          c.items.push_back(item(reject));
          rp::Message notice;  // without an error mark: the fixed text
          notice.notice = rp::Notice::heartbeat_timeout;
          c.items.push_back(item(notice));
        } else {
          // Only a snapshot arrives after the reconnect, so 5002 must not appear in the events or
          // raise the trade count.
          c.items.push_back(item(last_trade("ESZ4", 5002, 1700000004, true)));
          rp::Message forced;
          forced.template_id = rp::kForcedLogout;
          // The detail "elsewhere" must not show up: the status is expected to hold the fixed
          // forced logout text.
          forced.error = err(RthErrorKind::forced_logout, "elsewhere");
          c.items.push_back(item(forced));
        }
        return c;
      },
      {"ESZ4", "NQZ4"});
  r.run({}, StoredLogin{1, "alice", "secret", "Rithmic Test", "wss://127.0.0.1:1"});
  ASSERT_TRUE(r.ended);
  RthStatus s = r.status();
  EXPECT_TRUE(s.forced_logout);
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.last_error, std::string(kRthForcedLogoutText));
  // Pins the exact length, so an edit that lengthens or cuts the fixed text fails here.
  EXPECT_EQ(s.last_error->size(), 200u);
  EXPECT_EQ(s.unrouted, 1u);
  EXPECT_EQ(s.lagged, 3u);
  EXPECT_EQ(s.reconnects, 1u);
  EXPECT_EQ(s.fcm_id, "fcm");
  EXPECT_EQ(s.login_saved, true);
  EXPECT_EQ(r.saves, 1) << "saved once per task, not again after the reconnection";
  EXPECT_EQ(r.script->connects, 2);
  // The reconnect has to ask for both symbols again, in the same order.
  const std::vector<std::string> asked{"ESZ4", "NQZ4", "ESZ4", "NQZ4"};
  EXPECT_EQ(r.script->subscribed, asked);
  EXPECT_FALSE(r.shared->ticker.copy());

  // One batch per subscription, flushed when the loop was left.
  auto events = r.app.sink.named("vm-rth-trades");
  ASSERT_EQ(events.size(), 2u);
  // Of the four ES messages only the one at 5001 is left: two were snapshots and one had a price
  // of 0.
  EXPECT_EQ(
      events[0].payload.dump(),
      R"({"storeKey":"ES:202412","generation":1,"trades":[{"tMs":1700000001000,"price":5001.0,"size":1,"s":1}]})");
  EXPECT_EQ(events[1].payload["storeKey"], "NQ:202412");
  EXPECT_EQ(events[1].payload["generation"], 2);
  EXPECT_EQ(s.batches, 2u);
  auto subs = r.shared->subs.copy();
  EXPECT_EQ(subs[0].trades, 1u) << "snapshots are not counted as trades";
}

TEST(RthSessionTask, ALoginAcceptedDuringAStopIsNotSaved) {
  TaskRun r([](int) {
    Conn c;
    c.login = [](RthShared& s) {
      // The stop is already set when the accepted reply reaches the task, so it has to log out
      // once and skip the save even though a login to store was supplied.
      s.stop_requested = true;
      return RthPlant::Reply(accepted_login());
    };
    return c;
  });
  ::testing::internal::CaptureStderr();
  r.run({}, StoredLogin{1, "alice", "secret", "Rithmic Test", "wss://127.0.0.1:1"});
  // Fetched before the first assertion, so that a failed one cannot leave stderr captured for
  // later tests.
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.saves, 0);
  EXPECT_FALSE(r.status().login_saved);
  EXPECT_EQ(r.script->logouts, 1);
  EXPECT_NE(err.find("Rithmic logout (ticker): accepted.\n"), std::string::npos) << err;
  RthStatus s = r.status();
  EXPECT_FALSE(s.running || s.connected || s.logged_in);
}

// The handle must be visible while subscriptions are being sent and gone by the time the task
// waits to reconnect, or other users of the shared state would hold on to a dead connection.
TEST(RthSessionTask, AFailedFirstSubscribePassClearsTheTickerHandle) {
  bool had_handle = false;
  TaskRun r([&](int) {
    Conn c;
    c.subscribe = [&](const std::string&, RthShared& s) {
      had_handle = s.ticker.copy() != nullptr;
      // A bare client error, unlike a refusal inside a reply, fails the whole pass and sends the
      // task into back-off.
      return RthPlant::Reply(err(RthErrorKind::send_failed));
    };
    return c;
  });
  // Starts as true so that the test also fails if the task never reaches the wait.
  bool handle_at_sleep = true;
  r.run([&](Duration, RthShared& s) {
    handle_at_sleep = s.ticker.copy() != nullptr;
    s.stop_requested = true;
  });
  ASSERT_TRUE(r.ended);
  EXPECT_TRUE(had_handle);
  EXPECT_FALSE(handle_at_sleep);
  EXPECT_EQ(r.status().last_error, "WebSocket send failed or timed out");
}

// A refusal that arrives as a reply concerns one symbol only: its text goes into that
// subscription's rejected field, the other stays subscribed, and the task's last_error remains
// empty.
TEST(RthSessionTask, ARefusedSubscriptionIsMarkedWhileTheOthersStream) {
  TaskRun r(
      [](int) {
        Conn c;
        c.subscribe = [](const std::string& symbol, RthShared& s) {
          if (symbol == "NQZ4") {
            // Stop once both were asked for, so the task ends by itself.
            s.stop_requested = true;
            return RthPlant::Reply(with_error(rp::kResponseMarketData, {"5", "no such symbol"},
                                              err(RthErrorKind::request_rejected, "no such symbol", "5")));
          }
          rp::Message m;
          m.template_id = rp::kResponseMarketData;
          m.rp_code = {"0"};
          return RthPlant::Reply(m);
        };
        return c;
      },
      {"ESZ4", "NQZ4"});
  r.run();
  ASSERT_TRUE(r.ended);
  auto subs = r.shared->subs.copy();
  EXPECT_TRUE(subs[0].subscribed);
  EXPECT_FALSE(subs[1].subscribed);
  EXPECT_EQ(subs[1].rejected, "no such symbol");
  EXPECT_FALSE(r.status().last_error);
}

}  // namespace
}  // namespace vm
