/*
 * Runs one gateway connection as a chain of coroutines: connect and authenticate, send
 * subscriptions, start the session, then hand out records. Calls belong in that order and must not
 * overlap, since they share one socket and one decoder. Control-line bytes gather in `lines` until
 * the key is accepted; what is left there then moves to the decoder, which later reads fill
 * directly. Ordinary failures come back as ClientError values, while an abort of the task leaves
 * as an exception.
 */
#include "databento_live/live_client.h"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>
#include <nlohmann/json.hpp>

#include "databento_live/cram.h"

namespace vm::db {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;
// Makes an operation deliver its error code as a value. This matters for the || races: a side that
// threw would not count as finished and the race would wait on for the other, whereas a returned
// error ends it at once.
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

namespace {

// Control lines are short; a longer one means the peer is not a live gateway.
constexpr std::size_t kMaxControlLine = 64 * 1024;

// The waits below race an operation against a timer and take errors as
// values; when the task itself is being aborted, both sides end with
// "operation aborted" and the abort must go on as an exception, so that the
// caller writes nothing more.
asio::awaitable<void> throw_if_aborted() {
  // Cancelling the losing side of a || race does not show up here, because each side runs with its
  // own cancellation state; only an abort of the awaiting task does.
  auto cs = co_await asio::this_coro::cancellation_state;
  if (cs.cancelled() != asio::cancellation_type::none)
    throw boost::system::system_error(asio::error::operation_aborted);
}

}  // namespace

// "GLBX.MDP3" gives "glbx-mdp3.lsg.databento.com". Host and port are overridden independently, and
// an override of the wrong type, an empty host or a port out of range leaves the derived value in
// place.
GatewayAddress gateway_address(std::string_view dataset, const nlohmann::json& settings) {
  GatewayAddress a;
  std::string host;
  for (char c : dataset) {
    if (c == '.')
      host.push_back('-');
    else if (c >= 'A' && c <= 'Z')
      host.push_back(static_cast<char>(c - 'A' + 'a'));
    else
      host.push_back(c);
  }
  a.host = host + ".lsg.databento.com";
  a.port = kLiveGatewayPort;
  if (settings.is_object()) {
    auto h = settings.find("databentoLiveHost");
    if (h != settings.end() && h->is_string() && !h->get<std::string>().empty()) a.host = h->get<std::string>();
    auto p = settings.find("databentoLivePort");
    // The range is tested on the 64-bit value, before the cast: 70000 narrowed to 16 bits would
    // become port 4464.
    if (p != settings.end() && p->is_number_integer() && p->get<std::int64_t>() > 0 && p->get<std::int64_t>() <= 65535)
      a.port = static_cast<std::uint16_t>(p->get<std::int64_t>());
  }
  return a;
}

// 10000 ms gives "10s", 1500 ms gives "1500ms"; nothing is rounded.
std::string limit_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + "s";
  return std::to_string(d.count()) + "ms";
}

// Stops at the first problem, key before dataset. connect() runs this before it touches the
// network.
std::optional<ClientError> check_client_settings(const ClientSettings& s) {
  if (auto why = key_form_problem(s.key)) return bad_argument("key", *why);
  if (s.dataset.empty()) return bad_argument("dataset", "expected a dataset code");
  if (holds_control_separator(s.dataset)) return bad_argument("dataset", "expected no ',', '|', '=' or line break");
  return std::nullopt;
}

struct LiveClient::Impl {
  asio::any_io_executor ex;
  ClientSettings s;
  tcp::socket sock;
  DbnDecoder decoder;
  std::string lines;  // control-line bytes not yet split into lines
  // Set when the metadata arrives, not when the start line is sent; from then on subscribe()
  // refuses a replay start.
  bool started = false;
  // Stays set once the peer has closed, so that next_record() drains the decoder and then reports
  // the end without reading the socket again.
  bool eof = false;
  std::string session_id;

