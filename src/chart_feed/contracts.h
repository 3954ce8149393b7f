#pragma once
// The vocabulary every Interactive Brokers command shares: the bar record, the
// contract handed to the TWS client, contract months, history rows and the two
// row conversions. Pure functions only.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/bar.h"
#include "core/result.h"

namespace vm {

// The contract record of a TWS request (the protocol's contract block). Fields
// left alone keep the protocol's defaults.
struct TwsContract {
  std::int64_t con_id = 0;
  std::string symbol;
  std::string sec_type;
  std::string last_trade_date_or_contract_month;
  double strike = 0.0;
  std::string right;
  std::string multiplier;
  std::string exchange;
  std::string primary_exchange;
  std::string currency;
  std::string local_symbol;
  std::string trading_class;
  bool operator==(const TwsContract&) const = default;
};

// A futures contract on its way to being finished as dated or continuous.
struct IbFuturesBuilder {
  std::string symbol;
  std::string exchange = "CME";
  std::string currency = "USD";
  std::optional<std::string> multiplier;
};

struct ContractMonth {
  std::uint16_t year = 0;
  std::uint8_t month = 0;
  bool operator==(const ContractMonth&) const = default;
};

IbFuturesBuilder ib_futures_contract(std::string symbol);
// Security type FUT, the given exchange (even when empty), currency USD and the
// month as six digits, e.g. "202609".
TwsContract ib_futures_contract_for_month(std::string symbol, std::string exchange, std::uint16_t year,
                                          std::uint8_t month);

// "YYYYMM", blanks around it allowed. The error quotes the text as passed in.
Result<ContractMonth> parse_contract_month(std::string_view text);

// The key of one contract in the feed registries and in every contract field of
// the feed's records: the trimmed upper-case symbol, a colon, the trimmed month.
std::string ib_feed_key(std::string_view symbol, std::string_view contract_month);

// The time of a history row, in the two forms the client parses: a calendar date
// alone (daily rows) or a date-time with its own UTC offset (intraday rows).
struct IbCalendarDate {
  std::int32_t year = 1970;
  std::uint32_t month = 1, day = 1;
  bool operator==(const IbCalendarDate&) const = default;
};
struct IbDateTime {
  std::int32_t year = 1970;
  std::uint32_t month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::int32_t offset_seconds = 0;  // east of UTC is positive
  bool operator==(const IbDateTime&) const = default;
};
using IbRowTime = std::variant<IbCalendarDate, IbDateTime>;

struct IbHistoryRow {
  IbRowTime time;
  double open = 0, high = 0, low = 0, close = 0, volume = 0;
  double wap = 0;  // not used by the conversions
  std::int64_t bar_count = 0;
};

// The time text of a history row or bar update as the gateway sends it:
// "20240102" (a daily row), "1704205800" (epoch seconds, the intraday form of
// formatDate 2), or "20240102 09:30:00" with an optional zone (the form of
// formatDate 1; without a zone it is read as UTC). Nothing when unreadable.
std::optional<IbRowTime> parse_tws_bar_time(std::string_view text);

// The contract block of a request: conId, symbol, secType,
// lastTradeDateOrContractMonth, strike, right, multiplier, exchange,
// primaryExchange, currency, localSymbol, tradingClass.
void append_tws_contract(std::vector<std::string>& fields, const TwsContract& c);

// Unix seconds of a row time: a date stands for noon UTC of that day.
std::int64_t ib_row_seconds(const IbRowTime& t);

std::optional<Bar> ib_intraday_bar_to_bar(const IbHistoryRow& row);
std::vector<Bar> ib_intraday_bars_to_bars(const std::vector<IbHistoryRow>& rows);
std::optional<Bar> ib_daily_bar_to_bar(const IbHistoryRow& row);
std::vector<Bar> ib_daily_bars_to_bars(const std::vector<IbHistoryRow>& rows);

}  // namespace vm
