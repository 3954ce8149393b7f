/*
 * Answers tick and bar history requests over a connection of its own, cached with the live
 * session. A request checks its input, copies the session's login, waits for its turn, gets a
 * logged-in connection, and turns the replies into sorted JSON. Requests of one session share an
 * RthHistoryCache: the pacing lock is held for the whole request, so they run one at a time, while
 * the connection lock guards the cached connection. Locks are taken in the order pacing,
 * connection, state; code holding the state lock must not wait for the other two.
 */
#include "rithmic_live/history_plant.h"

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cmath>
#include <limits>

#include "core/echo.h"
#include "rithmic_live/feed_logic.h"

namespace vm {

namespace asio = boost::asio;

namespace {

constexpr const char* kNoSession = "No running Rithmic session.";

// Refuses a missing price, NaN, infinity, zero and negative values.
bool positive_price(const std::optional<double>& p) { return p && std::isfinite(*p) && *p > 0; }

// login_rejected_text with its first "rejected the login" made "rejected the history login".
std::string history_rejected_text(const RthClientError& e) {
  std::string text = login_rejected_text(e);
  constexpr std::string_view from = "rejected the login";
  if (auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), "rejected the history login");
  return text;
}

}  // namespace

// Without an app, with settings that are not an object, or with a value that is not a string, the
// extra CA file stays unset and the request goes on.
RpTransport rth_transport(const AppHandle* app, const RthLimits& limits) {
  RpTransport t;
  t.limits = limits.client;
  if (app) {
    const auto& s = app->settings();
    if (s.is_object()) {
      auto it = s.find(kRthCaFileSetting);
      if (it != s.end() && it->is_string()) t.extra_ca_file = it->get<std::string>();
    }
  }
  return t;
}

// Copies the login out under the lock, so the long request that follows does not hold it. The
// cache is shared, not copied; the shared pointer keeps it alive even if the session is stopped
// meanwhile.
asio::awaitable<Result<RthSessionConfig>> rth_running_session_config(RthLiveState& state) {
  auto guard = co_await state.lock.lock();
  if (!state.session || state.session->task.finished()) co_return fail(kNoSession);
  const RthSession& s = *state.session;
  co_return RthSessionConfig{s.user, s.password, s.system_name, s.url, s.history};
}

// Returns the guard, so the caller keeps its turn until it lets go of it. The gap counts from the
// end of the previous request: with a gap of 500 ms and 200 ms gone by, it sleeps 300. The first
// request of a session does not wait.
asio::awaitable<AsyncMutex::Guard> rth_history_pace(RthHistoryCache& cache, Duration gap) {
  auto guard = co_await cache.last_request_lock.lock();
  if (cache.last_request) {
    auto elapsed = std::chrono::steady_clock::now() - *cache.last_request;
    // Keeps the wait from growing beyond `gap`.
    if (elapsed < std::chrono::steady_clock::duration::zero()) elapsed = std::chrono::steady_clock::duration::zero();
    if (elapsed < gap) co_await sleep_for(gap - elapsed);
  }
  co_return guard;
}

