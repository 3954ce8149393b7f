/*
 * Runs one ticker-plant session as a coroutine that loops over whole connection attempts: back
 * off, clear the subscription marks, build the configuration, connect, log in, subscribe, then
 * receive until something ends the loop. Trouble that may pass leads back to the top, while a
 * refused login or configuration, a forced logout or a stop ends the coroutine with `running`
 * false. Commands and task meet in RthShared, through two flags, the status, the list and the
 * ticker handle. handle_message decides whether a message ends the receive loop, and one subscribe
 * pass serves both a new connection and later list changes.
 */
#include "rithmic_live/session_task.h"

#include <boost/asio/this_coro.hpp>

#include "rithmic_live/client_error.h"
#include "rithmic_live/history_plant.h"
#include "runtime/deadline.h"

namespace vm {

namespace asio = boost::asio;

namespace {

class ClientLink final : public RthTickerLink {
 public:
  explicit ClientLink(std::shared_ptr<RthPlant> plant) : plant_(std::move(plant)), stream_(plant_->open_stream()) {}
  asio::awaitable<RthPlant::Reply> login() override { co_return co_await plant_->login(); }
  asio::awaitable<RthPlant::Reply> logout() override { co_return co_await plant_->logout(); }
  asio::awaitable<RthPlant::Reply> subscribe(std::string symbol, std::string exchange) override {
    co_return co_await plant_->subscribe_market_data(std::move(symbol), std::move(exchange));
  }
  asio::awaitable<RpStream::Item> next() override { co_return co_await stream_.next(); }
  void close() override { plant_->close(); }
  std::shared_ptr<RthPlant> handle() override { return plant_; }

 private:
  // Declared before stream_ because members are initialised in this order and stream_ is opened
  // through plant_.
  std::shared_ptr<RthPlant> plant_;
  RpStream stream_;
};

class ClientConnector final : public RthTickerConnector {
 public:
  explicit ClientConnector(RpTransport t) : transport_(std::move(t)) {}
  asio::awaitable<RpResult<std::shared_ptr<RthTickerLink>>> connect(RthClientConfig config) override {
    // transport_ is passed on without a move, because the session task calls connect() on the same
    // connector for each attempt.
    auto c = co_await RthPlant::connect(config, rp::InfraType::ticker, transport_);
    if (!c.ok()) co_return c.error();
    co_return std::shared_ptr<RthTickerLink>(std::make_shared<ClientLink>(c.value()));
  }