  Impl(asio::any_io_executor e, ClientSettings settings) : ex(e), s(std::move(settings)), sock(e) {}

  enum class Read { data, eof, timed_out, error };

  static constexpr std::size_t kReadChunk = 16384;

  // Reads what has arrived into `into` (`got` bytes), waiting for the socket
  // to become readable until `deadline`. Waiting on readiness instead of on a
  // read means a time-out can never swallow bytes that a cancelled read had
  // already taken.
  asio::awaitable<Read> read_some_until(Clock::time_point deadline, asio::mutable_buffer into, std::size_t& got,
                                        boost::system::error_code& ec) {
    // Both callers append or commit `got` whatever the result, so it has to be zero on every path
    // that read nothing.
    got = 0;
    // A busy stream could be read on without ever suspending; yield once per
    // read so that an abort of the task is seen between reads.
    co_await asio::post(ex, asio::use_awaitable);
    co_await throw_if_aborted();
    for (;;) {
      // Relies on the non-blocking mode set in connect(); on a blocking socket this call would
      // hold up the whole thread. Because it comes before the deadline test, bytes already waiting
      // are delivered even when the deadline has passed.
      std::size_t n = sock.read_some(into, ec);
      if (!ec) {
        got = n;
        co_return Read::data;
      }
      if (ec == asio::error::eof) co_return Read::eof;
      if (ec != asio::error::would_block && ec != asio::error::try_again) co_return Read::error;
      if (Clock::now() >= deadline) co_return Read::timed_out;
      asio::steady_timer timer(ex, deadline);
      auto r = co_await (sock.async_wait(tcp::socket::wait_read, kNoThrow) || timer.async_wait(kNoThrow));
      co_await throw_if_aborted();
      // Index 1 is the timer. When readiness wins instead, the loop tries the read again rather
      // than assuming that bytes are there.
      if (r.index() == 1) co_return Read::timed_out;
      auto [wait_ec] = std::get<0>(r);
      if (wait_ec) {
        ec = wait_ec;
        co_return Read::error;
      }
    }
  }

  // Control lines: appended to `out`.
  asio::awaitable<Read> read_until(Clock::time_point deadline, std::string& out, boost::system::error_code& ec) {
    std::array<char, kReadChunk> buf;
    std::size_t got = 0;
    Read r = co_await read_some_until(deadline, asio::buffer(buf), got, ec);
    out.append(buf.data(), got);
    co_return r;
  }

  // The session's stream: read straight into the decoder, the one copy its bytes make.
  asio::awaitable<Read> read_records(Clock::time_point deadline, boost::system::error_code& ec) {
    // The span stays valid only until the decoder is next called, so nothing may use the decoder
    // between prepare and commit, including while the read is suspended.
    auto room = decoder.prepare(kReadChunk);
    std::size_t got = 0;
    Read r = co_await read_some_until(deadline, asio::buffer(room.data(), room.size()), got, ec);
    decoder.commit(got);
    co_return r;
  }

  // The time limit applies to each line separately. After a time-out part of the line may already
  // be on the wire, so the connection cannot be used for another line. `line` is held by
  // reference; a temporary is fine as long as the call is awaited in the same expression.
  asio::awaitable<std::optional<ClientError>> write_line(const std::string& line) {
    asio::steady_timer timer(ex, s.limits.write);
    auto r = co_await (asio::async_write(sock, asio::buffer(line), kNoThrow) || timer.async_wait(kNoThrow));
    co_await throw_if_aborted();
    if (r.index() == 1)
      co_return client_error(ClientErrorKind::io,
                             "writing to the gateway did not complete within " + limit_text(s.limits.write));
    auto [ec, n] = std::get<0>(r);
    if (ec) co_return client_error(ClientErrorKind::io, ec.message());
    co_return std::nullopt;
  }