asio::awaitable<Result<std::shared_ptr<RthPlant>>> rth_history_login(const RthSessionConfig& config,
                                                                     RthLiveState& state, const RthLimits& limits,
                                                                     const RpTransport& transport) {
  // Held through connect and login, so a second caller waits and then finds the cached connection
  // instead of logging in twice. A history logout waits here too.
  auto guard = co_await config.history->connection_lock.lock();
  if (config.history->connection) {
    if (config.history->connection->is_open()) co_return config.history->connection;
    // The gateway or the heartbeats ended it since the last request: a closed
    // connection is no logged-in one, so log in again rather than fail once.
    config.history->connection.reset();
  }

  auto built = rth_build_config(RthLogin{config.user, config.password, config.system_name, config.url});
  if (!built) co_return fail(built.error());

  auto connected =
      co_await with_timeout(limits.history_connect, RthPlant::connect(*built, rp::InfraType::history, transport));
  if (connected.timed_out()) co_return fail("Connecting to " + echo(config.url) + " (history) timed out.");
  if (!connected.value().ok()) co_return fail(connected.value().error().text());
  std::shared_ptr<RthPlant> plant = connected.value().value();

  auto login = co_await with_timeout(limits.history_login, plant->login());
  if (login.timed_out()) {
    // Each failure after the connect closes the connection before returning, since it is not
    // cached yet and nothing else would log it out.
    plant->close();
    co_return fail("Rithmic history login timed out.");
  }
  if (!login.value().ok()) {
    plant->close();
    const RthClientError& e = login.value().error();
    // A lost connection keeps its own text, as it does not mean that the login was refused.
    co_return fail(e.is_reconnect_kind() ? e.text() : history_rejected_text(e));
  }
  // A delivered reply can still carry a refusal, so an ok result alone does not mean logged in.
  const rp::Message& reply = login.value().value();
  if (reply.error) {
    plant->close();
    co_return fail("Rithmic rejected the history login: " + reply_detail(reply.rp_code, *reply.error));
  }

  std::optional<std::string> unique_user_id;
  // A reply of another type only leaves the id out of the line; the login still counts as
  // accepted.
  if (const auto* l = reply.as<rp::LoginReply>()) unique_user_id = l->unique_user_id;
  rth_write_diagnostic(rth_login_text("history", unique_user_id, local_time_at(std::chrono::system_clock::now())));

  // A stop may have taken the session out (and looked for a connection to log
  // out) while this login was under way; caching the connection now would
  // leave it logged in for a session that no longer exists.
  bool still_held = false;
  {
    auto state_guard = co_await state.lock.lock();
    // Compares the cache pointer, not just whether a session exists: a new session started
    // meanwhile, even with the same login, has another cache.
    still_held = state.session && state.session->history == config.history;
  }
  if (!still_held) {
    plant->close();
    co_return fail(kNoSession);
  }
  // The state lock is already free here, but the connection lock is not. A stop that takes the
  // session out just now waits for that lock in rth_history_logout and then finds this connection
  // to log out.
  config.history->connection = plant;
  co_return plant;
}

// Drops the cached connection only for errors of the reconnect kind, so that the next request logs
// in again. After a timeout or another error the connection stays cached.
asio::awaitable<Result<std::vector<rp::Message>>> rth_history_request(Timed<RthPlant::Replies> outcome,
                                                                      RthHistoryCache& cache,
                                                                      const std::shared_ptr<RthPlant>& used) {
  if (outcome.timed_out()) co_return fail("Rithmic did not finish the history request in time.");
  RthPlant::Replies& r = outcome.value();
  if (!r.ok()) {
    if (r.error().is_reconnect_kind()) {
      auto guard = co_await cache.connection_lock.lock();
      // The cache may hold a different connection by now, or none; only the one that failed is
      // removed.
      if (cache.connection == used) cache.connection.reset();
      guard.unlock();
      if (used) used->close();
    }
    co_return fail(r.error().text());
  }
  co_return std::move(r.value());
}

// Checked from the outside in: no result in time, then a client error, then an error in Rithmic's
// reply; what is left is an accepted logout.
RthLogoutOutcome rth_logout_outcome(const Timed<RthPlant::Reply>& result) {
  using Kind = RthLogoutOutcome::Kind;
  if (result.timed_out()) return {Kind::timed_out, {}};
  const RthPlant::Reply& r = result.value();
  if (!r.ok()) return {Kind::no_answer, r.error().text()};
  if (r.value().error) return {Kind::rithmic_said, reply_detail(r.value().rp_code, *r.value().error)};
  return {Kind::accepted, {}};
}

