/*
 * Runs one TLS WebSocket connection to a gateway and matches replies to requests. connect checks
 * the address, performs the handshakes on the connection's strand and starts a reader and a writer
 * loop; an accepted login adds a heartbeat loop. A request registers a waiter under an id, queues
 * its bytes for the writer and sleeps until the reader hands over the complete reply; unmatched
 * messages go to the open streams. Every way a connection stops leads through Impl::end, which
 * wakes all who wait. Shared state is guarded by a mutex, socket work stays on the strand, and a
 * process-wide census lets the exit wait for the last connection.
 */
#include "rithmic_live/rprotocol_client.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "runtime/deadline.h"

namespace vm {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// Errors come back as values, so each step can name the stage that failed instead of throwing.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

using Wake = asio::experimental::concurrent_channel<void(error_code)>;

// Waits for a wake-up. A cancelled wait (a time limit, a task abort) throws
// operation_aborted, the runtime's one sign of cancellation, whatever error
// the channel reports for it.
asio::awaitable<void> wait_for_wake(Wake& wake) {
  auto [ec] = co_await wake.async_receive(asio::as_tuple(asio::use_awaitable));
  if (ec) throw boost::system::system_error(asio::error::operation_aborted);
}

// A value set once from any thread and awaited by one coroutine; the wait can
// be cancelled.
template <class T>
class OneShot {
 public:
  // One buffered signal is enough: the value is set once, and a set that comes before the wait is
  // kept for it.
  explicit OneShot(const asio::any_io_executor& ex) : ch_(ex, 1) {}
  bool set(T v) {
    {
      std::lock_guard lock(mu_);
      // The first value wins; a later one is dropped and the caller is told by false.
      if (value_) return false;
      value_.emplace(std::move(v));
    }
    // Signalled after the value is stored, so a woken waiter finds it filled.
    ch_.try_send(error_code{});
    return true;
  }
  asio::awaitable<T> wait() {
    co_await wait_for_wake(ch_);
    std::lock_guard lock(mu_);
    // The value is moved out, so a second wait would have nothing to return.
    co_return std::move(*value_);
  }

 private:
  std::mutex mu_;
  std::optional<T> value_;
  Wake ch_;
};

RthClientError failed(std::string detail) { return {RthErrorKind::connection_failed, std::move(detail), {}}; }
RthClientError closed_error() { return {RthErrorKind::connection_closed, {}, {}}; }

bool is_ip_literal(const std::string& host) {
  error_code ec;
  (void)asio::ip::make_address(host, ec);
  return !ec;
}

}  // namespace

// --- Stream -----------------------------------------------------------------------

struct RpStream::State {
  // A capacity of 0 becomes 1, because push on a full queue removes the front element, and with 0
  // an empty queue would count as full.
  State(const asio::any_io_executor& ex, std::size_t cap) : capacity(cap == 0 ? 1 : cap), wake(ex, 1) {}

  void push(const rp::Message& m) {
    {
      std::lock_guard lock(mu);
      if (closed) return;
      // A slow reader loses the oldest messages and the connection is not held up. With capacity 3
      // and a, b, c queued, pushing d leaves b, c, d and raises `lost` by 1.
      if (q.size() >= capacity) {
        q.pop_front();
        ++lost;
      }
      q.push_back(m);
    }
    // The channel holds one signal. If one is already there this send fails, which does no harm:
    // the reader empties the queue before it waits again.
    wake.try_send(error_code{});
  }
  void close() {
    {
      std::lock_guard lock(mu);
      // Queued messages stay, so a reader still gets them before the end of the stream.
      closed = true;
    }
    wake.try_send(error_code{});
  }

  std::size_t capacity;
  std::mutex mu;
  std::deque<rp::Message> q;
  std::uint64_t lost = 0;
  bool closed = false;
  Wake wake;
};

asio::awaitable<RpStream::Item> RpStream::next() {
  Item item;
  // A stream without a state answers a default item at once instead of waiting.
  if (!state_) co_return item;
  // A wake-up is only a hint and may be left over from a message already taken, so the state is
  // looked at again after each one.
  for (;;) {
    {
      std::lock_guard lock(state_->mu);
      // The loss is told first: it happened before the messages still queued.
      if (state_->lost > 0) {
        item.kind = Item::Kind::lagged;
        item.lost = state_->lost;
        state_->lost = 0;
        co_return item;
      }
      if (!state_->q.empty()) {
        item.kind = Item::Kind::message;
        item.message = std::move(state_->q.front());
        state_->q.pop_front();
        co_return item;
      }
      if (state_->closed) {
        item.kind = Item::Kind::closed;
        co_return item;
      }
    }
    co_await wait_for_wake(state_->wake);
  }
}

