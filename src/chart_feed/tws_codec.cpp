/*
 * Turns TWS field lists into length-prefixed frames and back, and reads typed values out of the
 * fields. Incoming bytes are buffered by TwsFrameDecoder::feed and cut into one frame per call by
 * next; the fields then go to the hello parser, the error decoder or the request id lookup.
 * TwsFieldReader wraps the plain number parsers so that a failure names its field. State between
 * calls is held in the decoder's buffer and the reader's index, while the server version is passed
 * in wherever a layout depends on it.
 */
#include "chart_feed/tws_codec.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "chart_feed/tws_contract_details.h"

namespace vm {

namespace {

// Shifting instead of copying memory gives the same byte order on every host: 300 (0x12C) goes out
// as 00 00 01 2C.
void put_be32(std::string& out, std::uint32_t n) {
  out.push_back(static_cast<char>((n >> 24) & 0xFF));
  out.push_back(static_cast<char>((n >> 16) & 0xFF));
  out.push_back(static_cast<char>((n >> 8) & 0xFF));
  out.push_back(static_cast<char>(n & 0xFF));
}

std::uint32_t get_be32(const char* p) {
  // The step through unsigned char matters where char is signed: a byte of 0xFF would otherwise
  // widen to 0xFFFFFFFF and overwrite the other bytes in the OR.
  auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])); };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a \uXXXX escape starting at `at`, if one is there.
std::optional<char32_t> escape_at(std::string_view s, std::size_t at) {
  // The length test must come first, as it keeps the six indexed reads inside the text. It also
  // lets decode_tws_escapes probe past the end and simply get nothing.
  if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return std::nullopt;
  char32_t unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    int d = hex_digit(s[i]);
    if (d < 0) return std::nullopt;
    unit = unit * 16 + static_cast<char32_t>(d);
  }
  return unit;
}

bool is_high_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Chooses one to four bytes by the size of the code point. U+00E9 takes two: 0xC0 | 3 is C3 and
// 0x80 | 0x29 is A9. Surrogates are not checked here, so the caller has to sort them out first.
void append_utf8(std::string& out, char32_t cp) {
  auto byte = [&](char32_t b) { out.push_back(static_cast<char>(b)); };
  if (cp < 0x80) {
    byte(cp);
  } else if (cp < 0x800) {
    byte(0xC0 | (cp >> 6));
    byte(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    byte(0xE0 | (cp >> 12));
    byte(0x80 | ((cp >> 6) & 0x3F));
    byte(0x80 | (cp & 0x3F));
  } else {
    byte(0xF0 | (cp >> 18));
    byte(0x80 | ((cp >> 12) & 0x3F));
    byte(0x80 | ((cp >> 6) & 0x3F));
    byte(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string decode_tws_escapes(std::string_view text) {
  if (text.find("\\u") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto unit = escape_at(text, i);
    if (!unit) {
      // Only one byte is copied, so an escape may begin at the very next one. Bytes outside ASCII
      // pass through unchanged.
      out.push_back(text[i++]);
      continue;
    }
    if (is_high_surrogate(*unit)) {
      auto low = escape_at(text, i + 6);
      if (low && is_low_surrogate(*low)) {
        // Each half carries ten bits. For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        append_utf8(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
        i += 12;
        continue;
      }
    }
    if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) {
      // Half a pair encodes nothing: keep the escape's own six characters.
      out.append(text.substr(i, 6));
    } else {
      append_utf8(out, *unit);
    }
    // Just this escape is consumed, so a valid one right after a lone high surrogate is still
    // decoded in the next round.
    i += 6;
  }
  return out;
}

// Checks and measures all fields before building anything. The fields "71", "2", "5" and "" take 3
// + 2 + 2 + 1 = 8 bytes, so the prefix says 8 and the whole frame is 12 bytes long.
Result<std::string> encode_tws_frame(const TwsFields& fields) {
  std::size_t size = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].find('\0') != std::string::npos) {
      std::string what = fields.empty() ? std::string("?") : fields[0];
      return fail("Refusing to send TWS message " + what + ": field " + std::to_string(i) + " holds a NUL byte.");
    }
    size += fields[i].size() + 1;
  }
  // The limit applies to the payload without its prefix, and it also guarantees that the cast to
  // 32 bits below loses nothing.
  if (size > kTwsMaxFrame) return fail("Refusing to send a TWS message larger than the protocol allows.");
  std::string out;
  out.reserve(size + 4);
  put_be32(out, static_cast<std::uint32_t>(size));
  for (const auto& f : fields) {
    out += f;
    out.push_back('\0');
  }
  return out;
}