// The connection leaves the cache before the logout is sent, and the lock is held to the end, so a
// login for the same cache waits until the old connection is closed. Answers none when nothing was
// cached.
asio::awaitable<std::optional<RthLogoutOutcome>> rth_history_logout(RthHistoryCache& cache, Duration wait) {
  auto guard = co_await cache.connection_lock.lock();
  std::shared_ptr<RthPlant> plant = std::move(cache.connection);
  cache.connection.reset();
  if (!plant) co_return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto result = co_await with_deadline(deadline, plant->logout());
  RthLogoutOutcome outcome = rth_logout_outcome(result);
  rth_write_diagnostic(rth_logout_text("history", outcome));
  // Closed whatever the logout brought, a timeout included.
  plant->close();
  co_return outcome;
}

// Keeps the first error only; later ones do not replace it.
void first_reply_error(std::optional<std::string>& slot, const rp::Message& reply) {
  if (!slot && reply.error) slot = reply_detail(reply.rp_code, *reply.error);
}

nlohmann::ordered_json to_ordered_json(const RthTimeBar& b) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["time"] = b.time;
  j["open"] = b.open;
  j["high"] = b.high;
  j["low"] = b.low;
  j["close"] = b.close;
  j["volume"] = b.volume;
  j["bidVolume"] = b.bid_volume;
  j["askVolume"] = b.ask_volume;
  return j;
}

std::optional<Trade> tick_reply_to_trade(const rp::Message& reply) {
  const auto* t = reply.as<rp::TickBar>();
  if (!t || !positive_price(t->close_price) || t->data_bar_ssboe.empty()) return std::nullopt;
  // With two or more times the second is used, and the microseconds come from the same index, or
  // count as 0 if that list is shorter. Seconds {100, 101} with microseconds {0, 250000} give
  // 101250 ms.
  const std::size_t index = t->data_bar_ssboe.size() >= 2 ? 1 : 0;
  const std::int64_t usecs = index < t->data_bar_usecs.size() ? t->data_bar_usecs[index] : 0;
  Trade out;
  out.price = *t->close_price;
  out.t_ms = static_cast<std::int64_t>(t->data_bar_ssboe[index]) * 1000 + usecs / 1000;
  constexpr std::uint64_t kMaxSize = std::numeric_limits<std::uint32_t>::max();
  // A volume above the 32-bit maximum is capped there instead of wrapping around; a missing one
  // becomes 0.
  out.size = t->volume ? static_cast<std::uint32_t>(std::min(*t->volume, kMaxSize)) : 0;
  const std::uint64_t bid = t->bid_volume.value_or(0), ask = t->ask_volume.value_or(0);
  // A side is given only when the whole volume lies on one side: ask 3 with bid 0 gives 1, bid 3
  // with ask 0 gives -1, and 3 on both gives 0.
  out.s = ask > 0 && bid == 0 ? 1 : bid > 0 && ask == 0 ? -1 : 0;
  return out;
}

std::optional<RthTimeBar> bar_reply_to_bar(const rp::Message& reply) {
  const auto* b = reply.as<rp::TimeBar>();
  // A bar needs its marker and all four prices; missing volumes just become 0.
  if (!b || !b->marker || !positive_price(b->open_price) || !positive_price(b->high_price) ||
      !positive_price(b->low_price) || !positive_price(b->close_price))
    return std::nullopt;
  RthTimeBar out;
  // Seconds become milliseconds and move back by one minute, the bar length that run_history asks
  // for: marker 120 gives 60000. A different bar length would need a different shift.
  out.time = static_cast<std::int64_t>(*b->marker) * 1000 - 60000;
  out.open = *b->open_price;
  out.high = *b->high_price;
  out.low = *b->low_price;
  out.close = *b->close_price;
  out.volume = b->volume.value_or(0);
  out.bid_volume = b->bid_volume.value_or(0);
  out.ask_volume = b->ask_volume.value_or(0);
  return out;
}

