/*
 * Plays the gateway's side of a live session over a local TCP socket, with behaviour scripted per
 * connection. accept_loop starts one serve coroutine for each connection; it greets, checks the
 * auth line, collects subscriptions until start_session, then sends metadata, replayed history and
 * the script's steps. The steps that wait do so through listen, which also picks up subscription
 * lines that come late. What happened is kept in records, written by the serving coroutines and
 * read by the tests from their own thread, both under mu.
 */
#include "databento_live/gateway_fake.h"

#include <openssl/evp.h>
#include <zstd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <random>
#include <thread>

#include "support/fake_server.h"

namespace vm::db::testing {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;
// Errors come back as the first element of a tuple instead of as exceptions, so a client that goes
// away is an ordinary result.
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

// The key must stand at the start of a field: in schema=trades|start=5 the key start gives 5,
// while art finds nothing. The first match wins. An absent field and one with an empty value both
// give an empty string, so callers cannot tell them apart.
std::string line_field(const std::string& line, const std::string& key) {
  std::size_t at = 0;
  while (at <= line.size()) {
    std::size_t bar = line.find('|', at);
    std::string field = line.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
    if (field.rfind(key + "=", 0) == 0) return field.substr(key.size() + 1);
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  return {};
}

namespace {

std::string sha256_hex(const std::string& s) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(s.data(), s.size(), digest, &len, EVP_sha256(), nullptr);
  std::string hex;
  char buf[3];
  for (unsigned i = 0; i < len; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", digest[i]);
    hex += buf;
  }
  return hex;
}

std::string random_challenge() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  // The alphabet has 62 characters, so the last index is 61; 62 would pick its terminating null.
  std::uniform_int_distribution<int> pick(0, 61);
  std::string c;
  for (int i = 0; i < 32; ++i) c.push_back(kAlphabet[pick(rd)]);
  return c;
}

}  // namespace

struct GatewayFake::Impl {
  explicit Impl(std::chrono::seconds lifetime) : server(io, lifetime, [this] { io.stop(); }) {}

  std::vector<ConnScript> scripts;
  std::string key;
  asio::io_context io;
  tcp::acceptor acceptor{io};

  // Guards records; scripts and key are set before the server starts and stay unchanged. It is not
  // recursive and is not held across a co_await, hence the short blocks and the copies made under
  // it.
  mutable std::mutex mu;
  std::vector<ConnRecord> records;

