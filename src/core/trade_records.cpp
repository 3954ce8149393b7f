/*
 * Builds the JSON records for trades and writes JSON values as compact text. json_text runs the
 * recursive writer, which handles containers and floats itself, leaves the rest to the library,
 * and lets its exceptions climb back to json_text.
 */
#include "core/trade_records.h"

#include <charconv>
#include <cmath>

namespace vm {

using nlohmann::ordered_json;

namespace {

ordered_json float_or_null(double v) { return std::isfinite(v) ? ordered_json(v) : ordered_json(nullptr); }

void write(std::string& out, const ordered_json& v) {
  switch (v.type()) {
    case ordered_json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        // Going through the library's dump quotes and escapes the key; strict mode throws on
        // invalid UTF-8.
        out += ordered_json(it.key()).dump(-1, ' ', false, ordered_json::error_handler_t::strict);
        out += ':';
        write(out, it.value());
      }
      out += '}';
      break;
    }
    case ordered_json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        write(out, e);
      }
      out += ']';
      break;
    }
    case ordered_json::value_t::number_float: {
      double d = v.get<double>();
      // to_chars would write "inf" or "nan", which JSON does not have.
      if (!std::isfinite(d)) {
        out += "null";
        break;
      }
      // std::to_chars without a precision gives the shortest round-trip form.
      char buf[64];
      // 5000.25 gives "5000.25" and 5000.0 gives "5000", without a fraction. The shortest form of
      // a double fits well within 64 characters.
      auto res = std::to_chars(buf, buf + sizeof buf, d);
      out.append(buf, res.ptr);
      break;
    }
    default:
      out += v.dump(-1, ' ', false, ordered_json::error_handler_t::strict);
  }
}

}  // namespace

ordered_json to_ordered_json(const Trade& t) {
  ordered_json j = ordered_json::object();
  j["tMs"] = t.t_ms;
  j["price"] = float_or_null(t.price);
  j["size"] = t.size;
  j["s"] = static_cast<int>(t.s);
  return j;
}

ordered_json to_ordered_json(const TradeBatch& b) {
  ordered_json j = ordered_json::object();
  j["storeKey"] = b.store_key;
  j["generation"] = b.generation;
  ordered_json trades = ordered_json::array();
  for (const auto& t : b.trades) trades.push_back(to_ordered_json(t));
  j["trades"] = std::move(trades);
  return j;
}

Result<std::string> json_text(const ordered_json& value) {
  std::string out;
  try {
    write(out, value);
  } catch (const ordered_json::exception& e) {
    // The text written so far is dropped, so a caller never gets a partial record.
    return fail(e.what());
  }
  return out;
}

}  // namespace vm