std::string encode_tws_hello(int min_version, int max_version) {
  std::string range = "v" + std::to_string(min_version) + ".." + std::to_string(max_version);
  // The explicit length keeps the NUL; building the string from the bare literal would stop at it
  // and send three bytes.
  std::string out("API\0", 4);
  // The range has no terminator, so its length alone marks the end: "v124..187" is announced as 9.
  put_be32(out, static_cast<std::uint32_t>(range.size()));
  out += range;
  return out;
}

TwsFields tws_start_api(std::int32_t client_id) {
  return {std::to_string(tws_out::start_api), "2", std::to_string(client_id), ""};
}

void TwsFrameDecoder::feed(std::string_view bytes) {
  // Drop what was consumed before growing, so a long session keeps one frame's worth.
  if (pos_ > 0 && pos_ >= buf_.size() / 2) {
    // Waiting until half the buffer is consumed means the bytes moved never outnumber those
    // dropped: at position 600 of 1000, 400 are moved.
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  buf_.append(bytes.data(), bytes.size());
}

Result<std::optional<TwsFields>> TwsFrameDecoder::next() {
  // Nothing is consumed here or at the second incomplete case below, so the caller can feed more
  // bytes and call again.
  if (buffered() < 4) return std::optional<TwsFields>{};
  std::uint32_t len = get_be32(buf_.data() + pos_);
  // Checked before waiting for the payload, or a bad prefix would keep the decoder buffering for a
  // frame of that length. The position does not move, so later calls report the same error.
  if (len == 0 || len > kTwsMaxFrame)
    return fail("TWS sent a message length of " + std::to_string(len) + " bytes, which the protocol does not allow.");
  if (buffered() < 4 + static_cast<std::size_t>(len)) return std::optional<TwsFields>{};
  std::string_view payload(buf_.data() + pos_ + 4, len);
  // The payload is a view into buf_. Moving the position is fine, but the buffer itself must stay
  // unchanged until the fields have been copied out.
  pos_ += 4 + len;
  TwsFields fields;
  std::size_t start = 0;
  while (start < payload.size()) {
    std::size_t nul = payload.find('\0', start);
    if (nul == std::string_view::npos) {
      // A last field without its terminator: keep it rather than lose it.
      fields.emplace_back(payload.substr(start));
      break;
    }
    fields.emplace_back(payload.substr(start, nul - start));
    // Two terminators in a row give an empty field, which keeps later fields at their proper
    // index.
    start = nul + 1;
  }
  if (pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  }
  return std::optional<TwsFields>{std::move(fields)};
}

Result<TwsServerHello> parse_tws_server_hello(const TwsFields& fields) {
  if (fields.empty()) return fail("IB Gateway answered the API handshake with an empty message.");
  auto version = parse_tws_int(fields[0]);
  if (!version) return fail("IB Gateway answered the API handshake with an unreadable server version.");
  if (*version < kTwsMinVersion)
    return fail("IB Gateway answered with API version " + std::to_string(*version) + ", older than version " +
                std::to_string(kTwsMinVersion) + ", the oldest this program can use. Update IB Gateway or TWS, then " +
                "connect again.");
  if (*version > kTwsMaxVersion)
    return fail("IB Gateway chose API version " + std::to_string(*version) + ", newer than version " +
                std::to_string(kTwsMaxVersion) + ", the newest this program can use.");
  TwsServerHello hello;
  // The two range checks have already limited the value to the supported versions, so narrowing it
  // to int loses nothing.
  hello.server_version = static_cast<int>(*version);
  if (fields.size() > 1) hello.connection_time = fields[1];
  return hello;
}

Result<std::int64_t> parse_tws_int(std::string_view text) {
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text has to be used up: "12a" stops at the "a" and is refused, as are blanks or a
  // leading plus sign.
  if (text.empty() || ec != std::errc() || p != text.data() + text.size()) return fail("not a whole number");
  return v;
}

// Gives NaN for an unset value, so callers have to test for it before comparing or calculating.
Result<double> parse_tws_double(std::string_view text) {
  if (text.empty()) return std::nan("");
  // The protocol writes its unset double as the largest double; keep it as unset.
  double v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) {
    // These spellings are accepted even if from_chars does not take them. A number out of range,
    // such as 1e999, also lands here and is refused.
    if (text == "Infinity" || text == "inf") return HUGE_VAL;
    if (text == "-Infinity" || text == "-inf") return -HUGE_VAL;
    return fail("not a number");
  }
  // Exact comparison works because from_chars rounds to the nearest double, so
  // 1.7976931348623157E308 reads as precisely the maximum.
  if (v == std::numeric_limits<double>::max()) return std::nan("");
  return v;
}

