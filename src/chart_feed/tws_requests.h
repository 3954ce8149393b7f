#pragma once
// Sans-I/O encoders and decoders of the TWS messages behind history, head
// timestamps and market data (server versions up to kTwsMaxVersion).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart_feed/contracts.h"
#include "chart_feed/ticks.h"
#include "chart_feed/tws_codec.h"
#include "core/result.h"

namespace vm {

// formatDate of history and head-timestamp requests: 1 gives dates as text,
// 2 gives intraday times as epoch seconds (daily rows stay yyyyMMdd).
inline constexpr int kTwsDateText = 1;
inline constexpr int kTwsDateEpoch = 2;

struct TwsHistoryParams {
  TwsContract contract;
  std::string end;       // empty: up to now; else "yyyymmdd-hh:mm:ss" (UTC)
  std::string duration;  // "5 D", "2 Y"
  std::string bar_size;  // "1 min", "1 day"
  std::string what_to_show = "TRADES";
  bool use_rth = false;
  int format_date = kTwsDateEpoch;
  bool keep_up_to_date = false;
};

// reqHistoricalData (20): reqId, contract, includeExpired, endDateTime,
// barSize, duration, useRTH, whatToShow, formatDate, keepUpToDate, chartOptions.
TwsFields encode_req_historical_data(std::int64_t id, const TwsHistoryParams& p);
TwsFields encode_cancel_historical_data(std::int64_t id);
// reqHeadTimestamp (87): reqId, contract, includeExpired, useRTH, whatToShow, formatDate.
TwsFields encode_req_head_timestamp(std::int64_t id, const TwsContract& c, const std::string& what_to_show,
                                    bool use_rth, int format_date);
TwsFields encode_cancel_head_timestamp(std::int64_t id);
// reqMktData (1): no generic ticks, snapshot and regulatory snapshot off.
TwsFields encode_req_mkt_data(std::int64_t id, const TwsContract& c);
TwsFields encode_cancel_mkt_data(std::int64_t id);

// The explicit end of a history request: the UTC date-time "yyyymmdd-hh:mm:ss".
std::string tws_utc_end_text(std::int64_t unix_seconds);

// historicalData (17): every row of the answer. Rows whose date cannot be read
// are left out, like rows the conversions cannot place.
Result<std::vector<IbHistoryRow>> decode_historical_data(const TwsFields& f);
// historicalDataUpdate (90): reqId, barCount, date, open, close, high, low, wap,
// volume (close comes before high and low). None inside when the date is unreadable.
Result<std::optional<IbHistoryRow>> decode_historical_data_update(const TwsFields& f);
// headTimestamp (88): the earliest instant with the offset it was given in.
Result<IbDateTime> decode_head_timestamp(const TwsFields& f);
// The text of a head timestamp: epoch seconds, "yyyymmdd-hh:mm:ss" (UTC) or
// "yyyymmdd hh:mm:ss [zone]". A date alone stands for its midnight UTC.
std::optional<IbDateTime> parse_tws_head_time(std::string_view text);

// tickPrice (1) and tickSize (2). A tickPrice with a size is a price-with-size
// event; without one (an empty field) a price event.
Result<IbTickEvent> decode_tick_price(const TwsFields& f);
Result<IbTickEvent> decode_tick_size(const TwsFields& f);
// The size tick type that belongs to a price tick type (last 4 -> 5, delayed
// last 68 -> 71, bid, ask ...); -1 for one without a size.
int tws_size_tick_type_of(int price_tick_type);

}  // namespace vm
