#pragma once
// The history depth probe (`ib_depth_probe`): how far back Interactive Brokers
// delivers a root's continuous daily history, and which December 2026 dated
// contract it knows. Each step's outcome lands in its own field of one
// record; only a missing client fails the command.

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "chart_feed/command_args.h"
#include "chart_feed/contracts.h"
#include "chart_feed/state.h"
#include "chart_feed/tws_contract_details.h"
#include "core/command_context.h"

namespace vm {

// The year cap of the probe's daily request, and the years asked when the
// head timestamp fails or stays silent.
inline constexpr int kDepthProbeYearCap = 30;
inline constexpr int kDepthProbeFallbackYears = 10;
// The dated contract whose details are asked, the same for every root.
inline constexpr std::uint16_t kDepthProbeDatedYear = 2026;
inline constexpr std::uint8_t kDepthProbeDatedMonth = 12;

struct IbDepthProbe {
  std::string contfut_head;  // the head's date, or "error: ..." of the head request
  std::int32_t contfut_years_asked = 0;
  std::uint64_t contfut_bars = 0;
  std::string contfut_first, contfut_last;  // "{date} close {close}"
  std::string contfut_error;                // the daily request's failure text
  std::vector<std::string> dated_known;     // "{contract month} {local symbol}", sorted, unique
  std::string dated_error;                  // the contract-details request's failure text
};

// {contfutHead, contfutYearsAsked, contfutBars, contfutFirst, contfutLast,
// contfutError, datedKnown, datedError}, every key always present.
nlohmann::ordered_json to_json(const IbDepthProbe& p);

// The UTC calendar date of an epoch-millisecond instant as "yyyy-mm-dd" (at
// least four year digits, a minus sign before negative years); empty outside
// the years -9999 to 9999.
std::string format_epoch_ms_date(std::int64_t ms);
// The shortest decimal that reads back as the same double, never in exponent
// form, without a fraction when whole: 4512.25, 4512.
std::string shortest_decimal_text(double v);
// "yyyy-mm-dd" of a date-time in its own UTC offset.
std::string ib_date_text(const IbDateTime& t);
// The labels of contract-details entries: "{contract month} {local symbol}",
// sorted by byte order, repeats removed.
std::vector<std::string> dated_contract_labels(const std::vector<TwsContractDetails>& entries);

boost::asio::awaitable<Answer> ib_depth_probe_request(ChartFeedState& state, IbSymbolArgs args);

}  // namespace vm
