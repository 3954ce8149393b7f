/*
 * Accepts TLS connections on a loopback port and answers each request with what the script returns
 * for it. One coroutine accepts, and each connection gets its own coroutine that reads, records,
 * asks the script and writes, until the reply calls for a close or the socket fails. All of them
 * run on the single server thread, so the lists of open sockets and timers need no lock; the
 * recorded requests are read from test threads and are guarded by the mutex.
 */
#include "support/https_fake.h"

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <list>
#include <stdexcept>
#include <thread>

#include "support/fake_server.h"

namespace vm::test {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

namespace {

// Other codes get a placeholder phrase, such as "500 Status"; clients go by the number.
std::string reason_for(unsigned status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 401:
      return "Unauthorized";
    case 422:
      return "Unprocessable Entity";
    default:
      return "Status";
  }
}

}  // namespace

struct HttpsFake::Impl {
  explicit Impl(std::chrono::seconds lifetime) : server(io, lifetime, [this] { close_all(); }) {}

  asio::io_context io;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  FakeTlsIdentity identity{tls, "127.0.0.1", "IP:127.0.0.1"};
  tcp::acceptor acceptor{io};
  Script script;

  mutable std::mutex mutex;
  std::vector<RecordedRequest> requests;
  std::atomic<int> connections{0};
  // Touched on the server's own thread only.
  std::list<tcp::socket*> open;
  std::list<asio::steady_timer*> open_timers;
  bool stopped = false;
  FakeServerThread server;  // last: stops before the rest goes

  void close_all() {
    // Both the lifetime timer and an explicit stop can lead here, so the second call returns at
    // once. Closing a socket or cancelling a timer wakes the coroutine waiting on it, which then
    // removes its own list entry.
    if (stopped) return;
    stopped = true;
    boost::system::error_code ignored;
    acceptor.close(ignored);
    for (auto* s : open) s->close(ignored);
    for (auto* t : open_timers) t->cancel();
  }

  asio::awaitable<void> serve(tcp::socket raw) {
    asio::ssl::stream<tcp::socket> stream(std::move(raw), tls);
    open.push_back(&stream.next_layer());
    // Keeps the iterator of this connection's own entry; list iterators stay valid while other
    // connections come and go.
    auto self = open.end();
    --self;
    try {
      co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
      // Outlives the single request, because a read may already have taken in bytes of the next
      // one.
      boost::beast::flat_buffer buffer;
      for (;;) {
        http::request<http::string_body> req;
        co_await http::async_read(stream, buffer, req, asio::use_awaitable);
        RecordedRequest rec;
        rec.method = std::string(req.method_string());
        rec.target = std::string(req.target());
        rec.authorization = std::string(req[http::field::authorization]);
        rec.content_type = std::string(req[http::field::content_type]);
        rec.body = req.body();
        {
          // Released before the script runs, so a script may itself call requests() without a
          // deadlock.
          std::lock_guard lock(mutex);
          requests.push_back(rec);
        }
        FakeReply reply = script(rec);
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_for(reply.status) +
                           "\r\nContent-Type: application/json\r\n" +
                           (reply.unannounced ? std::string("Connection: close\r\n")
                                              : "Content-Length: " + std::to_string(reply.body.size()) + "\r\n");
        if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
        head += "\r\n";
        if (reply.stall_body) {
          // With an 11-byte body the head announces 11 but only 5 bytes follow (11 / 2 rounded
          // down).
          std::string part = head + reply.body.substr(0, reply.body.size() / 2);
          co_await asio::async_write(stream, asio::buffer(part), asio::use_awaitable);
        }
        if (reply.hang || reply.stall_body) {
          asio::steady_timer forever(io, std::chrono::hours(1));
          // The server may have stopped during the write above; a timer registered after
          // close_all() would not be cancelled and would hold the connection.
          if (stopped) break;
          open_timers.push_back(&forever);
          auto mine = std::prev(open_timers.end());
          boost::system::error_code ec;
          // Cancelling arrives as an error code instead of an exception, so the erase below always
          // follows and no pointer to a dead timer stays in the list.
          co_await forever.async_wait(asio::redirect_error(asio::use_awaitable, ec));
          open_timers.erase(mine);
          break;
        }
        std::string out = head + (reply.cut_body ? reply.body.substr(0, reply.body.size() / 2) : reply.body);
        co_await asio::async_write(stream, asio::buffer(out), asio::use_awaitable);
        // Closing is what ends these replies for the client: it shows the cut, or marks the end of
        // a body sent without a length.
        if (reply.cut_body || reply.unannounced) break;
      }
    } catch (const std::exception&) {
      // The client went away or the server stopped.
    }
    boost::system::error_code ignored;
    // Leaves the list before the stream is destroyed, so close_all() never meets a dangling
    // socket.
    open.erase(self);
    stream.next_layer().close(ignored);
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      boost::system::error_code ec;
      tcp::socket s = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      // Closing the acceptor completes the wait with an error, which ends the loop.
      if (ec) co_return;
      connections.fetch_add(1);
      asio::co_spawn(io, serve(std::move(s)), asio::detached);
    }
  }
};

HttpsFake::HttpsFake(Script script, std::chrono::seconds lifetime) : impl_(std::make_shared<Impl>(lifetime)) {
  impl_->script = std::move(script);
  listen_locally(impl_->acceptor);
  port_ = impl_->acceptor.local_endpoint().port();
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  // Comes last: the script, the listener and the port must be ready before the server thread runs.
  impl_->server.start();
}

HttpsFake::~HttpsFake() = default;

const std::filesystem::path& HttpsFake::ca_file() const { return impl_->identity.ca_file(); }

void HttpsFake::stop() { impl_->server.stop_now(); }

std::vector<RecordedRequest> HttpsFake::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

int HttpsFake::connections() const { return impl_->connections.load(); }

}  // namespace vm::test
