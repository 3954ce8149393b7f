#include "chart_feed/connection.h"

#include <algorithm>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "chart_feed/tcp_probe.h"
#include "chart_feed/tws_client.h"
#include "core/echo.h"
#include "runtime/deadline.h"

namespace vm {

namespace asio = boost::asio;

namespace {

std::vector<std::string> sorted(std::vector<std::string> keys) {
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace

nlohmann::ordered_json to_json(const IbConnectionStatus& s) {
  using oj = nlohmann::ordered_json;
  oj j = oj::object();
  j["connected"] = s.connected;
  j["server_version"] = s.server_version ? oj(*s.server_version) : oj(nullptr);
  j["connection_time"] = s.connection_time ? oj(*s.connection_time) : oj(nullptr);
  j["feeds"] = s.feeds;
  j["tickers"] = s.tickers;
  return j;
}

IbConnectionStatus ib_connection_status_from_client(const TwsClient& client) {
  IbConnectionStatus s;
  s.connected = client.is_connected();
  s.server_version = client.server_version();
  if (client.connection_time()) s.connection_time = format_connection_time(*client.connection_time());
  return s;
}

asio::awaitable<std::optional<HeldIbClient>> shared_ib_client(ChartFeedState& state) {
  auto slot = co_await state.client.lock();
  co_return *slot;
}

bool ib_client_is_current(const ChartFeedState& state, const HeldIbClient& held) {
  return state.generation.load() == held.generation;
}

asio::awaitable<Answer> ib_connect(ChartFeedState& state, IbConnectArgs args) {
  // 1. Already connected: answer that connection, whatever the arguments say.
  {
    auto slot = co_await state.client.lock();
    if (*slot && (*slot)->client->is_connected()) co_return to_json(ib_connection_status_from_client(*(*slot)->client));
  }
  // 2. One attempt at a time, held to the end whatever the outcome.
  auto connecting = co_await state.connect_lock.lock();
  // 3. Another attempt may have finished while this one waited.
  std::uint64_t generation = 0;
  {
    auto slot = co_await state.client.lock();
    if (*slot && (*slot)->client->is_connected()) co_return to_json(ib_connection_status_from_client(*(*slot)->client));
    slot->reset();  // a dead client goes now
    generation = state.generation.load();
  }

  const std::string address = echo(args.host) + ":" + std::to_string(args.port);
  const IbLimits limits = state.limits;
  auto ex = co_await asio::this_coro::executor;

  // 5. The probe only catches silence; a refusal falls through to the
  // handshake, whose own text then reaches the user.
  {
    TcpProbeOutcome probe = co_await tcp_probe(args.host, args.port, limits.probe);
    if (probe.tcp == "timeout")
      co_return fail("Could not connect to " + address + ": No answer within " + seconds_text(limits.probe) +
                     " seconds (timed out)");
  }

  // 6. The handshake, abandoned (and its socket closed) when the limit passes.
  std::shared_ptr<TwsClient> client;
  {
    auto shake = spawn_task(ex, TwsClient::connect(args.host, args.port, args.client_id));
    auto waited = co_await with_timeout(limits.handshake, shake.wait());
    if (waited.timed_out()) {
      shake.abort();
      co_return fail("Could not connect to " + address + ": It answered, but the IB handshake did not finish within " +
                     seconds_text(limits.handshake) + " seconds (timed out)");
    }
    auto& outcome = waited.value();
    if (!outcome.returned() || !outcome.value)
      co_return fail("Could not connect to " + address + ": " +
                     (outcome.error.empty() ? std::string("the connection attempt ended") : outcome.error));
    auto& connected = *outcome.value;
    if (!connected) co_return fail("Could not connect to " + address + ": " + connected.error());
    client = std::move(*connected);
  }

  // 7-8. A disconnect that ran meanwhile wins: the new client is dropped and
  // its connection closes.
  auto slot = co_await state.client.lock();
  if (state.generation.load() != generation) {
    client.reset();
    co_return fail("Disconnected while connecting");
  }
  auto status = ib_connection_status_from_client(*client);
  *slot = HeldIbClient{std::move(client), generation};
  co_return to_json(status);
}

asio::awaitable<IbConnectionStatus> ib_status(ChartFeedState& state) {
  IbConnectionStatus status;
  {
    auto slot = co_await state.client.lock();
    if (*slot) status = ib_connection_status_from_client(*(*slot)->client);
  }
  std::vector<std::string> keys;
  {
    auto feeds = co_await state.feeds.lock();
    for (const auto& entry : *feeds) keys.push_back(entry.first);
  }
  status.feeds = sorted(std::move(keys));
  keys.clear();
  {
    auto tickers = co_await state.tickers->lock();
    for (const auto& entry : *tickers) keys.push_back(entry.first);
  }
  status.tickers = sorted(std::move(keys));
  co_return status;
}

namespace {

// Everything of the feed goes: the generation moves on first, before any
// lock, so that a connect between its generation read and its store fails,
// and a command that took the client can tell it is stale; then every bar
// feed and price stream is aborted (an aborted task stops at its next wait;
// dropping its request makes the client cancel it at the gateway) and the
// client is dropped. The connection closes once no task holds the client.
asio::awaitable<std::vector<TaskHandle<void>>> take_everything(ChartFeedState& state) {
  state.generation.fetch_add(1, std::memory_order_seq_cst);
  std::vector<TaskHandle<void>> tasks;
  {
    auto feeds = co_await state.feeds.lock();
    IbFeedMap taken;
    taken.swap(*feeds);
    for (auto& entry : taken) tasks.push_back(std::move(entry.second.task));
  }
  {
    auto tickers = co_await state.tickers->lock();
    IbTickerMap taken;
    taken.swap(*tickers);
    for (auto& entry : taken) tasks.push_back(std::move(entry.second.task));
  }
  for (auto& task : tasks) task.abort();
  std::optional<HeldIbClient> dropped;
  {
    auto slot = co_await state.client.lock();
    dropped.swap(*slot);
  }
  co_return tasks;
}

}  // namespace

asio::awaitable<void> ib_disconnect(ChartFeedState& state) { (void)co_await take_everything(state); }

asio::awaitable<void> ib_shutdown(std::shared_ptr<ChartFeedState> state, Duration wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto tasks = co_await take_everything(*state);
  for (auto& task : tasks) (void)co_await with_deadline(deadline, task.wait());
}

}  // namespace vm
