/*
 * Runs the connect, status and disconnect operations against a fake TWS server on the local
 * machine. A test starts a fake, runs the coroutines on a pool, and then compares the answer with
 * the status and with the fake's own counts of accepts, handshakes and ended connections. A
 * successful connect costs two accepts, one for the probe and one for the API connection, which is
 * why the number 2 recurs. Closing is seen by the fake a little later, so those checks wait
 * instead of reading once.
 */
#include "chart_feed/connection.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "chart_feed/commands.h"
#include "chart_feed/run_support.h"
#include "chart_feed/tws_client.h"
#include "chart_feed/tws_fake.h"
#include "core/tz_aliases.h"
#include "support/test_app.h"

namespace vm {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
// Ordered: the status record's keys go out in their own order, and comparisons check it.
using json = nlohmann::ordered_json;
using test::TwsFake;
using test::TwsFakeMode;
using test::TwsFakeOptions;

// Port 0 lets the system choose a free port. The acceptor closes on return, so a connect to the
// returned number finds nobody listening.
std::uint16_t unused_port() {
  asio::io_context io;
  asio::ip::tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

// The status with no client in the slot. A client whose connection has died gives another answer,
// as it keeps its version and time.
const json kNoClient =
    json::parse(R"({"connected":false,"server_version":null,"connection_time":null,"feeds":[],"tickers":[]})");

// Gives a test its own state and pool. Members are destroyed in reverse order, so the state goes
// before the pool that ran its work; keep the pool declared first.
class IbConnection : public ::testing::Test {
 protected:
  // The time zone aliases are shared by the whole process, so they are cleared first and then
  // filled with the start-up set, whatever an earlier test left behind.
  void SetUp() override {
    clear_tz_aliases_for_tests();
    for (const auto& a : startup_tz_aliases()) register_tz_alias(a.abbreviation, a.zone);
    // Short limits keep the failing cases quick. They also show up in the expected texts, where
    // 500ms reads as 0.5 seconds.
    state.limits.probe = 500ms;
    state.limits.handshake = 500ms;
  }
  void TearDown() override { clear_tz_aliases_for_tests(); }

  // Blocks the test until the connect has finished; tests that must act during a connect use
  // pool.start instead.
  Answer connect(std::uint16_t port, std::int32_t client_id = 1, std::string host = "127.0.0.1") {
    return pool.run(ib_connect(state, IbConnectArgs{host, port, client_id}));
  }
  json status() { return to_json(pool.run(ib_status(state))); }
  void disconnect() { pool.run(ib_disconnect(state)); }

  test::Pool pool;
  ChartFeedState state;
};

TEST_F(IbConnection, ConnectAnswersTheStatusOfTheNewConnection) {
  TwsFake fake({.server_version = 176, .connection_time = "20260302 09:30:05 EST"});
  auto answer = connect(fake.port(), 3);
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The server's "20260302 09:30:05 EST" is rewritten with dashes, an hour without its leading
  // zero, and the offset of EST, five hours behind UTC.
  const json want = json::parse(
      R"({"connected":true,"server_version":176,"connection_time":"2026-03-02 9:30:05.0 -05:00:00","feeds":[],"tickers":[]})");
  EXPECT_EQ(*answer, want);
  EXPECT_EQ(status(), want);
  EXPECT_EQ(fake.accepts(), 2);  // the probe, then the API connection
  EXPECT_EQ(fake.handshakes(), 1);
  // The third field is the client id passed to connect above.
  EXPECT_EQ(fake.received().at(0), (test::FakeFields{"71", "2", "3", ""}));
}

TEST_F(IbConnection, ConnectWhileConnectedAnswersTheCurrentConnection) {
  TwsFake fake;
  ASSERT_TRUE(connect(fake.port()).ok());
  // Nothing listens on this port, so a real attempt would fail; a good answer means that the
  // existing connection was used.
  auto again = connect(unused_port(), 99, "localhost");  // another port, client id and host
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ((*again)["connected"], true);
  EXPECT_EQ((*again)["server_version"], 176);
  EXPECT_EQ(fake.accepts(), 2);  // nothing new opened
  EXPECT_EQ(fake.handshakes(), 1);
}

TEST_F(IbConnection, FailuresLeaveNoClient) {
  const std::uint16_t closed = unused_port();
  TwsFake silent({.mode = TwsFakeMode::silent});
  TwsFake in_use({.mode = TwsFakeMode::client_id_in_use});
  TwsFake old({.server_version = 123});
  struct Case {
    const char* what;
    std::uint16_t port;
    std::string error;
  } cases[] = {
      {"nothing listening: no probe error, the client's text", closed,
       "Could not connect to 127.0.0.1:" + std::to_string(closed) + ": Connection refused"},
      {"accepts TCP but never answers the hello", silent.port(),
       "Could not connect to 127.0.0.1:" + std::to_string(silent.port()) +
           ": It answered, but the IB handshake did not finish within 0.5 seconds (timed out)"},
      {"client id in use", in_use.port(),
       "Could not connect to 127.0.0.1:" + std::to_string(in_use.port()) +
           ": IB error 326: Unable to connect as the client id is already in use. Retry with a unique client id."},
      {"a server older than the client can speak to", old.port(),
       "Could not connect to 127.0.0.1:" + std::to_string(old.port()) +
           ": IB Gateway answered with API version 123, older than version 124, the oldest this program can use. "
           "Update IB Gateway or TWS, then connect again."},
  };
  // The cases share one state, so a later row also shows that the failure before it left nothing
  // that blocks a new connect.
  for (const auto& c : cases) {
    auto answer = connect(c.port);
    ASSERT_FALSE(answer.ok()) << c.what;
    EXPECT_EQ(answer.error(), c.error) << c.what;
    EXPECT_EQ(status(), kNoClient) << c.what;
  }
  // The abandoned handshake's socket was closed: the silent fake sees both
  // of its connections (probe and handshake) end.
  EXPECT_EQ(silent.handshakes(), 0);
  // Both numbers are needed: two accepts show that the probe and the handshake were made, two ends
  // that neither socket was left open.
  EXPECT_TRUE(TwsFake::wait_until([&] { return silent.accepts() == 2 && silent.ended() == 2; }));
}

TEST_F(IbConnection, AHostThatNeverAnswersTheProbe) {
  // A listener whose accept queue is full drops new connection attempts, so
  // the probe's connect gets no answer, as with a host that drops packets.
  test::FullListener full;
  // Whether a full queue leaves a connect unanswered depends on the system, so the test is skipped
  // where the condition cannot be produced.
  if (!full.works()) GTEST_SKIP() << "this system answers connects to a full accept queue";
  const auto port = full.port();
  // Differs from the handshake's 500ms, so "0.2 seconds" in the text shows that it was the probe's
  // limit that ran out.
  state.limits.probe = 200ms;
  auto answer = connect(port);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(),
            "Could not connect to 127.0.0.1:" + std::to_string(port) + ": No answer within 0.2 seconds (timed out)");
  EXPECT_EQ(status(), kNoClient);
}

TEST_F(IbConnection, DisconnectDuringTheHandshakeWins) {
  TwsFake fake({.answer_delay = 300ms});
  // Far above the fake's 300ms delay, so a slow machine does not turn the expected disconnect into
  // a handshake timeout.
  state.limits.handshake = 5s;
  auto connecting = pool.start(ib_connect(state, IbConnectArgs{"127.0.0.1", fake.port(), 1}));
  // The second accept is the API connection. Disconnecting before it could hit the probe instead
  // of the handshake.
  ASSERT_TRUE(TwsFake::wait_until([&] { return fake.accepts() == 2; }));  // the handshake is under way
  disconnect();
  auto answer = test::Pool::take(connecting);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Disconnected while connecting");
  EXPECT_EQ(status(), kNoClient);
  EXPECT_EQ(fake.handshakes(), 1);  // the network work itself ran to its end
  // The new client was dropped, and with it its connection.
  EXPECT_TRUE(TwsFake::wait_until([&] { return fake.ended() == 2; }));
}

TEST_F(IbConnection, TwoConcurrentConnectsMakeOneHandshake) {
  TwsFake fake({.answer_delay = 100ms});
  auto a = pool.start(ib_connect(state, IbConnectArgs{"127.0.0.1", fake.port(), 1}));
  // Another client id, so that two separate connections would be possible. The equal answers and
  // the single handshake show that the second call took over the first one's result.
  auto b = pool.start(ib_connect(state, IbConnectArgs{"127.0.0.1", fake.port(), 2}));
  auto ra = test::Pool::take(a);
  auto rb = test::Pool::take(b);
  ASSERT_TRUE(ra.ok() && rb.ok());
  EXPECT_EQ(*ra, *rb);
  EXPECT_EQ((*ra)["connected"], true);
  EXPECT_EQ(fake.handshakes(), 1);
  EXPECT_EQ(fake.accepts(), 2);
}

TEST_F(IbConnection, ADeadConnectionIsReportedAndReplacedByTheNextConnect) {
  TwsFake fake({.mode = TwsFakeMode::close_after, .close_after = 100ms});
  ASSERT_TRUE(connect(fake.port()).ok());
  // The fake closes the connection 100ms after the fact, so the status is polled until the client
  // has noticed.
  ASSERT_TRUE(TwsFake::wait_until([&] { return status()["connected"] == false; }));
  // The dead client stays in place: its version and time are still shown.
  auto dead = status();
  EXPECT_EQ(dead["server_version"], 176);
  EXPECT_EQ(dead["connection_time"], "2026-03-02 9:30:05.0 -05:00:00");
  // The slot still hands out the dead client, so callers have to expect one that is no longer
  // connected.
  auto held = pool.run(shared_ib_client(state));
  ASSERT_TRUE(held);
  EXPECT_FALSE(held->client->is_connected());
  // A request on it fails at once instead of waiting.
  auto late = held->client->start_request(1, {"87", "1"});
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), "IB Gateway closed the connection.");

  auto again = connect(fake.port());
  ASSERT_TRUE(again.ok()) << again.error();
  // Read from the returned answer, because this fake may close the new connection too before a
  // fresh status is taken.
  EXPECT_EQ((*again)["connected"], true);
  EXPECT_EQ(fake.handshakes(), 2);
}