// --- Census of connections ----------------------------------------------------------

namespace {

// Every connection of the process not yet destroyed, wherever it was made
// (the live session, the history plant, a system list). Each holds a TLS
// context; the last coroutine of a connection frees it, and one that does so
// on a runtime thread after the TLS library's exit-time cleanup crashes the
// process. So the exit ends the connections still open and waits for them to
// go, and no connection is made while it waits.
class Census {
 public:
  void entered() {
    std::lock_guard lock(mu_);
    ++count_;
  }
  void left() {
    std::lock_guard lock(mu_);
    --count_;
    gone_.notify_all();
  }
  // False while the exit waits.
  bool add(const std::shared_ptr<RthPlant::Impl>& impl) {
    std::lock_guard lock(mu_);
    if (closing_) return false;
    // Drops the entries of connections already destroyed, so the list does not grow with every
    // reconnect.
    std::erase_if(open_, [](const auto& w) { return w.expired(); });
    open_.push_back(impl);
    return true;
  }
  // Hands out strong pointers so that the caller ends the connections without this lock. Releasing
  // the last pointer to a connection runs left(), which takes the same mutex.
  std::vector<std::shared_ptr<RthPlant::Impl>> begin_closing() {
    std::lock_guard lock(mu_);
    closing_ = true;
    std::vector<std::shared_ptr<RthPlant::Impl>> out;
    for (auto& w : open_)
      if (auto impl = w.lock()) out.push_back(std::move(impl));
    open_.clear();
    return out;
  }
  // Waits on the count and not on the list: an expired weak pointer only says that destruction has
  // begun, while the count drops after the last member is gone. False when the deadline passes
  // first.
  bool wait_none_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mu_);
    return gone_.wait_until(lock, deadline, [&] { return count_ == 0; });
  }
  void end_closing() {
    std::lock_guard lock(mu_);
    closing_ = false;
  }

 private:
  std::mutex mu_;
  std::condition_variable gone_;
  std::size_t count_ = 0;
  bool closing_ = false;
  std::vector<std::weak_ptr<RthPlant::Impl>> open_;
};

// Never destroyed: connections may go on runtime threads while the process ends.
Census& census() {
  static Census* c = new Census;
  return *c;
}

// Counts one connection from its first member's construction to its last
// member's destruction, so that nothing of the connection is left when it
// is counted out.
struct CensusMark {
  CensusMark() { census().entered(); }
  ~CensusMark() { census().left(); }
  CensusMark(const CensusMark&) = delete;
  CensusMark& operator=(const CensusMark&) = delete;
};

}  // namespace

// --- Connection ---------------------------------------------------------------------

struct RthPlant::Impl : std::enable_shared_from_this<RthPlant::Impl> {
  using Ws = websocket::stream<ssl::stream<beast::tcp_stream>>;
  // Passed to the request coroutines only as named values: g++ 12 destroys a
  // lambda converted to std::function twice when the conversion happens in
  // the argument list of a coroutine call inside co_await.
  using Encode = std::function<std::string(std::string_view user_msg)>;

  // The stream and the resolver stay null until prepare has run, which teardown allows for.
  Impl(asio::any_io_executor e, RthClientConfig c, rp::InfraType i, RpTransport t, WssAddress a)
      : ex(std::move(e)),
        strand(asio::make_strand(ex)),
        tls(ssl::context::tls_client),
        config(std::move(c)),
        infra(i),
        transport(std::move(t)),
        address(std::move(a)),
        writer_wake(strand, 1),
        heartbeat_timer(strand) {}

  const RpLimits& limits() const { return transport.limits; }

  // Trust store and stream; runs before any other thread sees the connection.
  std::optional<RthClientError> prepare() {
    error_code ec;
    tls.set_default_verify_paths(ec);
    // The extra file is added to the system's store and does not replace it. A file that cannot be
    // read fails the connection.
    if (!transport.extra_ca_file.empty()) {
      tls.load_verify_file(transport.extra_ca_file, ec);
      if (ec) return failed("reading the trusted certificates " + transport.extra_ca_file + ": " + ec.message());
    }
    tls.set_verify_mode(ssl::verify_peer);
    ws = std::make_unique<Ws>(strand, tls);
    resolver = std::make_unique<tcp::resolver>(strand);
    return std::nullopt;
  }

