// Bodies of the rth_ commands and the shell's hooks into the Rithmic feed.
#include "rithmic_live/commands.h"

#include <boost/asio/this_coro.hpp>

#include "core/owner_subs.h"
#include "core/trade_records.h"
#include "core/unicode_text.h"
#include "rithmic_live/feed_logic.h"
#include "rithmic_live/history_plant.h"
#include "rithmic_live/live_session.h"
#include "rithmic_live/login.h"
#include "rithmic_live/rprotocol_client.h"
#include "rithmic_live/session_task.h"
#include "rithmic_live/state.h"
#include "rithmic_live/status.h"
#include "rithmic_live/stored_login.h"
#include "rithmic_live/system_list.h"
#include "runtime/deadline.h"
#include "runtime/executor.h"
#include "runtime/run_to_end.h"

namespace vm {

namespace asio = boost::asio;

namespace {

// The same words stand in a second constant in history_plant.cpp; changing only one makes the live
// and the history commands answer differently.
constexpr const char* kNoSession = "No running Rithmic session.";
// Only rth_live_start answers with this: rth_live_subscribe and rth_front_month report a missing
// state as no session, and rth_live_status gives an empty status.
constexpr const char* kNoState = "The Rithmic feed is not available.";

// Null both when the context carries no states and when they hold no Rithmic state, so callers
// need a single check.
std::shared_ptr<RthLiveState> live_state(const CommandContext& ctx) {
  return ctx.states ? ctx.states->try_get<RthLiveState>() : nullptr;
}

// Symbol and exchange must already have passed check_symbol_exchange: find_sub trims and
// upper-cases only the names it looks for, not the stored ones. Fields not set here keep the
// defaults of RthSub.
RthSub new_sub(std::string symbol, std::string exchange, std::string store_key, std::uint64_t generation,
               std::optional<std::string> owner) {
  RthSub s;
  s.symbol = std::move(symbol);
  s.exchange = std::move(exchange);
  s.store_key = std::move(store_key);
  s.generation = generation;
  s.owner = std::move(owner);
  return s;
}

// Writes the JSON out once just to learn whether it can be written; the text is dropped and `j`
// itself is the answer.
Answer json_answer(const nlohmann::ordered_json& j) {
  if (auto text = json_text(j); !text) return std::move(text).take_error();
  return j;
}

}  // namespace

// Joins the running session or starts a new one. The state lock is held from the check for a
// session until the new one is stored, so of two starts at once the second finds the session of
// the first and joins it. The login arguments matter only when a session is started; a start that
// joins one ignores them.
asio::awaitable<Answer> rth_live_start(CommandContext ctx, RthLiveStartArgs args) {
  auto checked = check_symbol_exchange(args.symbol, args.exchange);
  if (!checked) co_return std::move(checked).take_error();
  // Named, not bound: lambdas below capture them.
  std::string symbol = std::move(checked->first), exchange = std::move(checked->second);
  const std::string owner = args.owner.value_or("main");
  auto state = live_state(ctx);
  if (!state || !ctx.app) co_return fail(kNoState);

  auto guard = co_await state->lock.lock();
  if (state->session && state->session->task.finished()) {
    // A session that ended by itself (forced logout, refused login) gives way;
    // its cached history connection goes with it, without a logout.
    state->session->task.abort();
    state->session.reset();
  }

  if (state->session) {
    RthSession& session = *state->session;
    RthShared& shared = *session.shared;
    // True only for a refused claim. Otherwise the entry is reused or appended within the same
    // hold of the list lock, so no trade can be routed between the lookup and the change.
    bool taken_by_other = shared.subs.with([&](std::vector<RthSub>& subs) {
      OwnerClaim claim =
          claim_for_owner(subs, owner, [&](const RthSub& s) { return s.symbol == symbol && s.exchange == exchange; });
      if (claim.taken) return true;
      if (claim.at) {
        RthSub& sub = subs[*claim.at];
        // A repeated start takes over the new generation and store key, and the pending trades
        // have to go in the same step. flush_trades labels a batch with the entry's current
        // values, so trades collected under generation 4 would otherwise go out as generation 5.
        sub.generation = args.generation;
        sub.store_key = args.store_key;
        sub.pending.clear();
        sub.trades = 0;
        sub.last_trade_ms = 0;
        // collect_unsubscribed skips refused entries; clearing both marks makes it return this one
        // again. An entry that was not refused keeps its subscription and needs no new request.
        if (sub.rejected) {
          sub.rejected.reset();
          sub.subscribed = false;
          shared.subs_dirty.exchange(true);
        }
        return false;
      }
      subs.push_back(new_sub(symbol, exchange, args.store_key, args.generation, owner));
      shared.subs_dirty.exchange(true);
      return false;
    });
    if (taken_by_other) co_return fail(symbol_taken_text(symbol));
    // Read before the unlock: once the lock is free, a stop may take away the session that
    // `shared` and the task belong to.
    RthLiveStatus status = rth_status_snapshot(shared, session.task);
    guard.unlock();
    co_return live_status_answer(status);
  }

  // No session: resolve the login and start one.
  const LoginPlace place = login_place(ctx);
  std::optional<StoredLogin> saved = load_stored_login(place);
  LoginRequest request;
  // From here on an absent user, password or system name looks the same as an empty one; only the
  // address stays optional.
  request.user = args.user.value_or("");
  request.password = args.password.value_or("");
  request.system_name = args.system_name.value_or("");
  request.url = args.url;
  request.remember = args.remember;
  const std::string default_url = rth_default_gateway(*ctx.app);
  auto resolved = resolve_login(request, saved, default_url);
  if (!resolved) co_return std::move(resolved).take_error();
  ResolvedLogin login = std::move(*resolved);
  // The result is dropped, so a failed clear does not keep the session from starting;
  // rth_creds_clear does report it.
  if (login.clear) (void)clear_stored_login(place);

  // List and status are filled before the task is spawned, so its first look finds the
  // subscription and a status marked as running.
  auto shared = std::make_shared<RthShared>();
  shared->subs.with([&](std::vector<RthSub>& subs) {
    subs.push_back(new_sub(symbol, exchange, args.store_key, args.generation, owner));
  });
  shared->status.with([&](RthStatus& s) {
    s = RthStatus{};
    s.running = true;
    s.system_name = login.system_name;
  });

  RthTaskInputs inputs;
  inputs.app = ctx.app;
  inputs.states = ctx.states;
  inputs.login = RthLogin{login.user, login.password, login.system_name, login.url};
  inputs.shared = shared;
  inputs.save = login.save;
  inputs.limits = state->limits;
  if (state->hooks) inputs.hooks = *state->hooks;
  auto ex = co_await asio::this_coro::executor;
  // The inputs move into the closure and from there into the session coroutine; the lambda is
  // mutable because moving out of a capture changes it.
  TaskHandle<void> task = spawn_task_fn(ex, [inputs = std::move(inputs)]() mutable -> asio::awaitable<void> {
    co_await rth_live_session_task(std::move(inputs));
  });
  // Taken here because `task` is moved into the session below.
  RthLiveStatus status = rth_status_snapshot(*shared, task);

  RthSession session;
  // The login stays with the session because history requests log in on their own later, through
  // rth_running_session_config.
  session.user = login.user;
  session.password = login.password;
  session.system_name = login.system_name;
  session.url = login.url;
  session.task = std::move(task);
  session.shared = shared;
  // Each new session gets its own cache. rth_history_login compares this pointer to see whether
  // the session it logged in for is still the current one.
  session.history = std::make_shared<RthHistoryCache>();
  state->session = std::move(session);
  guard.unlock();
  co_return live_status_answer(status);
}

// Adds an entry without an owner to a running session and never starts one. If the pair is already
// listed, that entry keeps its store key and generation, the ones given here go unused, and
// `created` is false.
asio::awaitable<Answer> rth_live_subscribe(CommandContext ctx, RthLiveSubscribeArgs args) {
  auto checked = check_symbol_exchange(args.symbol, args.exchange);
  if (!checked) co_return std::move(checked).take_error();
  // Named, not bound: lambdas below capture them.
  std::string symbol = std::move(checked->first), exchange = std::move(checked->second);
  auto state = live_state(ctx);
  if (!state) co_return fail(kNoSession);
  auto guard = co_await state->lock.lock();
  if (!state->session || state->session->task.finished()) co_return fail(kNoSession);
  RthShared& shared = *state->session->shared;
  const bool created = shared.subs.with([&](std::vector<RthSub>& subs) {
    for (const auto& sub : subs)
      if (sub.symbol == symbol && sub.exchange == exchange) return false;
    subs.push_back(new_sub(symbol, exchange, args.store_key, args.generation, std::nullopt));
    // Set while the list is still locked, so the task that clears the flag finds the entry.
    shared.subs_dirty.exchange(true);
    return true;
  });
  RthLiveStatus status = rth_status_snapshot(shared, state->session->task);
  guard.unlock();
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  answer["created"] = created;
  answer["status"] = to_ordered_json(status);
  co_return json_answer(answer);
}

asio::awaitable<Answer> rth_live_status(CommandContext ctx) {
  auto state = live_state(ctx);
  if (!state) co_return live_status_answer(rth_empty_status());
  auto guard = co_await state->lock.lock();
  RthLiveStatus status =
      state->session ? rth_status_snapshot(*state->session->shared, state->session->task) : rth_empty_status();
  guard.unlock();
  co_return live_status_answer(status);
}

// Takes the state by reference, so the caller must keep it alive while this is suspended; both
// callers here hold a shared_ptr in their own frame. It leaves the session running, even if no
// owner remains.
asio::awaitable<std::size_t> rth_live_release_owner(RthLiveState& state, std::string owner) {
  auto guard = co_await state.lock.lock();
  if (!state.session) co_return 0;
  co_return state.session->shared->subs.with(
      [&](std::vector<RthSub>& subs) { return release_owner_subs(subs, owner); });
}

asio::awaitable<Answer> rth_live_release(CommandContext ctx, OwnerArgs args) {
  auto state = live_state(ctx);
  if (!state) co_return nlohmann::ordered_json(0);
  // Trimmed here, while rth_release_window_owner passes its label on unchanged.
  std::string owner = trim_space(args.owner);
  std::size_t n = co_await rth_live_release_owner(*state, std::move(owner));
  co_return nlohmann::ordered_json(n);
}

// Polls at most every 10 ms; with 25 ms left it sleeps 10, 10 and then about 5. The task is
// checked before the clock, so one that finished right at the deadline still reports its outcome.
asio::awaitable<RthTaskWait> rth_await_task(const TaskHandle<void>& task,
                                            std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (task.finished()) {
      auto outcome = task.outcome();
      // A finished task without an outcome, or with one that did not return normally, counts as
      // failed.
      co_return outcome && outcome->returned() ? RthTaskWait::ended : RthTaskWait::failed;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) co_return RthTaskWait::deadline_passed;
    co_await sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(10)));
  }
}