// Takes the place of a running stream. It sleeps much longer than the test waits, so a task that
// ends early was stopped from outside.
asio::awaitable<void> sleep_long() {
  asio::steady_timer t(co_await asio::this_coro::executor, 60s);
  co_await t.async_wait(asio::use_awaitable);
}

TEST_F(IbConnection, StatusListsSortedKeysAndDisconnectStopsEveryStream) {
  TwsFake fake;
  ASSERT_TRUE(connect(fake.port()).ok());
  std::vector<TaskHandle<void>> tasks;
  // The coroutine uses the lambda's captures by reference. The lambda is a temporary that lives
  // until this statement ends, and pool.run returns only after the coroutine is done.
  pool.run([&]() -> asio::awaitable<void> {
    auto feeds = co_await state.feeds.lock();
    // Filed out of order on purpose, so the sorted lists below are not just the order of
    // insertion.
    for (const char* key : {"NQ:202609", "ES:202609", "MES:202609"}) {
      auto t = spawn_task(pool.executor(), sleep_long());
      // A second handle, kept so that the task can still be waited for after the disconnect has
      // emptied the maps.
      tasks.push_back(t);
      (*feeds)[key] = IbFeedEntry{nullptr, t};
    }
    // Released before the tickers are locked, so the two locks are not held together.
    feeds.unlock();
    auto tickers = co_await state.tickers->lock();
    for (const char* key : {"MES:202609", "ES:202609"}) {
      auto t = spawn_task(pool.executor(), sleep_long());
      tasks.push_back(t);
      (*tickers)[key] = IbTickerEntry{t, 0};
    }
  }());
  auto s = status();
  EXPECT_EQ(s["feeds"], json::parse(R"(["ES:202609","MES:202609","NQ:202609"])"));
  EXPECT_EQ(s["tickers"], json::parse(R"(["ES:202609","MES:202609"])"));

  disconnect();
  EXPECT_EQ(status(), kNoClient);
  for (auto& t : tasks) {
    // The 5s limit is well below the 60s sleep, so a stream that was not stopped fails here
    // instead of ending normally.
    auto end = pool.run(t.wait(), 5s);
    EXPECT_EQ(end.end, TaskEnd::aborted);
  }
  EXPECT_EQ(state.generation.load(), 1u);
  // The connection closed with the last reference.
  EXPECT_TRUE(TwsFake::wait_until([&] { return fake.ended() == 2; }));
}

