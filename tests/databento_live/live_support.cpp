/*
 * Lets a plain test thread run the live feed's commands against a local gateway. LiveHarness holds
 * the app settings, a runtime and the shared DbLiveState; each command method hands its coroutine
 * to bounded, which blocks until the answer is there. Tests can build their arguments with
 * start_args and follow progress with wait_status.
 */
#include "databento_live/live_support.h"

#include <thread>

#include "databento_live/commands.h"
#include "databento_live/gateway_fake.h"
#include "runtime/run_to_end.h"

namespace vm::db::testing {

using namespace std::chrono_literals;

nlohmann::json gateway_settings(std::uint16_t gateway_port) {
  return {{"databentoLiveHost", "127.0.0.1"}, {"databentoLivePort", gateway_port}};
}

// Retries and flushes come within milliseconds, while the client's own limits stay at 2 s, which
// leaves a slow machine room to answer.
DbLiveLimits fast_limits() {
  DbLiveLimits l;
  l.feed.backoff_start = 10ms;
  l.feed.backoff_cap = 300ms;
  l.feed.flush_every = 40ms;
  l.record_wait = 40ms;
  l.silence_unit = 5ms;
  l.client.connect = 2s;
  l.client.auth = 2s;
  l.client.write = 2s;
  l.client.heartbeat_grace = 2s;
  return l;
}

LiveHarness::LiveHarness(std::uint16_t gateway_port, DbLiveLimits limits)
    : app(gateway_settings(gateway_port)), rt_(2), state_(std::make_shared<DbLiveState>()) {
  // Limits and executor go in before states_ gets the state, so the commands find them set.
  state_->limits = limits;
  state_->task_executor = rt_.executor();
  states_.manage(state_);
}

LiveHarness::~LiveHarness() {
  // End the session before the runtime and the app go.
  (void)stop();
  rt_.stop();
}

CommandContext LiveHarness::ctx(std::string window) { return CommandContext{&app, &states_, std::move(window)}; }

namespace {
template <class T>
T bounded(Runtime& rt, boost::asio::awaitable<T> body) {
  // A time-out and a coroutine that ended without a value both become exceptions, so the last line
  // can take the value without a check.
  auto end = run_to_end<T>(rt.executor(), std::move(body), 10s);
  if (end.timed_out()) throw std::runtime_error("the command passed its time limit");
  if (!end.value().returned()) throw std::runtime_error("the command did not return: " + end.value().error);
  return std::move(*end.value().value);
}
}  // namespace

Answer LiveHarness::start(DbLiveStartArgs args) { return bounded(rt_, db_live_start(ctx(), std::move(args))); }
Answer LiveHarness::subscribe(DbLiveSubscribeArgs args) {
  return bounded(rt_, db_live_subscribe(ctx(), std::move(args)));
}
nlohmann::json LiveHarness::status() {
  auto a = bounded(rt_, db_live_status(ctx()));
  if (!a) throw std::runtime_error(a.error());
  return *a;
}
Answer LiveHarness::release(std::string owner) {
  return bounded(rt_, db_live_release(ctx(), OwnerArgs{std::move(owner)}));
}
Answer LiveHarness::stop() { return bounded(rt_, db_live_stop(ctx())); }
std::size_t LiveHarness::window_closed(std::string label) {
  return bounded(rt_, db_release_window_owner(states_, std::move(label)));
}

bool LiveHarness::wait_status(const std::function<bool(const nlohmann::json&)>& pred, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The status is asked before the clock is read, so pred is tried at least once even with a
    // limit of 0. A status call under way is not cut short by limit, only by the 10 s in bounded.
    auto s = status();
    if (pred(s)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(5ms);
  }
}

DbLiveStartArgs start_args(std::string symbol, std::string store_key, std::uint64_t generation,
                           std::optional<std::string> owner) {
  DbLiveStartArgs a;
  a.key = kTestKey;
  a.dataset = "GLBX.MDP3";
  a.symbol = std::move(symbol);
  a.store_key = std::move(store_key);
  a.generation = generation;
  a.owner = std::move(owner);
  return a;
}

}  // namespace vm::db::testing
