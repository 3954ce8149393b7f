// Reconnect soak: drops a live connection again and again against the local
// fakes and counts the trades the gateway sent, the trades the windows got,
// and those lost or doubled. Prints one JSON line per feed.
//
//   reconnect_soak [drops per feed, default 100]
//
// Databento: 100,000 trades, 1 to 4 sharing one ts_event (one aggressor
// order filling several resting ones); each connection replays from the
// requested start, inclusive, and drops after a random number of trades.
// Nothing may be lost or doubled.
// Rithmic: trades are pushed on each connection, which is then dropped; the
// trades sent while the session is not subscribed are lost by design (the
// ticker plant has no replay), none may be doubled.
#include <chrono>
#include <future>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>

#include "databento_live/command_table.h"
#include "databento_live/gateway_fake.h"
#include "databento_live/state.h"
#include "lib/dispatcher.h"
#include "rithmic_live/command_table.h"
#include "rithmic_live/gateway_fake.h"
#include "rithmic_live/state.h"
#include "runtime/executor.h"
#include "support/fake_server.h"
#include "support/test_app.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

vm::Answer call(vm::Dispatcher& d, const std::string& name, json args) {
  auto promise = std::make_shared<std::promise<vm::Answer>>();
  auto future = promise->get_future();
  d.invoke_handler({name, std::move(args), "main", [promise](vm::Answer a) { promise->set_value(a); }});
  if (future.wait_for(20s) != std::future_status::ready) return vm::fail("no answer in time");
  return future.get();
}

// Counts per trade, told apart by their prices (each sent trade has its own).
std::map<double, int> emitted(const vm::test::MemoryEventSink& sink, const char* event) {
  std::map<double, int> seen;
  for (const auto& e : sink.named(event))
    for (const auto& t : e.payload["trades"]) seen[t["price"].get<double>()] += 1;
  return seen;
}

// Waits until the windows got at least `n` trades in all (without copying the events).
bool wait_for_trades(const vm::test::MemoryEventSink& sink, const char* event, std::size_t n,
                     std::chrono::milliseconds limit) {
  return sink.wait_until(
      [&](const std::vector<vm::test::EmittedEvent>& events) {
        std::size_t got = 0;
        for (const auto& e : events)
          if (e.name == event) got += e.payload["trades"].size();
        return got >= n;
      },
      limit);
}

json row(const char* feed, int drops, std::size_t sent, const std::map<double, int>& seen, double seconds) {
  std::size_t delivered = 0, doubled = 0;
  for (const auto& [price, n] : seen) {
    delivered += static_cast<std::size_t>(n);
    doubled += static_cast<std::size_t>(n - 1);
  }
  return {
      {"feed", feed},       {"drops", drops},    {"sent", sent}, {"emitted", delivered}, {"lost", sent - seen.size()},
      {"doubled", doubled}, {"seconds", seconds}};
}

json databento_soak(int drops) {
  namespace dbt = vm::db::testing;
  const std::size_t kTrades = 100000;
  std::mt19937 rng(7);
  const std::uint64_t base_ns = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                               std::chrono::system_clock::now().time_since_epoch())
                                                               .count()) -
                                3600ull * 1000000000ull;
  std::vector<dbt::TradeFields> trades;
  std::uint64_t ts = base_ns;
  while (trades.size() < kTrades) {
    int group = 1 + static_cast<int>(rng() % 4);
    for (int g = 0; g < group && trades.size() < kTrades; ++g) {
      std::int64_t price = (4000000 + static_cast<std::int64_t>(trades.size())) * 250000000;  // 0.25 steps, unique
      trades.push_back({.instrument_id = 1, .ts_event = ts, .price = price, .size = 1, .side = 'B'});
    }
    ts += 1000;
  }
  std::vector<dbt::ConnScript> scripts(static_cast<std::size_t>(drops) + 1);
  const std::size_t chunk = kTrades / scripts.size();
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    scripts[i].history = trades;
    if (i + 1 < scripts.size()) scripts[i].history_limit = chunk / 2 + rng() % chunk;
  }
  dbt::GatewayFake fake(scripts, dbt::kTestKey, 600s);

  vm::Runtime rt(2);
  vm::ManagedStates states;
  auto state = std::make_shared<vm::DbLiveState>();
  state->limits.feed.backoff_start = 1ms;
  state->limits.feed.backoff_cap = 4ms;
  state->limits.feed.flush_every = 20ms;
  state->limits.record_wait = 20ms;
  state->task_executor = rt.executor();
  states.manage(state);
  vm::test::TestApp app(json{{"databentoLiveHost", "127.0.0.1"}, {"databentoLivePort", fake.port()}});
  vm::Dispatcher d(app, states, rt.executor(), vm::CommandTable::merge({vm::databento_live_commands()}).value());

  const auto started = Clock::now();
  auto a = call(d, "db_live_start",
                {{"key", dbt::kTestKey},
                 {"dataset", "GLBX.MDP3"},
                 {"symbol", "ESZ6"},
                 {"storeKey", "ES:202612"},
                 {"generation", 1},
                 {"replayStartMs", static_cast<std::int64_t>(base_ns / 1000000) - 1000}});
  if (!a) std::cerr << "db_live_start: " << a.error() << "\n";
  wait_for_trades(app.sink, "vm-db-trades", kTrades, 300s);
  std::this_thread::sleep_for(200ms);  // anything doubled late
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  (void)call(d, "db_live_stop", json::object());
  rt.stop();
  return row("databento", static_cast<int>(fake.connection_count()) - 1, kTrades, emitted(app.sink, "vm-db-trades"),
             seconds);
}