// Takes the session out first, then asks its task to stop, logs the history connection out, waits
// for the task and finally aborts it. Of two stops at once, the second finds no session and
// returns at once.
asio::awaitable<void> rth_shutdown_session(std::shared_ptr<RthLiveState> state, Duration wait) {
  std::optional<RthSession> session;
  {
    // The lock must be free again before the history logout. rth_history_login takes the state
    // lock while holding the connection lock, so waiting for the connection lock with the state
    // lock held could leave both stuck.
    auto guard = co_await state->lock.lock();
    session = std::move(state->session);
    // A moved-from optional still counts as engaged; without this reset the state would seem to
    // have a session.
    state->session.reset();
  }
  if (!session) co_return;
  session->shared->stop_requested.exchange(true);
  if (session->history) (void)co_await rth_history_logout(*session->history, wait);
  // Counted from the end of the history logout, so a slow logout does not use up the task's time.
  // The task gets the full wait plus the grace.
  const auto deadline = std::chrono::steady_clock::now() + wait + state->limits.task_grace;
  (void)co_await rth_await_task(session->task, deadline);
  // Reached whether the task ended, failed or ran past the deadline, as the result of the wait is
  // ignored.
  session->task.abort();
  session.reset();
}

// Answers null whether or not there was a session to stop.
asio::awaitable<Answer> rth_live_stop(CommandContext ctx) {
  auto state = live_state(ctx);
  if (state) co_await rth_shutdown_session(state, state->limits.stop_wait);
  co_return nlohmann::ordered_json(nullptr);
}

