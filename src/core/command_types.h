/*
 * Plain value types that carry decoded arguments from a decoder to a command body, with the
 * decoder declarations below them. The structs own their strings and lists, so they can be moved
 * into a task body and outlive the JSON they came from. A plain member is required: its zero or
 * false is only a starting value, which the decoder overwrites before it succeeds. An optional
 * member keeps "not given" apart from an empty text, a zero or false.
 */
#pragma once
// Decoded arguments of the application commands, fields in decoding order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/command_args.h"

namespace vm {

struct OpenLinkArgs {
  std::string target;
};
struct SyncViewMenuArgs {
  std::string view;
  bool rail_shown = false;
  bool insights_open = false;
};
struct RthLiveStartArgs {
  std::string symbol, exchange, store_key;
  std::uint64_t generation = 0;
  std::optional<std::string> owner, user, password, system_name, url;
  // Three states: empty when the call did not say, which the body can tell from an explicit false.
  std::optional<bool> remember;
};
struct RthLiveSubscribeArgs {
  std::string symbol, exchange, store_key;
  std::uint64_t generation = 0;
};
struct OwnerArgs {
  std::string owner;
};
struct SymbolExchangeArgs {
  std::string symbol, exchange;
};
struct RthListSystemsArgs {
  std::optional<std::string> url;
};
struct RthHistoryArgs {
  std::string symbol, exchange;
  std::int64_t start_ms = 0, end_ms = 0;
};
struct IbConnectArgs {
  std::string host;
  std::uint16_t port = 0;
  std::int32_t client_id = 0;
};
// Differs from IbBarsRangeArgs only in the last member, `since_ms` here and `end_ms` there; both
// have the same type, so mixing them up by position would still compile.
struct IbBarsArgs {
  std::string symbol, exchange, contract_month;
  std::int64_t days = 0, since_ms = 0;
};
struct IbContractArgs {
  std::string symbol, exchange, contract_month;
};
struct IbReleaseArgs {
  std::string symbol, contract_month;
};
struct IbBarsRangeArgs {
  std::string symbol, exchange, contract_month;
  std::int64_t days = 0, end_ms = 0;
};
struct IbBarsDailyArgs {
  std::string symbol, exchange, contract_month;
  std::int32_t years = 0;
  std::int64_t end_ms = 0;
};
struct IbDoctorArgs {
  std::string host;
  std::vector<std::uint16_t> ports;
  std::int32_t client_id = 0;
  // Independent of one another: the decoder accepts a symbol without an exchange or a contract
  // month.
  std::optional<std::string> symbol, exchange, contract_month;
};
struct DbLiveStartArgs {
  std::string key, dataset, symbol, store_key;
  std::uint64_t generation = 0;
  std::optional<std::int64_t> replay_start_ms;
  std::optional<std::uint64_t> heartbeat_secs;
  std::optional<std::string> owner;
};
struct DbLiveSubscribeArgs {
  std::string symbol, store_key;
  std::uint64_t generation = 0;
  std::optional<std::int64_t> replay_start_ms;
};
struct DatabentoFetchArgs {
  std::string method, path;
  TextPairs params;
  std::string key;
};
// Mirrors the nested `req` object of the call, hence the extra level in IqfeedHistoryArgs.
struct IqfeedRequest {
  std::string symbol;
  std::int64_t interval_seconds = 0;
  std::int64_t days = 0;
};
struct IqfeedHistoryArgs {
  IqfeedRequest req;
};

// The reader is only borrowed for the call. This signature lets a decoder serve as the `Decode`
// template argument of a command entry.
Result<OpenLinkArgs> decode_open_link(const ArgReader& r);
Result<SyncViewMenuArgs> decode_sync_view_menu(const ArgReader& r);
Result<RthLiveStartArgs> decode_rth_live_start(const ArgReader& r);
Result<RthLiveSubscribeArgs> decode_rth_live_subscribe(const ArgReader& r);
Result<OwnerArgs> decode_owner(const ArgReader& r);
Result<SymbolExchangeArgs> decode_symbol_exchange(const ArgReader& r);
Result<RthListSystemsArgs> decode_rth_list_systems(const ArgReader& r);
Result<RthHistoryArgs> decode_rth_history(const ArgReader& r);
Result<IbConnectArgs> decode_ib_connect(const ArgReader& r);
Result<IbBarsArgs> decode_ib_bars(const ArgReader& r);
Result<IbContractArgs> decode_ib_contract(const ArgReader& r);
Result<IbReleaseArgs> decode_ib_release(const ArgReader& r);
Result<IbBarsRangeArgs> decode_ib_bars_range(const ArgReader& r);
Result<IbBarsDailyArgs> decode_ib_bars_daily(const ArgReader& r);
Result<IbDoctorArgs> decode_ib_doctor(const ArgReader& r);
Result<DbLiveStartArgs> decode_db_live_start(const ArgReader& r);
Result<DbLiveSubscribeArgs> decode_db_live_subscribe(const ArgReader& r);
Result<DatabentoFetchArgs> decode_databento_fetch(const ArgReader& r);
Result<IqfeedHistoryArgs> decode_iqfeed_history(const ArgReader& r);

}  // namespace vm
