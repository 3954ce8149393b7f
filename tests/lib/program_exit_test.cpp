// The end of the program with live feeds still running: the Databento session
// and an Interactive Brokers bar stream are stopped before the windows go, and
// nothing emits into a shell that has gone. Run under AddressSanitizer by the
// sanitizer build, where a late emit into the freed windows would fail it.
#include "lib/program_exit.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "chart_feed/state.h"
#include "chart_feed/tws_fake.h"
#include "databento_live/gateway_fake.h"
#include "databento_live/state.h"
#include "lib/dispatcher.h"
#include "lib/program_handle.h"
#include "rithmic_live/state.h"
#include "runtime/executor.h"
#include "support/fake_server.h"
#include "support/memory_event_sink.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

std::uint64_t now_ns() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

Answer call(Dispatcher& d, const std::string& name, json args) {
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  EXPECT_TRUE(d.invoke_handler({name, std::move(args), "main", [promise](Answer a) { promise->set_value(a); }}));
  if (future.wait_for(10s) != std::future_status::ready) return fail("no answer in time");
  return future.get();
}

TEST(ProgramExit, StopsTheDatabentoSessionAndTheIbStreamsBeforeTheWindowsGo) {
  // A Databento gateway that sends a trade, then keeps the line open and silent.
  db::testing::ConnScript script;
  const std::uint64_t ts = now_ns();
  script.steps = {db::testing::Step::send(db::testing::symbol_mapping_record(2, 11, "ESZ6")),
                  db::testing::Step::send(db::testing::trade_record(
                      {.instrument_id = 11, .ts_event = ts, .price = 4512250000000, .size = 2, .side = 'B'}))};
  db::testing::GatewayFake gateway({script});
  // A TWS whose streaming history answers with one bar and then stays open.
  test::TwsFake tws;
  tws.answer("20", [](const test::FakeFields& f) {
    return std::vector<test::FakeFields>{
        test::fake_historical_data(f[1], {test::FakeBar{"1704205800", "4750", "4751.5", "4749.75", "4750.25", "12"}})};
  });

  Runtime rt(2);
  ManagedStates states;
  auto ib = std::make_shared<ChartFeedState>();
  ib->task_executor = rt.executor();
  auto db = std::make_shared<DbLiveState>();
  db->task_executor = rt.executor();
  states.manage(ib);
  states.manage(db);
  states.manage(std::make_shared<RthLiveState>());

  ProgramHandle program({}, json{{"databentoLiveHost", "127.0.0.1"}, {"databentoLivePort", gateway.port()}});
  auto windows = std::make_unique<test::MemoryEventSink>();
  program.attach_windows(windows.get());
  Dispatcher dispatcher(program, states, rt.executor(), program_commands().value());

  auto started = call(dispatcher, "db_live_start",
                      {{"key", db::testing::kTestKey},
                       {"dataset", "GLBX.MDP3"},
                       {"symbol", "ESZ6"},
                       {"storeKey", "ES:202612"},
                       {"generation", 1}});
  ASSERT_TRUE(started) << started.error();
  auto connected =
      call(dispatcher, "ib_direct_connect", {{"host", "127.0.0.1"}, {"port", tws.port()}, {"clientId", 7}});
  ASSERT_TRUE(connected) << connected.error();
  json bars = {{"symbol", "ES"}, {"exchange", "CME"}, {"contractMonth", "202612"}, {"days", 1}, {"sinceMs", 0}};
  ASSERT_TRUE(call(dispatcher, "ib_bars", bars));
  ASSERT_TRUE(call(dispatcher, "ib_ticks", {{"symbol", "ES"}, {"exchange", "CME"}, {"contractMonth", "202612"}}));
  ASSERT_TRUE(windows->wait_for("vm-db-trades", 1, 10s)) << "the Databento session delivers";
  ASSERT_TRUE(test::wait_until([&] { return !tws.received_with("20").empty(); }));

  // The exit, as the program does it: the feeds stop, then the windows go.
  const auto exit_started = std::chrono::steady_clock::now();
  stop_feeds_at_exit(states, rt.executor());
  EXPECT_LT(std::chrono::steady_clock::now() - exit_started, 3s);
  program.attach_windows(nullptr);
  windows.reset();

  EXPECT_FALSE(db->session.has_value()) << "the Databento session was taken out and ended";
  auto feeds_left = call(dispatcher, "ib_direct_status", json::object());
  ASSERT_TRUE(feeds_left);
  EXPECT_EQ((*feeds_left)["connected"], false);
  EXPECT_TRUE((*feeds_left)["feeds"].empty());
  EXPECT_TRUE((*feeds_left)["tickers"].empty());

  // Whatever the gateways still send now reaches nobody.
  (void)tws.push(test::fake_historical_update(tws.received_with("20").back()[1],
                                              test::FakeBar{"1704205860", "4751", "4752", "4750", "4751.5", "3"}));
  std::this_thread::sleep_for(100ms);
  rt.stop();
}

}  // namespace
}  // namespace vm
