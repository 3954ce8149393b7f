#include "chart_feed/history.h"

#include <algorithm>
#include <boost/asio/this_coro.hpp>
#include <nlohmann/json.hpp>

#include "chart_feed/connection.h"
#include "chart_feed/ib_requests.h"
#include "core/unicode_text.h"
#include "runtime/deadline.h"

namespace vm {

namespace asio = boost::asio;

namespace {

constexpr std::int64_t kFirstSecond = -377705116800;  // -9999-01-01T00:00:00Z
constexpr std::int64_t kLastSecond = 253402300799;    // 9999-12-31T23:59:59Z
constexpr std::int64_t kYearSeconds = 31536000;       // 365 days, leap days not allowed for

enum class RangeKind { minutes, days };

struct RangeRequest {
  std::string symbol, exchange, contract_month;
  std::int64_t count = 0;
  std::int64_t end_ms = 0;
};

asio::awaitable<Answer> fetch_range(ChartFeedState& state, RangeKind kind, RangeRequest r) {
  // The checks in their order: client, contract month, end time, the client's error.
  auto held = co_await shared_ib_client(state);
  if (!held) co_return fail(kIbNotConnected);
  auto month = parse_contract_month(trim_space(r.contract_month));
  if (!month) co_return std::move(month).take_error();
  std::string symbol = trim_upper(r.symbol);
  std::string exchange = trim_upper(r.exchange);
  auto end = ib_end_seconds(r.end_ms);
  if (!end) co_return std::move(end).take_error();

  TwsHistoryParams params;
  params.contract = ib_futures_contract_for_month(symbol, exchange, month->year, month->month);
  params.end = tws_utc_end_text(*end);
  params.what_to_show = "TRADES";
  params.use_rth = false;
  params.keep_up_to_date = false;
  if (kind == RangeKind::minutes) {
    params.duration = std::to_string(r.count) + " D";
    params.bar_size = "1 min";
    params.format_date = kTwsDateEpoch;
  } else {
    params.duration = std::to_string(r.count) + " Y";
    params.bar_size = "1 day";
    params.format_date = kTwsDateText;
  }
  // No limit of our own: the gateway answers or the connection ends.
  auto rows = co_await fetch_history(held->client, std::move(params));
  if (!rows) co_return std::move(rows).take_error();
  auto bars = kind == RangeKind::minutes ? ib_intraday_bars_to_bars(*rows) : ib_daily_bars_to_bars(*rows);
  co_return bars_to_json(bars);
}

}  // namespace

Result<std::int64_t> ib_end_seconds(std::int64_t end_ms) {
  std::int64_t seconds = end_ms / 1000;  // C++ division rounds toward zero
  if (seconds < kFirstSecond || seconds > kLastSecond)
    return fail("Bad end date (" + std::to_string(end_ms) + " ms): timestamp was not in range");
  return seconds;
}

std::int64_t ib_range_day_count(std::int64_t days) { return std::clamp<std::int64_t>(days, 1, 30); }

std::int32_t ib_daily_year_count(std::int32_t years) { return std::clamp<std::int32_t>(years, 1, 5); }

TwsContract ib_continuous_contract(std::string symbol, std::string exchange) {
  IbFuturesBuilder b = ib_futures_contract(std::move(symbol));
  b.exchange = std::move(exchange);
  TwsContract c;
  c.sec_type = "CONTFUT";
  c.symbol = std::move(b.symbol);
  c.exchange = std::move(b.exchange);
  c.currency = std::move(b.currency);
  return c;  // the builder holds no month, so none is set
}

int head_span_years(const IbDateTime& head, std::chrono::system_clock::time_point now, int cap) {
  const std::int64_t now_seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
  const std::int64_t span = now_seconds - ib_row_seconds(head);
  const std::int64_t q = span / kYearSeconds;  // toward zero: a head a few days ahead still gives 0
  if (q < 0) return 1;
  if (cap < 1) return 1;
  return static_cast<int>(1 + std::min<std::int64_t>(q, cap - 1));
}

// The request is built as a named value first: g++ 12 destroys a braced
// temporary argument of a co_await expression twice.
asio::awaitable<Answer> ib_bars_range_request(ChartFeedState& state, IbBarsRangeArgs args) {
  RangeRequest r{args.symbol, args.exchange, args.contract_month, ib_range_day_count(args.days), args.end_ms};
  co_return co_await fetch_range(state, RangeKind::minutes, std::move(r));
}

asio::awaitable<Answer> ib_bars_daily_request(ChartFeedState& state, IbBarsDailyArgs args) {
  RangeRequest r{args.symbol, args.exchange, args.contract_month, ib_daily_year_count(args.years), args.end_ms};
  co_return co_await fetch_range(state, RangeKind::days, std::move(r));
}

asio::awaitable<Answer> ib_bars_contfut_request(ChartFeedState& state, IbSymbolArgs args) {
  auto held = co_await shared_ib_client(state);
  if (!held) co_return fail(kIbNotConnected);
  const TwsContract contract = ib_continuous_contract(trim_upper(args.symbol), trim_upper(args.exchange));

  // Neither a refusal nor silence of the head request is reported: five
  // years is a depth every root has.
  int years = 5;
  {
    auto head = co_await with_timeout(state.limits.contfut_head, fetch_head_timestamp(held->client, contract));
    if (!head.timed_out() && head.value().ok()) years = head_span_years(*head.value(), state.clock->wall_now(), 10);
  }

  TwsHistoryParams params;
  params.contract = contract;
  params.end = "";  // continuous futures take no end: the history ends now
  params.duration = std::to_string(years) + " Y";
  params.bar_size = "1 day";
  params.what_to_show = "TRADES";
  params.use_rth = false;
  params.format_date = kTwsDateText;
  params.keep_up_to_date = false;
  // A new limit for this request; when it passes the request is dropped,
  // which cancels it at the gateway.
  auto rows = co_await with_timeout(state.limits.contfut_history, fetch_history(held->client, std::move(params)));
  if (rows.timed_out()) co_return fail(kIbContfutTimedOut);
  if (!rows.value()) co_return std::move(rows).value().take_error();
  co_return bars_to_json(ib_daily_bars_to_bars(*rows.value()));
}

}  // namespace vm
