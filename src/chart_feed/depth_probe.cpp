/*
 * Puts three questions to the held client in turn: the head timestamp of the continuous future,
 * its daily history, and the details of one dated contract. The head's date decides how many years
 * of history are asked for. Each request has its own time limit, and a failure or timeout is
 * written into the record as text while the next step still runs. The helpers above the request
 * format the dates, prices and labels that go into that record.
 */
#include "chart_feed/depth_probe.h"

#include <date/date.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "chart_feed/connection.h"
#include "chart_feed/history.h"
#include "chart_feed/ib_requests.h"
#include "core/unicode_text.h"
#include "runtime/deadline.h"

namespace vm {

namespace asio = boost::asio;

namespace {

constexpr std::int64_t kFirstSecond = -377705116800;  // -9999-01-01T00:00:00Z
constexpr std::int64_t kLastSecond = 253402300799;    // 9999-12-31T23:59:59Z
constexpr const char* kTimedOut = "timed out";

// The minus sign is written apart from the number because %04d counts it in the width: year -5
// gives "-0005", where a plain %04d would give "-005".
std::string ymd_text(std::int32_t year, unsigned month, unsigned day) {
  char buf[32];
  if (year < 0)
    std::snprintf(buf, sizeof buf, "-%04d-%02u-%02u", -year, month, day);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", year, month, day);
  return buf;
}

std::string bar_text(const Bar& b) { return format_epoch_ms_date(b.time) + " close " + shortest_decimal_text(b.close); }

}  // namespace

nlohmann::ordered_json to_json(const IbDepthProbe& p) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["contfutHead"] = p.contfut_head;
  j["contfutYearsAsked"] = p.contfut_years_asked;
  j["contfutBars"] = p.contfut_bars;
  j["contfutFirst"] = p.contfut_first;
  j["contfutLast"] = p.contfut_last;
  j["contfutError"] = p.contfut_error;
  j["datedKnown"] = p.dated_known;
  j["datedError"] = p.dated_error;
  return j;
}

std::string format_epoch_ms_date(std::int64_t ms) {
  const std::int64_t seconds = ms / 1000;  // toward zero
  // The bounds keep the year within four digits, the range ymd_text is used for here.
  if (seconds < kFirstSecond || seconds > kLastSecond) return "";
  // Whole days rounded down, so the last second before the epoch is 1969-12-31.
  std::int64_t days = seconds / 86400;
  // Division truncates toward zero, so -1 second gives day 0 with remainder -1 and must step back
  // to day -1. An exact -86400 has no remainder and is already right.
  if (seconds % 86400 < 0) --days;
  date::year_month_day ymd{date::sys_days{date::days{days}}};
  return ymd_text(static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
}

std::string shortest_decimal_text(double v) {
  char buf[400];  // the longest fixed form of a double has 309 integer digits
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return "";
  // to_chars writes no terminating zero, so the text is cut at the returned end.
  return std::string(buf, end);
}

std::string ib_date_text(const IbDateTime& t) { return ymd_text(t.year, t.month, t.day); }

std::vector<std::string> dated_contract_labels(const std::vector<TwsContractDetails>& entries) {
  std::vector<std::string> labels;
  labels.reserve(entries.size());
  for (const auto& e : entries) labels.push_back(e.contract_month + " " + e.contract.local_symbol);
  std::sort(labels.begin(), labels.end());
  // unique removes only neighbouring repeats, so it depends on the sort before it.
  labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
  return labels;
}

asio::awaitable<Answer> ib_depth_probe_request(ChartFeedState& state, IbSymbolArgs args) {
  // This finds a stored client without asking whether its connection is still up; a dead one shows
  // up as errors in the steps below.
  auto held = co_await shared_ib_client(state);
  if (!held) co_return fail(kIbNotConnected);
  // Our own reference: a disconnect meanwhile does not pull it from under the probe.
  const std::shared_ptr<TwsClient> client = held->client;
  const std::string symbol = trim_upper(args.symbol);
  const std::string exchange = trim_upper(args.exchange);
  const IbLimits limits = state.limits;
  IbDepthProbe probe;

  const TwsContract contfut = ib_continuous_contract(symbol, exchange);
  // Stays in force when the head request fails or times out, so the history is still asked for.
  int years = kDepthProbeFallbackYears;
  {
    auto head = co_await with_timeout(limits.depth_head, fetch_head_timestamp(client, contfut));
    if (head.timed_out()) {
      probe.contfut_head = std::string("error: ") + kTimedOut;
    } else if (!head.value()) {
      probe.contfut_head = "error: " + head.value().error();
    } else {
      probe.contfut_head = ib_date_text(*head.value());
      // The span runs from the head's date to the present and is held to the year cap.
      years = head_span_years(*head.value(), state.clock->wall_now(), kDepthProbeYearCap);
    }
  }
  // Recorded before the history request, so the answer shows the span asked for even if that
  // request fails.
  probe.contfut_years_asked = years;

  {
    TwsHistoryParams params;
    params.contract = contfut;
    params.end = "";  // continuous futures take no end: the history ends now
    params.duration = std::to_string(years) + " Y";
    params.bar_size = "1 day";
    params.what_to_show = "TRADES";
    params.use_rth = false;
    params.format_date = kTwsDateText;
    params.keep_up_to_date = false;
    // Dropped when the limit passes, which cancels it at the gateway.
    auto rows = co_await with_timeout(limits.depth_history, fetch_history(client, std::move(params)));
    if (rows.timed_out()) {
      probe.contfut_error = kTimedOut;
    } else if (!rows.value()) {
      probe.contfut_error = rows.value().error();
    } else {
      // Rows without a usable time drop out here, so the count below is of converted bars, not of
      // rows received.
      const std::vector<Bar> bars = ib_daily_bars_to_bars(*rows.value());
      probe.contfut_bars = bars.size();
      // front and back need at least one bar. An empty history leaves the count at 0 and both
      // texts empty, with no error text.
      if (!bars.empty()) {
        probe.contfut_first = bar_text(bars.front());
        probe.contfut_last = bar_text(bars.back());
      }
    }
  }

  {
    // The month comes from the constants and becomes "202612"; only symbol and exchange vary.
    TwsContract dated = ib_futures_contract_for_month(symbol, exchange, kDepthProbeDatedYear, kDepthProbeDatedMonth);
    auto details = co_await with_timeout(limits.depth_details, fetch_contract_details(client, std::move(dated)));
    if (details.timed_out())
      probe.dated_error = kTimedOut;
    else if (!details.value())
      probe.dated_error = details.value().error();
    else
      probe.dated_known = dated_contract_labels(*details.value());
  }
  // The command succeeds even if all three requests failed; the caller has to read the error
  // fields.
  co_return to_json(probe);
}

}  // namespace vm