namespace {

enum class HistoryKind { ticks, bars };

// Input is checked before any lock is taken, so a bad request neither waits for its turn nor
// delays the next one. The login may replace a closed connection, and a failed request is not
// repeated here.
asio::awaitable<Answer> run_history(CommandContext ctx, RthHistoryArgs args, HistoryKind kind) {
  auto names = check_symbol_exchange(args.symbol, args.exchange);
  if (!names) co_return std::move(names).take_error();
  auto window = check_history_window(args.start_ms, args.end_ms);
  if (!window) co_return std::move(window).take_error();
  auto state = ctx.states ? ctx.states->try_get<RthLiveState>() : nullptr;
  if (!state) co_return fail(kNoSession);
  auto config = co_await rth_running_session_config(*state);
  if (!config) co_return std::move(config).take_error();

  const RthLimits limits = state->limits;
  const RpTransport transport = rth_transport(ctx.app, limits);
  // The reference stays valid because `config` holds the shared pointer for as long as this
  // coroutine runs.
  RthHistoryCache& cache = *config->history;
  auto paced = co_await rth_history_pace(cache, limits.history_gap);
  // Whatever happens from here on (an error, an abort), the next request of
  // the session waits from this one's end. Declared after `paced` so it runs
  // while the lock is still held.
  struct StampOnExit {
    RthHistoryCache& cache;
    ~StampOnExit() { cache.last_request = std::chrono::steady_clock::now(); }
  } stamp{cache};

  auto plant = co_await rth_history_login(*config, *state, limits, transport);
  if (!plant) co_return std::move(plant).take_error();

  const std::string symbol = names->first, exchange = names->second;
  // Plain statements on purpose: g++ 12 mishandles co_await inside ?:.
  std::optional<Timed<RthPlant::Replies>> outcome;
  if (kind == HistoryKind::ticks) {
    outcome.emplace(co_await with_timeout(limits.tick_replay,
                                          (*plant)->tick_replay(symbol, exchange, window->start_s, window->end_s)));
  } else {
    outcome.emplace(co_await with_timeout(
        limits.bar_replay,
        (*plant)->time_bar_replay(symbol, exchange, rp::BarType::minute, 1, window->start_s, window->end_s)));
  }
  auto replies = co_await rth_history_request(std::move(*outcome), cache, *plant);
  if (!replies) co_return std::move(replies).take_error();

  std::optional<std::string> error;
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  if (kind == HistoryKind::ticks) {
    std::vector<Trade> trades;
    for (const auto& r : *replies) {
      first_reply_error(error, r);
      if (auto t = tick_reply_to_trade(r)) trades.push_back(*t);
    }
    // An error counts only when no reply was usable; otherwise the trades that did arrive are
    // answered and the error is dropped. No trades and no error give an empty array.
    if (trades.empty() && error) co_return fail("Rithmic: " + *error);
    // The stable sort keeps trades of the same millisecond in the order they arrived.
    std::stable_sort(trades.begin(), trades.end(), [](const Trade& a, const Trade& b) { return a.t_ms < b.t_ms; });
    for (const auto& t : trades) out.push_back(to_ordered_json(t));
  } else {
    std::vector<RthTimeBar> bars;
    for (const auto& r : *replies) {
      first_reply_error(error, r);
      if (auto b = bar_reply_to_bar(r)) bars.push_back(*b);
    }
    if (bars.empty() && error) co_return fail("Rithmic: " + *error);
    std::stable_sort(bars.begin(), bars.end(),
                     [](const RthTimeBar& a, const RthTimeBar& b) { return a.time < b.time; });
    for (const auto& b : bars) out.push_back(to_ordered_json(b));
  }
  co_return out;
}

}  // namespace

// Passes run_history's awaitable on without being a coroutine itself; that works because
// run_history takes its arguments by value and so keeps them in its own frame.
asio::awaitable<Answer> rth_history_ticks(CommandContext ctx, RthHistoryArgs args) {
  return run_history(std::move(ctx), std::move(args), HistoryKind::ticks);
}

asio::awaitable<Answer> rth_history_bars(CommandContext ctx, RthHistoryArgs args) {
  return run_history(std::move(ctx), std::move(args), HistoryKind::bars);
}

}  // namespace vm
