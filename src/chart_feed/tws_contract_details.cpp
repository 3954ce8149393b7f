/*
 * Encodes the contract details request and decodes its answers across server versions.
 * decode_contract_data walks the message in order through Fields, which wraps TwsFieldReader and
 * remembers the first failure; later reads then do nothing, and one check at the end chooses
 * between that error and the filled struct. Fields carry no tags on the wire, so the reads and
 * their version tests must stay in the order sent, as one wrong step shifts everything behind it.
 */
#include "chart_feed/tws_contract_details.h"

#include <algorithm>
#include <optional>

namespace vm {

namespace {

namespace v = tws_contract_version;

// Reads the fields in message order and keeps the first failure, so the
// decoder below reads like the layout it follows.
class Fields {
 public:
  // The reader keeps a reference to the field list, so the message must outlive this object.
  Fields(const TwsFields& f, std::size_t start) : r_(f, start) {}

  // After a failure, here or earlier, `out` keeps the value it had. The decoder can therefore call
  // these readers in a row without checking each one.
  void text(std::string& out, const char* name) {
    if (!ok()) return;
    auto v = r_.text(name);
    if (!v) return keep(std::move(v).take_error());
    out = std::move(*v);
  }
  void integer(std::int64_t& out, const char* name) {
    if (!ok()) return;
    // Read as text first, because TwsFieldReader::integer would refuse the empty field that stands
    // for an unset value.
    auto v = r_.text(name);
    if (!v) return keep(std::move(v).take_error());
    // An unset integer may come as an empty field.
    if (v->empty()) {
      out = 0;
      return;
    }
    auto n = parse_tws_int(*v);
    if (!n) return keep(bad(name, n.error()));
    out = *n;
  }
  void decimal(double& out, const char* name) {
    if (!ok()) return;
    auto v = r_.decimal(name);
    if (!v) return keep(std::move(v).take_error());
    out = *v;
  }
  // A count of repeated groups of `width` fields; refused when the message
  // cannot hold that many, so a bad count never drives a long loop.
  std::int64_t count(const char* name, std::size_t width, std::size_t size) {
    std::int64_t n = 0;
    integer(n, name);
    if (!ok()) return 0;
    // `size` is the field count of the whole message, since position() also counts from its start.
    // The min keeps the unsigned subtraction from wrapping.
    std::size_t left = size - std::min(size, r_.position());
    // With 20 fields and position 15, 5 are left, so at width 2 a count of 2 passes and 3 is
    // refused. Dividing avoids the overflow that n * width could cause.
    if (n < 0 || static_cast<std::uint64_t>(n) > left / width) {
      keep(bad(name, std::to_string(n) + " entries do not fit the message"));
      return 0;
    }
    return n;
  }

  bool ok() const { return !error_; }
  bool at_end() const { return r_.at_end(); }
  std::size_t position() const { return r_.position(); }
  // Call this only once ok() is false; before that there is no error to dereference.
  Error take() { return std::move(*error_); }
  void keep(Error e) {
    // The first error wins, since it names the field where reading actually went wrong.
    if (!error_) error_ = std::move(e);
  }
  static Error bad(const char* name, const std::string& why) {
    return fail("TWS message 10 has a bad " + std::string(name) + " field: " + why + ".");
  }

 private:
  TwsFieldReader r_;
  std::optional<Error> error_;
};

// "20261218", "20261218 08:30" or "20261218 08:30 US/Central": the date goes to
// the contract, time and zone beside it.
void split_last_trade(const std::string& text, TwsContractDetails& d) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Runs of blanks yield no empty parts. "20261218 08:30" is cut at 8 and at its end, 14; start
  // then becomes 15 and the loop stops. An empty text goes round once and adds nothing.
  while (start <= text.size()) {
    std::size_t blank = text.find(' ', start);
    if (blank == std::string::npos) blank = text.size();
    if (blank > start) parts.push_back(text.substr(start, blank - start));
    start = blank + 1;
  }
  // Parts that were not sent become empty strings, and anything after the third is ignored.
  d.contract.last_trade_date_or_contract_month = parts.size() > 0 ? parts[0] : "";
  d.last_trade_time = parts.size() > 1 ? parts[1] : "";
  d.last_trade_zone = parts.size() > 2 ? parts[2] : "";
}

}  // namespace

TwsFields encode_req_contract_details(std::int64_t id, const TwsContract& c, int server_version) {
  TwsFields f{std::to_string(tws_out::req_contract_details), "8", std::to_string(id)};
  // The contract's fields belong between the request id and includeExpired, so this call cannot be
  // moved.
  append_tws_contract(f, c);
  f.push_back("0");                                          // includeExpired
  f.push_back("");                                           // secIdType
  f.push_back("");                                           // secId
  if (server_version >= v::bond_issuer_id) f.push_back("");  // issuerId
  return f;
}

