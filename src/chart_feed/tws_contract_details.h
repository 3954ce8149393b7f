#pragma once
// Sans-I/O encoder of reqContractDetails (9) and decoder of its answers,
// contractData (10) and contractDataEnd (52), for every server version we
// accept (up to kTwsMaxVersion).
//
// contractData is the longest message of the protocol and the one whose layout
// moved most between server versions; every version step it depends on is a
// named constant below, so a step that turns out to sit elsewhere is one edit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "chart_feed/contracts.h"
#include "chart_feed/tws_codec.h"
#include "core/result.h"

namespace vm {

// The server versions at which contractData and reqContractDetails change.
namespace tws_contract_version {
// mdSizeMultiplier appears after minTick (and goes again at size_rules).
inline constexpr int md_size_multiplier = 110;
inline constexpr int agg_group = 121;
inline constexpr int underlying_info = 122;
inline constexpr int market_rules = 126;
inline constexpr int real_expiration_date = 134;
inline constexpr int stock_type = 152;
// sizeMinTick, only until size_rules replaces it.
inline constexpr int fractional_size = 163;
// The message loses its version field; minSize, sizeIncrement and
// suggestedSizeIncrement appear; mdSizeMultiplier and sizeMinTick go.
inline constexpr int size_rules = 164;
// reqContractDetails carries the bond issuer id.
inline constexpr int bond_issuer_id = 176;
// Seventeen fund fields, for security type FUND only.
inline constexpr int fund_data = 179;
// A separate lastTradeDate follows lastTradeDateOrContractMonth.
inline constexpr int last_trade_date = 182;
// A counted list of (id, description) ineligibility reasons ends the message.
inline constexpr int ineligibility_reasons = 186;
}  // namespace tws_contract_version

// The version of the contractData layout before size_rules; later servers
// write no version field and the layout is read as this version.
inline constexpr int kTwsContractDataVersion = 8;
// Fund fields at fund_data: name, family, type, front load, back load, back
// load interval, management fee, closed, closed for new investors, closed for
// new money, notify amount, minimum initial purchase, subsequent minimum
// purchase, blue-sky states, blue-sky territories, distribution policy, asset type.
inline constexpr int kTwsFundFieldCount = 17;

// One contract-details entry, as far as the message carries it.
struct TwsContractDetails {
  std::int64_t request_id = -1;
  // symbol, sec_type, last_trade_date_or_contract_month (its date part),
  // strike, right, exchange, currency, local_symbol, trading_class, con_id,
  // multiplier and primary_exchange.
  TwsContract contract;
  std::string last_trade_time;  // the time part of lastTradeDateOrContractMonth, when sent
  std::string last_trade_zone;  // its zone part, when sent
  std::string last_trade_date;  // the separate field of last_trade_date servers
  std::string market_name;
  double min_tick = 0;
  std::int64_t md_size_multiplier = 0;
  std::string order_types, valid_exchanges;
  std::int64_t price_magnifier = 0;
  std::int64_t under_con_id = 0;
  std::string long_name;
  std::string contract_month;  // "202612"
  std::string industry, category, subcategory, time_zone_id, trading_hours, liquid_hours;
  std::string ev_rule;
  double ev_multiplier = 0;
  std::vector<std::pair<std::string, std::string>> sec_ids;  // (tag, value)
  std::int64_t agg_group = 0;
  std::string under_symbol, under_sec_type, market_rule_ids, real_expiration_date, stock_type;
  double size_min_tick = 0, min_size = 0, size_increment = 0, suggested_size_increment = 0;
  std::vector<std::string> fund_fields;                            // FUND contracts only
  std::vector<std::pair<std::string, std::string>> ineligibility;  // (id, description)
  std::size_t extra_fields = 0;                                    // fields after the last one this layout knows
};

// reqContractDetails (9): version 8, reqId, conId, symbol, secType,
// lastTradeDateOrContractMonth, strike, right, multiplier, exchange,
// primaryExchange, currency, localSymbol, tradingClass, includeExpired,
// secIdType, secId and, from bond_issuer_id on, issuerId.
TwsFields encode_req_contract_details(std::int64_t id, const TwsContract& c, int server_version);

// contractData (10) at `server_version`. A message that ends early or carries
// a field that does not read as its type is refused with a sentence naming
// the field: a layout we do not know must not be read one place off. Fields
// after the known end are only counted (`extra_fields`).
Result<TwsContractDetails> decode_contract_data(const TwsFields& f, int server_version);

// contractDataEnd (52): version, reqId. Gives the request id.
Result<std::int64_t> decode_contract_data_end(const TwsFields& f);

}  // namespace vm