  bool is_closed() {
    std::lock_guard lock(mu);
    return closed;
  }

  std::string tls_failure(const error_code& ec) {
    std::string text = ec.message();
    // The handshake's own error text says little about a refused certificate; the verify result
    // names the reason.
    long verify = SSL_get_verify_result(ws->next_layer().native_handle());
    if (verify != X509_V_OK) text += " (" + std::string(X509_verify_cert_error_string(verify)) + ")";
    return text;
  }

  // On the strand. Each stage reports its own failure.
  asio::awaitable<std::optional<RthClientError>> handshake() {
    // Keeps the connection alive while this coroutine is suspended.
    auto self = shared_from_this();
    const std::string where = address.host + ":" + std::to_string(address.port);
    auto [rec, endpoints] =
        co_await resolver->async_resolve(address.host, std::to_string(address.port), tuple_awaitable);
    // Checked before the error at each stage: ending the connection cancels the pending step, and
    // that must be reported as a closed connection, not as a failure to resolve or connect.
    if (is_closed()) co_return closed_error();
    if (rec) co_return failed("resolving " + address.host + ": " + rec.message());

    auto [cec, ep] = co_await beast::get_lowest_layer(*ws).async_connect(endpoints, tuple_awaitable);
    (void)ep;
    if (is_closed()) co_return closed_error();
    if (cec) co_return failed("connecting to " + where + ": " + cec.message());

    // The chain is checked against the trust store and the certificate must
    // name the host (or address) we dialled; there is no way to turn this off.
    SSL* native = ws->next_layer().native_handle();
    X509_VERIFY_PARAM* param = SSL_get0_param(native);
    if (is_ip_literal(address.host)) {
      X509_VERIFY_PARAM_set1_ip_asc(param, address.host.c_str());
    } else {
      // A wildcard that covers only part of a label, such as gate*, is not accepted as a match.
      X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      X509_VERIFY_PARAM_set1_host(param, address.host.c_str(), address.host.size());
      // The server name extension takes host names only, so it is not sent for an address literal.
      SSL_set_tlsext_host_name(native, address.host.c_str());
    }
    auto [tec] = co_await ws->next_layer().async_handshake(ssl::stream_base::client, tuple_awaitable);
    if (is_closed()) co_return closed_error();
    if (tec) co_return failed("TLS handshake with " + where + ": " + tls_failure(tec));

    ws->set_option(websocket::stream_base::decorator([](websocket::request_type& req) {
      req.set(beast::http::field::user_agent, std::string(kRthAppName) + "/" + std::string(kRthAppVersion));
    }));
    ws->binary(true);
    ws->read_message_max(limits().max_frame_bytes + 4);
    const std::string host =
        address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;  // IPv6 literal
    // The port is left out when it is the wss default. Host ::1 with port 8443 gives [::1]:8443,
    // and with port 443 it gives [::1].
    const std::string host_header = address.port == 443 ? host : host + ":" + std::to_string(address.port);
    auto [wec] = co_await ws->async_handshake(host_header, address.target, tuple_awaitable);
    if (is_closed()) co_return closed_error();
    if (wec) co_return failed("WebSocket handshake with " + where + ": " + wec.message());

    // The check and the assignment share one lock, so an end that arrives between the handshake
    // and this point is not overlooked.
    std::lock_guard lock(mu);
    if (closed) co_return closed_error();
    open = true;
    co_return std::nullopt;
  }

  void start_loops() {
    // Each loop holds its own reference, so the connection lives until both have returned, even if
    // its RthPlant is gone.
    auto self = shared_from_this();
    asio::co_spawn(
        strand, [self]() { return self->reader(); }, asio::detached);
    asio::co_spawn(
        strand, [self]() { return self->writer(); }, asio::detached);
  }

