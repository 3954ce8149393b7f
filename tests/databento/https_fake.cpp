#include "databento/https_fake.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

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
#include <fstream>
#include <list>
#include <random>
#include <stdexcept>
#include <thread>

#include "support/test_cert.h"

namespace vm::test {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

namespace {

using test::Pem;

// A fresh self-signed P-256 certificate for 127.0.0.1, valid for an hour.
Pem make_certificate() { return test::make_self_signed_certificate("127.0.0.1", "IP:127.0.0.1"); }

// The phrase is for readers of the raw response; clients go by the number, so an unlisted status
// such as 500 simply gets "Status".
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

// `io` is declared first because the acceptor and the timer are built on it and must be destroyed
// before it. The script is set before the thread starts and then runs on that thread, so whatever
// it captures by reference has to outlive the server.
struct HttpsFake::Impl {
  asio::io_context io;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  asio::steady_timer lifetime{io};
  Script script;
  std::thread thread;

  mutable std::mutex mutex;
  std::vector<RecordedRequest> requests;
  std::atomic<int> connections{0};
  // Touched on the server's own thread only.
  std::list<tcp::socket*> open;
  std::list<asio::steady_timer*> open_timers;
  bool stopped = false;

  // Runs on the server thread, either from stop() or when the lifetime ends; the flag makes a
  // second call do nothing. Closing the sockets and cancelling the timers makes every pending wait
  // complete, so the coroutines end and io.run() can return.
  void close_all() {
    if (stopped) return;
    stopped = true;
    boost::system::error_code ignored;
    acceptor.close(ignored);
    // Left running, this timer would keep io.run() busy, and the destructor's join would wait
    // until it expired.
    lifetime.cancel();
    for (auto* s : open) s->close(ignored);
    for (auto* t : open_timers) t->cancel();
  }

  asio::awaitable<void> serve(tcp::socket raw) {
    asio::ssl::stream<tcp::socket> stream(std::move(raw), tls);
    open.push_back(&stream.next_layer());
    // Keeps an iterator to this connection's own entry. List iterators stay valid while other
    // connections come and go, so the entry can be erased at the end without a search.
    auto self = open.end();
    --self;
    try {
      co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
      // Lives outside the loop because a read may take in bytes of the next request, which have to
      // be there for the next pass.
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
          // Recorded before the script is asked, so a test can see a request that will never be
          // answered. The lock ends with the block and is not held across a co_await.
          std::lock_guard lock(mutex);
          requests.push_back(rec);
        }
        FakeReply reply = script(rec);
        if (reply.hang) {
          asio::steady_timer forever(io, std::chrono::hours(1));
          // A read that had already completed may resume after close_all() has run. A timer
          // registered then would never be cancelled, and the join would wait out the hour.
          if (stopped) break;
          open_timers.push_back(&forever);
          auto mine = std::prev(open_timers.end());
          boost::system::error_code ec;
          // Cancellation arrives in `ec` instead of as an exception, so the entry is erased before
          // `forever` goes out of scope.
          co_await forever.async_wait(asio::redirect_error(asio::use_awaitable, ec));
          open_timers.erase(mine);
          break;
        }
        // The length is that of the full body even when it is cut: with 4000 bytes, 4000 are
        // announced and 2000 sent, and the close after the loop leaves the client short.
        std::string head =
            "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_for(reply.status) +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\n";
        if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
        head += "\r\n";
        std::string out = head + (reply.cut_body ? reply.body.substr(0, reply.body.size() / 2) : reply.body);
        co_await asio::async_write(stream, asio::buffer(out), asio::use_awaitable);
        if (reply.cut_body) break;
      }
    } catch (const std::exception&) {
      // The client went away or the server stopped.
    }
    boost::system::error_code ignored;
    // The list points into `stream`, so the entry has to go before the coroutine ends and destroys
    // it.
    open.erase(self);
    stream.next_layer().close(ignored);
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      boost::system::error_code ec;
      tcp::socket s = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      // Closing the acceptor ends the pending accept with an error, which is how this loop stops.
      if (ec) co_return;
      // Counted before the TLS handshake, so a client that refuses the certificate still counts as
      // a connection.
      connections.fetch_add(1);
      asio::co_spawn(io, serve(std::move(s)), asio::detached);
    }
  }
};

HttpsFake::HttpsFake(Script script, std::chrono::seconds lifetime) : impl_(std::make_shared<Impl>()) {
  Pem pem = make_certificate();
  impl_->tls.use_certificate_chain(asio::buffer(pem.certificate));
  impl_->tls.use_private_key(asio::buffer(pem.private_key), asio::ssl::context::pem);
  impl_->script = std::move(script);

  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  // Binding to port 0 lets the system choose, so the real port is known only after the bind.
  port_ = impl_->acceptor.local_endpoint().port();

  ca_file_ = std::filesystem::temp_directory_path() /
             ("vm-https-fake-" + std::to_string(port_) + "-" + std::to_string(std::random_device{}()) + ".pem");
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // client can read it. Being self-signed, the certificate is its own trust anchor.
  std::ofstream(ca_file_) << pem.certificate;

  impl_->lifetime.expires_after(lifetime);
  // Cancelling the timer also runs this handler, with an error set; only a real expiry closes the
  // server.
  impl_->lifetime.async_wait([impl = impl_.get()](boost::system::error_code ec) {
    if (!ec) impl->close_all();
  });
  // Work has to be queued before the thread starts, since run() returns at once on a context that
  // has none.
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

HttpsFake::~HttpsFake() {
  stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  std::error_code ignored;
  std::filesystem::remove(ca_file_, ignored);
}

// Returns before anything is closed, as the work happens on the server thread. If run() has
// already ended, the posted handler is never executed.
void HttpsFake::stop() {
  asio::post(impl_->io, [impl = impl_.get()] { impl->close_all(); });
}

// Gives back a copy made under the lock, so the caller can read it while the server goes on
// recording.
std::vector<RecordedRequest> HttpsFake::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

int HttpsFake::connections() const { return impl_->connections.load(); }

}  // namespace vm::test