  // Connections are named by index, since a reference into records would dangle once a new
  // connection makes the vector grow. f runs under the lock and must not take it again.
  template <class F>
  void update(std::size_t i, F f) {
    std::lock_guard lock(mu);
    f(records[i]);
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, sock] = co_await acceptor.async_accept(kNoThrow);
      if (ec) co_return;
      std::size_t index;
      {
        std::lock_guard lock(mu);
        index = records.size();
        records.emplace_back();
        records.back().accepted = Clock::now();
      }
      asio::co_spawn(io, serve(std::move(sock), index), asio::detached);
    }
  }

  // One connection's state while it is served.
  struct Conn {
    explicit Conn(tcp::socket s) : sock(std::move(s)) {}
    tcp::socket sock;
    // Bytes received but not yet consumed: a line split over several reads is joined here, and
    // what follows it waits for the next call.
    std::string in;
    bool eof = false;
    ZSTD_CCtx* zstd = nullptr;
    ~Conn() {
      if (zstd) ZSTD_freeCCtx(zstd);
    }
  };

  // Reads until a whole line is buffered, or eof/`limit`.
  asio::awaitable<std::optional<std::string>> read_line(Conn& c, std::chrono::milliseconds limit) {
    auto deadline = Clock::now() + limit;
    for (;;) {
      auto nl = c.in.find('\n');
      if (nl != std::string::npos) {
        std::string line = c.in.substr(0, nl);
        c.in.erase(0, nl + 1);
        co_return line;
      }
      if (c.eof || !co_await read_some(c, deadline)) co_return std::nullopt;
    }
  }

  // False on eof, error or deadline.
  asio::awaitable<bool> read_some(Conn& c, Clock::time_point deadline) {
    char buf[4096];
    asio::steady_timer timer(io, deadline);
    // Waiting for readability first and reading afterwards keeps a time-out from losing bytes:
    // when the timer wins (index 1), nothing has been taken from the socket.
    auto r = co_await (c.sock.async_wait(tcp::socket::wait_read, kNoThrow) || timer.async_wait(kNoThrow));
    if (r.index() == 1) co_return false;
    boost::system::error_code ec;
    std::size_t n = c.sock.read_some(asio::buffer(buf), ec);
    if (ec == asio::error::would_block) co_return true;
    if (ec) {
      // A read error counts as the client's going, while a deadline leaves eof unset; listen needs
      // that difference to carry on after a slice.
      c.eof = true;
      co_return false;
    }
    c.in.append(buf, n);
    co_return true;
  }

  asio::awaitable<bool> write(Conn& c, const std::string& s) {
    auto [ec, n] = co_await asio::async_write(c.sock, asio::buffer(s), kNoThrow);
    co_return !ec;
  }

  asio::awaitable<bool> send_stream(Conn& c, const Bytes& plain) {
    if (!c.zstd) co_return co_await write(c, std::string(plain.begin(), plain.end()));
    std::string out;
    ZSTD_inBuffer src{plain.data(), plain.size(), 0};
    std::vector<char> chunk(ZSTD_CStreamOutSize());
    for (;;) {
      ZSTD_outBuffer dst{chunk.data(), chunk.size(), 0};
      // Flushing without ending the frame lets the client decode everything sent so far and keeps
      // the same zstd stream open for the next call. One chunk may not hold it all, so the call
      // repeats until it reports 0 bytes left.
      std::size_t left = ZSTD_compressStream2(c.zstd, &dst, &src, ZSTD_e_flush);
      out.append(chunk.data(), dst.pos);
      if (ZSTD_isError(left)) co_return false;
      if (left == 0) break;
    }
    co_return co_await write(c, out);
  }

  // Handles every complete line that has arrived after the start; false when
  // the connection is to end (a refused replay start).
  asio::awaitable<bool> handle_late_lines(Conn& c, std::size_t index, std::uint8_t version) {
    for (auto nl = c.in.find('\n'); nl != std::string::npos; nl = c.in.find('\n')) {
      std::string line = c.in.substr(0, nl);
      c.in.erase(0, nl + 1);
      if (line.rfind("schema=", 0) != 0) continue;
      bool replay = !line_field(line, "start").empty();
      update(index, [&](ConnRecord& r) {
        r.late_subscriptions.push_back(line);
        if (replay) r.refused_late_replay = true;
      });
      if (replay) {
        // The real gateway ends the session when a replay is asked for late.
        co_await send_stream(c, error_record(version, "Replay start is not supported after the session has started"));
        co_return false;
      }
    }
    co_return true;
  }

  // Reads late lines for `ms` (or forever when ms < 0) until the client goes.
  asio::awaitable<bool> listen(Conn& c, std::size_t index, std::uint8_t version, std::chrono::milliseconds ms) {
    auto until = ms.count() < 0 ? Clock::time_point::max() : Clock::now() + ms;
    for (;;) {
      // Buffered lines are handled before eof is looked at, so a subscription sent just before the
      // client closed is still recorded.
      if (!co_await handle_late_lines(c, index, version)) co_return false;
      if (c.eof) co_return false;
      auto now = Clock::now();
      if (now >= until) co_return true;
      // A slice that runs out is no failure: the result of read_some is dropped, and eof and until
      // decide.
      auto slice = std::min(until, now + std::chrono::milliseconds(20));
      co_await read_some(c, slice);
    }
  }

  std::size_t subscription_count(std::size_t index) const {
    std::lock_guard lock(mu);
    return records[index].subscriptions.size() + records[index].late_subscriptions.size();
  }

  asio::awaitable<void> serve(tcp::socket sock, std::size_t index) {
    Conn c{std::move(sock)};
    boost::system::error_code nb;
    c.sock.non_blocking(true, nb);
    // The conditional yields a copy whose life the reference extends, so s stays valid across the
    // suspensions below. With two scripts, connections 0, 1 and 2 get scripts 0, 1 and 1; with
    // none, the defaults.
    const ConnScript& s = scripts.empty() ? ConnScript{} : scripts[std::min(index, scripts.size() - 1)];
    boost::system::error_code ignored;
    auto finish = [&] {
      update(index, [&](ConnRecord& r) { r.client_closed = c.eof; });
      c.sock.close(ignored);
    };
    if (s.close_on_accept) {
      c.sock.close(ignored);
      co_return;
    }
    if (!s.greet) {
      co_await listen(c, index, s.version, std::chrono::milliseconds(-1));
      finish();
      co_return;
    }
    std::string challenge = random_challenge();
    if (!co_await write(c, "lsg_version=0.0.0\ncram=" + challenge + "\n")) co_return finish();
    auto auth = co_await read_line(c, std::chrono::seconds(10));
    if (!auth) co_return finish();
    // The hash covers the challenge, a bar and the key; a hyphen and the key's last five
    // characters follow it. The key needs at least five characters, or substr throws.
    std::string expected = sha256_hex(challenge + "|" + key) + "-" + key.substr(key.size() - 5);
    bool ok = !s.refuse_auth && line_field(*auth, "auth") == expected && line_field(*auth, "encoding") == "dbn";
    update(index, [&](ConnRecord& r) {
      r.auth_line = *auth;
      r.authenticated = ok;
      r.dataset = line_field(*auth, "dataset");
      auto hb = line_field(*auth, "heartbeat_interval_s");
      if (!hb.empty()) r.heartbeat_secs = std::stoull(hb);
    });
    if (!ok) {
      co_await write(c, "success=0|error=Authentication failed.\n");
      co_return finish();
    }
    if (!co_await write(c, "success=1|session_id=" + std::to_string(1000 + index) + "\n")) co_return finish();

    for (;;) {
      auto line = co_await read_line(c, std::chrono::seconds(30));
      if (!line) co_return finish();
      if (line->rfind("start_session", 0) == 0) break;
      if (line->rfind("schema=", 0) == 0) update(index, [&](ConnRecord& r) { r.subscriptions.push_back(*line); });
    }
    update(index, [&](ConnRecord& r) { r.started = true; });
    if (!s.send_metadata) {
      co_await listen(c, index, s.version, std::chrono::milliseconds(-1));
      co_return finish();
    }
    if (s.compress) c.zstd = ZSTD_createCCtx();
    if (!co_await send_stream(c, dbn_metadata(s.version))) co_return finish();
    if (!s.history.empty()) {
      std::optional<std::uint64_t> from;
      std::vector<std::string> asked;
      {
        std::lock_guard lock(mu);
        asked = records[index].subscriptions;
      }
      for (const auto& line : asked) {
        auto start = line_field(line, "start");
        if (!start.empty()) {
          from = std::stoull(start);
          break;
        }
      }
      if (from) {
        std::size_t sent = 0;
        for (const auto& t : s.history) {
          if (t.ts_event < *from) continue;
          // Checked before the send: with a limit of 2 and three matching trades, two go out and
          // the connection closes at the third. When no match is left beyond the limit, the steps
          // follow.
          if (s.history_limit && sent == *s.history_limit) co_return finish();
          if (!co_await send_stream(c, trade_record(t))) co_return finish();
          ++sent;
        }
      }
    }

    for (const auto& step : s.steps) {
      if (!co_await handle_late_lines(c, index, s.version)) co_return finish();
      switch (step.kind) {
        case Step::Kind::send:
          if (!co_await send_stream(c, step.bytes)) co_return finish();
          break;
        case Step::Kind::pause:
          if (!co_await listen(c, index, s.version, step.ms)) co_return finish();
          break;
        case Step::Kind::close:
          co_return finish();
        case Step::Kind::await_subscriptions:
          while (subscription_count(index) < step.count) {
            if (!co_await listen(c, index, s.version, std::chrono::milliseconds(10))) co_return finish();
          }
          break;
        case Step::Kind::map_subscription: {
          while (subscription_count(index) <= step.count) {
            if (!co_await listen(c, index, s.version, std::chrono::milliseconds(10))) co_return finish();
          }
          std::string line;
          {
            std::lock_guard lock(mu);
            const ConnRecord& r = records[index];
            line = step.count < r.subscriptions.size() ? r.subscriptions[step.count]
                                                       : r.late_subscriptions[step.count - r.subscriptions.size()];
          }
          auto symbol = line_field(line, "symbols");
          if (auto comma = symbol.find(','); comma != std::string::npos) symbol.resize(comma);
          if (!co_await send_stream(c, symbol_mapping_record(s.version, step.instrument_id, symbol)))
            co_return finish();
          break;
        }
      }
    }
    co_await listen(c, index, s.version, std::chrono::milliseconds(-1));
    finish();
  }

  test::FakeServerThread server;  // last: stops before the rest goes
};

// All is set up before start(): scripts and key are read without a lock, and the acceptor already
// has its port, so port() is valid as soon as the constructor returns.
GatewayFake::GatewayFake(std::vector<ConnScript> scripts, std::string key, std::chrono::seconds lifetime)
    : impl_(std::make_unique<Impl>(lifetime)) {
  impl_->scripts = std::move(scripts);
  impl_->key = std::move(key);
  test::listen_locally(impl_->acceptor);
  port_ = impl_->acceptor.local_endpoint().port();
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->server.start();
}

GatewayFake::~GatewayFake() = default;

std::vector<ConnRecord> GatewayFake::connections() const {
  std::lock_guard lock(impl_->mu);
  return impl_->records;
}

std::size_t GatewayFake::connection_count() const {
  std::lock_guard lock(impl_->mu);
  return impl_->records.size();
}

// Takes no lock itself, because pred calls methods such as connections() that lock the mutex on
// their own.
bool GatewayFake::wait_until(const std::function<bool(const GatewayFake&)>& pred,
                             std::chrono::milliseconds limit) const {
  return test::wait_until([&] { return pred(*this); }, limit);
}

}  // namespace vm::db::testing
