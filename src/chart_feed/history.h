#pragma once
// Finished history of the Interactive Brokers feed, fetched once and stored
// nowhere: minute and daily ranges of a dated contract (`ib_bars_range`,
// `ib_bars_daily`) and the continuous future's daily history (`ib_bars_contfut`).

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <string>

#include "chart_feed/command_args.h"
#include "chart_feed/contracts.h"
#include "chart_feed/state.h"
#include "core/command_context.h"

namespace vm {

inline constexpr const char* kIbContfutTimedOut = "IB continuous history timed out.";

// The end of a range as Unix seconds: `end_ms` / 1000 rounded toward zero,
// within the years -9999 to 9999; else "Bad end date ({} ms): timestamp was not in range".
Result<std::int64_t> ib_end_seconds(std::int64_t end_ms);

// 1 to 30 minute-history days; 1 to 5 daily-history years.
std::int64_t ib_range_day_count(std::int64_t days);
std::int32_t ib_daily_year_count(std::int32_t years);

// The continuous future of a root: security type CONTFUT, the given exchange,
// currency USD, no contract month.
TwsContract ib_continuous_contract(std::string symbol, std::string exchange);

// Years of history from the earliest-data instant to `now`, counting whole
// 365-day years and one more, at least 1 and at most `cap`.
int head_span_years(const IbDateTime& head, std::chrono::system_clock::time_point now, int cap);

boost::asio::awaitable<Answer> ib_bars_range_request(ChartFeedState& state, IbBarsRangeArgs args);
boost::asio::awaitable<Answer> ib_bars_daily_request(ChartFeedState& state, IbBarsDailyArgs args);
boost::asio::awaitable<Answer> ib_bars_contfut_request(ChartFeedState& state, IbSymbolArgs args);

}  // namespace vm
