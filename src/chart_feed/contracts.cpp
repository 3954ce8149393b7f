/*
 * Turns symbol and month text into request contracts, and history rows into chart bars, without
 * holding any state. On the way out, a parsed month and a symbol become a contract, whose fields
 * are then appended in a fixed order. On the way in, time text becomes a date or a date-time, that
 * becomes Unix seconds, and row_to_bar makes a millisecond bar of it. Unreadable text yields
 * nothing, and rows without a usable time are dropped.
 */
#include "chart_feed/contracts.h"

#include <date/date.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "chart_feed/tws_codec.h"
#include "chart_feed/tws_time.h"
#include "core/echo.h"
#include "core/unicode_text.h"

namespace vm {

namespace {

// Counts days from 1970-01-01, negative before it: 2024-01-02 gives 19724. Month and day are not
// checked here.
std::int64_t days_from_epoch(std::int32_t year, std::uint32_t month, std::uint32_t day) {
  auto d = date::sys_days{date::year{year} / date::month{month} / date::day{day}};
  return d.time_since_epoch().count();
}

std::optional<Bar> row_to_bar(const IbHistoryRow& row) {
  std::int64_t seconds = ib_row_seconds(row.time);
  // Times at or before the epoch give no bar. The date 1970-01-01 alone still passes, since it
  // counts as noon, 43200.
  if (seconds <= 0) return std::nullopt;
  Bar b;
  b.time = seconds * 1000;
  b.open = row.open;
  b.high = row.high;
  b.low = row.low;
  b.close = row.close;
  // NaN fails the comparison too, so it becomes 0 with the negatives.
  b.volume = row.volume > 0 ? row.volume : 0.0;
  return b;
}

}  // namespace

IbFuturesBuilder ib_futures_contract(std::string symbol) {
  IbFuturesBuilder b;
  b.symbol = std::move(symbol);
  return b;
}

TwsContract ib_futures_contract_for_month(std::string symbol, std::string exchange, std::uint16_t year,
                                          std::uint8_t month) {
  // The builder supplies the USD currency; its default exchange is replaced even when the given
  // one is empty.
  IbFuturesBuilder b = ib_futures_contract(std::move(symbol));
  b.exchange = std::move(exchange);
  char ym[16];
  // Zero padding keeps the month at two digits, so 2026 and 9 give "202609".
  std::snprintf(ym, sizeof ym, "%04u%02u", static_cast<unsigned>(year), static_cast<unsigned>(month));
  TwsContract c;
  c.sec_type = "FUT";
  c.symbol = std::move(b.symbol);
  c.exchange = std::move(b.exchange);
  c.currency = std::move(b.currency);
  c.last_trade_date_or_contract_month = ym;
  return c;
}

Result<ContractMonth> parse_contract_month(std::string_view text) {
  std::string t = trim_space(text);
  bool six_digits = t.size() == 6;
  for (char c : t)
    if (c < '0' || c > '9') six_digits = false;
  // This return must come before the indexing below, which relies on exactly six digits.
  if (!six_digits) return fail("Invalid contract month '" + echo(text) + "': expected YYYYMM, e.g. 202609.");
  int month = (t[4] - '0') * 10 + (t[5] - '0');
  if (month < 1 || month > 12) return fail("Invalid contract month '" + echo(text) + "': month must be 01-12.");
  int year = (t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
  return ContractMonth{static_cast<std::uint16_t>(year), static_cast<std::uint8_t>(month)};
}

// Both parts are normalised so that " es" with "202609 " and "ES" with "202609" share one key,
// "ES:202609".
std::string ib_feed_key(std::string_view symbol, std::string_view contract_month) {
  return trim_upper(symbol) + ":" + trim_space(contract_month);
}

std::optional<IbRowTime> parse_tws_bar_time(std::string_view text) {
  std::string t = trim_space(text);
  auto all_digits = [](std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
      if (c < '0' || c > '9') return false;
    return true;
  };
  // Tested before the epoch form, because eight digits would pass as epoch seconds too.
  if (t.size() == 8 && all_digits(t)) {
    IbCalendarDate d{(t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0'),
                     static_cast<std::uint32_t>((t[4] - '0') * 10 + (t[5] - '0')),
                     static_cast<std::uint32_t>((t[6] - '0') * 10 + (t[7] - '0'))};
    // An impossible date such as 20230229 ends here and is not retried as epoch seconds.
    if (!date::year_month_day{date::year{d.year}, date::month{d.month}, date::day{d.day}}.ok()) return std::nullopt;
    return d;
  }
  if (all_digits(t) || (t.size() > 1 && t[0] == '-' && all_digits(std::string_view(t).substr(1)))) {
    auto secs = parse_tws_int(t);
    if (!secs) return std::nullopt;
    auto tp = date::sys_seconds{std::chrono::seconds{*secs}};
    // Rounding down keeps the time of day non-negative before 1970: -1 becomes 1969-12-31
    // 23:59:59.
    auto day = date::floor<date::days>(tp);
    date::year_month_day ymd{day};
    date::hh_mm_ss<std::chrono::seconds> tod{tp - day};
    return IbDateTime{static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()),
                      static_cast<unsigned>(ymd.day()),
                      static_cast<std::uint32_t>(tod.hours().count()),
                      static_cast<std::uint32_t>(tod.minutes().count()),
                      static_cast<std::uint32_t>(tod.seconds().count()),
                      0};
  }
  // "yyyymmdd hh:mm:ss [zone]": the zone rules give the offset; no zone is UTC.
  std::string with_zone = t;
  auto space = t.find(' ');
  if (space == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(t).substr(space);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  // No further blank after the time means no zone was given. The text was trimmed first, so a
  // trailing blank cannot pass for one.
  if (rest.find(' ') == std::string_view::npos) with_zone += " UTC";
  auto ct = parse_tws_connection_time(with_zone);
  if (!ct) return std::nullopt;
  // Adding the offset gives the wall clock of the zone, which is what the fields hold. With
  // 1704205800 and -18000 they read 2024-01-02 09:30:00, and ib_row_seconds takes the offset off
  // again.
  auto local = date::sys_seconds{std::chrono::seconds{ct->utc_seconds + ct->offset_seconds}};
  auto day = date::floor<date::days>(local);
  date::year_month_day ymd{day};
  date::hh_mm_ss<std::chrono::seconds> tod{local - day};
  return IbDateTime{static_cast<int>(ymd.year()),
                    static_cast<unsigned>(ymd.month()),
                    static_cast<unsigned>(ymd.day()),
                    static_cast<std::uint32_t>(tod.hours().count()),
                    static_cast<std::uint32_t>(tod.minutes().count()),
                    static_cast<std::uint32_t>(tod.seconds().count()),
                    ct->offset_seconds};
}

// The receiver tells the fields apart by position alone, so an empty one is still pushed and the
// order must not change.
void append_tws_contract(std::vector<std::string>& fields, const TwsContract& c) {
  char strike[64];
  // Seventeen significant digits are enough to read back the same double; a zero strike prints as
  // "0".
  std::snprintf(strike, sizeof strike, "%.17g", c.strike);
  fields.push_back(std::to_string(c.con_id));
  fields.push_back(c.symbol);
  fields.push_back(c.sec_type);
  fields.push_back(c.last_trade_date_or_contract_month);
  fields.push_back(strike);
  fields.push_back(c.right);
  fields.push_back(c.multiplier);
  fields.push_back(c.exchange);
  fields.push_back(c.primary_exchange);
  fields.push_back(c.currency);
  fields.push_back(c.local_symbol);
  fields.push_back(c.trading_class);
}

std::int64_t ib_row_seconds(const IbRowTime& t) {
  if (const auto* d = std::get_if<IbCalendarDate>(&t))
    return days_from_epoch(d->year, d->month, d->day) * 86400 + 43200;
  const auto& dt = std::get<IbDateTime>(t);
  // Subtracting the offset returns to UTC: 09:30 at -18000 becomes 14:30.
  return days_from_epoch(dt.year, dt.month, dt.day) * 86400 + dt.hour * 3600LL + dt.minute * 60LL + dt.second -
         dt.offset_seconds;
}

std::optional<Bar> ib_intraday_bar_to_bar(const IbHistoryRow& row) {
  // A date alone has no time of day to place an intraday bar at, so such a row is dropped.
  if (std::holds_alternative<IbCalendarDate>(row.time)) return std::nullopt;
  return row_to_bar(row);
}

// Keeps the order of the rows, but the result can be shorter than the input.
std::vector<Bar> ib_intraday_bars_to_bars(const std::vector<IbHistoryRow>& rows) {
  std::vector<Bar> out;
  out.reserve(rows.size());
  for (const auto& r : rows)
    if (auto b = ib_intraday_bar_to_bar(r)) out.push_back(*b);
  return out;
}

// Accepts both time forms: a plain date lands on noon UTC, a date-time keeps its own instant.
std::optional<Bar> ib_daily_bar_to_bar(const IbHistoryRow& row) { return row_to_bar(row); }

std::vector<Bar> ib_daily_bars_to_bars(const std::vector<IbHistoryRow>& rows) {
  std::vector<Bar> out;
  out.reserve(rows.size());
  for (const auto& r : rows)
    if (auto b = ib_daily_bar_to_bar(r)) out.push_back(*b);
  return out;
}

}  // namespace vm