// The pointer refers into the caller's field list, which must outlive the reader. The comparison
// also covers an index that skip() has moved beyond the end.
const std::string* TwsFieldReader::take() {
  if (i_ >= f_.size()) return nullptr;
  return &f_[i_++];
}

Error TwsFieldReader::bad(std::string_view name, std::string_view why) const {
  std::string id = f_.empty() ? std::string("?") : f_[0];
  return fail("TWS message " + id + " has a bad " + std::string(name) + " field: " + std::string(why) + ".");
}

Result<std::string> TwsFieldReader::text(std::string_view name) {
  const std::string* s = take();
  if (!s) return bad(name, "missing");
  return *s;
}

Result<std::int64_t> TwsFieldReader::integer(std::string_view name) {
  const std::string* s = take();
  if (!s) return bad(name, "missing");
  // The field is already consumed at this point, so a failed read cannot be repeated with another
  // getter.
  auto v = parse_tws_int(*s);
  if (!v) return bad(name, v.error());
  return *v;
}

Result<double> TwsFieldReader::decimal(std::string_view name) {
  const std::string* s = take();
  if (!s) return bad(name, "missing");
  auto v = parse_tws_double(*s);
  if (!v) return bad(name, v.error());
  return *v;
}

Result<bool> TwsFieldReader::boolean(std::string_view name) {
  const std::string* s = take();
  if (!s) return bad(name, "missing");
  if (*s == "1" || *s == "true") return true;
  // An empty field counts as false, whereas integer() refuses one.
  if (*s == "0" || *s == "false" || s->empty()) return false;
  return bad(name, "not 0 or 1");
}

Result<TwsErrorMessage> decode_tws_error(const TwsFields& fields, int server_version) {
  // Starts behind the message id. The version is read to check it and move past it; its value is
  // not used.
  TwsFieldReader r(fields, 1);
  TwsErrorMessage e;
  auto version = r.integer("version");
  if (!version) return std::move(version).take_error();
  auto id = r.integer("id");
  if (!id) return std::move(id).take_error();
  auto code = r.integer("code");
  if (!code) return std::move(code).take_error();
  auto message = r.text("message");
  if (!message) return std::move(message).take_error();
  e.id = *id;
  e.code = static_cast<int>(*code);
  e.message = server_version >= kTwsEscapedTextVersion ? decode_tws_escapes(*message) : std::move(*message);
  // at_end() was tested just before, so text() has a field to return and the result can be
  // dereferenced without a check.
  if (server_version >= 166 && !r.at_end()) e.advanced_json = *r.text("advancedOrderRejectJson");
  return e;
}

bool tws_code_is_notice(int code) {
  // 2100-2199 are the gateway's warnings (farm connected, broken, inactive and
  // the like); 10167 says delayed data is shown in place of a missing subscription.
  return (code >= 2100 && code <= 2199) || code == 10167;
}

std::string tws_error_text(int code, std::string_view message) {
  return "IB error " + std::to_string(code) + ": " + std::string(message);
}

std::optional<std::int64_t> tws_request_id_of(const TwsFields& fields, int server_version) {
  if (fields.empty()) return std::nullopt;
  // An unreadable message id is treated like an unknown one: the caller gets nothing, not an
  // error.
  auto id = parse_tws_int(fields[0]);
  if (!id) return std::nullopt;
  std::size_t at = 0;
  switch (*id) {
    // version, reqId, ...
    case tws_in::tick_price:
    case tws_in::tick_size:
    case tws_in::error:
    case tws_in::contract_data_end:
    case tws_in::market_data_type:
      // For the fields "4", "2", "-1", "2104" this reads "-1", so an error about the whole
      // connection comes back as id -1 and not as an empty result.
      at = 2;
      break;
    // reqId first: no version field for these at our server versions.
    case tws_in::historical_data:
    case tws_in::tick_req_params:
    case tws_in::head_timestamp:
    case tws_in::historical_data_update:
      at = 1;
      break;
    // Contract data drops its version field at one server version (see
    // tws_contract_details.h, where its whole layout is kept).
    case tws_in::contract_data:
      // At server version 163 the id is at index 2, behind the version field; at 164 it is at
      // index 1.
      at = server_version >= tws_contract_version::size_rules ? 1 : 2;
      break;
    default:
      return std::nullopt;
  }
  if (fields.size() <= at) return std::nullopt;
  auto req = parse_tws_int(fields[at]);
  if (!req) return std::nullopt;
  return *req;
}

}  // namespace vm