  asio::awaitable<std::optional<ClientError>> connect() {
    if (auto bad = check_client_settings(s)) co_return bad;
    tcp::resolver resolver(ex);
    // Name lookup and TCP connect form one awaitable so that a single timer covers both. The
    // lambda's captures live in the lambda object, which therefore has to stay in this frame until
    // the race is over.
    auto reach = [&]() -> asio::awaitable<boost::system::error_code> {
      auto [rec, results] = co_await resolver.async_resolve(s.address.host, std::to_string(s.address.port), kNoThrow);
      if (rec) co_return rec;
      auto [cec, ep] = co_await asio::async_connect(sock, results, kNoThrow);
      co_return cec;
    };
    asio::steady_timer timer(ex, s.limits.connect);
    auto r = co_await (reach() || timer.async_wait(kNoThrow));
    co_await throw_if_aborted();
    if (r.index() == 1) co_return client_error(ClientErrorKind::connect_timeout, limit_text(s.limits.connect));
    if (auto ec = std::get<0>(r)) co_return client_error(ClientErrorKind::io, ec.message());

    boost::system::error_code ec;
    // A failure here is overwritten by the next call and ignored: without no_delay the session
    // still works. Non-blocking mode is required by read_some_until, so only that result is
    // checked.
    sock.set_option(tcp::no_delay(true), ec);
    sock.non_blocking(true, ec);
    if (ec) co_return client_error(ClientErrorKind::io, ec.message());
    co_return co_await authenticate();
  }

