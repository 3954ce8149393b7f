/*
 * Keeps a set of trade subscriptions alive across connections. The task connects, subscribes,
 * starts the session and reads records until something ends the connection, then goes round again,
 * after a back-off unless a restart was asked for. Each trade is routed by instrument id to its
 * subscription and queued there, and flushes send the queues out as events. `subs_mu` guards the
 * subscriptions and `status_mu` the status; the two are never held together here, nor is either
 * held across a co_await.
 */
#include "databento_live/session.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cmath>
#include <nlohmann/json.hpp>

#include "databento_live/status.h"

namespace vm {

namespace asio = boost::asio;
using Mono = std::chrono::steady_clock;

// The last routed trade time wins over the configured replay start, so a reconnect resumes where
// the stream broke off instead of replaying everything. With neither set the subscription is live
// only.
std::optional<db::EpochNanos> db_sub_start(const DbSub& sub) {
  if (sub.last_ts_event) return static_cast<db::EpochNanos>(*sub.last_ts_event);
  return sub.replay_start;
}

// Call with `subs_mu` held. Entries carry copies and an index, so they can be used after the lock
// is released.
std::vector<DbSubEntry> collect_db_unsubscribed(const std::vector<DbSub>& subs) {
  std::vector<DbSubEntry> out;
  for (std::size_t i = 0; i < subs.size(); ++i)
    if (!subs[i].subscribed) out.push_back({subs[i].symbol, i, db_sub_start(subs[i])});
  return out;
}

// Ignores the `subscribed` flag, since a new connection starts with no subscriptions at all. Call
// with `subs_mu` held.
std::vector<DbSubEntry> collect_db_resubscribe(const std::vector<DbSub>& subs) {
  std::vector<DbSubEntry> out;
  for (std::size_t i = 0; i < subs.size(); ++i) out.push_back({subs[i].symbol, i, db_sub_start(subs[i])});
  return out;
}

std::vector<std::size_t> replaying_db_subs(const std::vector<DbSub>& subs) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < subs.size(); ++i)
    if (subs[i].replaying) out.push_back(i);
  return out;
}

// Queues are swapped out under the lock and emitted after it is released, so slow event delivery
// does not hold up code that needs the subscriptions. `batches` also counts a batch whose emit
// threw; such a batch is not queued again.
void flush_db_trades(AppHandle& app, DbShared& shared) {
  std::vector<db::TradeBatch> batches;
  {
    std::lock_guard lock(shared.subs_mu);
    for (DbSub& sub : shared.subs) {
      if (sub.pending.empty()) continue;
      db::TradeBatch b;
      b.store_key = sub.store_key;
      b.generation = sub.generation;
      b.trades.swap(sub.pending);
      batches.push_back(std::move(b));
    }
  }
  if (batches.empty()) return;
  for (const auto& b : batches) {
    try {
      app.events().emit("vm-db-trades", db::trade_batch_json(b));
    } catch (...) {
      // A window that cannot take the event must not stop the others.
    }
  }
  std::lock_guard lock(shared.status_mu);
  shared.status.batches += batches.size();
}

asio::awaitable<std::optional<db::ClientError>> db_live_send_subscription(db::LiveClient& client,
                                                                          const DbSubEntry& entry) {
  co_return co_await client.subscribe(entry.symbol, entry.start);
}

