#pragma once
// The R|Protocol codec, free of I/O: frames (a 4-byte big-endian length and
// the protobuf bytes), the template id read before anything else, decoding
// into our own plain records, request encoding, matching replies to requests
// (user_msg first, rp_code ends a multi-message reply) and the paging of
// replays that a gateway cuts short. The Asio client (rprotocol_client.h)
// only moves bytes and waits; everything it decides is decided here.
//
// Protobuf types stay inside the .cpp: callers see the records below.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rithmic_live/client_error.h"
#include "rithmic_live/feed_logic.h"

namespace vm::rp {

// Template ids.
inline constexpr std::int32_t kRequestLogin = 10;
inline constexpr std::int32_t kResponseLogin = 11;
inline constexpr std::int32_t kRequestLogout = 12;
inline constexpr std::int32_t kResponseLogout = 13;
inline constexpr std::int32_t kRequestSystemInfo = 16;
inline constexpr std::int32_t kResponseSystemInfo = 17;
inline constexpr std::int32_t kRequestHeartbeat = 18;
inline constexpr std::int32_t kResponseHeartbeat = 19;
inline constexpr std::int32_t kReject = 75;
inline constexpr std::int32_t kForcedLogout = 77;
inline constexpr std::int32_t kRequestMarketData = 100;
inline constexpr std::int32_t kResponseMarketData = 101;
inline constexpr std::int32_t kRequestFrontMonth = 113;
inline constexpr std::int32_t kResponseFrontMonth = 114;
inline constexpr std::int32_t kLastTrade = 150;
inline constexpr std::int32_t kRequestTimeBarReplay = 202;
inline constexpr std::int32_t kResponseTimeBarReplay = 203;
inline constexpr std::int32_t kRequestTickBarReplay = 206;
inline constexpr std::int32_t kResponseTickBarReplay = 207;

// Protobuf field number of template_id, present in every message.
inline constexpr std::uint32_t kTemplateIdField = 154467;

// The template version sent with a login. Public clients send this value; what
// gateways actually require is not confirmed, so it lives here alone.
inline constexpr std::string_view kTemplateVersion = "3.9";

// The rp_code of a reply that found nothing (ends a replay as empty).
inline constexpr std::string_view kNoDataCode = "7";

enum class InfraType : std::int32_t { ticker = 1, order = 2, history = 3, pnl = 4, repository = 5 };

// --- Decoded messages ---------------------------------------------------------

struct LoginReply {
  std::optional<std::string> fcm_id, ib_id, unique_user_id;
  std::optional<double> heartbeat_interval;  // seconds
};

struct SystemInfo {
  std::vector<std::string> system_name;
  std::vector<bool> has_aggregated_quotes;
};

struct FrontMonth {
  std::optional<std::string> symbol, exchange, symbol_name, trading_symbol, trading_exchange;
  std::optional<bool> is_front_month_symbol;
};

struct LastTrade {
  // Written out so that making one does not zero-fill it first (every member
  // has its own initial value).
  LastTrade() noexcept {}
  LastTradeFields fields;
  std::optional<bool> is_snapshot;  // from the server's database after a subscribe, not a new trade
  std::optional<std::uint64_t> volume;
  std::optional<std::uint32_t> presence_bits;
};

struct TimeBar {
  std::optional<std::string> symbol, exchange, period;
  std::optional<std::int32_t> type, marker;  // marker: the bar's end, epoch seconds
  std::optional<std::uint64_t> num_trades, volume, bid_volume, ask_volume;
  std::optional<double> open_price, close_price, high_price, low_price;
};

struct TickBar {
  std::optional<std::string> symbol, exchange;
  std::vector<std::int32_t> data_bar_ssboe, data_bar_usecs;
  std::optional<std::uint64_t> num_trades, volume, bid_volume, ask_volume;
  std::optional<double> open_price, close_price, high_price, low_price;
};

// Notices the client itself puts into a connection's message stream.
enum class Notice { none, connection_error, heartbeat_timeout };

using Body = std::variant<std::monostate, LoginReply, SystemInfo, FrontMonth, LastTrade, TimeBar, TickBar>;

struct Message {
  // Written out so that making one does not zero-fill it first (every member
  // has its own initial value).
  Message() noexcept {}
  std::int32_t template_id = 0;  // 0 for a notice
  std::vector<std::string> user_msg, rp_code, rq_handler_rp_code;
  // The client's mark on a message that reports a failure.
  std::optional<RthClientError> error;
  Notice notice = Notice::none;
  Body body;