Result<TwsContractDetails> decode_contract_data(const TwsFields& f, int sv) {
  Fields r(f, 1);  // after the message id
  TwsContractDetails d;
  // Starting from the last numbered layout makes every `version >=` test below pass on servers
  // that no longer send the field.
  std::int64_t version = kTwsContractDataVersion;
  if (sv < v::size_rules) r.integer(version, "version");
  if (version >= 3) r.integer(d.request_id, "reqId");

  TwsContract& c = d.contract;
  r.text(c.symbol, "symbol");
  r.text(c.sec_type, "secType");
  std::string last_trade;
  r.text(last_trade, "lastTradeDateOrContractMonth");
  // Only splits the text already read and takes no field from the message. After a failed read the
  // text is empty, and so are all three parts.
  split_last_trade(last_trade, d);
  if (sv >= v::last_trade_date) r.text(d.last_trade_date, "lastTradeDate");
  r.decimal(c.strike, "strike");
  r.text(c.right, "right");
  r.text(c.exchange, "exchange");
  r.text(c.currency, "currency");
  r.text(c.local_symbol, "localSymbol");
  r.text(d.market_name, "marketName");
  r.text(c.trading_class, "tradingClass");
  r.integer(c.con_id, "conId");
  r.decimal(d.min_tick, "minTick");
  // Present for servers 110 to 163 only; reading it at 164 would swallow the multiplier.
  if (sv >= v::md_size_multiplier && sv < v::size_rules) r.integer(d.md_size_multiplier, "mdSizeMultiplier");
  r.text(c.multiplier, "multiplier");
  r.text(d.order_types, "orderTypes");
  r.text(d.valid_exchanges, "validExchanges");
  if (version >= 2) r.integer(d.price_magnifier, "priceMagnifier");
  if (version >= 4) r.integer(d.under_con_id, "underConId");
  if (version >= 5) {
    r.text(d.long_name, "longName");
    // Decoded in place once read. If the read failed, the name is still empty and stays so.
    if (sv >= kTwsEscapedTextVersion) d.long_name = decode_tws_escapes(d.long_name);
    r.text(c.primary_exchange, "primaryExchange");
  }
  if (version >= 6) {
    r.text(d.contract_month, "contractMonth");
    r.text(d.industry, "industry");
    r.text(d.category, "category");
    r.text(d.subcategory, "subcategory");
    r.text(d.time_zone_id, "timeZoneId");
    r.text(d.trading_hours, "tradingHours");
    r.text(d.liquid_hours, "liquidHours");
  }
  // The version 8 fields come before the version 7 list in the message, so these two blocks must
  // not be sorted by number.
  if (version >= 8) {
    r.text(d.ev_rule, "evRule");
    r.decimal(d.ev_multiplier, "evMultiplier");
  }
  if (version >= 7) {
    // The count gives pairs, not fields, hence a width of 2.
    std::int64_t n = r.count("secIdListCount", 2, f.size());
    for (std::int64_t i = 0; i < n && r.ok(); ++i) {
      std::pair<std::string, std::string> tag;
      r.text(tag.first, "secIdTag");
      r.text(tag.second, "secIdValue");
      d.sec_ids.push_back(std::move(tag));
    }
  }
  if (sv >= v::agg_group) r.integer(d.agg_group, "aggGroup");
  if (sv >= v::underlying_info) {
    r.text(d.under_symbol, "underSymbol");
    r.text(d.under_sec_type, "underSecType");
  }
  if (sv >= v::market_rules) r.text(d.market_rule_ids, "marketRuleIds");
  if (sv >= v::real_expiration_date) r.text(d.real_expiration_date, "realExpirationDate");
  if (sv >= v::stock_type) r.text(d.stock_type, "stockType");
  // Given the two bounds, 163 and 164, this field is read at server version 163 alone.
  if (sv >= v::fractional_size && sv < v::size_rules) r.decimal(d.size_min_tick, "sizeMinTick");
  if (sv >= v::size_rules) {
    r.decimal(d.min_size, "minSize");
    r.decimal(d.size_increment, "sizeIncrement");
    r.decimal(d.suggested_size_increment, "suggestedSizeIncrement");
  }
  // Depends on the security type read near the top. For other types the message has no placeholder
  // fields, so nothing is skipped.
  if (sv >= v::fund_data && c.sec_type == "FUND") {
    // Sized first and then filled in message order, so an index in the vector is the field's place
    // in the fund block.
    d.fund_fields.resize(kTwsFundFieldCount);
    for (auto& field : d.fund_fields) r.text(field, "fund");
  }
  if (sv >= v::ineligibility_reasons) {
    std::int64_t n = r.count("ineligibilityReasonCount", 2, f.size());
    for (std::int64_t i = 0; i < n && r.ok(); ++i) {
      std::pair<std::string, std::string> reason;
      r.text(reason.first, "ineligibilityReasonId");
      r.text(reason.second, "ineligibilityReasonDescription");
      d.ineligibility.push_back(std::move(reason));
    }
  }
  // The single failure check for all reads above; a partly filled struct is dropped and never
  // returned.
  if (!r.ok()) return r.take();
  // Fields past the known end are counted, not refused: nothing this client
  // reads sits behind them, and a gateway that appends one must not make
  // every contract lookup fail.
  d.extra_fields = f.size() - std::min(f.size(), r.position());
  return d;
}

Result<std::int64_t> decode_contract_data_end(const TwsFields& f) {
  TwsFieldReader r(f, 2);  // after the message id and version
  // Unlike Fields::integer, this refuses an empty id instead of reading it as 0.
  return r.integer("reqId");
}

}  // namespace vm