asio::awaitable<Answer> rth_front_month(CommandContext ctx, RthSymbolArgs args) {
  auto checked = check_symbol_exchange(args.symbol, args.exchange);
  if (!checked) co_return std::move(checked).take_error();
  // Named, not bound: lambdas below capture them.
  std::string symbol = std::move(checked->first), exchange = std::move(checked->second);
  auto state = live_state(ctx);
  if (!state) co_return fail(kNoSession);
  std::shared_ptr<RthPlant> plant;
  {
    // Only the pointer is copied under the lock; the request runs after it is released, so a stop
    // or status call need not wait for Rithmic's answer.
    auto guard = co_await state->lock.lock();
    if (!state->session || state->session->task.finished()) co_return fail(kNoSession);
    plant = state->session->shared->ticker.copy();
  }
  if (!plant) co_return fail("Rithmic is not logged in yet.");
  const auto deadline = std::chrono::steady_clock::now() + state->limits.front_month;
  auto result = co_await with_deadline(deadline, plant->front_month(symbol, exchange));
  plant.reset();
  if (result.timed_out()) co_return fail("Rithmic did not answer the front-month check in time.");
  RthPlant::Reply& reply = result.value();
  // Failures come at two levels: a reply that is not ok is the client's own error, while an error
  // inside a delivered message came from Rithmic and gets its name in front.
  if (!reply.ok()) co_return fail(reply.error().text());
  const rp::Message& m = reply.value();
  if (m.error) co_return fail("Rithmic: " + reply_detail(m.rp_code, *m.error));
  const auto* fm = m.as<rp::FrontMonth>();
  if (m.template_id != rp::kResponseFrontMonth || !fm)
    co_return fail("Rithmic answered the front-month check with an unexpected message.");
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  // Names missing from the reply fall back to the checked ones from the request; the two fields
  // below are left out instead when the reply lacks them.
  answer["symbol"] = fm->symbol ? *fm->symbol : symbol;
  answer["exchange"] = fm->exchange ? *fm->exchange : exchange;
  if (fm->trading_symbol) {
    std::string ts = trim_upper(*fm->trading_symbol);
    if (!ts.empty()) answer["tradingSymbol"] = ts;
  }
  if (fm->is_front_month_symbol) answer["isFrontMonth"] = *fm->is_front_month_symbol;
  co_return json_answer(answer);
}