  // Ends the connection once: every request in flight and every queued write
  // fails with `pending_error`, readers get `notice` (if any) and then the
  // end of the stream; the socket is shut on the strand.
  void end(const RthClientError& pending_error, std::optional<rp::Message> notice, bool graceful) {
    // Everything to be told is collected under the lock and told after it is released, since
    // waiters and streams take locks of their own.
    std::vector<std::shared_ptr<OneShot<Replies>>> waiting;
    std::deque<Outgoing> unsent;
    std::vector<std::shared_ptr<RpStream::State>> live;
    {
      std::lock_guard lock(mu);
      // Only the first call has an effect; the error and notice of a later one are dropped. The
      // reader, the writer and close may therefore all report the same end.
      if (closed) return;
      closed = true;
      assembler.take_all();
      for (auto& [id, w] : waiters) waiting.push_back(w);
      waiters.clear();
      unsent.swap(outq);
      for (auto& r : readers)
        if (auto s = r.lock()) live.push_back(std::move(s));
      readers.clear();
    }
    for (auto& w : waiting) w->set(Replies(pending_error));
    for (auto& o : unsent) o.done->set(pending_error);
    for (auto& s : live) {
      // The notice has to go in before close, because a closed stream ignores pushes.
      if (notice) s->push(*notice);
      s->close();
    }
    // The writer may be asleep on an empty queue; this wakes it so that it sees `closed` and
    // returns.
    writer_wake.try_send(error_code{});
    // This function may run on any thread, so the socket work is handed to the strand, with a
    // reference that keeps the connection alive until it is done.
    auto self = shared_from_this();
    asio::co_spawn(
        strand, [self, graceful]() { return self->teardown(graceful); }, asio::detached);
  }

  asio::awaitable<void> teardown(bool graceful) {
    auto self = shared_from_this();
    // Wakes the heartbeat loop now; otherwise it would hold the connection for the rest of its
    // interval.
    heartbeat_timer.cancel();
    if (resolver) resolver->cancel();
    if (!ws) co_return;
    // A closing handshake makes sense only after the WebSocket handshake has completed.
    if (graceful && open && ws->is_open()) {
      auto close_op = [](Impl* impl) -> asio::awaitable<void> {
        auto [ec] = co_await impl->ws->async_close(websocket::close_code::normal, tuple_awaitable);
        (void)ec;
      };
      // A closing handshake that fails or runs out of time must not keep the socket below from
      // being shut.
      try {
        (void)co_await with_timeout(limits().close, close_op(this));
      } catch (...) {
      }
    }
    error_code ec;
    beast::get_lowest_layer(*ws).socket().shutdown(tcp::socket::shutdown_both, ec);
    // Ends the reader's pending read, so that the reader returns and lets go of the connection.
    beast::get_lowest_layer(*ws).close();
  }

  void publish(const rp::Message& m) {
    std::vector<std::shared_ptr<RpStream::State>> live;
    {
      std::lock_guard lock(mu);
      // One pass both removes streams whose reader has gone and collects the live ones; the pushes
      // follow outside the lock.
      std::erase_if(readers, [&](const std::weak_ptr<RpStream::State>& r) {
        auto s = r.lock();
        if (!s) return true;
        live.push_back(std::move(s));
        return false;
      });
    }
    for (auto& s : live) s->push(m);
  }

  // Fails the waiting requests but leaves the connection, its streams and its queued writes as
  // they are. Ending all of it is the work of end.
  void fail_in_flight(const RthClientError& e) {
    std::vector<std::shared_ptr<OneShot<Replies>>> waiting;
    {
      std::lock_guard lock(mu);
      assembler.take_all();
      for (auto& [id, w] : waiters) waiting.push_back(w);
      waiters.clear();
    }
    for (auto& w : waiting) w->set(Replies(e));
  }

  void handle(std::string_view payload) {
    rp::DecodeResult d = rp::decode(payload);
    // A message we cannot read answers nothing; its request, if any, runs
    // into its caller's limit.
    if (!d.message) return;
    rp::Message& m = *d.message;
    if (m.template_id == rp::kForcedLogout) {
      // Requests in flight are failed with the logout's own error, so their callers learn the
      // reason and not just a missing reply.
      fail_in_flight(*m.error);
      publish(m);
      return;
    }
    std::shared_ptr<OneShot<Replies>> waiter;
    std::optional<rp::ReplyAssembler::Completed> done;
    // A message can be matched without completing its reply. Then neither branch below runs: it is
    // not published, and its request goes on waiting.
    bool matched = false;
    {
      std::lock_guard lock(mu);
      auto offer = assembler.offer(m);
      matched = offer.matched;
      if (offer.done) {
        auto it = waiters.find(offer.done->id);
        if (it != waiters.end()) {
          waiter = it->second;
          // Taken out under the lock, so no later end or forced logout answers the same request
          // again.
          waiters.erase(it);
        }
        done = std::move(offer.done);
      }
    }
    // What belongs to no request goes to the streams, as does the late reply of a withdrawn
    // request.
    if (!matched) publish(m);
    if (waiter) waiter->set(Replies(std::move(done->replies)));
  }

