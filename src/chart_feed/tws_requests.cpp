/*
 * Turns history, head-timestamp and market-data requests into flat lists of text fields, and turns
 * the matching answers back into rows, times and tick events. Encoders push fields strictly in
 * wire order, because a field carries no name and is known only by its position. Decoders start a
 * TwsFieldReader past the header and read on in order: a field that fails to read ends the decode
 * with its error, while a bar date that cannot be parsed gives an empty optional instead. No state
 * is kept between calls, and the decoders skip the request id, so pairing answers with requests is
 * up to the caller.
 */
#include "chart_feed/tws_requests.h"

#include <date/date.h>

#include <cstdio>

namespace vm {

namespace {

std::string flag(bool b) { return b ? "1" : "0"; }

// For messages whose id directly follows the message number. Those with a version field in between
// build their header by hand.
TwsFields with_id(int message, std::int64_t id) { return {std::to_string(message), std::to_string(id)}; }

// The eight fields of one history row: date, open, high, low, close, volume, wap, barCount.
Result<std::optional<IbHistoryRow>> read_row(TwsFieldReader& r) {
  auto date = r.text("date");
  if (!date) return std::move(date).take_error();
  IbHistoryRow row;
  for (double* v : {&row.open, &row.high, &row.low, &row.close, &row.volume, &row.wap}) {
    auto d = r.decimal("bar");
    if (!d) return std::move(d).take_error();
    *v = *d;
  }
  auto count = r.text("barCount");
  if (!count) return std::move(count).take_error();
  // A count that is not an integer leaves bar_count at its default instead of failing the row.
  if (auto n = parse_tws_int(*count); n.ok()) row.bar_count = *n;
  // The date is judged only after all eight fields are consumed, so a row that gets dropped still
  // leaves the reader at the start of the next one.
  auto t = parse_tws_bar_time(*date);
  if (!t) return std::optional<IbHistoryRow>{};
  row.time = *t;
  return std::optional<IbHistoryRow>{row};
}

}  // namespace

TwsFields encode_req_historical_data(std::int64_t id, const TwsHistoryParams& p) {
  TwsFields f = with_id(tws_out::req_historical_data, id);
  append_tws_contract(f, p.contract);
  f.push_back("0");  // includeExpired
  // An empty end is still pushed as an empty field; leaving it out would shift everything after it
  // by one position.
  f.push_back(p.end);
  // Bar size goes before duration, the reverse of their order in TwsHistoryParams.
  f.push_back(p.bar_size);
  f.push_back(p.duration);
  f.push_back(flag(p.use_rth));
  f.push_back(p.what_to_show);
  f.push_back(std::to_string(p.format_date));
  f.push_back(flag(p.keep_up_to_date));
  f.push_back("");  // chartOptions
  return f;
}

TwsFields encode_cancel_historical_data(std::int64_t id) {
  return {std::to_string(tws_out::cancel_historical_data), "1", std::to_string(id)};
}

TwsFields encode_req_head_timestamp(std::int64_t id, const TwsContract& c, const std::string& what_to_show,
                                    bool use_rth, int format_date) {
  TwsFields f = with_id(tws_out::req_head_timestamp, id);
  append_tws_contract(f, c);
  f.push_back("0");  // includeExpired
  f.push_back(flag(use_rth));
  f.push_back(what_to_show);
  f.push_back(std::to_string(format_date));
  return f;
}

TwsFields encode_cancel_head_timestamp(std::int64_t id) { return with_id(tws_out::cancel_head_timestamp, id); }

TwsFields encode_req_mkt_data(std::int64_t id, const TwsContract& c) {
  TwsFields f{std::to_string(tws_out::req_mkt_data), "11", std::to_string(id)};
  append_tws_contract(f, c);
  f.push_back("0");  // no delta-neutral contract
  f.push_back("");   // generic tick types
  f.push_back("0");  // snapshot
  f.push_back("0");  // regulatory snapshot
  f.push_back("");   // options
  return f;
}

TwsFields encode_cancel_mkt_data(std::int64_t id) {
  return {std::to_string(tws_out::cancel_mkt_data), "2", std::to_string(id)};
}

std::string tws_utc_end_text(std::int64_t unix_seconds) {
  auto tp = date::sys_seconds{std::chrono::seconds{unix_seconds}};
  // Flooring goes to the earlier midnight even before 1970, so the time of day is never negative:
  // 1772461805 gives "20260302-14:30:05" and -1 gives "19691231-23:59:59".
  auto day = date::floor<date::days>(tp);
  date::year_month_day ymd{day};
  date::hh_mm_ss<std::chrono::seconds> tod{tp - day};
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u-%02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(tod.hours().count()), static_cast<int>(tod.minutes().count()),
                static_cast<int>(tod.seconds().count()));
  return buf;
}

