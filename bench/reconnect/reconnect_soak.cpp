// Reconnect soak: drops a live connection again and again against the local
// fakes and counts what the gateway sent, what the windows got, and what was
// lost or doubled. Prints one JSON line per run.
//
//   reconnect_soak [drops per run, default 100]
//
// Databento, twice: 100,000 trades, first 1 to 4 sharing one ts_event (one
// aggressor order filling several resting ones), then each with its own;
// each connection replays from the requested start, inclusive, and drops
// after a random number of trades. Nothing may be lost or doubled.
// IB bars: a streaming one-minute bar feed; each connection gets new bars as
// updates and is then dropped, more bars are made while it is down, and the
// feed is connected and polled again as a window does. The restarted request
// gets them from the history: nothing may be lost or doubled.
// Rithmic: trades are pushed on each connection, which is then dropped; the
// market prints on at one trade per millisecond until the new connection
// subscribes again. Those prints are lost by design (the ticker plant has no
// replay) and counted; nothing else may be lost, and none may be doubled.
#include <algorithm>
#include <chrono>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>

#include "chart_feed/command_table.h"
#include "chart_feed/state.h"
#include "chart_feed/tws_fake.h"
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

// `seen` counts each delivered item by its key (a price, a bar time).
template <class Key>
json row(const std::string& feed, int drops, std::size_t sent, const std::map<Key, int>& seen, double seconds) {
  std::size_t delivered = 0, doubled = 0;
  for (const auto& [key, n] : seen) {
    delivered += static_cast<std::size_t>(n);
    doubled += static_cast<std::size_t>(n - 1);
  }
  return {
      {"feed", feed},       {"drops", drops},    {"sent", sent}, {"emitted", delivered}, {"lost", sent - seen.size()},
      {"doubled", doubled}, {"seconds", seconds}};
}

// `max_group` trades at most share one ts_event: 4, or 1 for unique timestamps.
json databento_soak(int drops, int max_group) {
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
    int group = 1 + static_cast<int>(rng() % static_cast<unsigned>(max_group));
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
  return row(max_group > 1 ? "databento, shared ts_event" : "databento, unique ts_event",
             static_cast<int>(fake.connection_count()) - 1, kTrades, emitted(app.sink, "vm-db-trades"), seconds);
}