  asio::awaitable<void> reader() {
    auto self = shared_from_this();
    // Lives across messages, so a frame cut at the end of one message can be completed by the
    // next.
    rp::FrameReader frames(limits().max_frame_bytes);
    beast::flat_buffer buf;
    for (;;) {
      auto [ec, n] = co_await ws->async_read(buf, tuple_awaitable);
      (void)n;
      if (ec) {
        // A regular WebSocket close ends the streams without a notice; any other read error is
        // first told to them with its text.
        if (ec == websocket::error::closed)
          end(closed_error(), std::nullopt, false);
        else
          end(closed_error(), rp::make_notice(rp::Notice::connection_error, failed(ec.message())), false);
        co_return;
      }
      if (ws->got_binary()) {
        // Frames are decoded where the message landed; only one cut at its end is copied.
        auto data = buf.cdata();
        frames.read(std::string_view(static_cast<const char*>(data.data()), data.size()),
                    [this](std::string_view payload) { handle(payload); });
      }
      // async_read appends to the buffer, so without this the next round would decode the same
      // bytes again. Text messages are skipped but consumed too.
      buf.consume(buf.size());
      // After a framing error the start of the next frame is unknown, so the connection is ended
      // rather than read on.
      if (frames.error()) {
        end(closed_error(), rp::make_notice(rp::Notice::connection_error, *frames.error()), false);
        co_return;
      }
      if (is_closed()) co_return;
    }
  }

  // One queued write. `done` gets no value inside once the bytes are written, or the error that
  // stopped them.
  struct Outgoing {
    std::string bytes;
    std::shared_ptr<OneShot<std::optional<RthClientError>>> done;
  };

  // The only place that writes messages: Beast allows one write at a time on a stream, so requests
  // from any thread line up in `outq` and go out in order.
  asio::awaitable<void> writer() {
    auto self = shared_from_this();
    auto write_op = [](Impl* impl, const std::string* bytes) -> asio::awaitable<error_code> {
      auto [ec, n] = co_await impl->ws->async_write(asio::buffer(*bytes), tuple_awaitable);
      (void)n;
      co_return ec;
    };
    for (;;) {
      // Held here for the whole write, because the write refers to these bytes without copying
      // them.
      std::optional<Outgoing> item;
      {
        std::lock_guard lock(mu);
        if (closed) co_return;
        if (!outq.empty()) {
          item = std::move(outq.front());
          outq.pop_front();
        }
      }
      if (!item) {
        auto [ec] = co_await writer_wake.async_receive(tuple_awaitable);
        (void)ec;
        // Goes back to look at `closed` and the queue, whatever the wait reported.
        continue;
      }
      std::optional<error_code> failure;
      try {
        auto r = co_await with_timeout(limits().send, write_op(this, &item->bytes));
        if (r.timed_out())
          failure = asio::error::timed_out;
        else if (r.value())
          failure = r.value();
      } catch (const boost::system::system_error& e) {
        failure = e.code();
      }
      if (failure) {
        // A write cut off by the connection's own end reports that end.
        if (is_closed()) {
          item->done->set(closed_error());
          co_return;
        }
        RthClientError send_failed{RthErrorKind::send_failed, {}, {}};
        // The request being written gets send_failed. The end that follows gives the other
        // requests and the queued writes connection_closed.
        item->done->set(send_failed);
        end(closed_error(), rp::make_notice(rp::Notice::connection_error, failed("sending: " + failure->message())),
            false);
        co_return;
      }
      item->done->set(std::nullopt);
    }
  }

  // Returns when the bytes are written, not when they are answered. A caller cancelled while it
  // waits does not take its entry out of the queue, so the request may still be sent.
  asio::awaitable<std::optional<RthClientError>> send(std::string bytes) {
    auto done = std::make_shared<OneShot<std::optional<RthClientError>>>(ex);
    {
      std::lock_guard lock(mu);
      if (closed) co_return closed_error();
      outq.push_back(Outgoing{std::move(bytes), done});
    }
    writer_wake.try_send(error_code{});
    co_return co_await done->wait();
  }