namespace {

// Subscribes each entry in order; marks each accepted one. Stops at the first error.
asio::awaitable<std::optional<db::ClientError>> subscribe_entries(db::LiveClient& client,
                                                                  const std::vector<DbSubEntry>& entries,
                                                                  DbShared& shared) {
  for (const auto& e : entries) {
    if (auto err = co_await db_live_send_subscription(client, e)) co_return err;
    // Locked only after the send has finished. The list may have changed while this was suspended,
    // hence the bounds check on the index.
    std::lock_guard lock(shared.subs_mu);
    if (e.index < shared.subs.size()) {
      DbSub& sub = shared.subs[e.index];
      sub.subscribed = true;
      sub.replaying = e.start.has_value();
      sub.replay_done = !sub.replaying;
      // Resumed at the last routed ts_event: its trades routed already come again.
      bool resumed = sub.last_ts_event && e.start && *e.start == static_cast<db::EpochNanos>(*sub.last_ts_event);
      // If three trades at time T were routed before the break, a replay from T brings those three
      // again, so the next three at T are to be dropped. Any other start drops nothing.
      sub.replayed_to_drop = resumed ? sub.routed_at_last_ts : 0;
    }
  }
  co_return std::nullopt;
}

// Takes `status_mu` itself, so the caller must not hold it.
void touch(DbShared& shared, std::int64_t now) {
  std::lock_guard lock(shared.status_mu);
  shared.status.last_msg_ms = now;
}

// Records a failure of connect, subscribe or start; true when it ends the task.
bool record_failure(DbShared& shared, const db::ClientError& err) {
  // `running` is cleared only for an error that ends the task; after any other the caller retries
  // and the status keeps showing a running task.
  std::lock_guard lock(shared.status_mu);
  shared.status.connected = false;
  shared.status.last_error = err.display();
  if (err.ends_task()) shared.status.running = false;
  return err.ends_task();
}

struct LoopOutcome {
  enum class Kind { restart, closed, silence, error } kind = Kind::closed;
  db::ClientError error;
};

}  // namespace

// A raw price of 5000250000000 gives 5000.25, and the nanosecond time is cut down to whole
// milliseconds. Undefined, zero and negative prices give none. The side becomes 1 for a buyer, -1
// for a seller and 0 otherwise.
std::optional<db::Trade> db_trade_from(const db::TradeRecord& r) {
  if (r.price == db::kUndefinedPrice) return std::nullopt;
  double price = static_cast<double>(r.price) / 1e9;
  if (!std::isfinite(price) || !(price > 0)) return std::nullopt;
  db::Trade t;
  t.t_ms = static_cast<std::int64_t>(r.hd.ts_event / 1000000u);
  t.price = price;
  t.size = r.size;
  t.s = r.side == 'B' ? 1 : r.side == 'A' ? -1 : 0;
  return t;
}