Result<std::vector<IbHistoryRow>> decode_historical_data(const TwsFields& f) {
  TwsFieldReader r(f, 2);  // after the message id and reqId
  if (auto start = r.text("startDate"); !start) return std::move(start).take_error();
  if (auto end = r.text("endDate"); !end) return std::move(end).take_error();
  auto n = r.integer("itemCount");
  if (!n) return std::move(n).take_error();
  // The announced count is checked before it sizes the reserve below. Dividing the remaining
  // fields by 8, rather than multiplying the count, cannot overflow: 21 fields with 5 read leave
  // 16, room for 2 rows, so a count of 3 is refused.
  if (*n < 0 || static_cast<std::uint64_t>(*n) > (f.size() - r.position()) / 8)
    return fail("TWS message 17 announces " + std::to_string(*n) + " bars but carries " +
                std::to_string((f.size() - r.position()) / 8) + ".");
  std::vector<IbHistoryRow> rows;
  rows.reserve(static_cast<std::size_t>(*n));
  for (std::int64_t i = 0; i < *n; ++i) {
    auto row = read_row(r);
    if (!row) return std::move(row).take_error();
    // An empty optional is a row with an unreadable date, so the result can be shorter than the
    // announced count.
    if (*row) rows.push_back(std::move(**row));
  }
  return rows;
}

Result<std::optional<IbHistoryRow>> decode_historical_data_update(const TwsFields& f) {
  TwsFieldReader r(f, 2);
  auto count = r.integer("barCount");
  if (!count) return std::move(count).take_error();
  auto date = r.text("date");
  if (!date) return std::move(date).take_error();
  IbHistoryRow row;
  // Unlike in a history row, a count that does not read as an integer has already failed the whole
  // update here.
  row.bar_count = *count;
  // The update's own order: close before high and low, volume last.
  for (double* v : {&row.open, &row.close, &row.high, &row.low, &row.wap, &row.volume}) {
    auto d = r.decimal("bar");
    if (!d) return std::move(d).take_error();
    *v = *d;
  }
  auto t = parse_tws_bar_time(*date);
  if (!t) return std::optional<IbHistoryRow>{};
  row.time = *t;
  return std::optional<IbHistoryRow>{row};
}

std::optional<IbDateTime> parse_tws_head_time(std::string_view text) {
  std::string t(text);
  // "yyyymmdd-hh:mm:ss" is the UTC form of the API's explicit times.
  if (t.size() == 17 && t[8] == '-') {
    // "20260302-14:30:05" becomes "20260302 14:30:05 UTC", a date, a clock time and a zone parted
    // by blanks.
    t[8] = ' ';
    t += " UTC";
  }
  auto parsed = parse_tws_bar_time(t);
  if (!parsed) return std::nullopt;
  if (const auto* dt = std::get_if<IbDateTime>(&*parsed)) return *dt;
  // std::get throws if the variant holds something else, so a further kind of bar time would need
  // its own branch here.
  const auto& d = std::get<IbCalendarDate>(*parsed);
  return IbDateTime{d.year, d.month, d.day, 0, 0, 0, 0};
}

Result<IbDateTime> decode_head_timestamp(const TwsFields& f) {
  TwsFieldReader r(f, 2);
  auto text = r.text("timestamp");
  if (!text) return std::move(text).take_error();
  auto t = parse_tws_head_time(*text);
  if (!t) return fail("IB sent a head timestamp this client cannot read: '" + *text + "'.");
  return *t;
}

int tws_size_tick_type_of(int price_tick_type) {
  switch (price_tick_type) {
    case 1:  // bid
      return 0;
    case 2:  // ask
      return 3;
    case tws_tick::last:
      return tws_tick::last_size;
    case 66:  // delayed bid
      return 69;
    case 67:  // delayed ask
      return 70;
    case tws_tick::delayed_last:
      return tws_tick::delayed_last_size;
    default:
      // Zero could not serve as "none", since it is the size type that belongs to the bid.
      return -1;
  }
}

Result<IbTickEvent> decode_tick_price(const TwsFields& f) {
  TwsFieldReader r(f, 3);  // after id, version and reqId
  auto type = r.integer("tickType");
  if (!type) return std::move(type).take_error();
  auto price = r.decimal("price");
  if (!price) return std::move(price).take_error();
  IbTickEvent e;
  e.tick_type = static_cast<int>(*type);
  e.price = *price;
  e.kind = IbTickEvent::Kind::price;
  // A message that ends here and one with an empty size both stay plain price events. A size of
  // "0" is not empty and makes a price_with_size event.
  if (!r.at_end()) {
    auto size = r.text("size");
    if (!size) return std::move(size).take_error();
    if (!size->empty()) {
      auto s = parse_tws_double(*size);
      if (!s) return fail("TWS message 1 has a bad size field: " + s.error() + ".");
      e.kind = IbTickEvent::Kind::price_with_size;
      e.size = *s;
      // This can be -1 while the kind is still price_with_size, so the kind alone does not prove
      // that a size type exists.
      e.size_tick_type = tws_size_tick_type_of(e.tick_type);
    }
  }
  return e;
}

Result<IbTickEvent> decode_tick_size(const TwsFields& f) {
  TwsFieldReader r(f, 3);
  auto type = r.integer("tickType");
  if (!type) return std::move(type).take_error();
  auto size = r.decimal("size");
  if (!size) return std::move(size).take_error();
  IbTickEvent e;
  // The tick type received here already is the size's own, so nothing is mapped and size_tick_type
  // keeps its default.
  e.kind = IbTickEvent::Kind::size;
  e.tick_type = static_cast<int>(*type);
  e.size = *size;
  return e;
}

}  // namespace vm