asio::awaitable<Answer> rth_list_systems(CommandContext ctx, RthListSystemsArgs args) {
  // A missing feed state is no error here: the default limits are used and the list is still
  // fetched.
  auto state = live_state(ctx);
  // Only the limits are read; the command never touches the live session.
  const RthLimits limits = state ? state->limits : RthLimits{};
  auto list = co_await rth_fetch_system_list(ctx.app, std::move(args.url), limits);
  if (!list) co_return std::move(list).take_error();
  // The names come from the gateway: a text that is not UTF-8 cannot be
  // answered, and the writer's reason is the command's error.
  nlohmann::ordered_json answer = to_ordered_json(*list);
  if (auto text = json_text(answer); !text) co_return std::move(text).take_error();
  co_return answer;
}

asio::awaitable<Answer> rth_load_ticks(CommandContext ctx, RthHistoryArgs args) {
  co_return co_await rth_history_ticks(std::move(ctx), std::move(args));
}

asio::awaitable<Answer> rth_load_time_bars(CommandContext ctx, RthHistoryArgs args) {
  co_return co_await rth_history_bars(std::move(ctx), std::move(args));
}

Answer rth_creds_status(const CommandContext& ctx) {
  return nlohmann::json(to_ordered_json(stored_login_status(login_place(ctx))));
}

Answer rth_creds_clear(const CommandContext& ctx) {
  auto st = clear_stored_login(login_place(ctx));
  if (!st) return std::move(st).take_error();
  return nlohmann::json(nullptr);
}

asio::awaitable<std::size_t> rth_release_window_owner(ManagedStates& states, std::string label) {
  auto state = states.try_get<RthLiveState>();
  if (!state) co_return 0;
  co_return co_await rth_live_release_owner(*state, std::move(label));
}

// Works without a state too: the default limits then apply and only the open connections are
// ended. The deadline is fixed before the shutdown starts, so time spent there is taken from what
// rth_end_all_connections gets.
void rth_exit_logout(std::shared_ptr<RthLiveState> state, const asio::any_io_executor& ex) {
  const RthLimits limits = state ? state->limits : RthLimits{};
  const auto deadline = std::chrono::steady_clock::now() + limits.exit_bound;
  // When the bound passes, what the shutdown has not done yet is left undone.
  if (state) (void)run_to_end(ex, rth_shutdown_session(state, limits.exit_wait), limits.exit_bound);
  // Then whatever connection is still open (a history or system-list request
  // in flight, a connect the session's stop abandoned) ends too, and the exit
  // waits, within what is left of the bound, until the coroutines that hold
  // them have finished on the runtime's threads.
  (void)rth_end_all_connections(deadline);
}

void rth_shutdown_at_exit(ManagedStates& states, const asio::any_io_executor& ex) {
  rth_exit_logout(states.try_get<RthLiveState>(), ex);
}

}  // namespace vm