  template <class T>
  const T* as() const {
    return std::get_if<T>(&body);
  }
  // The message with rp_code ends a multi-message reply.
  bool ends_reply() const { return !rp_code.empty(); }
};

// A notice message for the stream.
Message make_notice(Notice notice, RthClientError error);

// The failure a reply's codes report: a first rp_code (or, without rp_code, a
// first rq_handler_rp_code) other than "0". Codes alone with "0" are success.
std::optional<RthClientError> reply_error(const std::vector<std::string>& rp_code,
                                          const std::vector<std::string>& rq_handler_rp_code);

// True when the message's rp_code says "no data".
bool is_no_data(const Message& m);

// --- Frames -------------------------------------------------------------------

// The 4-byte big-endian length followed by `payload`.
std::string frame(std::string_view payload);

// Cuts the bytes of arriving WebSocket messages into frames. A message may
// hold several frames, or a frame may be split across messages.
class FrameReader {
 public:
  explicit FrameReader(std::size_t max_frame_bytes) : max_(max_frame_bytes) {}

  // Hands each whole frame's payload in what was kept and `bytes` to
  // `on_frame`, in order. Frames that lie whole in `bytes` are handed out in
  // place; only a frame cut at the end is copied and kept for the next call.
  // Stops at a frame over the limit (see error()).
  template <class OnFrame>
  void read(std::string_view bytes, OnFrame&& on_frame) {
    // What was kept first, completed from the front of `bytes`.
    while (buffered() > 0) {
      if (auto f = pop()) {
        on_frame(*f);
        continue;
      }
      if (error_ || bytes.empty()) return;
      const std::size_t want = buffered() < 4 ? 4 - buffered() : frame_rest();
      const std::size_t take = std::min(want, bytes.size());
      push(bytes.substr(0, take));
      bytes.remove_prefix(take);
    }
    if (error_) return;
    while (auto n = whole_frame(bytes)) {
      on_frame(bytes.substr(4, *n));
      bytes.remove_prefix(4 + *n);
    }
    if (!error_ && !bytes.empty()) push(bytes);
  }

  // The same in two steps, for bytes that arrive piecemeal: push copies,
  // pop answers the next whole frame's payload (a view valid until the next
  // push or pop), if one is complete.
  void push(std::string_view bytes);
  std::optional<std::string_view> pop();
  // Set once a frame announces more than the limit; nothing more is read.
  const std::optional<RthClientError>& error() const { return error_; }
  std::size_t buffered() const { return buf_.size() - pos_; }

