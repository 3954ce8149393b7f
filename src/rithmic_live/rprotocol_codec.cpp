/*
 * Turns Rithmic payloads into typed messages and requests into length-prefixed frames, and keeps
 * the bookkeeping that joins replies to requests and replay pages to each other. Received bytes go
 * through FrameReader's push and pop; decode then walks the payload once, building a LastTrade
 * directly and handing other types to the generated protobuf parsers. Each encode function fills a
 * protobuf message and passes it to finish, which adds the template id and frames it.
 * ReplyAssembler gathers the decoded messages of each pending request, and ReplayPager decides
 * from a finished page whether another is needed and from which second.
 */
#include "rithmic_live/rprotocol_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "rithmic_live/rprotocol.pb.h"

namespace vm::rp {

namespace {

RthClientError protocol_error(std::string detail) {
  return RthClientError{RthErrorKind::protocol_error, std::move(detail), {}};
}

// Protobuf getters return a default for an absent field, so presence has to come from the has_
// call. A trade size sent as 0 becomes an optional holding 0, while a missing one becomes nullopt.
template <class T>
std::optional<T> opt(bool has, const T& v) {
  return has ? std::optional<T>(v) : std::nullopt;
}

std::vector<std::string> strings(const google::protobuf::RepeatedPtrField<std::string>& r) {
  return std::vector<std::string>(r.begin(), r.end());
}

// The last step shared by the encoders. An empty user_msg leaves the field out altogether, so a
// reply can then be matched only by its template id (see ReplyAssembler::offer).
template <class M>
std::string finish(M& m, std::int32_t template_id, std::string_view user_msg) {
  m.set_template_id(template_id);
  if (!user_msg.empty()) m.add_user_msg(std::string(user_msg));
  return frame(m.SerializeAsString());
}

// Parses the payload as the type that belongs to the id and copies its fields out, so the result
// keeps no reference to the payload. An empty Body is returned both for an id without a case here
// and for a failed parse; only `ok` tells them apart, so the caller has to check it.
Body body_of(std::int32_t id, std::string_view payload, bool& ok) {
  ok = true;
  const void* data = payload.data();
  const int size = static_cast<int>(payload.size());
  switch (id) {
    case kResponseLogin: {
      pb::ResponseLogin m;
      if (!(ok = m.ParseFromArray(data, size))) return {};
      LoginReply r;
      r.fcm_id = opt(m.has_fcm_id(), m.fcm_id());
      r.ib_id = opt(m.has_ib_id(), m.ib_id());
      r.unique_user_id = opt(m.has_unique_user_id(), m.unique_user_id());
      r.heartbeat_interval = opt(m.has_heartbeat_interval(), m.heartbeat_interval());
      return r;
    }
    case kResponseSystemInfo: {
      pb::ResponseRithmicSystemInfo m;
      if (!(ok = m.ParseFromArray(data, size))) return {};
      SystemInfo r;
      r.system_name = strings(m.system_name());
      r.has_aggregated_quotes.assign(m.has_aggregated_quotes().begin(), m.has_aggregated_quotes().end());
      return r;
    }
    case kResponseFrontMonth: {
      pb::ResponseFrontMonthContract m;
      if (!(ok = m.ParseFromArray(data, size))) return {};
      FrontMonth r;
      r.symbol = opt(m.has_symbol(), m.symbol());
      r.exchange = opt(m.has_exchange(), m.exchange());
      r.symbol_name = opt(m.has_symbol_name(), m.symbol_name());
      r.trading_symbol = opt(m.has_trading_symbol(), m.trading_symbol());
      r.trading_exchange = opt(m.has_trading_exchange(), m.trading_exchange());
      r.is_front_month_symbol = opt(m.has_is_front_month_symbol(), m.is_front_month_symbol());
      return r;
    }
    // The same message is also built by last_trade_result without the generated parser. A field
    // added here has to be added to LastTradeWire, take_last_trade_field and last_trade_result
    // too, or decode and decode_with_protobuf give different answers.
    case kLastTrade: {
      pb::LastTrade m;
      if (!(ok = m.ParseFromArray(data, size))) return {};
      LastTrade r;
      r.fields.symbol = opt(m.has_symbol(), m.symbol());
      r.fields.exchange = opt(m.has_exchange(), m.exchange());
      r.fields.trade_price = opt(m.has_trade_price(), m.trade_price());
      r.fields.trade_size = opt(m.has_trade_size(), m.trade_size());
      r.fields.aggressor = opt(m.has_aggressor(), m.aggressor());
      r.fields.ssboe = opt(m.has_ssboe(), m.ssboe());
      r.fields.usecs = opt(m.has_usecs(), m.usecs());
      r.fields.source_ssboe = opt(m.has_source_ssboe(), m.source_ssboe());
      r.fields.source_usecs = opt(m.has_source_usecs(), m.source_usecs());
      r.fields.source_nsecs = opt(m.has_source_nsecs(), m.source_nsecs());
      r.is_snapshot = opt(m.has_is_snapshot(), m.is_snapshot());
      r.volume = opt(m.has_volume(), static_cast<std::uint64_t>(m.volume()));
      r.presence_bits = opt(m.has_presence_bits(), static_cast<std::uint32_t>(m.presence_bits()));
      return r;
    }
    case kResponseTimeBarReplay: {
      pb::ResponseTimeBarReplay m;
      if (!(ok = m.ParseFromArray(data, size))) return {};
      TimeBar r;
      r.symbol = opt(m.has_symbol(), m.symbol());
      r.exchange = opt(m.has_exchange(), m.exchange());
      r.period = opt(m.has_period(), m.period());
      r.type = opt(m.has_type(), m.type());
      r.marker = opt(m.has_marker(), m.marker());
      r.num_trades = opt(m.has_num_trades(), static_cast<std::uint64_t>(m.num_trades()));
      r.volume = opt(m.has_volume(), static_cast<std::uint64_t>(m.volume()));
      r.bid_volume = opt(m.has_bid_volume(), static_cast<std::uint64_t>(m.bid_volume()));
      r.ask_volume = opt(m.has_ask_volume(), static_cast<std::uint64_t>(m.ask_volume()));
      r.open_price = opt(m.has_open_price(), m.open_price());
      r.close_price = opt(m.has_close_price(), m.close_price());
      r.high_price = opt(m.has_high_price(), m.high_price());
      r.low_price = opt(m.has_low_price(), m.low_price());
      return r;
    }
    case kResponseTickBarReplay: {
      pb::ResponseTickBarReplay m;
      if (!(ok = m.ParseFromArray(data, size))) return {};
      TickBar r;
      r.symbol = opt(m.has_symbol(), m.symbol());
      r.exchange = opt(m.has_exchange(), m.exchange());
      r.data_bar_ssboe.assign(m.data_bar_ssboe().begin(), m.data_bar_ssboe().end());
      r.data_bar_usecs.assign(m.data_bar_usecs().begin(), m.data_bar_usecs().end());
      r.num_trades = opt(m.has_num_trades(), static_cast<std::uint64_t>(m.num_trades()));
      r.volume = opt(m.has_volume(), static_cast<std::uint64_t>(m.volume()));
      r.bid_volume = opt(m.has_bid_volume(), static_cast<std::uint64_t>(m.bid_volume()));
      r.ask_volume = opt(m.has_ask_volume(), static_cast<std::uint64_t>(m.ask_volume()));
      r.open_price = opt(m.has_open_price(), m.open_price());
      r.close_price = opt(m.has_close_price(), m.close_price());
      r.high_price = opt(m.has_high_price(), m.high_price());
      r.low_price = opt(m.has_low_price(), m.low_price());
      return r;
    }
    // Not a failure: the message still reaches the caller with its template id and codes, just
    // without a typed body.
    default:
      return {};
  }
}

}  // namespace

// Builds a message that carries a local event instead of something decoded, so that notices can
// travel the same way as received messages.
Message make_notice(Notice notice, RthClientError error) {
  Message m;
  m.notice = notice;
  m.error = std::move(error);
  return m;
}

// The first code decides and the second, if there is one, is the text: {"5", "denied"} gives code
// "5" with detail "denied". No codes at all, or a first code of "0", means no error. The handler's
// codes count only when rp_code is empty, so rp_code {"0"} hides whatever rq_handler_rp_code
// holds.
std::optional<RthClientError> reply_error(const std::vector<std::string>& rp_code,
                                          const std::vector<std::string>& rq_handler_rp_code) {
  const std::vector<std::string>& codes = !rp_code.empty() ? rp_code : rq_handler_rp_code;
  if (codes.empty() || codes[0] == "0") return std::nullopt;
  RthClientError e;
  e.kind = RthErrorKind::request_rejected;
  e.code = codes[0];
  if (codes.size() >= 2) e.detail = codes[1];
  return e;
}

// Looks at rp_code only, not at the handler's codes. ReplayPager uses it to remove the error mark
// from the end of an empty page.
bool is_no_data(const Message& m) { return !m.rp_code.empty() && m.rp_code[0] == kNoDataCode; }

// --- Frames -------------------------------------------------------------------

std::string frame(std::string_view payload) {
  // The length goes in front as four bytes, highest first, and does not count itself: a payload of
  // 300 bytes starts with 00 00 01 2c.
  const auto n = static_cast<std::uint32_t>(payload.size());
  std::string out;
  out.reserve(payload.size() + 4);
  out.push_back(static_cast<char>((n >> 24) & 0xff));
  out.push_back(static_cast<char>((n >> 16) & 0xff));
  out.push_back(static_cast<char>((n >> 8) & 0xff));
  out.push_back(static_cast<char>(n & 0xff));
  out.append(payload);
  return out;
}

// The error is sticky: once it is set, push ignores further bytes and pop hands out nothing. The
// stream can't be picked up again, because the start of the next frame is no longer known.
void FrameReader::over_limit(std::size_t n) {
  error_ = protocol_error("a frame of " + std::to_string(n) + " bytes is over the limit of " + std::to_string(max_));
}

void FrameReader::push(std::string_view bytes) {
  if (error_) return;
  // Drop what was already handed out before the buffer grows again.
  if (pos_ > 0 && pos_ * 2 >= buf_.size()) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  buf_.append(bytes);
}

// Hands out the next whole frame's payload without its length, or nullopt when more bytes are
// needed or the reader has failed. The view points into buf_, so it has to be used up or copied
// before the next push or pop.
std::optional<std::string_view> FrameReader::pop() {
  if (error_) return std::nullopt;
  // The frame handed out last stays in place until now.
  if (pos_ > 0 && pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  }
  const std::string_view rest = std::string_view(buf_).substr(pos_);
  const auto n = whole_frame(rest);
  if (!n) return std::nullopt;
  // The four length bytes are passed over along with the payload. The bytes stay in the buffer,
  // which is what keeps the returned view valid.
  pos_ += 4 + *n;
  return rest.substr(4, *n);
}

// --- Decoding -----------------------------------------------------------------

namespace {

// One field of a payload as the wire has it.
struct WireField {
  // One WireField is reused for a whole walk, so after a field has been read only the member that
  // fits its wire type is current; the other still holds what an earlier field left there.
  std::uint64_t number = 0;
  unsigned wire = 0;
  std::uint64_t value = 0;  // varints, fixed64 and fixed32
  std::string_view bytes;   // length-delimited fields
};

// How a walk over the fields ended.
enum class WalkEnd { done, ends_in_key, field_zero, ends_in_number, ends_in_field, bad_wire };

struct WalkResult {
  WalkEnd end = WalkEnd::done;
  unsigned wire = 0;  // for bad_wire
  // A key that the protobuf parser reads differently from us (longer than
  // five bytes, or beyond 32 bits): such payloads are left to it.
  bool unusual = false;
};

// Meant for a walk that did not end in `done`: the default branch words everything else as a bad
// wire type, groups (3 and 4) included.
RthClientError walk_error(const WalkResult& r) {
  switch (r.end) {
    case WalkEnd::ends_in_key:
      return protocol_error("a message ends inside a field key");
    case WalkEnd::field_zero:
      return protocol_error("a message holds field number 0");
    case WalkEnd::ends_in_number:
      return protocol_error("a message ends inside a number");
    case WalkEnd::ends_in_field:
      return protocol_error("a message ends inside a field");
    default:
      return protocol_error("a message uses wire type " + std::to_string(r.wire));
  }
}

// The varint at p[i] (of n bytes) into v, advancing i; false when the bytes
// end first or it runs past ten bytes.
[[gnu::always_inline]] inline bool read_varint(const std::uint8_t* p, std::size_t& i, std::size_t n, std::uint64_t& v) {
  // On failure `i` may already have moved and `v` may hold part of a number, so callers must
  // either stop or work on a copy of the position.
  if (i < n && p[i] < 0x80) {  // most values are one byte
    v = p[i++];
    return true;
  }
  v = 0;
  // Each byte gives seven bits, lowest group first: ac 02 is 0x2c + (2 << 7) = 300. Shifts run
  // from 0 to 63, which makes ten bytes the longest accepted; of the tenth only its lowest bit
  // still fits.
  for (int shift = 0; shift < 64; shift += 7) {
    if (i >= n) return false;
    const std::uint8_t b = p[i++];
    v |= std::uint64_t{b & 0x7fu} << shift;
    if (b < 0x80) return true;
  }
  return false;
}

// Walks the fields of a payload without knowing its type, handing each to
// `on_field`, and stops at the first malformed byte. Kept in one function
// with its position in a local so that the loop stays in registers.
//
// `first` sees each field's bytes before anything is decoded and may take a
// field it knows whole (advancing the position, answering true); what it
// leaves, including every malformed field, goes the general way.
template <class First, class OnField>
[[gnu::always_inline]] inline WalkResult walk_fields(std::string_view payload, First&& first, OnField&& on_field) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(payload.data());
  const std::size_t n = payload.size();
  std::size_t i = 0;
  WalkResult r;
  auto varint = [&](std::uint64_t& v) { return read_varint(p, i, n, v); };
  WireField f;
  while (i < n) {
    // A field taken here never reaches on_field, so `first` has to store the value itself. It must
    // also advance the position when it answers true, or the loop would not end.
    if (first(p, i, n)) continue;
    std::uint64_t key = 0;
    std::uint32_t w = 0;
    // With fewer than four bytes left `w` stays 0, which fails the test below, so the key is read
    // byte by byte instead of past the end of the payload.
    if (n - i >= 4) std::memcpy(&w, p + i, 4);
    // The top bit of a byte says that another follows: set, set, clear means exactly three bytes.
    // The shifts close the gaps those bits leave: b1 ea 30 is loaded as 0x30eab1 and gives 0x31 |
    // 0x3500 | 0xc0000 = 0xc3531, which is field 100006 with wire type 1.
    if ((w & 0x808080u) == 0x008080u) {
      // A three-byte key, as field numbers 16,384 to 262,143 have (all of this protocol's).
      key = (w & 0x7fu) | ((w >> 1) & 0x3f80u) | ((w >> 2) & 0x1fc000u);
      i += 3;
    } else {
      const std::size_t key_at = i;
      if (!varint(key)) return r.end = WalkEnd::ends_in_key, r;
      // The walk goes on, so a malformed field further on is still reported; decode looks at the
      // mark once the walk has finished.
      if (i - key_at > 5 || key > 0xffffffffu) r.unusual = true;
    }
    f.number = key >> 3;
    f.wire = static_cast<unsigned>(key & 7);
    if (f.number == 0) return r.end = WalkEnd::field_zero, r;
    switch (f.wire) {
      case 0:
        if (!varint(f.value)) return r.end = WalkEnd::ends_in_number, r;
        break;
      case 1:
        if (n - i < 8) return r.end = WalkEnd::ends_in_number, r;
        std::memcpy(&f.value, p + i, 8);  // little-endian, as the wire
        i += 8;
        break;
      case 2: {
        std::uint64_t len = 0;
        // The length is compared with what is left rather than added to the position, since a
        // length near 2^64 would wrap around in the sum and pass.
        if (!varint(len) || len > n - i) return r.end = WalkEnd::ends_in_field, r;
        f.bytes = payload.substr(i, static_cast<std::size_t>(len));
        i += static_cast<std::size_t>(len);
        break;
      }
      case 5: {
        if (n - i < 4) return r.end = WalkEnd::ends_in_number, r;
        std::uint32_t v = 0;
        std::memcpy(&v, p + i, 4);
        f.value = v;
        i += 4;
        break;
      }
      default:
        r.end = WalkEnd::bad_wire;
        r.wire = f.wire;
        return r;
    }
    on_field(f);
  }
  return r;
}

// For walks that want every field to go to on_field.
constexpr auto no_first_take = [](const std::uint8_t*, std::size_t&, std::size_t) { return false; };

// Field numbers of LastTrade and of the codes every message may carry.
enum : std::uint64_t {
  // These repeat the numbers of the protobuf schema by hand, for the walks that do without the
  // generated classes, and have to stay equal to it.
  kFieldUserMsg = 132760,
  kFieldRqHandlerRpCode = 132764,
  kFieldRpCode = 132766,
  kFieldSymbol = 110100,
  kFieldExchange = 110101,
  kFieldPresenceBits = 149138,
  kFieldIsSnapshot = 110121,
  kFieldTradePrice = 100006,
  kFieldTradeSize = 100178,
  kFieldAggressor = 112003,
  kFieldVolume = 100032,
  kFieldSsboe = 150100,
  kFieldUsecs = 150101,
  kFieldSourceSsboe = 150400,
  kFieldSourceUsecs = 150401,
  kFieldSourceNsecs = 150404,
};

// Protobuf sends a negative int32 as a varint extended to 64 bits, so the low 32 bits hold the
// value: ffffffffffffffff becomes -1.
std::int32_t as_int32(std::uint64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// What one walk collects of a payload that may be a LastTrade: views of its
// texts, its numbers, and whether it carries any of the codes every message
// may have. Plain members with a presence bit each rather than optionals,
// so that starting one is a few stores.
struct LastTradeWire {
  // One bit for each member below, except kCodes, which stands for three repeated fields whose
  // texts are not stored here. A member means something only while its bit is set, because its
  // initial 0 can't be told from a 0 that was sent.
  enum Bit : std::uint32_t {
    kTemplateId = 1u << 0,
    kSymbol = 1u << 1,
    kExchange = 1u << 2,
    kTradePrice = 1u << 3,
    kTradeSize = 1u << 4,
    kAggressor = 1u << 5,
    kSsboe = 1u << 6,
    kUsecs = 1u << 7,
    kSourceSsboe = 1u << 8,
    kSourceUsecs = 1u << 9,
    kSourceNsecs = 1u << 10,
    kIsSnapshot = 1u << 11,
    kVolume = 1u << 12,
    kPresenceBits = 1u << 13,
    kCodes = 1u << 14,  // user_msg, rp_code or rq_handler_rp_code: read again when present
  };
  std::uint32_t present = 0;
  std::int32_t template_id = 0, trade_size = 0, aggressor = 0, ssboe = 0, usecs = 0, source_ssboe = 0, source_usecs = 0,
               source_nsecs = 0;
  // Views into the payload, not copies: the payload must outlive this object. last_trade_result
  // makes the copies.
  std::string_view symbol, exchange;
  double trade_price = 0;
  std::uint64_t volume = 0;
  std::uint32_t presence_bits = 0;
  bool is_snapshot = false;

  bool has(Bit b) const { return (present & b) != 0; }
  template <class T>
  std::optional<T> get(Bit b, T v) const {
    return has(b) ? std::optional<T>(v) : std::nullopt;
  }
};

// Takes one field as the generated parser would: the last occurrence of a
// singular field wins, and a field of the wrong wire type is an unknown field.
[[gnu::always_inline]] inline void take_last_trade_field(const WireField& f, LastTradeWire& x) {
  using W = LastTradeWire;
  auto int32 = [&](std::int32_t& to, W::Bit bit) {
    to = as_int32(f.value);
    x.present |= bit;
  };
  // The wire type is checked before the number, so a known number with another wire type falls
  // through and leaves neither a value nor a presence bit.
  switch (f.wire) {
    case 0:
      switch (f.number) {
        case kTemplateIdField:
          return int32(x.template_id, W::kTemplateId);
        case kFieldTradeSize:
          return int32(x.trade_size, W::kTradeSize);
        case kFieldAggressor:
          return int32(x.aggressor, W::kAggressor);
        case kFieldSsboe:
          return int32(x.ssboe, W::kSsboe);
        case kFieldUsecs:
          return int32(x.usecs, W::kUsecs);
        case kFieldSourceSsboe:
          return int32(x.source_ssboe, W::kSourceSsboe);
        case kFieldSourceUsecs:
          return int32(x.source_usecs, W::kSourceUsecs);
        case kFieldSourceNsecs:
          return int32(x.source_nsecs, W::kSourceNsecs);
        case kFieldIsSnapshot:
          x.is_snapshot = f.value != 0;
          x.present |= W::kIsSnapshot;
          return;
        case kFieldVolume:
          x.volume = f.value;
          x.present |= W::kVolume;
          return;
        case kFieldPresenceBits:
          x.presence_bits = static_cast<std::uint32_t>(f.value);
          x.present |= W::kPresenceBits;
          return;
      }
      return;
    case 1:
      if (f.number == kFieldTradePrice) {
        // The eight bytes were collected as an integer; this gives them back their meaning as a
        // double without changing a bit.
        x.trade_price = std::bit_cast<double>(f.value);
        x.present |= W::kTradePrice;
      }
      return;
    case 2:
      switch (f.number) {
        case kFieldSymbol:
          x.symbol = f.bytes;
          x.present |= W::kSymbol;
          return;
        case kFieldExchange:
          x.exchange = f.bytes;
          x.present |= W::kExchange;
          return;
        // Only noted here, not stored: few trades need them, and take_codes walks the payload a
        // second time for those that do.
        case kFieldUserMsg:
        case kFieldRpCode:
        case kFieldRqHandlerRpCode:
          x.present |= W::kCodes;
          return;
      }
      return;
  }
}

// The bytes of a field's key as a little-endian number, for a field number
// whose shortest key takes three bytes (all of LastTrade's do).
constexpr std::uint32_t key_bytes(std::uint64_t number, unsigned wire) {
  // Worked through for field 100006 with wire type 1: the key 0xc3531 splits into the seven-bit
  // groups 31, 6a and 30; the first two get their continuation bit, giving the bytes b1 ea 30,
  // which read as a little-endian number are 0x30eab1.
  const std::uint64_t key = (number << 3) | wire;
  return static_cast<std::uint32_t>((key & 0x7f) | 0x80 | (((key >> 7) & 0x7f) | 0x80) << 8 | (key >> 14) << 16);
}
// A key is the number shifted left by three, so numbers from 2,048 to 262,143 give keys from 2^14
// to just under 2^21, which is three groups of seven bits. Any other number would make key_bytes
// produce a pattern that matches no shortest key.
constexpr bool three_byte_key(std::uint64_t number) { return number >= (1u << 11) && number < (1u << 18); }
static_assert(three_byte_key(kFieldTradePrice) && three_byte_key(kTemplateIdField),
              "the lowest and the highest field number taken below");

// The fields of a LastTrade in the shortest form of their key, as senders
// write them: matched on the key's bytes and read straight into `x`, without
// decoding the key first. Anything else (other fields, longer keys, a field
// cut short) is left to the general reading, which gives the same answer.
[[gnu::always_inline]] inline bool take_last_trade_bytes(const std::uint8_t* p, std::size_t& i, std::size_t n,
                                                         LastTradeWire& x) {
  using W = LastTradeWire;
  // The shortest field of interest is a three-byte key and a one-byte value, so nothing this
  // function could take is lost by asking for four bytes.
  if (n - i < 4) return false;
  std::uint32_t w;
  std::memcpy(&w, p + i, 4);
  // All reading moves `j`; `i` follows only when the field was read whole. That lets the general
  // way start again at the same key after a false and report the proper error.
  std::size_t j = i + 3;
  std::uint64_t v;
  // Small helpers written as lambdas the compiler must inline: left as
  // calls, they cost more than the reading itself.
  auto varint = [&]() __attribute__((always_inline)) { return read_varint(p, j, n, v); };
  auto int32 = [&](std::int32_t & to, W::Bit bit) __attribute__((always_inline)) {
    if (!varint()) return false;
    to = as_int32(v);
    x.present |= bit;
    i = j;
    return true;
  };
  auto text = [&](std::string_view & to, W::Bit bit) __attribute__((always_inline)) {
    if (!varint() || v > n - j) return false;
    to = std::string_view(reinterpret_cast<const char*>(p + j), static_cast<std::size_t>(v));
    x.present |= bit;
    i = j + static_cast<std::size_t>(v);
    return true;
  };
  // The fourth byte loaded already belongs to the value and is masked off. Each case holds the
  // number and the wire type together, so a field with an unexpected wire type matches none of
  // them.
  switch (w & 0xffffffu) {
    case key_bytes(kFieldSymbol, 2):
      return text(x.symbol, W::kSymbol);
    case key_bytes(kFieldExchange, 2):
      return text(x.exchange, W::kExchange);
    case key_bytes(kFieldTradePrice, 1):
      if (n - j < 8) return false;
      std::memcpy(&x.trade_price, p + j, 8);
      x.present |= W::kTradePrice;
      i = j + 8;
      return true;
    case key_bytes(kFieldTradeSize, 0):
      return int32(x.trade_size, W::kTradeSize);
    case key_bytes(kFieldAggressor, 0):
      return int32(x.aggressor, W::kAggressor);
    case key_bytes(kFieldSsboe, 0):
      return int32(x.ssboe, W::kSsboe);
    case key_bytes(kFieldUsecs, 0):
      return int32(x.usecs, W::kUsecs);
    case key_bytes(kFieldSourceSsboe, 0):
      return int32(x.source_ssboe, W::kSourceSsboe);
    case key_bytes(kFieldSourceUsecs, 0):
      return int32(x.source_usecs, W::kSourceUsecs);
    case key_bytes(kFieldSourceNsecs, 0):
      return int32(x.source_nsecs, W::kSourceNsecs);
    case key_bytes(kTemplateIdField, 0):
      return int32(x.template_id, W::kTemplateId);
    case key_bytes(kFieldVolume, 0):
      if (!varint()) return false;
      x.volume = v;
      x.present |= W::kVolume;
      i = j;
      return true;
    case key_bytes(kFieldPresenceBits, 0):
      if (!varint()) return false;
      x.presence_bits = static_cast<std::uint32_t>(v);
      x.present |= W::kPresenceBits;
      i = j;
      return true;
    // is_snapshot and the code fields have no case here and end up in take_last_trade_field. A
    // field missing from this switch costs time but not correctness.
    default:
      return false;
  }
}

// The repeated texts of a payload already known to be well formed, in order.
void take_codes(std::string_view payload, Message& m) {
  // The walk's result can be ignored because the same bytes have already been walked to their end
  // without an error.
  walk_fields(payload, no_first_take, [&](const WireField& f) {
    if (f.wire != 2) return;
    if (f.number == kFieldUserMsg) m.user_msg.emplace_back(f.bytes);
    if (f.number == kFieldRpCode) m.rp_code.emplace_back(f.bytes);
    if (f.number == kFieldRqHandlerRpCode) m.rq_handler_rp_code.emplace_back(f.bytes);
  });
}

void mark_error(Message& m) {
  // A forced logout gets an error even when it carries no codes. The reason is the second code,
  // else the first, else a fixed text: {"13", "session ended"} gives "session ended".
  if (m.template_id == kForcedLogout) {
    std::string why = m.rp_code.size() >= 2 ? m.rp_code[1] : !m.rp_code.empty() ? m.rp_code[0] : "no reason given";
    m.error = RthClientError{RthErrorKind::forced_logout, why, {}};
  } else {
    m.error = reply_error(m.rp_code, m.rq_handler_rp_code);
  }
}

// The generated parsers, for a payload whose template id is known.
DecodeResult decode_known(std::string_view payload, std::int32_t id) {
  // The payload is parsed twice: as Common for the codes that messages of different types share,
  // then in body_of as its own type. A failure of either parse gives the same error and no
  // message.
  pb::Common common;
  if (!common.ParseFromArray(payload.data(), static_cast<int>(payload.size())))
    return {std::nullopt, protocol_error("message " + std::to_string(id) + " could not be decoded")};
  Message m;
  m.template_id = id;
  m.user_msg = strings(common.user_msg());
  m.rp_code = strings(common.rp_code());
  m.rq_handler_rp_code = strings(common.rq_handler_rp_code());
  bool ok = true;
  m.body = body_of(m.template_id, payload, ok);
  if (!ok) return {std::nullopt, protocol_error("message " + std::to_string(id) + " could not be decoded")};
  mark_error(m);
  return {std::move(m), std::nullopt};
}

// The LastTrade that one walk collected, as a decoded message.
DecodeResult last_trade_result(const LastTradeWire& x, std::string_view payload) {
  using W = LastTradeWire;
  DecodeResult out;
  Message& m = out.message.emplace();
  m.template_id = kLastTrade;
  // This has to come before mark_error, which reads the codes collected here. Without the bit both
  // are skipped, and the message has no error, just as reply_error answers for empty codes.
  if (x.has(W::kCodes)) take_codes(payload, m);
  LastTrade& t = m.body.emplace<LastTrade>();
  LastTradeFields& tf = t.fields;
  if (x.has(W::kSymbol)) tf.symbol.emplace(x.symbol);
  if (x.has(W::kExchange)) tf.exchange.emplace(x.exchange);
  tf.trade_price = x.get(W::kTradePrice, x.trade_price);
  tf.trade_size = x.get(W::kTradeSize, x.trade_size);
  tf.aggressor = x.get(W::kAggressor, x.aggressor);
  tf.ssboe = x.get(W::kSsboe, x.ssboe);
  tf.usecs = x.get(W::kUsecs, x.usecs);
  tf.source_ssboe = x.get(W::kSourceSsboe, x.source_ssboe);
  tf.source_usecs = x.get(W::kSourceUsecs, x.source_usecs);
  tf.source_nsecs = x.get(W::kSourceNsecs, x.source_nsecs);
  t.is_snapshot = x.get(W::kIsSnapshot, x.is_snapshot);
  t.volume = x.get(W::kVolume, x.volume);
  t.presence_bits = x.get(W::kPresenceBits, x.presence_bits);
  if (x.has(W::kCodes)) mark_error(m);
  return out;
}

}  // namespace

// The walk goes through the whole payload even after an id was found, because a later occurrence
// replaces it and a malformed end must still be reported.
TemplateIdResult peek_template_id(std::string_view payload) {
  std::optional<std::int32_t> id;
  const WalkResult r = walk_fields(payload, no_first_take, [&](const WireField& f) {
    // The last occurrence wins, as for any singular protobuf field.
    if (f.number == kTemplateIdField && f.wire == 0) id = as_int32(f.value);
  });
  if (r.end != WalkEnd::done) return {std::nullopt, walk_error(r)};
  if (!id) return {std::nullopt, protocol_error("a message without template_id")};
  return {id, std::nullopt};
}

// The way without the shortcut for LastTrade: it finds the id first and then uses the generated
// parsers for every type. Its answers should match those of decode.
DecodeResult decode_with_protobuf(std::string_view payload) {
  TemplateIdResult t = peek_template_id(payload);
  if (!t.id) return {std::nullopt, t.error};
  return decode_known(payload, *t.id);
}

DecodeResult decode(std::string_view payload) {
  // One walk finds the template id and, on the way, every field a LastTrade
  // (the bulk of a ticker plant's traffic) can have; other types, and the
  // rare payloads whose keys the generated parser reads differently, go to
  // the generated parsers.
  LastTradeWire x;
  // The template id may stand anywhere in the payload, so the trade's fields are collected before
  // the type is known; for other types `x` is thrown away apart from its id.
  const WalkResult r = walk_fields(
      payload, [&](const std::uint8_t* p, std::size_t& i, std::size_t n) { return take_last_trade_bytes(p, i, n, x); },
      [&](const WireField& f) { take_last_trade_field(f, x); });
  if (r.end != WalkEnd::done) return {std::nullopt, walk_error(r)};
  if (!x.has(LastTradeWire::kTemplateId)) return {std::nullopt, protocol_error("a message without template_id")};
  if (x.template_id != kLastTrade || r.unusual) return decode_known(payload, x.template_id);
  return last_trade_result(x, payload);
}

// --- Encoding -----------------------------------------------------------------

std::string encode_login(const LoginParams& p, std::string_view user_msg) {
  pb::RequestLogin m;
  m.set_template_version(p.template_version);
  m.set_user(p.user);
  m.set_password(p.password);
  m.set_app_name(p.app_name);
  m.set_app_version(p.app_version);
  m.set_system_name(p.system_name);
  // A plain cast, so the values of our enum have to equal those of the protobuf enum; the same
  // holds for the bar type in encode_time_bar_replay.
  m.set_infra_type(static_cast<pb::InfraType>(p.infra));
  return finish(m, kRequestLogin, user_msg);
}

std::string encode_logout(std::string_view user_msg) {
  pb::RequestLogout m;
  return finish(m, kRequestLogout, user_msg);
}

std::string encode_system_info(std::string_view user_msg) {
  pb::RequestRithmicSystemInfo m;
  return finish(m, kRequestSystemInfo, user_msg);
}

std::string encode_heartbeat(std::string_view user_msg) {
  pb::RequestHeartbeat m;
  return finish(m, kRequestHeartbeat, user_msg);
}

std::string encode_market_data(std::string_view symbol, std::string_view exchange, bool subscribe,
                               std::uint32_t update_bits, std::string_view user_msg) {
  pb::RequestMarketDataUpdate m;
  m.set_symbol(std::string(symbol));
  m.set_exchange(std::string(exchange));
  m.set_request(subscribe ? pb::RequestMarketDataUpdate::SUBSCRIBE : pb::RequestMarketDataUpdate::UNSUBSCRIBE);
  m.set_update_bits(update_bits);
  return finish(m, kRequestMarketData, user_msg);
}

std::string encode_front_month(std::string_view symbol, std::string_view exchange, std::string_view user_msg) {
  pb::RequestFrontMonthContract m;
  m.set_symbol(std::string(symbol));
  m.set_exchange(std::string(exchange));
  // Asks for a single answer and no later updates.
  m.set_need_updates(false);
  return finish(m, kRequestFrontMonth, user_msg);
}

std::string encode_time_bar_replay(const TimeBarReplayParams& p, std::string_view user_msg) {
  pb::RequestTimeBarReplay m;
  m.set_symbol(p.symbol);
  m.set_exchange(p.exchange);
  m.set_bar_type(static_cast<pb::RequestTimeBarReplay::BarType>(p.bar_type));
  m.set_bar_type_period(p.period);
  m.set_start_index(p.start_s);
  m.set_finish_index(p.end_s);
  // Oldest first, forwards: paging on from the last row relies on that order.
  m.set_direction(pb::FIRST);
  m.set_time_order(pb::FORWARDS);
  return finish(m, kRequestTimeBarReplay, user_msg);
}

std::string encode_tick_replay(const TickReplayParams& p, std::string_view user_msg) {
  pb::RequestTickBarReplay m;
  m.set_symbol(p.symbol);
  m.set_exchange(p.exchange);
  m.set_bar_type(pb::RequestTickBarReplay::TICK_BAR);
  m.set_bar_sub_type(pb::RequestTickBarReplay::REGULAR);
  m.set_bar_type_specifier("1");
  m.set_start_index(p.start_s);
  m.set_finish_index(p.end_s);
  // The same order as for time bars, and more depends on it here: ReplayPager leaves out the first
  // rows of a repeated second by count, which works only if each page starts with the oldest rows
  // in the same order.
  m.set_direction(pb::FIRST);
  m.set_time_order(pb::FORWARDS);
  return finish(m, kRequestTickBarReplay, user_msg);
}

// --- Reply assembly -------------------------------------------------------------

void ReplyAssembler::expect(std::uint64_t id, std::string user_msg, std::int32_t reply_template, bool multi) {
  pending_.push_back(Pending{id, std::move(user_msg), reply_template, multi, {}});
}

// Messages that still arrive for a forgotten request no longer match by its user_msg and come back
// from offer unmatched.
void ReplyAssembler::forget(std::uint64_t id) {
  std::erase_if(pending_, [&](const Pending& p) { return p.id == id; });
}

// Gives a message to the request it answers. Unmatched, `m` is left untouched for the caller to
// use otherwise; matched, it is moved into the request's replies, and the last one returns them
// all under the request's id.
ReplyAssembler::Offer ReplyAssembler::offer(Message& m) {
  auto it = pending_.end();
  // A message with a user_msg is matched by its first entry alone and never falls back to its
  // template. Without one, the oldest request waiting for that template gets it, except for a
  // Reject, whose template does not tell which request it refuses.
  if (!m.user_msg.empty()) {
    it = std::find_if(pending_.begin(), pending_.end(),
                      [&](const Pending& p) { return !p.user_msg.empty() && p.user_msg == m.user_msg.front(); });
  } else if (m.template_id != kReject) {
    it = std::find_if(pending_.begin(), pending_.end(),
                      [&](const Pending& p) { return p.reply_template == m.template_id; });
  }
  if (it == pending_.end()) return {};

  bool done = false;
  // A Reject completes even a request that expects several messages, as no end message need
  // follow. It gets an error mark when its codes gave none, so that it can't pass for a success.
  if (m.template_id == kReject) {
    if (!m.error) m.error = RthClientError{RthErrorKind::request_rejected, {}, {}};
    done = true;
  } else {
    // Decided before the message is moved away in the next step.
    done = !it->multi || m.ends_reply();
  }
  it->replies.push_back(std::move(m));
  Offer out;
  out.matched = true;
  if (done) {
    out.done = Completed{it->id, std::move(it->replies)};
    pending_.erase(it);
  }
  return out;
}

// For the end of a connection: empties the list and returns the ids in the order they were
// registered, so that the caller can fail each one. Replies already collected for them are
// dropped.
std::vector<std::uint64_t> ReplyAssembler::take_all() {
  std::vector<std::uint64_t> ids;
  for (const auto& p : pending_) ids.push_back(p.id);
  pending_.clear();
  return ids;
}

// --- Replay paging ------------------------------------------------------------------

std::optional<std::int32_t> tick_row_second(const TickBar& t) {
  if (t.data_bar_ssboe.empty()) return std::nullopt;
  return t.data_bar_ssboe[t.data_bar_ssboe.size() >= 2 ? 1 : 0];
}

// A page with at least `cut_rows` rows is taken to have been cut short by the server. 0 is raised
// to 1 because no page has fewer than 0 rows: an empty page would then not end the paging at the
// row count.
ReplayPager::ReplayPager(Kind kind, std::int32_t start_s, std::int32_t end_s, std::size_t cut_rows)
    : kind_(kind), end_s_(end_s), cut_rows_(cut_rows == 0 ? 1 : cut_rows), next_start_(start_s) {}

// Appends the page's new rows to `out` and answers whether another page is to be requested, from
// next_start_. Ticks with cut_rows 4: seconds 10, 10, 11, 11 are all kept, and the next page
// starts at 11 with two rows to skip; if it brings 11, 11, 11, 12, the last two are kept and
// paging goes on from 12 with one row to skip.
bool ReplayPager::take_page(std::vector<Message> page, std::vector<Message>& out) {
  ++pages_;
  auto row_time = [&](const Message& m) -> std::optional<std::int32_t> {
    if (kind_ == Kind::ticks) {
      const auto* t = m.as<TickBar>();
      return t ? tick_row_second(*t) : std::nullopt;
    }
    const auto* b = m.as<TimeBar>();
    return b ? b->marker : std::nullopt;
  };

  std::size_t page_rows = 0, new_rows = 0;
  std::size_t skippable = rows_at_last_time_;  // ticks: rows of last_time_ the previous page gave
  std::optional<std::int32_t> last_kept;
  std::size_t kept_at_last = 0;
  bool final_error = false;
  for (auto& m : page) {
    // Must come before the check for a final error below, or an empty page would count as a failed
    // one.
    if (m.ends_reply() && is_no_data(m)) m.error.reset();  // "no data" ends a page cleanly
    std::optional<std::int32_t> t = row_time(m);
    if (!t) {
      if (m.ends_reply() && m.error) final_error = true;
      out.push_back(std::move(m));
      continue;
    }
    // Repeated rows are counted as well, because whether the server cut the page depends on what
    // it sent, not on what was new.
    ++page_rows;
    if (last_time_) {
      // A bar is known by its marker, so one at or before the last marker is a repeat. Several
      // ticks can share a second, so of those in the last second only as many as were already
      // delivered are left out.
      if (kind_ == Kind::bars && *t <= *last_time_) continue;
      if (kind_ == Kind::ticks) {
        if (*t < *last_time_) continue;
        if (*t == *last_time_ && skippable > 0) {
          --skippable;
          continue;
        }
      }
    }
    ++new_rows;
    // Counts the run of equal seconds at the end of the kept rows; a new second starts again at 1.
    if (last_kept && *last_kept == *t)
      ++kept_at_last;
    else
      kept_at_last = 1;
    last_kept = t;
    out.push_back(std::move(m));
  }

  if (final_error || page_rows < cut_rows_) return false;
  if (new_rows == 0) {
    // A whole page of rows we already had: one instant holds more rows than a
    // page. What is beyond cannot be reached; go on with the next second.
    if (kind_ != Kind::ticks || !last_time_ || *last_time_ >= end_s_) return false;
    // The check above ensures the last second is below end_s_, so adding one can't overflow. With
    // the count at 0, rows of the new second are all taken as new.
    last_time_ = *last_time_ + 1;
    rows_at_last_time_ = 0;
    next_start_ = *last_time_;
    return true;
  }
  if (*last_kept >= end_s_) return false;
  if (kind_ == Kind::ticks) {
    // When the page brought nothing but more rows of the same second, the counts add up: 2 rows of
    // second 11 delivered before and 2 new ones make 4 to skip next time. Otherwise the second is
    // new and only this page's rows count.
    rows_at_last_time_ = (last_time_ && *last_time_ == *last_kept && kept_at_last == new_rows)
                             ? rows_at_last_time_ + kept_at_last
                             : kept_at_last;
  }
  last_time_ = last_kept;
  // The next page starts at the last second again rather than after it, since the cut may have
  // fallen in the middle of that second.
  next_start_ = *last_kept;
  return true;
}

}  // namespace vm::rp