// Must be called without either lock held. `instruments` needs no lock because it belongs to the
// one connection loop that passes it in.
void apply_db_record(DbShared& shared, DbInstrumentMap& instruments, const db::DbnRecord& record, std::int64_t now,
                     std::int64_t caught_up_ms) {
  if (const auto* tr = std::get_if<db::TradeRecord>(&record)) {
    auto trade = db_trade_from(*tr);
    if (!trade) return;  // not even a message: a trade without a price is noise
    bool routed = false;
    {
      std::lock_guard lock(shared.subs_mu);
      DbSub* sub = nullptr;
      // A known mapping always decides. The lone-subscription fallback applies only to ids with no
      // mapping, not to one whose index is out of range.
      auto it = instruments.find(tr->hd.instrument_id);
      if (it != instruments.end()) {
        if (it->second < shared.subs.size()) sub = &shared.subs[it->second];
      } else if (shared.subs.size() == 1) {
        // Before any mapping, a lone subscription is the only possible owner.
        sub = &shared.subs.front();
      }
      if (sub) {
        routed = true;
        const std::uint64_t ts = tr->hd.ts_event;
        const bool at_last = sub->last_ts_event && ts == *sub->last_ts_event;
        // With three trades to drop at time T, the first three at T are skipped and a fourth is
        // queued as new. Skipped trades still count as routed, so `unrouted` does not grow.
        if (at_last && sub->replayed_to_drop > 0) {
          // Routed before the reconnect; the replay from this ts_event brings it again.
          sub->replayed_to_drop -= 1;
        } else {
          // Only a newer time moves the resume point, and it also cancels drops still outstanding
          // for the old one. An older trade is queued but leaves the resume point alone.
          if (!sub->last_ts_event || ts > *sub->last_ts_event) {
            sub->last_ts_event = ts;
            sub->routed_at_last_ts = 1;
            sub->replayed_to_drop = 0;
          } else if (at_last) {
            sub->routed_at_last_ts += 1;
          }
          sub->pending.push_back(*trade);
          sub->trades += 1;
          sub->last_trade_ms = trade->t_ms;
          // With `now` at 100000 ms and a limit of 5000, the first trade stamped 95000 ms or later
          // ends the replay.
          if (sub->replaying && trade->t_ms >= now - caught_up_ms) {
            sub->replaying = false;
            sub->replay_done = true;
          }
        }
      }
    }
    std::lock_guard lock(shared.status_mu);
    shared.status.last_msg_ms = now;
    if (!routed) shared.status.unrouted += 1;
    return;
  }
  if (const auto* m = std::get_if<db::SymbolMappingRecord>(&record)) {
    if (m->stype_in_symbol) {
      std::optional<std::size_t> index;
      {
        std::lock_guard lock(shared.subs_mu);
        for (std::size_t i = 0; i < shared.subs.size(); ++i) {
          if (shared.subs[i].symbol == *m->stype_in_symbol) {
            index = i;
            break;
          }
        }
      }
      // Assignment replaces an earlier mapping of the same id. A symbol that matches no
      // subscription adds none.
      if (index) instruments[m->hd.instrument_id] = *index;
    }
    touch(shared, now);
    return;
  }
  // The record alone does not end the connection. Its text stays in `last_error`, so a close that
  // follows does not replace it with the generic message.
  if (const auto* e = std::get_if<db::ErrorRecord>(&record)) {
    std::string text = e->err ? *e->err : std::string("Gateway error (undecodable text)");
    std::lock_guard lock(shared.status_mu);
    shared.status.last_msg_ms = now;
    shared.status.last_error = "Gateway: " + text;
    return;
  }
  if (const auto* s = std::get_if<db::SystemRecord>(&record)) {
    touch(shared, now);
    if (s->code && *s->code == db::kSystemReplayCompleted) {
      std::lock_guard lock(shared.subs_mu);
      auto replaying = replaying_db_subs(shared.subs);
      // The notice does not say whose replay ended; only a lone replay can be told.
      if (replaying.size() == 1) {
        shared.subs[replaying[0]].replaying = false;
        shared.subs[replaying[0]].replay_done = true;
      }
    }
    return;
  }
  // Leaves the last message time untouched, unlike the other record types below.
  if (std::holds_alternative<db::UndersizedRecord>(record)) return;
  touch(shared, now);
}