json rithmic_soak(int drops) {
  namespace rt_fake = vm::testing;
  rt_fake::GatewayFake fake([](int) { return rt_fake::FakeScript{}; }, rt_fake::FakeCertName::loopback_address, 600s);
  vm::Runtime rt(3);
  vm::ManagedStates states;
  auto state = std::make_shared<vm::RthLiveState>();
  state->limits.feed.backoff_start = 1ms;
  state->limits.feed.backoff_cap = 4ms;
  state->limits.feed.flush_every = 20ms;
  state->limits.receive_wait = 20ms;
  state->limits.client.close = 200ms;
  states.manage(state);
  vm::test::TestApp app(json{{"rithmicCaFile", fake.ca_file().string()}});
  vm::Dispatcher d(app, states, rt.executor(), vm::CommandTable::merge({vm::rithmic_commands()}).value());
  auto subscribed = [&] {
    auto s = call(d, "rth_live_status", json::object());
    return s && (*s)["loggedIn"] == true && !(*s)["subs"].empty() && (*s)["subs"][0]["subscribed"] == true;
  };

  const auto started = Clock::now();
  auto a = call(d, "rth_live_start",
                {{"symbol", "ESZ4"},
                 {"exchange", "CME"},
                 {"storeKey", "ES:202412"},
                 {"generation", 1},
                 {"owner", "main"},
                 {"user", "alice"},
                 {"password", "secret"},
                 {"systemName", "Rithmic Test"},
                 {"url", fake.url()}});
  if (!a) std::cerr << "rth_live_start: " << a.error() << "\n";
  std::size_t sent = 0;
  const int kPerConnection = 500, kWhileDown = 20;
  auto push = [&](int connection, int n) {
    for (int i = 0; i < n; ++i, ++sent)
      fake.push(connection, rt_fake::fake_msg::last_trade("ESZ4", "CME", 4000.0 + 0.25 * static_cast<double>(sent), 1,
                                                          1700000000 + static_cast<std::int32_t>(sent / 1000),
                                                          static_cast<std::int32_t>(sent % 1000) * 1000, 1));
  };
  for (int round = 0; round <= drops; ++round) {
    vm::test::wait_until([&] { return fake.connections() == round + 1 && subscribed(); }, 20s);
    push(round, kPerConnection);
    wait_for_trades(app.sink, "vm-rth-trades", static_cast<std::size_t>(round + 1) * kPerConnection, 5s);
    if (round == drops) break;
    fake.close_abruptly(round);
    push(round, kWhileDown);  // the connection is gone: these never arrive
  }
  std::this_thread::sleep_for(200ms);
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  (void)call(d, "rth_live_stop", json::object());
  rt.stop();
  return row("rithmic", fake.connections() - 1, sent, emitted(app.sink, "vm-rth-trades"), seconds);
}

}  // namespace

int main(int argc, char** argv) {
  int drops = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  std::cout << databento_soak(drops).dump() << "\n" << std::flush;
  std::cout << rithmic_soak(drops).dump() << "\n" << std::flush;
  return 0;
}