 private:
  // The payload length of the frame at the front of `bytes` when the frame is
  // whole; none when more is needed or the frame is over the limit (error_).
  // Inline: it runs once per frame, and most frames are a few dozen bytes.
  std::optional<std::size_t> whole_frame(std::string_view bytes) {
    if (bytes.size() < 4) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
    if (n > max_) [[unlikely]] {
      over_limit(n);
      return std::nullopt;
    }
    if (bytes.size() - 4 < n) return std::nullopt;
    return n;
  }
  [[gnu::cold]] void over_limit(std::size_t n);
  // Bytes still missing from the kept frame, which has its length but is not whole.
  std::size_t frame_rest() const {
    const auto* p = reinterpret_cast<const unsigned char*>(buf_.data() + pos_);
    const std::size_t n = (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
    return 4 + n - buffered();
  }

  std::size_t max_;
  std::string buf_;
  std::size_t pos_ = 0;
  std::optional<RthClientError> error_;
};

// --- Decoding -----------------------------------------------------------------

// The template id of a protobuf payload, found by walking its fields without
// knowing the message type. Fails with a protocol error on malformed bytes or
// when the field is missing.
struct TemplateIdResult {
  std::optional<std::int32_t> id;
  std::optional<RthClientError> error;
};
TemplateIdResult peek_template_id(std::string_view payload);

struct DecodeResult {
  // Constructors written out: brace-initialising the aggregate zero-filled
  // all of it (a Message is several hundred bytes) on every decode.
  DecodeResult() noexcept {}
  DecodeResult(std::optional<Message> m, std::optional<RthClientError> e)
      : message(std::move(m)), error(std::move(e)) {}
  std::optional<Message> message;
  std::optional<RthClientError> error;
};
// Decodes one payload: template id, the common fields and the body of the
// types we read. Unknown types decode with an empty body. The error mark is
// set from the codes (reply_error); ForcedLogout carries the forced-logout
// kind. A LastTrade is read in one pass over its bytes.
DecodeResult decode(std::string_view payload);

// The same through the generated protobuf parsers alone (the template id
// found first, then the common fields and the body): what decode() does for
// every type but LastTrade, and what its one-pass reading is checked against.
DecodeResult decode_with_protobuf(std::string_view payload);

// --- Encoding (each answers a whole frame) ----------------------------------------

struct LoginParams {
  std::string user, password, system_name, app_name, app_version;
  std::string template_version{kTemplateVersion};
  InfraType infra = InfraType::ticker;
};
std::string encode_login(const LoginParams& p, std::string_view user_msg);
std::string encode_logout(std::string_view user_msg);
std::string encode_system_info(std::string_view user_msg);
std::string encode_heartbeat(std::string_view user_msg);
std::string encode_market_data(std::string_view symbol, std::string_view exchange, bool subscribe,
                               std::uint32_t update_bits, std::string_view user_msg);
std::string encode_front_month(std::string_view symbol, std::string_view exchange, std::string_view user_msg);

enum class BarType : std::int32_t { second = 1, minute = 2, daily = 3 };

struct TimeBarReplayParams {
  std::string symbol, exchange;
  BarType bar_type = BarType::minute;
  std::int32_t period = 1;
  std::int32_t start_s = 0, end_s = 0;
};
std::string encode_time_bar_replay(const TimeBarReplayParams& p, std::string_view user_msg);

struct TickReplayParams {
  std::string symbol, exchange;
  std::int32_t start_s = 0, end_s = 0;
};
std::string encode_tick_replay(const TickReplayParams& p, std::string_view user_msg);

// --- Reply assembly -----------------------------------------------------------------

// Requests in flight on one connection and the replies gathered for them. A
// message belongs to the request whose user_msg it echoes; one without
// user_msg goes to the oldest request that expects its template. A Reject
// that echoes a request's user_msg ends that request.
class ReplyAssembler {
 public:
  void expect(std::uint64_t id, std::string user_msg, std::int32_t reply_template, bool multi);
  void forget(std::uint64_t id);
  bool empty() const { return pending_.empty(); }

  struct Completed {
    std::uint64_t id = 0;
    std::vector<Message> replies;  // arrival order
  };
  struct Offer {
    bool matched = false;
    std::optional<Completed> done;
  };
  // Offers one arriving message. A matched message is moved into its request;
  // an unmatched one is left in `m` for the caller to pass on.
  Offer offer(Message& m);
  // Every request in flight (their gathered replies are dropped).
  std::vector<std::uint64_t> take_all();

 private:
  struct Pending {
    std::uint64_t id;
    std::string user_msg;
    std::int32_t reply_template;
    bool multi;
    std::vector<Message> replies;
  };
  std::deque<Pending> pending_;
};

// --- Replay paging ------------------------------------------------------------------

// A gateway may cut a replay at a round number of rows. The pager decides
// whether to ask again and from where: from the last row's time on, dropping
// the rows of that instant that the previous page already gave.
class ReplayPager {
 public:
  enum class Kind { ticks, bars };
  ReplayPager(Kind kind, std::int32_t start_s, std::int32_t end_s, std::size_t cut_rows);

  // The start second of the next request.
  std::int32_t next_start() const { return next_start_; }
  std::int32_t end() const { return end_s_; }
  int pages() const { return pages_; }

  // Takes one page's replies (every message of the reply, the end included),
  // appends those to keep to `out`, and answers whether another page is needed.
  bool take_page(std::vector<Message> page, std::vector<Message>& out);

 private:
  Kind kind_;
  std::int32_t end_s_;
  std::size_t cut_rows_;
  std::int32_t next_start_;
  int pages_ = 0;
  // What the previous page ended with: for ticks the last row's second and how
  // many rows of that second it held; for bars the last bar's marker.
  std::optional<std::int32_t> last_time_;
  std::size_t rows_at_last_time_ = 0;
};

// The second a tick-replay row stands for (the second ssboe entry when there
// are two or more, else the first), or none without ssboe.
std::optional<std::int32_t> tick_row_second(const TickBar& t);

}  // namespace vm::rp
