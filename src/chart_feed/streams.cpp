/*
 * Runs the long-lived bar and tick streams and answers the commands that start, poll and release
 * them. A bar request either returns a snapshot of the feed filed under its key or spawns a task
 * that fills a new one; a tick request spawns a task that emits prints as events. Both take the
 * shared client first and then, under the registry lock, check that its connection is still
 * current before filing anything. A bar task leaves its entry behind when it ends, so that a later
 * poll can read the error, while a tick task removes its own.
 */
#include "chart_feed/streams.h"

#include <boost/asio/this_coro.hpp>
#include <exception>
#include <nlohmann/json.hpp>

#include "chart_feed/connection.h"
#include "chart_feed/ib_requests.h"
#include "chart_feed/ticks.h"
#include "chart_feed/tws_client.h"
#include "core/unicode_text.h"
#include "runtime/deadline.h"
#include "runtime/executor.h"

namespace vm {

namespace asio = boost::asio;

namespace {

asio::any_io_executor task_executor(const ChartFeedState& state) {
  return state.task_executor ? *state.task_executor : shared_runtime().executor();
}

// A failed emit is ignored: the stream goes on.
void emit_to_all(AppHandle* app, const char* event, const nlohmann::ordered_json& payload) {
  if (!app) return;
  try {
    app->events().emit(event, payload);
  } catch (const std::exception&) {
  }
}

// The task gets its own copies and shared pointers and does not reach back into ChartFeedState.
// Only `app` is a plain pointer, so it must outlive the task when it is not null.
struct BarTaskArgs {
  std::shared_ptr<TwsClient> client;
  SharedIbBarFeed feed;
  std::string symbol, exchange;
  std::int64_t days = 5;
  ContractMonth month;
  AppHandle* app = nullptr;
  std::string key;
  IbLimits limits;
};

asio::awaitable<void> ib_bar_stream_task(BarTaskArgs a) {
  TwsHistoryParams params;
  params.contract = ib_futures_contract_for_month(a.symbol, a.exchange, a.month.year, a.month.month);
  params.duration = std::to_string(a.days) + " D";
  params.bar_size = "1 min";
  params.what_to_show = "TRADES";
  params.use_rth = false;
  params.format_date = kTwsDateEpoch;
  params.keep_up_to_date = true;  // which needs the empty end: up to now

  auto stream = IbHistoryStream::start(*a.client, params);
  // Nobody awaits the task's result, so a failed start is written into the feed, where the next
  // poll finds it.
  if (!stream) {
    auto feed = co_await a.feed->lock();
    ib_bar_feed_fail(*feed, stream.error());
    co_return;
  }
  bool got_item = false;
  for (;;) {
    // The limit starts afresh with each wait and does not bound the stream as a whole. With the
    // defaults the first item may take 600 s, and every later one 60 s after the item before it
    // was handled.
    auto waited =
        co_await with_timeout(got_item ? a.limits.bars_between_items : a.limits.bars_first_item, stream->next());
    if (waited.timed_out()) {
      auto feed = co_await a.feed->lock();
      ib_bar_feed_fail(*feed, got_item ? kIbBarsQuiet : kIbBarsNoFirstAnswer);
      co_return;  // the stream goes with the frame and its cancel is sent
    }
    got_item = true;
    IbBarStep step;
    {
      // The feed is locked only while the item is applied. The step is carried out of this block
      // so that the event is emitted with the lock released and polls are not held up by
      // listeners.
      auto feed = co_await a.feed->lock();
      step = ib_bar_feed_apply(*feed, waited.value());
    }
    if (step.event) {
      nlohmann::ordered_json payload = nlohmann::ordered_json::object();
      payload["contract"] = a.key;
      payload["bar"] = bar_to_json(*step.event);
      emit_to_all(a.app, kVmBarEvent, payload);
    }
    // Checked after the emit, so a bar that comes with the last step is still sent.
    if (step.stop) co_return;
  }
}

struct TickTaskArgs {
  AppHandle* app = nullptr;
  std::shared_ptr<TwsClient> client;
  std::string symbol, exchange;
  ContractMonth month;
  std::string key;
  std::shared_ptr<AsyncLocked<IbTickerMap>> tickers;
  std::uint64_t stream = 0;
  std::shared_ptr<const Clock> clock;
};

asio::awaitable<void> ib_tick_stream_task(TickTaskArgs a) {
  {
    auto contract = ib_futures_contract_for_month(a.symbol, a.exchange, a.month.year, a.month.month);
    auto md = IbMarketData::start(*a.client, contract);
    if (md) {
      IbTickState state;
      for (;;) {
        IbMarketItem item = co_await md->next();
        // The error text is not passed on. Leaving the loop frees the key below, so a later
        // request can start the stream again.
        if (item.kind != IbMarketItem::Kind::tick) break;  // an error or the end: the stream is over
        // Read once per tick, so the print and the emitted event carry the same receive time.
        std::int64_t now = a.clock->wall_ms();
        auto print = ib_tick_to_print(state, item.tick, now);
        if (!print) continue;
        emit_to_all(a.app, kVmTickEvent, to_json(IbTick{a.key, print->price, print->size, now, state.delayed}));
      }
    }
  }  // the subscription is dropped here, which cancels it at the gateway
  // Reached after a failed start as well as after a stream that ended, since in both cases the
  // entry would otherwise block new requests for this key.
  auto tickers = co_await a.tickers->lock();
  auto it = tickers->find(a.key);
  // For example, stream 3 is released and stream 4 filed under the same key before 3 gets here:
  // the entry holds 4, so it stays.
  if (it != tickers->end() && it->second.stream == a.stream) tickers->erase(it);
}

}  // namespace

asio::awaitable<IbBarsSnapshot> ib_bars_request(ChartFeedState& state, AppHandle* app, IbBarsArgs args) {
  std::string key = ib_feed_key(args.symbol, args.contract_month);
  const std::int64_t days = ib_bars_day_count(args.days);
  // The client comes first: without one even a running feed answers this.
  auto held = co_await shared_ib_client(state);
  if (!held) co_return ib_bars_error_snapshot(key, kIbNotConnected);

  // Held to the end of the call, so two polls for one key cannot both start a task. The bar task
  // locks only its own feed, never this registry, so it can run meanwhile.
  auto feeds = co_await state.feeds.lock();
  // A disconnect counted since the client was taken: it empties (or already
  // emptied) the registry, so a feed filed now would outlive it.
  if (!ib_client_is_current(state, *held)) co_return ib_bars_error_snapshot(key, kIbNotConnected);

  if (auto it = feeds->find(key); it != feeds->end()) {
    // A reference of its own, declared before the lock on it, so the feed outlives that lock.
    SharedIbBarFeed existing = it->second.feed;
    auto feed = co_await existing->lock();
    // Both conditions are needed. With the default of 30 s, a failed feed whose `since` lies 12 s
    // back is still answered with its error; from 30 s on it is replaced.
    const bool restart =
        feed->status == FeedStatus::error && state.clock->mono_now() - feed->since >= state.limits.bars_restart_after;
    // A running feed keeps the request it was started with: this call's days
    // and exchange are not looked at.
    if (!restart) co_return ib_bars_snapshot_from_feed(*feed, key, args.since_ms);
    feed.unlock();
    IbFeedEntry old = std::move(it->second);
    feeds->erase(it);
    old.task.abort();  // normally ended already
  }

  // Parsed only when a task has to be started. A bad month files nothing, so the next poll comes
  // here again.
  auto month = parse_contract_month(trim_space(args.contract_month));
  if (!month) co_return ib_bars_error_snapshot(key, month.error());

  IbBarFeed fresh;
  // Must come from the same monotonic clock that the restart check above subtracts it from.
  fresh.since = state.clock->mono_now();
  auto feed = std::make_shared<AsyncLocked<IbBarFeed>>(std::move(fresh));

  BarTaskArgs task_args;
  task_args.client = held->client;
  task_args.feed = feed;
  task_args.symbol = trim_upper(args.symbol);
  task_args.exchange = trim_upper(args.exchange);
  task_args.days = days;
  task_args.month = *month;
  task_args.app = app;
  task_args.key = key;
  task_args.limits = state.limits;
  auto task = spawn_task(task_executor(state), ib_bar_stream_task(std::move(task_args)));
  (*feeds)[key] = IbFeedEntry{feed, task};

  // Answered without waiting for the new task; bars are seen by later polls, which read the feed.
  IbBarsSnapshot loading;
  loading.contract = std::move(key);
  co_return loading;
}

asio::awaitable<Status> ib_ticks_request(ChartFeedState& state, AppHandle* app, IbContractArgs args) {
  std::string key = ib_feed_key(args.symbol, args.contract_month);
  auto held = co_await shared_ib_client(state);
  if (!held) co_return fail(kIbNotConnected);
  auto month = parse_contract_month(trim_space(args.contract_month));
  if (!month) co_return std::move(month).take_error();

  // Held across the look-up, the start and the filing, so two calls for one
  // key start one task, and a task that ends at once finds its entry.
  auto tickers = co_await state.tickers->lock();
  if (!ib_client_is_current(state, *held)) co_return fail(kIbNotConnected);
  // The exchange is not part of the key, so a running stream keeps the one it was started with and
  // the call still succeeds.
  if (tickers->count(key)) co_return ok_status();

  TickTaskArgs task_args;
  task_args.app = app;
  task_args.client = held->client;
  task_args.symbol = trim_upper(args.symbol);
  task_args.exchange = trim_upper(args.exchange);
  task_args.month = *month;
  task_args.key = key;
  task_args.tickers = state.tickers;
  task_args.stream = state.next_stream.fetch_add(1);
  task_args.clock = state.clock;
  // Copied out first, because the arguments are moved into the task before the entry is filed.
  const std::uint64_t stream = task_args.stream;
  auto task = spawn_task(task_executor(state), ib_tick_stream_task(std::move(task_args)));
  (*tickers)[key] = IbTickerEntry{task, stream};
  co_return ok_status();
}

// Releasing a key that has no feed or no stream does nothing for that part. The two registries are
// locked one after the other, never together.
asio::awaitable<void> ib_release_streams(ChartFeedState& state, IbReleaseArgs args) {
  std::string key = ib_feed_key(args.symbol, args.contract_month);
  {
    auto feeds = co_await state.feeds.lock();
    if (auto it = feeds->find(key); it != feeds->end()) {
      // Moved out before the erase, which would otherwise destroy the handle needed for the abort.
      IbFeedEntry entry = std::move(it->second);
      feeds->erase(it);
      entry.task.abort();
    }
  }
  {
    auto tickers = co_await state.tickers->lock();
    if (auto it = tickers->find(key); it != tickers->end()) {
      IbTickerEntry entry = std::move(it->second);
      // The entry goes before the abort, so a task that still reaches its own cleanup finds either
      // nothing or a newer stream's number.
      tickers->erase(it);
      entry.task.abort();
    }
  }
}

}  // namespace vm