  // Harmless after a completed request, whose waiter handle has already erased.
  void forget(std::uint64_t id) {
    std::lock_guard lock(mu);
    assembler.forget(id);
    waiters.erase(id);
  }

  // Sends one request and waits for its whole reply. A cancelled wait
  // withdraws the request, so a late reply goes to the stream.
  asio::awaitable<Replies> request(Encode encode, std::int32_t reply_template, bool multi) {
    auto self = shared_from_this();
    auto waiter = std::make_shared<OneShot<Replies>>(ex);
    std::uint64_t id = 0;
    std::string user_msg;
    {
      // Registered before anything is sent, so even an immediate reply finds its waiter. Id 7
      // travels as "vm7", the text by which the reply is matched.
      std::lock_guard lock(mu);
      if (closed) co_return Replies(closed_error());
      id = next_id++;
      user_msg = "vm" + std::to_string(id);
      assembler.expect(id, user_msg, reply_template, multi);
      waiters[id] = waiter;
    }
    // Withdraws on every way out: an answer, a failed send or the exception of a cancelled wait.
    struct Withdraw {
      Impl* impl;
      std::uint64_t id;
      ~Withdraw() { impl->forget(id); }
    } withdraw{this, id};
    if (auto e = co_await send(encode(user_msg))) co_return Replies(*e);
    co_return co_await waiter->wait();
  }

  // For requests answered by one message. A refusal inside that message is still a successful
  // Reply here; callers look at its `error` themselves.
  asio::awaitable<Reply> single(Encode encode, std::int32_t reply_template) {
    Replies r = co_await request(std::move(encode), reply_template, false);
    if (!r.ok()) co_return Reply(r.error());
    if (r.value().empty()) co_return Reply(RthClientError{RthErrorKind::empty_response, {}, {}});
    co_return Reply(std::move(r.value().front()));
  }

  void start_heartbeats(const rp::Message& reply) {
    // A login interval of 30 gives 30 s. A missing one, NaN, 0, a negative value or 86400 and
    // above leaves the default of 60 s, and 0.001 is raised to the 10 ms minimum.
    Duration interval = limits().default_heartbeat;
    if (const auto* login = reply.as<rp::LoginReply>()) {
      if (login->heartbeat_interval && std::isfinite(*login->heartbeat_interval) && *login->heartbeat_interval > 0 &&
          *login->heartbeat_interval < 86400.0)
        interval = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(*login->heartbeat_interval));
    }
    interval = std::max(interval, limits().min_heartbeat);
    {
      std::lock_guard lock(mu);
      // A second accepted login must not start a second loop, as both would share one timer.
      if (closed || heartbeats_started) return;
      heartbeats_started = true;
    }
    auto self = shared_from_this();
    asio::co_spawn(
        strand, [self, interval]() { return self->heartbeats(interval); }, asio::detached);
  }

  asio::awaitable<void> heartbeats(Duration interval) {
    auto self = shared_from_this();
    for (;;) {
      if (is_closed()) co_return;
      heartbeat_timer.expires_after(interval);
      auto [ec] = co_await heartbeat_timer.async_wait(tuple_awaitable);
      (void)ec;
      // The timer ends early when the connection does, so the closed flag decides and the wait's
      // error is not needed.
      if (is_closed()) co_return;
      Encode encode = [](std::string_view um) { return rp::encode_heartbeat(um); };
      // The next interval starts after the answer, so at most one heartbeat is in flight. With the
      // defaults a dead connection is noticed at the latest about 80 s after the previous answer:
      // 60 s of waiting and 20 s without a reply.
      auto answer =
          co_await with_timeout(limits().heartbeat_answer, request(std::move(encode), rp::kResponseHeartbeat, false));
      if (answer.timed_out()) {
        RthClientError e{RthErrorKind::heartbeat_timeout, {}, {}};
        // Other requests in flight fail with the heartbeat timeout as well, so their callers see
        // the real cause.
        end(e, rp::make_notice(rp::Notice::heartbeat_timeout, e), false);
        co_return;
      }
      if (!answer.value().ok()) co_return;  // the connection has ended
    }
  }

  template <class Params>
  asio::awaitable<Replies> replay(rp::ReplayPager pager, Params params, std::int32_t reply_template,
                                  std::string (*encoder)(const Params&, std::string_view)) {
    // All pages or an error: rows gathered so far are dropped when a later page fails.
    auto self = shared_from_this();
    std::vector<rp::Message> out;
    for (;;) {
      // Only the start moves from page to page; the end and the other parameters stay as the
      // caller gave them.
      params.start_s = pager.next_start();
      Encode encode = [params, encoder](std::string_view um) { return encoder(params, um); };
      Replies page = co_await request(std::move(encode), reply_template, true);
      if (!page.ok()) co_return Replies(page.error());
      if (!pager.take_page(std::move(page.value()), out)) break;
      // Pages are paced like separate requests.
      co_await sleep_for(limits().page_gap);
    }
    co_return Replies(std::move(out));
  }

  CensusMark mark;  // first: counted out after everything below has gone
  asio::any_io_executor ex;
  // Serialises the work on the socket, the resolver and the heartbeat timer.
  asio::strand<asio::any_io_executor> strand;
  ssl::context tls;
  std::unique_ptr<Ws> ws;                   // strand only (after prepare)
  std::unique_ptr<tcp::resolver> resolver;  // strand only
  RthClientConfig config;
  rp::InfraType infra;
  RpTransport transport;
  WssAddress address;

  std::mutex mu;  // guards what follows
  bool open = false;
  bool closed = false;
  bool heartbeats_started = false;
  std::uint64_t next_id = 1;
  rp::ReplyAssembler assembler;
  std::map<std::uint64_t, std::shared_ptr<OneShot<Replies>>> waiters;
  std::deque<Outgoing> outq;
  // Weak, so a stream its reader has dropped is not kept alive and is removed at the next publish.
  std::vector<std::weak_ptr<RpStream::State>> readers;

  Wake writer_wake;
  asio::steady_timer heartbeat_timer;  // strand only
};