// Strings, limits and the shared state are taken by value so that the coroutine frame owns them
// across suspensions; `app` is a plain pointer and must outlive the task. It returns only on an
// error that ends the task; an abort leaves as an exception.
asio::awaitable<void> db_live_session_task(AppHandle* app, std::string key, std::string dataset,
                                           std::shared_ptr<DbShared> shared, std::uint64_t heartbeat_secs,
                                           db::DbLiveLimits limits) {
  auto ex = co_await asio::this_coro::executor;
  const std::uint64_t silence_secs = db::kSilenceHeartbeats * heartbeat_secs;
  // A 10 s heartbeat gives 30 units, which is 30 s with the default unit.
  const auto silence_limit = limits.silence_unit * static_cast<std::int64_t>(silence_secs);
  Backoff backoff(limits.feed);
  bool connect_now = true;

  db::ClientSettings settings;
  settings.key = std::move(key);
  settings.dataset = dataset;
  settings.heartbeat_secs = heartbeat_secs;
  // Read once, so a changed host or port setting takes effect only in a new task.
  settings.address = db::gateway_address(dataset, app->settings());
  settings.limits = limits.client;

  for (;;) {
    if (!connect_now) {
      asio::steady_timer wait(ex, backoff.take());
      co_await wait.async_wait(asio::use_awaitable);
      std::lock_guard lock(shared->status_mu);
      // Counts attempts made after a back-off; the first connection and requested restarts are not
      // included.
      shared->status.reconnects += 1;
    }
    connect_now = false;

    std::vector<DbSubEntry> entries;
    {
      std::lock_guard lock(shared->subs_mu);
      // Both flags are cleared before the list is read. A change made after that sets its flag
      // again and is seen by the inner loop; clearing them afterwards could lose it.
      shared->subs_dirty.exchange(false);
      shared->restart_requested.exchange(false);
      for (DbSub& sub : shared->subs) sub.subscribed = false;
      entries = collect_db_resubscribe(shared->subs);
    }

    // Lives for one pass of the outer loop, so the old socket is closed before any back-off wait
    // begins.
    db::LiveClient client(ex, settings);
    std::optional<db::ClientError> failure = co_await client.connect();
    // Subscriptions go out before start() because a replay start is refused once the session runs.
    if (!failure) failure = co_await subscribe_entries(client, entries, *shared);
    if (!failure) failure = co_await client.start();
    if (failure) {
      if (record_failure(*shared, *failure)) co_return;
      continue;
    }
    {
      std::lock_guard lock(shared->status_mu);
      shared->status.connected = true;
      shared->status.last_error.reset();
    }
    // Reset only after a complete start, so a gateway that accepts connections but then fails
    // keeps meeting growing delays.
    backoff.reset();
    // Built anew for each connection and filled from that connection's own mapping records.
    DbInstrumentMap instruments;
    auto last_flush = Mono::now();
    auto last_record = last_flush;

    LoopOutcome outcome;
    for (;;) {
      // Only read here; the flag is cleared when the next connection collects its entries.
      if (shared->restart_requested.load()) {
        outcome.kind = LoopOutcome::Kind::restart;
        break;
      }
      if (shared->subs_dirty.exchange(false)) {
        std::vector<DbSubEntry> fresh;
        {
          std::lock_guard lock(shared->subs_mu);
          fresh = collect_db_unsubscribed(shared->subs);
        }
        // A replay start on a running session would make the gateway end the
        // whole session; start a new one instead, where every entry is
        // subscribed (with its start) before the session begins.
        bool wants_replay = false;
        for (const auto& e : fresh) wants_replay = wants_replay || e.start.has_value();
        if (wants_replay) {
          outcome.kind = LoopOutcome::Kind::restart;
          break;
        }
        if (auto err = co_await subscribe_entries(client, fresh, *shared)) {
          outcome = {LoopOutcome::Kind::error, *err};
          break;
        }
      }
      auto next = co_await client.next_record(limits.record_wait);
      if (next.kind == db::NextRecord::Kind::end) {
        outcome.kind = LoopOutcome::Kind::closed;
        break;
      }
      if (next.kind == db::NextRecord::Kind::error) {
        outcome = {LoopOutcome::Kind::error, next.error};
        break;
      }
      if (next.kind == db::NextRecord::Kind::timed_out) {
        // Tested only after a wait that brought no record, so silence is noticed up to about one
        // `record_wait` late. Heartbeats arrive as records and push the limit back.
        if (Mono::now() - last_record >= silence_limit) {
          outcome.kind = LoopOutcome::Kind::silence;
          break;
        }
        flush_db_trades(*app, *shared);
        last_flush = Mono::now();
        continue;
      }
      last_record = Mono::now();
      apply_db_record(*shared, instruments, next.record, now_ms(), limits.replay_caught_up_ms);
      // A busy stream may never time out, so the flush interval has to be checked here as well.
      if (Mono::now() - last_flush >= limits.feed.flush_every) {
        flush_db_trades(*app, *shared);
        last_flush = Mono::now();
      }
    }

    // Sends what is still queued now, rather than leaving it until the next connection is up.
    flush_db_trades(*app, *shared);
    bool ends = false;
    {
      std::lock_guard lock(shared->status_mu);
      DbStatus& st = shared->status;
      st.connected = false;
      switch (outcome.kind) {
        case LoopOutcome::Kind::closed:
          // Keeps an error text the gateway sent before closing, which says more than the close
          // itself.
          if (!st.last_error) st.last_error = "The gateway closed the connection.";
          break;
        case LoopOutcome::Kind::silence:
          st.last_error = "Nothing received for " + std::to_string(silence_secs) + "s, not even a heartbeat.";
          break;
        case LoopOutcome::Kind::restart:
          // A requested restart skips the back-off and leaves `last_error` as it is.
          connect_now = true;
          break;
        case LoopOutcome::Kind::error:
          st.last_error = outcome.error.display();
          if (outcome.error.ends_task()) {
            st.running = false;
            ends = true;
          }
          break;
      }
    }
    if (ends) co_return;
  }
}

}  // namespace vm
