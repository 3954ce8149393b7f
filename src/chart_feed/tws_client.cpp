/*
 * Runs one gateway socket for many requests at the same time. The socket lives on a strand: a
 * reader loop decodes frames and puts each into the queue of the request it names, and a writer
 * loop, started on demand, sends the outgoing messages in order. Other threads only touch state
 * under a mutex, then post or spawn onto the strand. The handshake must end before start()
 * launches the reader, since both use the same decoder and buffer. Shutdown closes every pending
 * queue with the reason, which wakes whoever waits there.
 */
#include "chart_feed/tws_client.h"

#include <array>
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace vm {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace detail {

// The items of one request: filled by the connection's reader, drained by the
// request's owner. The first error that ends the connection stays as the last
// item, so a reader that comes late still learns why.
class TwsRequestQueue : public std::enable_shared_from_this<TwsRequestQueue> {
 public:
  // The type-erased handler keeps the executor it must complete on: the erased
  // one does not offer the never-blocking post that completion needs.
  struct Handler {
    asio::any_completion_handler<void(error_code)> h;
    asio::any_io_executor ex;
  };

  // Adds an item and wakes the waiter if there is one. Items that come after close() are dropped,
  // so the end stays last.
  void push(TwsItem item) {
    std::optional<Handler> h;
    {
      std::lock_guard lock(mu_);
      if (end_) return;
      items_.push_back(std::move(item));
      // Taken out under the lock, so that either this push or a cancellation completes the
      // handler, never both.
      h = take_waiter();
    }
    if (h) complete(std::move(*h), {});
  }

  // Keeps the end apart from items_: what was queued before is still handed out first. A second
  // close is ignored, so the first reason stands.
  void close(TwsItem item) {
    std::optional<Handler> h;
    {
      std::lock_guard lock(mu_);
      if (end_) return;
      end_ = std::move(item);
      h = take_waiter();
    }
    if (h) complete(std::move(*h), {});
  }

  // Hands out queued items first, then a fresh copy of the end on each call. An empty result means
  // that nothing has come yet and the caller has to wait.
  std::optional<TwsItem> try_pop() {
    std::lock_guard lock(mu_);
    if (!items_.empty()) {
      TwsItem it = std::move(items_.front());
      items_.pop_front();
      return it;
    }
    if (end_) return *end_;
    return std::nullopt;
  }

  // Completes once an item or the end is there; operation_aborted when the
  // waiter's cancellation slot fires first. One waiter at a time.
  template <class Token>
  auto async_wait(Token&& token) {
    return asio::async_initiate<Token, void(error_code)>(
        [self = shared_from_this()](auto handler) {
          // Erase first, then take the slot from the erased handler: erasing
          // installs a cancellation state of its own in the original slot,
          // which would silently replace a handler assigned before.
          Handler h = make_handler(std::move(handler));
          auto slot = asio::get_associated_cancellation_slot(h.h);
          std::unique_lock lock(self->mu_);
          // Checked under the lock that push() takes, so an item that slipped in between the
          // caller's try_pop() and this wait is noticed instead of slept through.
          if (!self->items_.empty() || self->end_) {
            lock.unlock();
            complete(std::move(h), {});
            return;
          }
          // Each parked wait gets its own number: a cancellation meant for wait 3 finds 4 here and
          // leaves the newer waiter alone.
          std::uint64_t id = ++self->waiter_id_;
          if (slot.is_connected()) {
            // The slot handler only acts on its own waiter, so a cancellation
            // that races with a push does nothing once the push took it.
            slot.assign([weak = std::weak_ptr<TwsRequestQueue>(self), id](asio::cancellation_type type) {
              if (type == asio::cancellation_type::none) return;
              auto q = weak.lock();
              if (!q) return;
              std::optional<Handler> w;
              {
                std::lock_guard inner(q->mu_);
                if (q->waiter_ && q->waiter_id_ == id) w = q->take_waiter();
              }
              if (w) complete(std::move(*w), asio::error::operation_aborted);
            });
          }
          // Parked while the lock is still held: a push or a cancellation on another thread blocks
          // until the waiter is in place.
          self->waiter_ = std::move(h);
        },
        token);
  }

 private:
  // The caller must hold mu_.
  std::optional<Handler> take_waiter() {
    std::optional<Handler> h = std::move(waiter_);
    // Moving from an optional leaves it engaged. Without the reset the next push would find a
    // waiter and complete an emptied handler.
    waiter_.reset();
    return h;
  }
  // Never inline: the caller may hold locks that the resumed coroutine wants.
  static void complete(Handler h, error_code ec) {
    auto ex = h.ex;
    asio::post(ex, [h = std::move(h.h), ec]() mutable { std::move(h)(ec); });
  }
  template <class H>
  static Handler make_handler(H&& handler) {
    // Read first, because the next line moves the handler away.
    asio::any_io_executor ex = asio::get_associated_executor(handler);
    return Handler{asio::any_completion_handler<void(error_code)>(std::forward<H>(handler)), std::move(ex)};
  }

  std::mutex mu_;
  std::deque<TwsItem> items_;
  std::optional<TwsItem> end_;
  std::optional<Handler> waiter_;
  std::uint64_t waiter_id_ = 0;
};

struct TwsHandshake {
  TwsServerHello hello;
  std::string accounts;
  // Stays 1 when the gateway's field is missing or cannot be read.
  std::int64_t next_valid_id = 1;
};

// Shared by the client, its request handles and the running loops, so it lives until the last of
// them lets go. The members declared after mu_ are guarded by it; up_ is atomic as well, so that
// up() needs no lock.
class TwsConnection : public std::enable_shared_from_this<TwsConnection> {
 public:
  explicit TwsConnection(asio::any_io_executor ex) : strand_(asio::make_strand(ex)), socket_(strand_) {}

  asio::strand<asio::any_io_executor>& strand() { return strand_; }
  bool up() const { return up_.load(); }

  std::string reason() const {
    std::lock_guard lock(mu_);
    return reason_;
  }

  // Runs on the strand; the socket is touched by nothing else until it ends.
  asio::awaitable<Result<TwsHandshake>> handshake(std::string host, std::uint16_t port, std::int32_t client_id) {
    tcp::resolver resolver(strand_);
    auto [rec, endpoints] =
        co_await resolver.async_resolve(host, std::to_string(port), asio::as_tuple(asio::use_awaitable));
    if (rec) co_return fail(rec.message());
    auto [cec, ep] = co_await asio::async_connect(socket_, endpoints, asio::as_tuple(asio::use_awaitable));
    (void)ep;
    if (cec) co_return fail(cec.message());
    // Turns off Nagle's algorithm, so a small request goes out at once instead of waiting to be
    // merged with later data.
    socket_.set_option(tcp::no_delay(true));

    if (auto w = co_await write_raw(encode_tws_hello()); !w) co_return std::move(w).take_error();
    TwsHandshake out;
    {
      auto frame = co_await read_frame();
      if (!frame) co_return std::move(frame).take_error();
      auto hello = parse_tws_server_hello(*frame);
      if (!hello) co_return std::move(hello).take_error();
      out.hello = std::move(*hello);
      // Needed before the loop below: an error can arrive ahead of the next valid id, and decoding
      // it takes the server version.
      server_version_ = out.hello.server_version;
    }
    auto start = encode_tws_frame(tws_start_api(client_id));
    if (!start) co_return std::move(start).take_error();
    if (auto w = co_await write_raw(std::move(*start)); !w) co_return std::move(w).take_error();

    // The next valid id ends the handshake. Account names are picked up if they come before it,
    // and messages of other kinds are skipped.
    for (;;) {
      auto frame = co_await read_frame();
      if (!frame) co_return std::move(frame).take_error();
      const TwsFields& f = *frame;
      if (f.empty()) continue;
      auto id = parse_tws_int(f[0]);
      if (!id) continue;
      if (*id == tws_in::next_valid_id) {
        if (f.size() > 2)
          if (auto v = parse_tws_int(f[2]); v.ok()) out.next_valid_id = *v;
        co_return out;
      }
      if (*id == tws_in::managed_accounts && f.size() > 2) out.accounts = f[2];
      if (*id == tws_in::error) {
        auto e = decode_tws_error(f, server_version_);
        // Errors below 1000 (client id in use, couldn't connect, ...) end the
        // session: the gateway closes the socket after sending them. System
        // messages and farm notices do not.
        if (e.ok() && e->code < 1000 && !tws_code_is_notice(e->code))
          co_return fail(tws_error_text(e->code, e->message));
      }
    }
  }

  // Called once the handshake finished: the socket now belongs to the reader and
  // writer loops on the strand.
  void start(int server_version) {
    {
      std::lock_guard lock(mu_);
      server_version_ = server_version;
      up_.store(true);
    }
    // The loop holds a reference to the connection, so the object cannot go away while a read is
    // pending; it takes shutdown() to end the loop.
    asio::co_spawn(strand_, read_loop(shared_from_this()), asio::detached);
  }

  // Thread-safe. Marks the connection down, fails every pending request with
  // `reason` and closes the socket. Only the first reason is kept.
  void shutdown(std::string reason) {
    std::unordered_map<std::int64_t, std::shared_ptr<TwsRequestQueue>> pending;
    {
      std::lock_guard lock(mu_);
      // Several paths may end up here for one failure, such as a failed write and the failed read
      // after it; only the first does the work.
      if (closed_) return;
      closed_ = true;
      up_.store(false);
      reason_ = reason;
      // Moved out so that the queues can be closed without holding mu_. Since closed_ is set under
      // the same lock, no request can be added to the emptied map afterwards.
      pending.swap(pending_);
      outq_.clear();
    }
    for (auto& [id, q] : pending) q->close(TwsItem{TwsItem::Kind::error, {}, 0, reason});
    // Posted because the socket belongs to the strand. Closing it also fails the reader's pending
    // read, which ends that loop; the shutdown() it then calls returns early.
    asio::post(strand_, [self = shared_from_this()] {
      error_code ec;
      self->socket_.shutdown(tcp::socket::shutdown_both, ec);
      self->socket_.close(ec);
    });
  }

  // Registers the queue before the bytes can go out, so an answer cannot arrive ahead of it. Both
  // steps share one lock with the closed_ check: a shutdown on another thread either finds the
  // request and fails it, or the request is refused here.
  Status add_request(std::int64_t id, std::shared_ptr<TwsRequestQueue> q, std::string bytes) {
    {
      std::lock_guard lock(mu_);
      if (closed_ || !up_.load()) return fail(down_text_locked());
      if (pending_.count(id))
        return fail("Request id " + std::to_string(id) + " is already in use on this connection.");
      pending_.emplace(id, std::move(q));
      outq_.push_back(std::move(bytes));
    }
    kick_writer();
    return ok_status();
  }

  // Messages for this id that arrive later are dropped. The cancel goes to the end of outq_, hence
  // behind the request it cancels, and is left out once the connection is closed.
  void remove_request(std::int64_t id, std::optional<std::string> cancel) {
    {
      std::lock_guard lock(mu_);
      pending_.erase(id);
      if (closed_ || !cancel) return;
      outq_.push_back(std::move(*cancel));
    }
    kick_writer();
  }

  // Success means that the bytes are queued, not that they were written; a write that fails later
  // shuts the whole connection down.
  Status send(std::string bytes) {
    {
      std::lock_guard lock(mu_);
      if (closed_ || !up_.load()) return fail(down_text_locked());
      outq_.push_back(std::move(bytes));
    }
    kick_writer();
    return ok_status();
  }

 private:
  // The caller must hold mu_. The fixed text covers a connection that is not up yet and so has no
  // reason.
  std::string down_text_locked() const {
    return reason_.empty() ? std::string("Not connected to IB Gateway.") : reason_;
  }

  // For the handshake only: it writes to the socket directly, past outq_, which works because no
  // writer loop runs yet.
  asio::awaitable<Status> write_raw(std::string bytes) {
    auto [ec, n] = co_await asio::async_write(socket_, asio::buffer(bytes), asio::as_tuple(asio::use_awaitable));
    (void)n;
    if (ec) co_return fail(ec.message());
    co_return ok_status();
  }

  // One frame of the handshake.
  asio::awaitable<Result<TwsFields>> read_frame() {
    for (;;) {
      // Three results are possible: an error, a frame, or an empty optional when more bytes are
      // needed. Bytes beyond the returned frame stay in the decoder for the next call or for
      // read_loop.
      auto frame = decoder_.next();
      if (!frame) co_return std::move(frame).take_error();
      if (*frame) co_return std::move(**frame);
      auto [ec, n] = co_await socket_.async_read_some(asio::buffer(buf_), asio::as_tuple(asio::use_awaitable));
      if (ec == asio::error::eof || ec == asio::error::connection_reset)
        co_return fail("IB Gateway closed the connection before the API handshake finished.");
      if (ec) co_return fail(ec.message());
      decoder_.feed(std::string_view(buf_.data(), n));
    }
  }

  void kick_writer() {
    {
      std::lock_guard lock(mu_);
      // One writer loop at a time, so two messages never mix on the socket. A loop that already
      // runs picks up the new bytes on its next round.
      if (writing_ || outq_.empty() || closed_) return;
      writing_ = true;
    }
    // Outside the lock: the spawn may start the loop inline, and it takes the lock.
    asio::co_spawn(strand_, write_loop(shared_from_this()), asio::detached);
  }

  static asio::awaitable<void> write_loop(std::shared_ptr<TwsConnection> self) {
    for (;;) {
      std::string bytes;
      {
        std::lock_guard lock(self->mu_);
        if (self->outq_.empty() || self->closed_) {
          // Cleared under the same lock as the check for an empty queue. A message added right
          // after it finds writing_ false and starts a new loop, so none is left waiting.
          self->writing_ = false;
          co_return;
        }
        bytes = std::move(self->outq_.front());
        self->outq_.pop_front();
      }
      auto [ec, n] =
          co_await asio::async_write(self->socket_, asio::buffer(bytes), asio::as_tuple(asio::use_awaitable));
      (void)n;
      if (ec) {
        {
          // Released before shutdown(), which locks mu_ itself; a std::mutex cannot be locked
          // twice by one thread.
          std::lock_guard lock(self->mu_);
          self->writing_ = false;
        }
        self->shutdown("The connection to IB Gateway failed: " + ec.message());
        co_return;
      }
    }
  }

  static asio::awaitable<void> read_loop(std::shared_ptr<TwsConnection> self) {
    for (;;) {
      // Frames that arrived with the end of the handshake are in the decoder already.
      for (;;) {
        auto frame = self->decoder_.next();
        if (!frame) {
          self->shutdown("IB Gateway sent a message this client cannot read: " + frame.error());
          co_return;
        }
        // No whole frame is left, so read more bytes; a frame split over several reads is put
        // together in the decoder.
        if (!*frame) break;
        self->dispatch(**frame);
      }
      auto [ec, n] =
          co_await self->socket_.async_read_some(asio::buffer(self->buf_), asio::as_tuple(asio::use_awaitable));
      if (ec) {
        if (ec == asio::error::eof)
          self->shutdown("IB Gateway closed the connection.");
        else
          self->shutdown("The connection to IB Gateway failed: " + ec.message());
        co_return;
      }
      self->decoder_.feed(std::string_view(self->buf_.data(), n));
    }
  }

  // Returns a reference of its own, so the queue survives a remove_request() that runs between
  // this lookup and the push.
  std::shared_ptr<TwsRequestQueue> find(std::int64_t id) {
    std::lock_guard lock(mu_);
    auto it = pending_.find(id);
    return it == pending_.end() ? nullptr : it->second;
  }

  void dispatch(const TwsFields& f) {
    if (f.empty()) return;
    // Handled apart from other messages, because decode_tws_error also supplies the code that
    // tells a notice from an error.
    if (f[0] == "4") {
      auto e = decode_tws_error(f, server_version_);
      if (!e) return;
      if (e->id < 0) return;  // connection-wide: farm status and system notices
      if (auto q = find(e->id)) {
        // Neither kind closes the queue: later messages for the request still get through, and the
        // reader of the items decides when to stop.
        bool notice = tws_code_is_notice(e->code);
        q->push(TwsItem{
            notice ? TwsItem::Kind::notice : TwsItem::Kind::error, {}, e->code, tws_error_text(e->code, e->message)});
      }
      return;
    }
    auto id = tws_request_id_of(f, server_version_);
    // Without a request id there is no queue to put the message in.
    if (!id) return;
    // A message for a request that was dropped meanwhile is dropped too.
    if (auto q = find(*id)) q->push(TwsItem{TwsItem::Kind::message, f, 0, {}});
  }

  asio::strand<asio::any_io_executor> strand_;
  tcp::socket socket_;
  TwsFrameDecoder decoder_;
  std::array<char, 64 * 1024> buf_{};
  int server_version_ = 0;

  mutable std::mutex mu_;
  std::atomic<bool> up_{false};
  bool closed_ = false;
  bool writing_ = false;
  std::string reason_;
  std::unordered_map<std::int64_t, std::shared_ptr<TwsRequestQueue>> pending_;
  std::deque<std::string> outq_;
};

}  // namespace detail

// Gives up its own request first, which may send that request's cancel. The source is left without
// a connection, so its destructor sends nothing for the request that moved.
TwsRequest& TwsRequest::operator=(TwsRequest&& other) noexcept {
  if (this != &other) {
    release();
    conn_ = std::move(other.conn_);
    queue_ = std::move(other.queue_);
    id_ = other.id_;
    cancel_ = std::move(other.cancel_);
    finished_ = other.finished_;
  }
  return *this;
}

TwsRequest::~TwsRequest() { release(); }

// A null conn_ marks a handle that is empty, moved from or already released, so calling this again
// does nothing. The id is removed in any case, but a cancel goes out only for an unfinished
// request that has one.
void TwsRequest::release() {
  if (!conn_) return;
  std::optional<std::string> cancel;
  if (!finished_ && !cancel_.empty())
    if (auto bytes = encode_tws_frame(cancel_); bytes.ok()) cancel = std::move(*bytes);
  conn_->remove_request(id_, std::move(cancel));
  conn_.reset();
  queue_.reset();
}

void TwsRequest::finish() { finished_ = true; }

asio::awaitable<TwsItem> TwsRequest::next() {
  if (!queue_) co_return TwsItem{TwsItem::Kind::error, {}, 0, "No request."};
  // A reference of its own keeps the queue alive if the handle is moved or dropped during the
  // wait.
  auto q = queue_;
  for (;;) {
    if (auto item = q->try_pop()) co_return std::move(*item);
    // Waking up brings no item with it, so the loop asks the queue again.
    co_await q->async_wait(asio::use_awaitable);
  }
}

asio::awaitable<Result<std::shared_ptr<TwsClient>>> TwsClient::connect(std::string host, std::uint16_t port,
                                                                       std::int32_t client_id) {
  auto ex = co_await asio::this_coro::executor;
  auto conn = std::make_shared<detail::TwsConnection>(ex);
  // co_spawn wants a default-constructible result, hence the optional.
  auto run = [](std::shared_ptr<detail::TwsConnection> c, std::string h, std::uint16_t p,
                std::int32_t id) -> asio::awaitable<std::optional<Result<detail::TwsHandshake>>> {
    co_return co_await c->handshake(std::move(h), p, id);
  };
  // The handshake runs on the connection's strand, while the caller resumes on its own executor.
  auto done = co_await asio::co_spawn(conn->strand(), run(conn, std::move(host), port, client_id), asio::use_awaitable);
  Result<detail::TwsHandshake> shake = std::move(*done);
  // No loop runs yet, so letting go of conn here also closes the socket.
  if (!shake) co_return std::move(shake).take_error();
  // The constructor is private, which rules out std::make_shared.
  std::shared_ptr<TwsClient> client(new TwsClient(conn));
  client->server_version_ = shake->hello.server_version;
  client->client_id_ = client_id;
  client->connection_time_text_ = shake->hello.connection_time;
  client->connection_time_ = parse_tws_connection_time(shake->hello.connection_time);
  client->accounts_ = shake->accounts;
  client->next_order_id_ = shake->next_valid_id;
  // Comes last, when the client's fields are filled in. Only this call marks the connection as up;
  // add_request() and send() refuse before it.
  conn->start(client->server_version_);
  co_return client;
}

// Needed explicitly: the reader loop and open request handles hold the connection too, so dropping
// conn_ alone would leave the socket open.
TwsClient::~TwsClient() { conn_->shutdown("The connection to IB Gateway was closed."); }

bool TwsClient::is_connected() const { return conn_->up(); }

std::string TwsClient::closed_reason() const { return conn_->reason(); }

// Encodes and registers before it builds the handle, so a failed start leaves nothing to remove
// and sends no cancel.
Result<TwsRequest> TwsClient::start_request(std::int64_t id, const TwsFields& request, TwsFields cancel) {
  auto bytes = encode_tws_frame(request);
  if (!bytes) return std::move(bytes).take_error();
  // Tried out now because release() runs in a destructor and could not report a cancel that fails
  // to encode.
  if (!cancel.empty())
    if (auto c = encode_tws_frame(cancel); !c) return std::move(c).take_error();
  auto queue = std::make_shared<detail::TwsRequestQueue>();
  if (auto st = conn_->add_request(id, queue, std::move(*bytes)); !st) return std::move(st).take_error();
  TwsRequest r;
  // With conn_ set the handle owns the registration: dropping it removes the id from the
  // connection.
  r.conn_ = conn_;
  r.queue_ = std::move(queue);
  r.id_ = id;
  r.cancel_ = std::move(cancel);
  return r;
}

Status TwsClient::send(const TwsFields& message) {
  auto bytes = encode_tws_frame(message);
  if (!bytes) return std::move(bytes).take_error();
  return conn_->send(std::move(*bytes));
}

}  // namespace vm