 private:
  RpTransport transport_;
};

// Why the receive loop was left.
struct LeaveReason {
  // An error leads to a reconnect and is the one kind whose text is used; the other two end the
  // task.
  enum class Kind { error, forced_logout, stop } kind = Kind::error;
  std::string text;
};

// Prefers the second code entry: {"7", "no permission"} gives "no permission", {"7"} gives "7",
// and an empty list gives the fixed sentence.
std::string reject_reason(const rp::Message& m) {
  if (m.rp_code.size() >= 2) return m.rp_code[1];
  if (m.rp_code.size() == 1) return m.rp_code[0];
  return "Rithmic rejected a request.";
}

// The receive table: none to stay in the loop, or why to leave it.
std::optional<LeaveReason> handle_message(RthShared& shared, const rp::Message& m, std::int64_t now_ms) {
  using K = LeaveReason::Kind;
  // Tested before the error field, so a forced logout that also carries an error ends the task
  // instead of starting a reconnect.
  if (m.template_id == rp::kForcedLogout) return LeaveReason{K::forced_logout, {}};
  if (m.error && m.error->is_reconnect_kind()) return LeaveReason{K::error, m.error->text()};
  // An error of another kind does not cost the connection: it is shown in the status and the loop
  // goes on.
  if (m.error) {
    shared.status.with([&](RthStatus& s) {
      s.last_msg_ms = now_ms;
      s.last_error = m.error->text();
    });
    return std::nullopt;
  }
  // A missing snapshot flag counts as a live trade. Snapshots, and messages whose body is not a
  // LastTrade, only refresh the time of the last message.
  if (m.template_id == rp::kLastTrade) {
    const auto* t = m.as<rp::LastTrade>();
    // A snapshot repeats the last trade from the plant's database after each
    // subscribe; routing it would count that trade again on every reconnect.
    if (t && !t->is_snapshot.value_or(false)) {
      route_last_trade(shared, t->fields, now_ms);
      return std::nullopt;
    }
    shared.status.with([&](RthStatus& s) { s.last_msg_ms = now_ms; });
    return std::nullopt;
  }
  if (m.template_id == rp::kReject) {
    std::string text = "Rithmic: " + reject_reason(m);
    shared.status.with([&](RthStatus& s) {
      s.last_msg_ms = now_ms;
      s.last_error = std::move(text);
    });
    return std::nullopt;
  }
  // These two notices concern the connection itself, so they leave the loop as errors and the task
  // reconnects.
  if (m.notice == rp::Notice::connection_error) return LeaveReason{K::error, "The Rithmic connection dropped."};
  if (m.notice == rp::Notice::heartbeat_timeout) return LeaveReason{K::error, "Rithmic stopped answering heartbeats."};
  shared.status.with([&](RthStatus& s) { s.last_msg_ms = now_ms; });
  return std::nullopt;
}

asio::awaitable<void> real_sleep(Duration d) { co_await sleep_for(d); }

void set_ticker(RthShared& shared, std::shared_ptr<RthPlant> h) { shared.ticker.set(std::move(h)); }

}  // namespace

std::shared_ptr<RthTickerConnector> rth_client_connector(RpTransport transport) {
  return std::make_shared<ClientConnector>(std::move(transport));
}

asio::awaitable<std::optional<std::string>> rth_live_subscribe_symbol(RthTickerLink& link, RthShared& shared,
                                                                      Duration limit) {
  // Works on a copy taken under the lock, since the lock must not be held across the awaits below.
  // Entries are never removed from the list, so a copied position still names the same entry when
  // its reply arrives, even if others were added meanwhile.
  std::vector<UnsubscribedSub> todo = shared.subs.with([](std::vector<RthSub>& s) { return collect_unsubscribed(s); });
  for (const UnsubscribedSub& u : todo) {
    auto r = co_await with_timeout(limit, link.subscribe(u.symbol, u.exchange));
    if (r.timed_out()) co_return "Subscribing " + u.symbol + " timed out.";
    RthPlant::Reply& reply = r.value();
    std::optional<std::string> rejected;
    if (!reply.ok()) {
      // A broken connection ends the pass without marking this entry or the ones after it; the
      // next attempt clears all marks and asks again. Other errors refuse this symbol alone, and
      // the pass goes on.
      if (reply.error().is_reconnect_kind()) co_return reply.error().text();
      rejected = reply.error().text();
    } else if (reply.value().error) {
      rejected = reply_detail(reply.value().rp_code, *reply.value().error);
    }
    // Sets exactly one of the two marks: a refusal text leaves `subscribed` false, no text makes
    // it true. Either mark keeps the entry out of later passes on this connection.
    shared.subs.with([&](std::vector<RthSub>& subs) {
      if (u.position >= subs.size()) return;
      RthSub& sub = subs[u.position];
      sub.rejected = rejected;
      sub.subscribed = !rejected;
    });
  }
  co_return std::nullopt;
}

asio::awaitable<void> rth_live_session_task(RthTaskInputs in) {
  using K = LeaveReason::Kind;
  // `in` is taken by value and lives in the coroutine frame, so these references hold across every
  // await. `in.shared` must not be null.
  RthShared& shared = *in.shared;
  const RthLimits& limits = in.limits;
  // Defaults are filled in once, before the loop, so all attempts share one connector and one
  // clock.
  if (!in.hooks.connector) in.hooks.connector = rth_client_connector(rth_transport(in.app, limits));
  if (!in.hooks.clock) in.hooks.clock = std::make_shared<SystemClock>();
  Clock& clock = *in.hooks.clock;
  Backoff backoff(limits.feed);
  bool first = true;
  auto set_status = [&](auto&& f) { shared.status.with(f); };

  for (;;) {
    // 2. Before an attempt.
    if (shared.stop_requested.load()) {
      // Each way back to the top has closed its link or never had one, so there is nothing to log
      // out of here.
      set_status([](RthStatus& s) {
        s.running = false;
        s.connected = false;
        s.logged_in = false;
      });
      co_return;
    }
    // The first attempt neither waits nor counts: one attempt and two retries leave `reconnects`
    // at 2.
    if (!first) {
      Duration wait = backoff.take();
      if (in.hooks.sleep) {
        auto sleeper = in.hooks.sleep;
        co_await sleeper(wait);
      } else {
        co_await real_sleep(wait);
      }
      set_status([](RthStatus& s) { s.reconnects += 1; });
    }
    // 3. Attempt.
    first = false;
    set_ticker(shared, nullptr);
    // Marks belong to one connection, so refused entries get another try as well. The first pass
    // will cover every entry listed now, which is why the dirty flag can be lowered here.
    shared.subs.with([&](std::vector<RthSub>& subs) {
      shared.subs_dirty.exchange(false);
      for (auto& sub : subs) {
        sub.subscribed = false;
        sub.rejected.reset();
      }
    });
    // 4. Configuration: never retried.
    auto config = rth_build_config(in.login);
    if (!config) {
      std::string text = config.error();
      set_status([&](RthStatus& s) {
        s.last_error = text;
        s.running = false;
        s.connected = false;
      });
      co_return;
    }
    // 5. Connect.
    auto connector = in.hooks.connector;
    RthClientConfig cfg = *config;
    auto connected = co_await with_timeout(limits.connect, connector->connect(std::move(cfg)));
    // The timeout is tested first so that value() is not read when the wait gave no result.
    if (connected.timed_out() || !connected.value().ok()) {
      std::string text =
          connected.timed_out() ? "Connecting to " + in.login.url + " timed out." : connected.value().error().text();
      set_status([&](RthStatus& s) {
        s.last_error = text;
        s.connected = false;
      });
      continue;
    }
    std::shared_ptr<RthTickerLink> link = connected.value().value();
    set_status([](RthStatus& s) {
      s.connected = true;
      s.logged_in = false;
    });

    // 6. Login.
    auto login = co_await with_timeout(limits.login, link->login());
    {
      // Login can fail in three ways: no answer in time, a failed request, or a reply that carries
      // an error. A timeout is retried; the other two set `ends` unless the error is of the
      // reconnect kind, because a retry would send the same login again.
      std::optional<std::string> error;
      bool ends = false;
      if (login.timed_out()) {
        error = "Rithmic login timed out.";
      } else if (!login.value().ok()) {
        const RthClientError& e = login.value().error();
        ends = !e.is_reconnect_kind();
        error = ends ? login_rejected_text(e) : e.text();
      } else if (const rp::Message& reply = login.value().value(); reply.error) {
        ends = !reply.error->is_reconnect_kind();
        std::string detail = reply_detail(reply.rp_code, *reply.error);
        error = ends ? "Rithmic rejected the login: " + detail : detail;
      }
      // `logged_in` needs no change here, as it was set false when the link came up. `running`
      // stays true on a retry, so the session still shows as alive during the back-off.
      if (error) {
        link->close();
        set_status([&](RthStatus& s) {
          s.connected = false;
          s.last_error = *error;
          if (ends) s.running = false;
        });
        if (ends) co_return;
        continue;
      }
    }

    // 7. Accepted login.
    const rp::Message& reply = login.value().value();
    std::optional<std::string> unique_user_id;
    const auto* lr = reply.as<rp::LoginReply>();
    if (lr) unique_user_id = lr->unique_user_id;
    const std::int64_t login_ms = clock.wall_ms();
    set_status([&](RthStatus& s) {
      s.logged_in = true;
      s.last_error.reset();
      s.last_msg_ms = login_ms;
      if (lr) {
        s.fcm_id = lr->fcm_id;
        s.ib_id = lr->ib_id;
      }
    });
    rth_write_diagnostic(rth_login_text("ticker", unique_user_id, local_time_at(clock.wall_now())));
    // From here commands can use this connection, so each path that gives it up must set the
    // handle back to null.
    set_ticker(shared, link->handle());
    // A stop that came in meanwhile may belong to a user who also deleted the
    // saved login: saving now would bring it back, so the save is dropped.
    if (in.save && !shared.stop_requested.load()) {
      // Emptying in.save limits saving to one try per task, even when it fails; a later reconnect
      // does not write again. The result goes to `login_saved` and does not end the session.
      StoredLogin login_to_save = std::move(*in.save);
      in.save.reset();
      // Without a save hook the place is derived from in.app, which must then not be null.
      Status saved = in.hooks.save ? in.hooks.save(login_to_save)
                                   : save_stored_login(login_place(*in.app, in.states), login_to_save);
      const bool ok = saved.ok();
      set_status([&](RthStatus& s) { s.login_saved = ok; });
    }
    // Reset after an accepted login, not after a bare connect, so a plant that accepts connections
    // but fails logins does not restart the back-off each time.
    backoff.reset();

    // 8. First subscribe pass.
    auto first_pass = co_await rth_live_subscribe_symbol(*link, shared, limits.subscribe);
    if (first_pass) {
      // The handle copied above belongs to this connection, which is given up.
      set_ticker(shared, nullptr);
      link->close();
      set_status([&](RthStatus& s) {
        s.last_error = *first_pass;
        s.connected = false;
        s.logged_in = false;
      });
      continue;
    }
    auto last_flush = clock.mono_now();
    // Moves last_flush on even without an app, so the interval test below does not hold for every
    // message from then on.
    auto flush = [&] {
      if (in.app) flush_trades(in.app->events(), shared);
      last_flush = clock.mono_now();
    };

    // 9-10. Receive.
    LeaveReason leave;
    for (;;) {
      if (shared.stop_requested.load()) {
        leave = {K::stop, {}};
        break;
      }
      // The flag is lowered before the pass runs, so a change made during the pass raises it again
      // and gets a pass of its own on a later turn.
      if (shared.subs_dirty.exchange(false)) {
        auto pass = co_await rth_live_subscribe_symbol(*link, shared, limits.subscribe);
        if (pass) {
          leave = {K::error, *pass};
          break;
        }
      }
      // The wait is bounded so that a silent stream still comes back to the stop and dirty checks
      // above. A timeout is no error; the quiet moment is used to flush.
      auto item = co_await with_timeout(limits.receive_wait, link->next());
      if (item.timed_out()) {
        flush();
        continue;
      }
      RpStream::Item& it = item.value();
      if (it.kind == RpStream::Item::Kind::lagged) {
        const auto lost = it.lost;
        // Lost messages are counted and the connection is kept.
        set_status([&](RthStatus& s) { s.lagged += lost; });
        continue;
      }
      if (it.kind == RpStream::Item::Kind::closed) {
        leave = {K::error, "The Rithmic connection closed."};
        break;
      }
      auto left = handle_message(shared, it.message, clock.wall_ms());
      if (left) {
        leave = std::move(*left);
        break;
      }
      // Measured on the monotonic clock, so a change of the wall time cannot stall or hurry the
      // batches. With an interval of 250 ms, messages 100 and 200 ms after the last flush wait,
      // and one at 260 ms flushes.
      if (clock.mono_now() - last_flush >= limits.feed.flush_every) flush();
    }

    // 11. Leaving the loop.
    flush();
    // The flush just above sends trades routed since the last batch, whatever the reason for
    // leaving. The handle is withdrawn before the link is closed, so commands stop picking it up
    // first.
    set_ticker(shared, nullptr);
    if (leave.kind == K::error) {
      link->close();
      set_status([&](RthStatus& s) {
        s.connected = false;
        s.logged_in = false;
        s.last_error = leave.text;
      });
      continue;
    }
    // No reconnect here: a new login could in turn end the session that displaced this one.
    if (leave.kind == K::forced_logout) {
      link->close();
      set_status([](RthStatus& s) {
        s.running = false;
        s.connected = false;
        s.logged_in = false;
        s.forced_logout = true;
        s.last_error = std::string(kRthForcedLogoutText);
      });
      co_return;
    }
    // The logout wait is bounded and its outcome only goes to the diagnostic text; the link is
    // closed and the task ends even if the plant does not answer.
    auto out = co_await with_timeout(limits.ticker_logout, link->logout());
    rth_write_diagnostic(rth_logout_text("ticker", rth_logout_outcome(out)));
    link->close();
    set_status([](RthStatus& s) {
      s.logged_in = false;
      s.running = false;
      s.connected = false;
    });
    co_return;
  }
}

}  // namespace vm