TEST_F(IbConnection, AClientTakenBeforeADisconnectIsNoLongerCurrent) {
  TwsFake fake;
  ASSERT_TRUE(connect(fake.port()).ok());
  auto held = pool.run(shared_ib_client(state));
  ASSERT_TRUE(held);
  EXPECT_TRUE(ib_client_is_current(state, *held));

  // A disconnect that has counted but not yet taken the client out: the client
  // is still in the slot, yet whoever takes it now must not file a stream on it.
  state.generation.fetch_add(1);
  // Taken after the count went up and still not current: a client is judged by the generation it
  // was connected under, not by the moment it is taken from the slot.
  auto during = pool.run(shared_ib_client(state));
  ASSERT_TRUE(during);
  EXPECT_FALSE(ib_client_is_current(state, *during));
  EXPECT_FALSE(ib_client_is_current(state, *held));

  disconnect();
  ASSERT_TRUE(connect(fake.port()).ok());
  auto fresh = pool.run(shared_ib_client(state));
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(ib_client_is_current(state, *fresh));
  // A new client in the slot does not make the old handle valid again; a holder has to take the
  // client anew.
  EXPECT_FALSE(ib_client_is_current(state, *held));
}

// The fixture shortens some of these limits, so the real values are pinned here. The doctor's TCP
// limit is 1.5 seconds, written in nanoseconds because it is no whole number of seconds.
TEST(IbLimitsRecord, ProductionValuesAndTheirTexts) {
  IbLimits limits;
  EXPECT_EQ(limits.probe, std::chrono::seconds(3));
  EXPECT_EQ(limits.handshake, std::chrono::seconds(30));
  EXPECT_EQ(limits.bars_first_item, std::chrono::seconds(600));
  EXPECT_EQ(limits.bars_between_items, std::chrono::seconds(60));
  EXPECT_EQ(limits.bars_restart_after, std::chrono::seconds(30));
  EXPECT_EQ(limits.contfut_head, std::chrono::seconds(60));
  EXPECT_EQ(limits.contfut_history, std::chrono::seconds(60));
  EXPECT_EQ(limits.depth_head, std::chrono::seconds(60));
  EXPECT_EQ(limits.depth_history, std::chrono::seconds(60));
  EXPECT_EQ(limits.depth_details, std::chrono::seconds(60));
  EXPECT_EQ(limits.doctor_tcp, std::chrono::nanoseconds(1'500'000'000));
  EXPECT_EQ(limits.doctor_handshake, std::chrono::seconds(4));
  EXPECT_EQ(limits.doctor_bar_check, std::chrono::seconds(8));
  // A fresh state carries these and runs its streams on the shared runtime.
  ChartFeedState state;
  EXPECT_EQ(state.limits.bars_first_item, limits.bars_first_item);
  EXPECT_FALSE(state.task_executor);
  EXPECT_EQ(state.clock.get(), &system_clock());
}

using NoEvents = test::TestApp;

// Goes through the command functions, which find the state among the managed ones by way of the
// context, instead of being handed it directly.
TEST(IbCommands, TheThreeCommandsOverTheManagedState) {
  clear_tz_aliases_for_tests();
  TwsFake fake;
  test::Pool pool;
  NoEvents app;
  ManagedStates states;
  auto state = std::make_shared<ChartFeedState>();
  ASSERT_TRUE(states.manage(state));
  // Holds plain pointers to the app and the states, so both must outlive the commands run with it.
  CommandContext ctx{&app, &states, "main"};

  auto answer = pool.run(ib_direct_connect(ctx, IbConnectArgs{"127.0.0.1", fake.port(), 7}));
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ((*answer)["connected"], true);
  // Without the start-up aliases the EST of this fake is still known to the client.
  EXPECT_EQ((*answer)["connection_time"], "2026-03-02 9:30:05.0 -05:00:00");
  auto s = pool.run(ib_direct_status(ctx));
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(*s, *answer);
  auto d = pool.run(ib_direct_disconnect(ctx));
  ASSERT_TRUE(d.ok());
  // A disconnect succeeds with a JSON null, which is a value and not an error.
  EXPECT_TRUE(d->is_null());
  EXPECT_EQ(*pool.run(ib_direct_status(ctx)), kNoClient);

  // The diagnostics still answer their placeholder.
  auto probe = pool.run(ib_depth_probe(ctx, IbSymbolArgs{"ES", "CME"}));
  EXPECT_FALSE(probe.ok());
}

}  // namespace
}  // namespace vm
