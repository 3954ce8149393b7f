#pragma once
// Sans-I/O core of the TWS API socket protocol: the opening handshake, the
// length-prefixed frames of NUL-terminated text fields, and field readers.
// Nothing here touches a socket or a clock, so every step is fed bytes in tests.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vm {

// The API versions we advertise. The minimum is the oldest server whose
// layouts every message we send and read has: at 124 reqHistoricalData lost
// its version field and gained keepUpToDate, historicalData rows lost their
// hasGaps field and historicalDataUpdate appeared (the head timestamp and its
// cancel came at 118 and 123, the regulatory snapshot of reqMktData at 114).
// An older server would read our requests one field off, so its answer is
// refused. The maximum is pinned: from 201 on message ids turn binary and
// payloads move to protobuf, and every layout decoded here is the one of the
// server versions up to this number.
inline constexpr int kTwsMinVersion = 124;
inline constexpr int kTwsMaxVersion = 187;

// The largest frame the protocol allows (the length prefix is 24 bits wide in practice).
inline constexpr std::uint32_t kTwsMaxFrame = 0xFFFFFF;

// Message ids (first field of every frame).
namespace tws_in {
inline constexpr int tick_price = 1;
inline constexpr int tick_size = 2;
inline constexpr int error = 4;
inline constexpr int next_valid_id = 9;
inline constexpr int contract_data = 10;
inline constexpr int managed_accounts = 15;
inline constexpr int historical_data = 17;
inline constexpr int contract_data_end = 52;
inline constexpr int market_data_type = 58;
inline constexpr int tick_req_params = 81;
inline constexpr int head_timestamp = 88;
inline constexpr int historical_data_update = 90;
}  // namespace tws_in

namespace tws_out {
inline constexpr int req_mkt_data = 1;
inline constexpr int cancel_mkt_data = 2;
inline constexpr int req_contract_details = 9;
inline constexpr int req_historical_data = 20;
inline constexpr int cancel_historical_data = 25;
inline constexpr int req_market_data_type = 59;
inline constexpr int start_api = 71;
inline constexpr int req_head_timestamp = 87;
inline constexpr int cancel_head_timestamp = 90;
}  // namespace tws_out

using TwsFields = std::vector<std::string>;

// Builds one outgoing frame: a 4-byte big-endian length, then every field
// followed by a NUL. A field holding a NUL is refused, since the peer would
// split it and read every later field one place off.
Result<std::string> encode_tws_frame(const TwsFields& fields);

// The opening bytes: "API\0", then the length-prefixed version range "v{min}..{max}".
std::string encode_tws_hello(int min_version = kTwsMinVersion, int max_version = kTwsMaxVersion);

// startApi: version 2, the client id, no optional capabilities.
TwsFields tws_start_api(std::int32_t client_id);

// Splits a byte stream into frames. Bytes may arrive in pieces of any size.
class TwsFrameDecoder {
 public:
  void feed(std::string_view bytes);
  // The next whole frame's fields, nothing while a frame is still incomplete,
  // or an error for a length the protocol does not allow (the stream cannot be
  // resynchronised after that, so the caller drops the connection).
  Result<std::optional<TwsFields>> next();
  std::size_t buffered() const { return buf_.size() - pos_; }

 private:
  std::string buf_;
  std::size_t pos_ = 0;
};

// What the server answers to the hello: its chosen version and its connection time text.
struct TwsServerHello {
  int server_version = 0;
  std::string connection_time;  // as sent, e.g. "20190820 15:25:04 JST"
};
Result<TwsServerHello> parse_tws_server_hello(const TwsFields& fields);

// Reads the fields of one incoming message in order. Every getter names the
// field in its error so that a malformed message can be reported plainly.
class TwsFieldReader {
 public:
  explicit TwsFieldReader(const TwsFields& fields, std::size_t start = 0) : f_(fields), i_(start) {}
  bool at_end() const { return i_ >= f_.size(); }
  std::size_t position() const { return i_; }
  void skip(std::size_t n = 1) { i_ += n; }
  Result<std::string> text(std::string_view name);
  Result<std::int64_t> integer(std::string_view name);
  // An empty field reads as NaN: the protocol writes an unset double as nothing.
  Result<double> decimal(std::string_view name);
  Result<bool> boolean(std::string_view name);

 private:
  const std::string* take();
  Error bad(std::string_view name, std::string_view why) const;
  const TwsFields& f_;
  std::size_t i_;
};

Result<std::int64_t> parse_tws_int(std::string_view text);
Result<double> parse_tws_double(std::string_view text);

// From this server version on, text outside ASCII in error messages and in
// the long name of contract details arrives as \uXXXX escapes.
inline constexpr int kTwsEscapedTextVersion = 153;

// The text with its \uXXXX escapes (four hexadecimal digits, one UTF-16 code
// unit; two in a row for a surrogate pair) written as UTF-8. An escape that
// is malformed, or a surrogate without its partner, stays as it was sent.
std::string decode_tws_escapes(std::string_view text);

// The error message (id 4) as the client reads it; its text is unescaped.
struct TwsErrorMessage {
  std::int64_t id = -1;  // request id, or -1 for the connection as a whole
  int code = 0;
  std::string message;
  std::string advanced_json;  // server versions 166 and later
};
Result<TwsErrorMessage> decode_tws_error(const TwsFields& fields, int server_version);

// Informational codes that arrive through the error message but report no
// failure: the data-farm status lines (2104 "... farm connection is OK" and
// the rest of the 2100 range) and the delayed-data notice of a market-data request.
bool tws_code_is_notice(int code);

// The text the client gives for an error sent by the gateway.
std::string tws_error_text(int code, std::string_view message);

// Where the request id sits in an incoming message, for the messages that
// belong to one request; nothing for the connection-wide ones.
std::optional<std::int64_t> tws_request_id_of(const TwsFields& fields, int server_version);

}  // namespace vm
