/*
 * Turns Rithmic feed messages into trades, keeps them per subscription and hands them on in
 * batches. route_last_trade converts a message, finds its subscription and parks the trade in that
 * entry's pending list, which flush_trades later empties and emits. Both work on RthShared, whose
 * list and status are locked one after the other and never nested. The remaining functions open no
 * connection either: they check names, logins and time windows before a request is made and word
 * the lines for standard error.
 */
#include "rithmic_live/feed_logic.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "core/echo.h"
#include "core/unicode_text.h"

namespace vm {

// The symbol is checked first, so when both are blank the message is about the symbol. " es " with
// "cme" gives "ES" and "CME".
Result<std::pair<std::string, std::string>> check_symbol_exchange(std::string_view symbol, std::string_view exchange) {
  std::string sym = trim_upper(symbol);
  if (sym.empty()) return fail("No symbol to subscribe.");
  std::string exch = trim_upper(exchange);
  if (exch.empty()) return fail("No exchange for " + echo(sym) + ".");
  return std::pair{std::move(sym), std::move(exch)};
}

// Without an exchange, or with a blank one, the first entry for the symbol wins: given ES on CME
// and then ES on another exchange, a message naming only ES goes to CME. The stored names are
// compared as they are.
std::optional<std::size_t> find_sub(const std::vector<RthSub>& subs, std::string_view symbol,
                                    const std::optional<std::string_view>& exchange) {
  std::string key_symbol = trim_upper(symbol);
  std::optional<std::string> key_exchange;
  if (exchange) {
    std::string e = trim_upper(*exchange);
    if (!e.empty()) key_exchange = std::move(e);
  }
  for (std::size_t i = 0; i < subs.size(); ++i) {
    if (subs[i].symbol != key_symbol) continue;
    if (key_exchange && subs[i].exchange != *key_exchange) continue;
    return i;
  }
  return std::nullopt;
}

// `position` is valid only while the list stays unchanged; the copied names let a caller find the
// entry again later.
std::vector<UnsubscribedSub> collect_unsubscribed(const std::vector<RthSub>& subs) {
  std::vector<UnsubscribedSub> out;
  for (std::size_t i = 0; i < subs.size(); ++i)
    if (!subs[i].subscribed && !subs[i].rejected) out.push_back({subs[i].symbol, subs[i].exchange, i});
  return out;
}

std::optional<Trade> last_trade_to_trade(const LastTradeFields& m) {
  if (!m.trade_price || !std::isfinite(*m.trade_price) || !(*m.trade_price > 0)) return std::nullopt;
  std::int64_t t_ms = 0;
  // The source time wins over the plain one, and its nanoseconds win over its microseconds. Source
  // second 1700000000 with 250500 microseconds gives n = 250500000, which adds 250 ms:
  // 1700000000250. Seconds are widened to 64 bits before multiplying, as the product does not fit
  // 32.
  if (m.source_ssboe) {
    std::int64_t n = 0;
    if (m.source_nsecs)
      n = static_cast<std::int64_t>(*m.source_nsecs);
    else if (m.source_usecs)
      n = static_cast<std::int64_t>(*m.source_usecs) * 1000;
    t_ms = static_cast<std::int64_t>(*m.source_ssboe) * 1000 + n / 1000000;
  } else if (m.ssboe) {
    std::int64_t us = m.usecs ? static_cast<std::int64_t>(*m.usecs) : 0;
    t_ms = static_cast<std::int64_t>(*m.ssboe) * 1000 + us / 1000;
  } else {
    return std::nullopt;
  }
  Trade t;
  t.t_ms = t_ms;
  t.price = *m.trade_price;
  // A missing, zero or negative size becomes 0 and the trade is still used.
  t.size = m.trade_size && *m.trade_size > 0 ? static_cast<std::uint32_t>(*m.trade_size) : 0;
  // Buy gives 1 and sell -1; an absent or different aggressor gives 0.
  t.s = !m.aggressor ? 0 : *m.aggressor == 1 ? 1 : *m.aggressor == 2 ? -1 : 0;
  return t;
}

TradeRoute route_last_trade(RthShared& shared, const LastTradeFields& m, std::int64_t now_ms) {
  std::optional<Trade> trade = last_trade_to_trade(m);
  if (!trade) {
    // An unusable message still shows that the feed is alive, so the time of the last message
    // moves on.
    shared.status.with([&](RthStatus& s) { s.last_msg_ms = now_ms; });
    return TradeRoute::unusable;
  }
  std::optional<std::string_view> exchange;
  if (m.exchange) exchange = std::string_view(*m.exchange);
  bool found = shared.subs.with([&](std::vector<RthSub>& subs) {
    // A missing symbol is looked up as an empty one. Names that passed check_symbol_exchange are
    // not empty, so such a trade ends up counted as unrouted.
    auto pos = find_sub(subs, m.symbol ? std::string_view(*m.symbol) : std::string_view(), exchange);
    if (!pos) return false;
    RthSub& sub = subs[*pos];
    sub.trades += 1;
    // This is the trade's own time, while `last_msg_ms` below takes the caller's clock.
    sub.last_trade_ms = trade->t_ms;
    sub.pending.push_back(*trade);
    return true;
  });
  // Taken after `subs` is released: the two are never held together.
  shared.status.with([&](RthStatus& s) {
    s.last_msg_ms = now_ms;
    if (!found) s.unrouted += 1;
  });
  return found ? TradeRoute::routed : TradeRoute::unrouted;
}

// The pending lists are swapped out under the lock and emitted after it is released, so a slow
// sink does not hold up route_last_trade.
std::size_t flush_trades(EventSink& events, RthShared& shared) {
  std::vector<TradeBatch> batches = shared.subs.with([](std::vector<RthSub>& subs) {
    std::vector<TradeBatch> out;
    for (auto& sub : subs) {
      if (sub.pending.empty()) continue;
      TradeBatch b;
      b.store_key = sub.store_key;
      b.generation = sub.generation;
      b.trades.swap(sub.pending);
      out.push_back(std::move(b));
    }
    return out;
  });
  for (const auto& b : batches) {
    try {
      events.emit(kRthTradesEvent, to_ordered_json(b));
    } catch (...) {
      // A window that cannot take the event does not stop the feed.
    }
  }
  // Counts every batch taken out, including those whose emit threw; their trades are not put back.
  if (!batches.empty()) shared.status.with([&](RthStatus& s) { s.batches += batches.size(); });
  return batches.size();
}

void set_last_error(RthShared& shared, std::string text) {
  shared.status.with([&](RthStatus& s) { s.last_error = std::move(text); });
}

std::optional<std::string> rth_config_problem(const RthClientConfig& c) {
  if (c.gateway_url.rfind("wss://", 0) != 0 || c.gateway_url.size() <= 6)
    return std::string("the gateway address is not a wss:// address");
  if (c.user.empty()) return std::string("the user name is empty");
  if (c.password.empty()) return std::string("the password is empty");
  if (c.system_name.empty()) return std::string("the system name is empty");
  return std::nullopt;
}

Result<RthClientConfig> rth_build_config(const RthLogin& login) {
  std::string lower = login.system_name;
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  RthClientConfig c;
  // "test" is looked for before "paper", so a name containing both counts as test; a name with
  // neither is live.
  c.environment = lower.find("test") != std::string::npos    ? RthEnvironment::test
                  : lower.find("paper") != std::string::npos ? RthEnvironment::demo
                                                             : RthEnvironment::live;
  c.gateway_url = login.url;
  c.alt_gateway_url = login.url;
  c.user = login.user;
  c.password = login.password;
  c.system_name = login.system_name;
  c.app_name = std::string(kRthAppName);
  c.app_version = std::string(kRthAppVersion);
  if (auto problem = rth_config_problem(c)) return fail("Rithmic config: " + *problem);
  return c;
}

// The offset is the one in force at `utc`, daylight saving included, not the one in force now.
LocalTime local_time_at(std::chrono::system_clock::time_point utc) {
  std::time_t t = std::chrono::system_clock::to_time_t(utc);
  std::tm tm{};
  localtime_r(&t, &tm);
  return LocalTime{utc, std::chrono::seconds(tm.tm_gmtoff)};
}

namespace {

// Formats without applying a zone; for local time the caller adds the offset first.
std::string format_ymd_hms(std::chrono::system_clock::time_point t) {
  auto secs = std::chrono::floor<std::chrono::seconds>(t);
  std::time_t tt = std::chrono::system_clock::to_time_t(secs);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// The sign is taken off first, because division and remainder of a negative number would both
// carry it. -12600 seconds become 210 minutes and print as "-03:30".
std::string format_offset(std::chrono::seconds offset) {
  long total = static_cast<long>(offset.count());
  char sign = total < 0 ? '-' : '+';
  if (total < 0) total = -total;
  long minutes = total / 60;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, minutes / 60, minutes % 60);
  return buf;
}

}  // namespace

std::string rth_login_text(std::string_view plant, const std::optional<std::string>& unique_user_id,
                           const LocalTime& now) {
  std::string time = format_ymd_hms(now.utc + now.offset) + " (UTC" + format_offset(now.offset) + "), " +
                     format_ymd_hms(now.utc) + " UTC";
  if (unique_user_id && !unique_user_id->empty())
    return "Rithmic login (" + std::string(plant) + "): unique_user_id " + *unique_user_id + ", at " + time + ".";
  return "Rithmic login (" + std::string(plant) + "): accepted, no unique_user_id in the answer, at " + time + ".";
}

std::string rth_logout_text(std::string_view plant, const RthLogoutOutcome& outcome) {
  std::string head = "Rithmic logout (" + std::string(plant) + "): ";
  switch (outcome.kind) {
    case RthLogoutOutcome::Kind::accepted:
      return head + "accepted.";
    case RthLogoutOutcome::Kind::rithmic_said:
      return head + "Rithmic said: " + outcome.text;
    case RthLogoutOutcome::Kind::no_answer:
      return head + "no answer: " + outcome.text;
    case RthLogoutOutcome::Kind::timed_out:
      return head + "timed out.";
  }
  // Reached only by a value outside the enum; with no default case, the compiler can warn when a
  // new kind is not handled.
  return head;
}

void rth_write_diagnostic(std::string_view line) {
  std::string out(line);
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

// The start is rounded down and the end up: 1500 to 2001 ms gives seconds 1 to 3, while an end of
// exactly 2000 stays 2. Both must fit a signed 32-bit second.
Result<HistoryWindow> check_history_window(std::int64_t start_ms, std::int64_t end_ms) {
  if (!(start_ms > 0 && end_ms > start_ms)) return fail("The history window is empty.");
  constexpr std::int64_t kMaxSecond = std::numeric_limits<std::int32_t>::max();
  if (start_ms >= (kMaxSecond + 1) * 1000) return fail("The history window is out of range.");
  // Rounded up without adding 999 first, which would overflow near the
  // 64-bit maximum.
  std::int64_t end_s = end_ms / 1000 + (end_ms % 1000 != 0 ? 1 : 0);
  if (end_s > kMaxSecond) return fail("The history window is out of range.");
  return HistoryWindow{static_cast<std::int32_t>(start_ms / 1000), static_cast<std::int32_t>(end_s)};
}

}  // namespace vm