  // One deadline spans all reads of the exchange, so a gateway that trickles lines cannot extend
  // it; each answer written has its own write limit. Every pass either takes one complete line
  // from `lines` or reads more bytes.
  asio::awaitable<std::optional<ClientError>> authenticate() {
    auto deadline = Clock::now() + s.limits.auth;
    AuthExchange auth(s.key, s.dataset, s.heartbeat_secs);
    for (;;) {
      auto nl = lines.find('\n');
      if (nl == std::string::npos) {
        // Tested only while no line break is buffered, so `lines` may exceed the bound by up to
        // one read before it is refused.
        if (lines.size() > kMaxControlLine)
          co_return client_error(ClientErrorKind::internal, "the gateway sent an overlong control line");
        boost::system::error_code ec;
        switch (co_await read_until(deadline, lines, ec)) {
          case Read::data:
            continue;
          case Read::eof:
            co_return client_error(ClientErrorKind::io, "the gateway closed the connection during authentication");
          case Read::timed_out:
            co_return client_error(ClientErrorKind::auth_timeout, limit_text(s.limits.auth));
          case Read::error:
            co_return client_error(ClientErrorKind::io, ec.message());
        }
      }
      std::string line = lines.substr(0, nl);
      lines.erase(0, nl + 1);
      auto step = auth.on_line(line);
      using K = AuthExchange::Step::Kind;
      switch (step.kind) {
        case K::need_line:
          break;
        case K::send:
          if (auto err = co_await write_line(step.text)) co_return err;
          break;
        case K::done:
          session_id = step.session_id;
          // Bytes after the answer already belong to the session's stream.
          if (!lines.empty()) {
            // Without this hand-over the start of the DBN stream would be lost if it arrived in
            // the same read as the last answer.
            decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size()));
            lines.clear();
          }
          co_return std::nullopt;
        case K::failed:
          co_return step.error;
      }
    }
  }

  // A separator inside the symbol would change the fields of the control line, so it is refused
  // before anything is written.
  asio::awaitable<std::optional<ClientError>> subscribe(std::string_view symbol, std::optional<EpochNanos> start) {
    if (symbol.empty() || holds_control_separator(symbol))
      co_return bad_argument("symbols", "expected one symbol without ',', '|', '=' or line break");
    // The gateway ends the whole session when a replay start arrives after the
    // session began; the caller has to start a new session instead.
    if (started && start)
      co_return client_error(ClientErrorKind::internal, "a replay start cannot be added to a running session");
    co_return co_await write_line(subscription_line(symbol, start));
  }

  // With a 10 s heartbeat and 5 s of grace, the metadata has 15 s to arrive, counted from the
  // moment the start line has been written.
  asio::awaitable<std::optional<ClientError>> start() {
    if (auto err = co_await write_line(start_session_line())) co_return err;
    auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(s.heartbeat_secs)) +
                 s.limits.heartbeat_grace;
    auto deadline = Clock::now() + limit;
    for (;;) {
      // The decoder is asked before the socket, because authenticate() may already have fed it
      // bytes.
      const auto& item = decoder.next();
      using K = DbnDecoder::Item::Kind;
      if (item.kind == K::metadata) {
        started = true;
        co_return std::nullopt;
      }
      if (item.kind == K::error) co_return client_error(ClientErrorKind::dbn, item.error);
      if (item.kind == K::record) co_return client_error(ClientErrorKind::dbn, "a record arrived before the metadata");
      boost::system::error_code ec;
      switch (co_await read_records(deadline, ec)) {
        case Read::data:
          break;
        case Read::eof:
          co_return client_error(ClientErrorKind::io, "the gateway closed the connection before the session started");
        case Read::timed_out:
          co_return client_error(ClientErrorKind::heartbeat_timeout, limit_text(limit));
        case Read::error:
          co_return client_error(ClientErrorKind::io, ec.message());
      }
    }
  }

  // Buffered records are returned without looking at the deadline, so a `wait` of zero still
  // drains them. A time-out loses nothing: a record received in part stays in the decoder for the
  // next call.
  asio::awaitable<NextRecord> next_record(std::chrono::milliseconds wait) {
    auto deadline = Clock::now() + wait;
    for (;;) {
      const auto& item = decoder.next();
      using K = DbnDecoder::Item::Kind;
      NextRecord out;
      if (item.kind == K::record) {
        out.kind = NextRecord::Kind::record;
        // Copied, because the decoder reuses its item on the following next().
        out.record = item.record;
        co_return out;
      }
      if (item.kind == K::error) {
        out.kind = NextRecord::Kind::error;
        out.error = client_error(ClientErrorKind::dbn, item.error);
        co_return out;
      }
      if (item.kind == K::metadata) continue;
      // Reached only when the decoder holds no complete item, so records received before the close
      // are delivered ahead of the end.
      if (eof) {
        out.kind = NextRecord::Kind::end;
        co_return out;
      }
      boost::system::error_code ec;
      switch (co_await read_records(deadline, ec)) {
        case Read::data:
          break;
        case Read::eof:
          eof = true;
          break;
        case Read::timed_out:
          out.kind = NextRecord::Kind::timed_out;
          co_return out;
        case Read::error:
          out.kind = NextRecord::Kind::error;
          out.error = client_error(ClientErrorKind::io, ec.message());
          co_return out;
      }
    }
  }
};

LiveClient::LiveClient(asio::any_io_executor ex, ClientSettings settings)
    : impl_(std::make_unique<Impl>(std::move(ex), std::move(settings))) {}
// The error-code form of close keeps a failing close from throwing out of the destructor.
LiveClient::~LiveClient() {
  boost::system::error_code ec;
  impl_->sock.close(ec);
}

// These calls return lazy coroutines that run only when awaited and then work on `impl_`, so the
// client must outlive them. The text behind subscribe()'s `symbol` has to live just as long.
asio::awaitable<std::optional<ClientError>> LiveClient::connect() { return impl_->connect(); }
asio::awaitable<std::optional<ClientError>> LiveClient::subscribe(std::string_view symbol,
                                                                  std::optional<EpochNanos> start) {
  return impl_->subscribe(symbol, start);
}
asio::awaitable<std::optional<ClientError>> LiveClient::start() { return impl_->start(); }
asio::awaitable<NextRecord> LiveClient::next_record(std::chrono::milliseconds wait) { return impl_->next_record(wait); }
bool LiveClient::started() const { return impl_->started; }
const std::string& LiveClient::session_id() const { return impl_->session_id; }

}  // namespace vm::db