RthPlant::RthPlant(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

RthPlant::~RthPlant() {
  // The loops hold references of their own, so dropping the handle alone would leave the
  // connection running.
  if (impl_) impl_->end(closed_error(), std::nullopt, true);
}

asio::awaitable<RpResult<std::shared_ptr<RthPlant>>> RthPlant::connect(const RthClientConfig& config,
                                                                       rp::InfraType infra,
                                                                       const RpTransport& transport) {
  using Out = RpResult<std::shared_ptr<RthPlant>>;
  WssAddressResult parsed = parse_wss_address(config.gateway_url);
  if (!parsed.address) co_return Out(*parsed.error);
  auto ex = co_await asio::this_coro::executor;
  auto impl = std::make_shared<Impl>(ex, config, infra, transport, *parsed.address);
  // Entered in the census before any network work, so an exit can also end a connection that is
  // still in its handshake.
  if (!census().add(impl)) co_return Out(closed_error());  // the program is ending
  if (auto e = impl->prepare()) co_return Out(*e);

  // The handshake runs on the strand while the caller waits on its own executor. Cancelling the
  // caller stops only this wait, which is why the catch below ends the connection.
  auto result = std::make_shared<OneShot<std::optional<RthClientError>>>(ex);
  asio::co_spawn(
      impl->strand,
      [impl, result]() -> asio::awaitable<void> {
        std::optional<RthClientError> e;
        try {
          e = co_await impl->handshake();
        } catch (const std::exception& err) {
          // Without a value in `result` the caller would wait on until its own limit.
          e = failed(err.what());
        }
        result->set(std::move(e));
      },
      asio::detached);

  std::optional<RthClientError> error;
  try {
    error = co_await result->wait();
  } catch (...) {
    // Abandoned (a time limit or an abort): nothing half-made stays open.
    impl->end(closed_error(), std::nullopt, false);
    throw;
  }
  if (error) {
    impl->end(*error, std::nullopt, false);
    co_return Out(*error);
  }
  // Only now, because the reader and writer need a finished WebSocket handshake.
  impl->start_loops();
  co_return Out(std::make_shared<RthPlant>(impl));
}

// The stream gets messages published from here on; earlier ones are not replayed.
RpStream RthPlant::open_stream() {
  auto state = std::make_shared<RpStream::State>(impl_->strand, impl_->limits().stream_capacity);
  {
    std::lock_guard lock(impl_->mu);
    // Tested under the lock that end uses: either end finds this reader in the list, or the stream
    // starts out closed. Otherwise a reader could wait for an end that has already passed.
    if (impl_->closed)
      state->closed = true;
    else
      impl_->readers.push_back(state);
  }
  return RpStream(state);
}

asio::awaitable<RthPlant::Reply> RthPlant::login() {
  rp::LoginParams p;
  p.user = impl_->config.user;
  p.password = impl_->config.password;
  p.system_name = impl_->config.system_name;
  p.app_name = impl_->config.app_name;
  p.app_version = impl_->config.app_version;
  p.infra = impl_->infra;
  // A reference of this coroutine's own, so the connection outlasts an RthPlant destroyed during
  // the wait.
  auto impl = impl_;
  Impl::Encode encode = [p](std::string_view um) { return rp::encode_login(p, um); };
  Reply r = co_await impl->single(std::move(encode), rp::kResponseLogin);
  // A refused login is returned like an accepted one, with its `error` set, but starts no
  // heartbeats.
  if (r.ok() && !r.value().error) impl->start_heartbeats(r.value());
  co_return r;
}

asio::awaitable<RthPlant::Reply> RthPlant::logout() {
  auto impl = impl_;
  Impl::Encode encode = [](std::string_view um) { return rp::encode_logout(um); };
  co_return co_await impl->single(std::move(encode), rp::kResponseLogout);
}

asio::awaitable<RthPlant::Reply> RthPlant::system_info() {
  auto impl = impl_;
  Impl::Encode encode = [](std::string_view um) { return rp::encode_system_info(um); };
  co_return co_await impl->single(std::move(encode), rp::kResponseSystemInfo);
}

asio::awaitable<RthPlant::Reply> RthPlant::subscribe_market_data(std::string symbol, std::string exchange) {
  auto impl = impl_;
  Impl::Encode encode = [symbol, exchange](std::string_view um) {
    return rp::encode_market_data(symbol, exchange, true, 1 /* last trade */, um);
  };
  co_return co_await impl->single(std::move(encode), rp::kResponseMarketData);
}

asio::awaitable<RthPlant::Reply> RthPlant::front_month(std::string symbol, std::string exchange) {
  auto impl = impl_;
  Impl::Encode encode = [symbol, exchange](std::string_view um) {
    return rp::encode_front_month(symbol, exchange, um);
  };
  co_return co_await impl->single(std::move(encode), rp::kResponseFrontMonth);
}

asio::awaitable<RthPlant::Replies> RthPlant::tick_replay(std::string symbol, std::string exchange, std::int32_t start_s,
                                                         std::int32_t end_s) {
  auto impl = impl_;
  rp::TickReplayParams p{std::move(symbol), std::move(exchange), start_s, end_s};
  // The pager and the parameters start from the same range; replay then overwrites the start for
  // each page.
  co_return co_await impl->replay(
      rp::ReplayPager(rp::ReplayPager::Kind::ticks, start_s, end_s, impl->limits().replay_cut_rows), p,
      rp::kResponseTickBarReplay, &rp::encode_tick_replay);
}

asio::awaitable<RthPlant::Replies> RthPlant::time_bar_replay(std::string symbol, std::string exchange, rp::BarType type,
                                                             std::int32_t period, std::int32_t start_s,
                                                             std::int32_t end_s) {
  auto impl = impl_;
  rp::TimeBarReplayParams p{std::move(symbol), std::move(exchange), type, period, start_s, end_s};
  co_return co_await impl->replay(
      rp::ReplayPager(rp::ReplayPager::Kind::bars, start_s, end_s, impl->limits().replay_cut_rows), p,
      rp::kResponseTimeBarReplay, &rp::encode_time_bar_replay);
}

// Returns at once; the closing handshake and the socket's shutdown follow on the strand. Closing
// again does nothing.
void RthPlant::close() { impl_->end(closed_error(), std::nullopt, true); }

bool RthPlant::is_open() const {
  std::lock_guard lock(impl_->mu);
  return impl_->open && !impl_->closed;
}

bool rth_end_all_connections(std::chrono::steady_clock::time_point deadline) {
  // Not graceful, so no closing handshake uses up the time before the deadline. The strong
  // pointers go with the loop; kept longer, they would hold the count above zero during the wait
  // below.
  for (auto& impl : census().begin_closing()) impl->end(closed_error(), std::nullopt, false);
  // Blocks this thread while the connections' coroutines finish on the runtime's threads, so it
  // must not be called from one of those.
  const bool none = census().wait_none_until(deadline);
  // New connections are accepted again, whether or not all the old ones went in time.
  census().end_closing();
  return none;
}

}  // namespace vm