json ib_bars_soak(int drops) {
  using vm::test::FakeBar;
  using vm::test::FakeFields;
  // The gateway's minute bars so far (its history) and the live request's id;
  // before the fake, whose thread reads them until it is gone.
  std::mutex mu;
  std::vector<FakeBar> made;
  std::string live_request;
  vm::test::TwsFake fake({.server_version = 176, .lifetime = 600s});
  const std::int64_t t0 = 1798848000;  // a minute boundary, epoch seconds
  auto make_bar = [&] {
    std::lock_guard lock(mu);
    const std::string close = std::to_string(4000 + made.size());
    made.push_back(
        FakeBar{std::to_string(t0 + 60 * static_cast<std::int64_t>(made.size())), close, close, close, close, "10"});
    return made.back();
  };
  fake.answer("20", [&](const FakeFields& f) {
    std::lock_guard lock(mu);
    live_request = f[1];
    return std::vector<FakeFields>{vm::test::fake_historical_data(f[1], made)};
  });

  vm::Runtime rt(3);
  vm::ManagedStates states;
  auto state = std::make_shared<vm::ChartFeedState>();
  state->limits.probe = 2s;
  state->limits.handshake = 5s;
  state->limits.bars_first_item = 5s;
  state->limits.bars_restart_after = 0ms;  // the next poll restarts a feed in error
  state->task_executor = rt.executor();
  states.manage(state);
  vm::test::TestApp app;
  vm::Dispatcher d(app, states, rt.executor(), vm::CommandTable::merge({vm::ib_commands()}).value());
  const json connect_args = {{"host", "127.0.0.1"}, {"port", fake.port()}, {"clientId", 1}};
  const json bars_args = {
      {"symbol", "ES"}, {"exchange", "CME"}, {"contractMonth", "202612"}, {"days", 5}, {"sinceMs", 0}};
  auto poll_until_live = [&] {
    return vm::test::wait_until(
        [&] {
          auto s = call(d, "ib_bars", bars_args);
          return s && (*s)["status"] == "live";
        },
        20s);
  };

  for (int i = 0; i < 100; ++i) make_bar();  // the history before the first connect
  const auto started = Clock::now();
  const int kPerConnection = 50, kWhileDown = 5;
  std::size_t pushed = 0;
  for (int round = 0; round <= drops; ++round) {
    auto c = call(d, "ib_direct_connect", connect_args);
    if (!c) std::cerr << "ib_direct_connect: " << c.error() << "\n";
    if (!poll_until_live()) std::cerr << "the bar feed did not come back in round " << round << "\n";
    for (int i = 0; i < kPerConnection; ++i, ++pushed) {
      FakeBar bar = make_bar();
      std::string id;
      {
        std::lock_guard lock(mu);
        id = live_request;
      }
      fake.push(vm::test::fake_historical_update(id, bar));
    }
    app.sink.wait_for("vm-bar", pushed, 5s);
    if (round == drops) break;
    fake.close_all();
    vm::test::wait_until(
        [&] {
          auto s = call(d, "ib_direct_status", json::object());
          return s && (*s)["connected"] == false;
        },
        5s);
    for (int i = 0; i < kWhileDown; ++i) make_bar();  // the gateway's history has them on the next request
  }
  std::this_thread::sleep_for(200ms);
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  // What a window holds: the feed's bars, and each bar it was sent as an update.
  std::map<std::int64_t, int> seen;
  if (auto s = call(d, "ib_bars", bars_args))
    for (const auto& b : (*s)["bars"]) seen[b["time"].get<std::int64_t>()] += 1;
  std::map<std::int64_t, int> updates;
  for (const auto& e : app.sink.named("vm-bar")) updates[e.payload["bar"]["time"].get<std::int64_t>()] += 1;
  for (const auto& [time, n] : updates) {
    if (auto it = seen.find(time); it != seen.end())
      it->second += n - 1;  // every copy beyond the first is a double
    else
      seen[time] = n;
  }
  (void)call(d, "ib_direct_disconnect", json::object());
  rt.stop();
  return row(std::string("ib bars"), fake.handshakes() - 1, made.size(), seen, seconds);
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
  // Each trade has its own price; a print that is never pushed takes its number too.
  std::size_t sent = 0, delivered_so_far = 0, unsubscribed = 0;
  const int kPerConnection = 500;
  const auto kPace = 1ms;
  auto push = [&](int connection, int n) {
    for (int i = 0; i < n; ++i, ++sent)
      fake.push(connection, rt_fake::fake_msg::last_trade("ESZ4", "CME", 4000.0 + 0.25 * static_cast<double>(sent), 1,
                                                          1700000000 + static_cast<std::int32_t>(sent / 1000),
                                                          static_cast<std::int32_t>(sent % 1000) * 1000, 1));
  };
  auto asked_for_trades = [&](int connection) {
    for (const auto& r : fake.received(100))
      if (r.connection == connection) return true;
    return false;
  };
  std::vector<double> gaps_ms;
  vm::test::wait_until([&] { return fake.connections() == 1 && subscribed(); }, 20s);
  for (int round = 0; round <= drops; ++round) {
    push(round, kPerConnection);
    delivered_so_far += kPerConnection;
    wait_for_trades(app.sink, "vm-rth-trades", delivered_so_far, 5s);
    if (round == drops) break;
    fake.close_abruptly(round);
    // The market prints on; nothing can carry these until the next
    // connection has asked for the symbol again, and then only new prints.
    const auto dropped = Clock::now();
    auto next = dropped;
    while (!asked_for_trades(round + 1) && Clock::now() - dropped < 20s) {
      next += kPace;
      std::this_thread::sleep_until(next);
      ++sent;
      ++unsubscribed;
    }
    gaps_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - dropped).count());
  }
  std::this_thread::sleep_for(200ms);
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  (void)call(d, "rth_live_stop", json::object());
  rt.stop();
  json out = row(std::string("rithmic"), fake.connections() - 1, sent, emitted(app.sink, "vm-rth-trades"), seconds);
  double total = 0, longest = 0;
  for (double g : gaps_ms) {
    total += g;
    longest = std::max(longest, g);
  }
  out["unsubscribed"] = unsubscribed;
  out["gapMeanMs"] = gaps_ms.empty() ? 0.0 : total / static_cast<double>(gaps_ms.size());
  out["gapMaxMs"] = longest;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int drops = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  std::cout << databento_soak(drops, 4).dump() << "\n" << std::flush;
  std::cout << databento_soak(drops, 1).dump() << "\n" << std::flush;
  std::cout << ib_bars_soak(drops).dump() << "\n" << std::flush;
  std::cout << rithmic_soak(drops).dump() << "\n" << std::flush;
  return 0;
}
