// The db_live_ commands: start, subscribe, status, release and stop of the
// Databento live session.
#include "databento_live/commands.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/owner_subs.h"
#include "core/unicode_text.h"
#include "databento_live/session.h"
#include "databento_live/state.h"
#include "databento_live/status.h"
#include "databento_live/text.h"
#include "runtime/deadline.h"
#include "runtime/executor.h"

namespace vm {

namespace asio = boost::asio;
using nlohmann::json;

namespace {

const char* const kNoState = "The Databento live feed is not set up.";

// Symbols and datasets go into '|'-separated control lines (symbols also into a
// ','-separated list): these characters would add fields or whole lines.
std::optional<std::string> unsafe_field(std::string_view what, std::string_view value) {
  // Refuses the value instead of escaping it, because the control lines are built by plain
  // concatenation. The symbol "A|start=0" would otherwise add a field of its own.
  if (!db::holds_control_separator(value)) return std::nullopt;
  return "The " + std::string(what) + " may not contain ',', '|', '=' or a line break.";
}

json answer_json(const nlohmann::ordered_json& j) {
  // Answers travel as nlohmann::json, which keeps keys sorted; the ordered
  // form is the one written out where the order is kept.
  return json(j);
}

// The fields not set here keep their defaults, so a new subscription starts with no replay
// progress and no counts.
DbSub new_sub(std::string symbol, std::string store_key, std::uint64_t generation,
              std::optional<db::EpochNanos> replay_start, std::optional<std::string> owner) {
  DbSub s;
  s.replay_start = replay_start;
  s.symbol = std::move(symbol);
  s.store_key = std::move(store_key);
  s.owner = std::move(owner);
  s.generation = generation;
  return s;
}

DbLiveStatus empty_status() { return DbLiveStatus{}; }

// Aborts before letting go of the handle, and does nothing without a session. The caller must hold
// state.mu.
void drop_session(DbLiveState& state) {
  if (!state.session) return;
  state.session->task.abort();
  state.session.reset();
}

}  // namespace

// Either joins the running session or starts a new one. All arguments are checked before the state
// is touched, so a refused start changes nothing. When a session already runs, its key, dataset
// and heartbeat stay as they are and only the subscription part of the arguments is used.
asio::awaitable<Answer> db_live_start(CommandContext ctx, DbLiveStartArgs args) {
  // Subscriptions are stored and compared in this normalised form, so the same symbol typed
  // differently finds the same entry.
  std::string symbol = trim_upper(args.symbol);
  if (symbol.empty()) co_return fail("No symbol to subscribe.");
  if (auto bad = unsafe_field("symbol", symbol)) co_return fail(*bad);
  if (trim_space(args.key).empty()) co_return fail("No Databento key on file.");
  std::string dataset = trim_space(args.dataset);
  if (dataset.empty()) co_return fail("No dataset named.");
  if (auto bad = unsafe_field("dataset", dataset)) co_return fail(*bad);
  auto replay = db::check_replay_start(args.replay_start_ms);
  if (replay.error) co_return fail(*replay.error);
  std::string owner = args.owner.value_or("main");

  auto state = ctx.states ? ctx.states->try_get<DbLiveState>() : nullptr;
  if (!state) co_return fail(kNoState);
  // Held to the end of the command, so two starts at once cannot both find no session and spawn
  // two tasks.
  auto guard = co_await state->mu.lock();

  // A task that ended by itself leaves its session behind. Dropping it here lets this start build
  // a fresh one instead of adding a symbol to a list no task reads.
  if (state->session && state->session->task.finished()) drop_session(*state);

  if (state->session) {
    DbShared& shared = *state->session->shared;
    {
      // Taken after state->mu, the same order as in the other commands. The block holds no
      // co_await, since a std::mutex must be unlocked by the thread that locked it, and it ends
      // before the snapshot is made.
      std::lock_guard lock(shared.subs_mu);
      OwnerClaim claim = claim_for_owner(shared.subs, owner, [&](const DbSub& s) { return s.symbol == symbol; });
      if (claim.taken) co_return fail(symbol_taken_text(symbol));
      if (claim.at) {
        // The entry is reused in place: it takes the new generation, store key and replay start,
        // and all progress of the earlier run is cleared so that old counts and pending trades do
        // not show up under the new generation.
        DbSub& sub = shared.subs[*claim.at];
        sub.generation = args.generation;
        sub.store_key = args.store_key;
        sub.replay_start = replay.nanos;
        sub.last_ts_event.reset();
        sub.routed_at_last_ts = 0;
        sub.replayed_to_drop = 0;
        sub.replaying = false;
        sub.replay_done = false;
        sub.pending.clear();
        sub.trades = 0;
        sub.last_trade_ms = 0;
        // A reused entry asks for a restart, while a new one below only marks the list as changed.
        // Both flags are set under subs_mu, after the edit they announce.
        shared.restart_requested.exchange(true);
      } else {
        shared.subs.push_back(new_sub(symbol, args.store_key, args.generation, replay.nanos, owner));
        shared.subs_dirty.exchange(true);
      }
    }
    co_return answer_json(db_status_json(db_status_snapshot(shared, state->session->task)));
  }

  std::uint64_t heartbeat = db::kDefaultHeartbeatSecs;
  // A value out of range is moved to the nearest limit, not refused.
  if (args.heartbeat_secs) heartbeat = std::clamp(*args.heartbeat_secs, db::kMinHeartbeatSecs, db::kMaxHeartbeatSecs);

  auto shared = std::make_shared<DbShared>();
  shared->status.dataset = dataset;
  // The first subscription is in place before the task is spawned, so the task never sees an empty
  // list at its start. No lock is needed while nobody else holds this block.
  shared->subs.push_back(new_sub(symbol, args.store_key, args.generation, replay.nanos, owner));

  // Taken before the task can run: a task that fails at once (a key of the
  // wrong form) must still be answered as a started session.
  auto answer = db_status_json(db_status_snapshot(*shared, false));
  // An executor set in the state takes precedence over the shared runtime.
  asio::any_io_executor ex = state->task_executor ? *state->task_executor : shared_runtime().executor();
  auto task = spawn_task(ex, db_live_session_task(ctx.app, args.key, dataset, shared, heartbeat, state->limits));
  // The state keeps the shared block next to the task handle, which is how later commands reach
  // the subscriptions of the running task.
  state->session = DbSession{task, shared};
  co_return answer_json(answer);
}

// Adds a symbol to a running session only; it never starts one. A symbol already present is left
// untouched, with its old generation, store key and replay start, and the answer then says created
// = false.
asio::awaitable<Answer> db_live_subscribe(CommandContext ctx, DbLiveSubscribeArgs args) {
  std::string symbol = trim_upper(args.symbol);
  if (symbol.empty()) co_return fail("No symbol to subscribe.");
  if (auto bad = unsafe_field("symbol", symbol)) co_return fail(*bad);
  auto replay = db::check_replay_start(args.replay_start_ms);
  if (replay.error) co_return fail(*replay.error);

  auto state = ctx.states ? ctx.states->try_get<DbLiveState>() : nullptr;
  if (!state) co_return fail(kNoState);
  auto guard = co_await state->mu.lock();
  if (!state->session || state->session->task.finished()) co_return fail("No running Databento session.");

  DbShared& shared = *state->session->shared;
  bool created = false;
  {
    std::lock_guard lock(shared.subs_mu);
    auto it = std::find_if(shared.subs.begin(), shared.subs.end(), [&](const DbSub& s) { return s.symbol == symbol; });
    if (it == shared.subs.end()) {
      // Added without an owner, unlike a start, which falls back to "main".
      shared.subs.push_back(new_sub(symbol, args.store_key, args.generation, replay.nanos, std::nullopt));
      shared.subs_dirty.exchange(true);
      created = true;
    }
  }
  nlohmann::ordered_json out;
  out["created"] = created;
  out["status"] = db_status_json(db_status_snapshot(shared, state->session->task));
  co_return answer_json(out);
}

asio::awaitable<Answer> db_live_status(CommandContext ctx) {
  auto state = ctx.states ? ctx.states->try_get<DbLiveState>() : nullptr;
  if (!state) co_return answer_json(db_status_json(empty_status()));
  auto guard = co_await state->mu.lock();
  // Only a missing session gives the empty status. One whose task has finished is still reported
  // until a start or stop drops it.
  if (!state->session) co_return answer_json(db_status_json(empty_status()));
  co_return answer_json(db_status_json(db_status_snapshot(*state->session->shared, state->session->task)));
}

// Shared by the release command and the window-close path. It takes state.mu before subs_mu and
// does not suspend once subs_mu is held. The session itself keeps running, whatever number is
// released.
asio::awaitable<std::size_t> db_live_release_owner(DbLiveState& state, std::string owner) {
  auto guard = co_await state.mu.lock();
  if (!state.session) co_return 0;
  DbShared& shared = *state.session->shared;
  std::lock_guard lock(shared.subs_mu);
  co_return release_owner_subs(shared.subs, owner);
}

asio::awaitable<Answer> db_live_release(CommandContext ctx, OwnerArgs args) {
  auto state = ctx.states ? ctx.states->try_get<DbLiveState>() : nullptr;
  if (!state) co_return json(0);
  std::size_t n = co_await db_live_release_owner(*state, trim_space(args.owner));
  co_return json(n);
}

// Can be repeated: without a state or a session it answers null just the same.
asio::awaitable<Answer> db_live_stop(CommandContext ctx) {
  auto state = ctx.states ? ctx.states->try_get<DbLiveState>() : nullptr;
  if (!state) co_return json(nullptr);
  auto guard = co_await state->mu.lock();
  // Not waited for: the task stops at its next wait, and its unsent trades go with it.
  drop_session(*state);
  co_return json(nullptr);
}

// Takes the state by shared pointer, so it stays alive across the waits below.
asio::awaitable<void> db_live_shutdown(std::shared_ptr<DbLiveState> state, Duration wait) {
  std::optional<DbSession> session;
  {
    auto guard = co_await state->mu.lock();
    // Swapped out under the lock but waited for outside it, so other commands are not held up for
    // as long as `wait` and already find no session.
    session.swap(state->session);
  }
  if (!session) co_return;
  // The abort must come first, or the wait below would normally run to its full limit.
  session->task.abort();
  (void)co_await with_timeout(wait, session->task.wait());
}

// The label goes on untrimmed, whereas the release command trims its owner. A missing state counts
// as nothing released.
asio::awaitable<std::size_t> db_release_window_owner(ManagedStates& states, std::string label) {
  auto state = states.try_get<DbLiveState>();
  if (!state) co_return 0;
  co_return co_await db_live_release_owner(*state, std::move(label));
}

}  // namespace vm
