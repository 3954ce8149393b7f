/*
 * Plays the gateway's side of the protocol for tests, over TLS and WebSocket, on one server
 * thread. The accept loop numbers connections and fetches a script for each, and a reading
 * coroutine per connection cuts the incoming bytes into length-prefixed frames. A complete frame
 * is first recorded, then answered by its template id as the script says. Replies pass through a
 * per-connection queue that a single writing coroutine drains, and the end of a replay or a
 * planned disconnect takes effect there. Connections belong to the server thread, so calls from
 * tests are posted to it, while the records and counters are shared under a mutex.
 */
#include "rithmic_live/gateway_fake.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "rithmic_live/rprotocol.pb.h"
#include "support/fake_server.h"

namespace vm::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace pb = vm::rp::pb;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// With this token a co_await returns the error code as a value instead of throwing, so the loops
// below can break on an error and still reach their closing steps.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

// Puts a four-byte big-endian length, which does not count itself, before the payload. A 300-byte
// payload gets 00 00 01 2C and becomes 304 bytes; an empty one becomes four zero bytes.
std::string frame(const std::string& payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                  static_cast<char>(n)};
  return out + payload;
}

// An empty user_msg leaves the field out altogether rather than adding an empty entry. Codes keep
// their order, so {"7", "no data"} becomes two rp_code entries.
template <class M>
void set_codes(M& m, const std::string& user_msg, const std::vector<std::string>& rp_code) {
  if (!user_msg.empty()) m.add_user_msg(user_msg);
  for (const auto& c : rp_code) m.add_rp_code(c);
}

}  // namespace

// --- Builders -------------------------------------------------------------------------

namespace fake_msg {

// A row reports its status in rq_handler_rp_code and leaves rp_code unset; replay_end does the
// reverse under the same template id, and that is what tells the two apart. An optional without a
// value leaves its field unset, which differs on the wire from a zero. The ssboe and usecs lists
// are appended independently, so a test may give them different lengths.
std::string tick_row(const std::string& user_msg, std::vector<std::int32_t> ssboe, std::vector<std::int32_t> usecs,
                     std::optional<double> close, std::optional<std::uint64_t> volume,
                     std::optional<std::uint64_t> bid_volume, std::optional<std::uint64_t> ask_volume) {
  pb::ResponseTickBarReplay m;
  m.set_template_id(207);
  if (!user_msg.empty()) m.add_user_msg(user_msg);
  m.add_rq_handler_rp_code("0");
  for (auto s : ssboe) m.add_data_bar_ssboe(s);
  for (auto u : usecs) m.add_data_bar_usecs(u);
  if (close) m.set_close_price(*close);
  if (volume) m.set_volume(*volume);
  if (bid_volume) m.set_bid_volume(*bid_volume);
  if (ask_volume) m.set_ask_volume(*ask_volume);
  return m.SerializeAsString();
}

// Follows the same scheme as tick_row for time bars: "0" in rq_handler_rp_code, no rp_code, and
// absent optionals left unset. Type and period are fixed, whatever the request asked for.
std::string bar_row(const std::string& user_msg, std::optional<std::int32_t> marker, std::optional<double> open,
                    std::optional<double> high, std::optional<double> low, std::optional<double> close,
                    std::optional<std::uint64_t> volume, std::optional<std::uint64_t> bid_volume,
                    std::optional<std::uint64_t> ask_volume) {
  pb::ResponseTimeBarReplay m;
  m.set_template_id(203);
  if (!user_msg.empty()) m.add_user_msg(user_msg);
  m.add_rq_handler_rp_code("0");
  m.set_type(2);
  m.set_period("1");
  if (marker) m.set_marker(*marker);
  if (open) m.set_open_price(*open);
  if (high) m.set_high_price(*high);
  if (low) m.set_low_price(*low);
  if (close) m.set_close_price(*close);
  if (volume) m.set_volume(*volume);
  if (bid_volume) m.set_bid_volume(*bid_volume);
  if (ask_volume) m.set_ask_volume(*ask_volume);
  return m.SerializeAsString();
}

// Only user_msg and rp_code are filled besides the template id, which is the one the rows of the
// same kind carry.
std::string replay_end(bool ticks, const std::string& user_msg, std::vector<std::string> rp_code) {
  if (ticks) {
    pb::ResponseTickBarReplay m;
    m.set_template_id(207);
    set_codes(m, user_msg, rp_code);
    return m.SerializeAsString();
  }
  pb::ResponseTimeBarReplay m;
  m.set_template_id(203);
  set_codes(m, user_msg, rp_code);
  return m.SerializeAsString();
}

// rp_code stays unset, so a script that also wants the replay to end must add a replay_end after
// this row.
std::string replay_error_row(bool ticks, const std::string& user_msg, std::vector<std::string> codes) {
  if (ticks) {
    pb::ResponseTickBarReplay m;
    m.set_template_id(207);
    if (!user_msg.empty()) m.add_user_msg(user_msg);
    for (const auto& c : codes) m.add_rq_handler_rp_code(c);
    return m.SerializeAsString();
  }
  pb::ResponseTimeBarReplay m;
  m.set_template_id(203);
  if (!user_msg.empty()) m.add_user_msg(user_msg);
  for (const auto& c : codes) m.add_rq_handler_rp_code(c);
  return m.SerializeAsString();
}

// Passing std::nullopt as the aggressor leaves the field off the message; leaving the argument out
// sends the header's default of 1.
std::string last_trade(const std::string& symbol, const std::string& exchange, double price, std::int32_t size,
                       std::int32_t ssboe, std::int32_t usecs, std::optional<std::int32_t> aggressor) {
  pb::LastTrade m;
  m.set_template_id(150);
  m.set_symbol(symbol);
  m.set_exchange(exchange);
  m.set_trade_price(price);
  m.set_trade_size(size);
  m.set_ssboe(ssboe);
  m.set_usecs(usecs);
  if (aggressor) m.set_aggressor(*aggressor);
  return m.SerializeAsString();
}

// Carries no user_msg, because it does not answer a particular request.
std::string forced_logout(std::vector<std::string> rp_code) {
  pb::ForcedLogout m;
  m.set_template_id(77);
  set_codes(m, "", rp_code);
  return m.SerializeAsString();
}

std::string reject(const std::string& user_msg, std::vector<std::string> rp_code) {
  pb::Reject m;
  m.set_template_id(75);
  set_codes(m, user_msg, rp_code);
  return m.SerializeAsString();
}

}  // namespace fake_msg

// --- Server ---------------------------------------------------------------------------------

struct GatewayFake::Impl {
  using Ws = websocket::stream<asio::ssl::stream<tcp::socket>>;

  // One queue entry. The flags travel with the bytes so that write_loop acts on them after the
  // write has finished; an entry with empty bytes writes nothing and only delivers its flags.
  struct Out {
    std::string bytes;         // one WebSocket message
    bool replay_done = false;  // the last message of a replay answer
    bool close_after = false;  // drop the connection once written
  };

  // Shared by the conns map and the coroutines that serve, write or delay a login, so it outlives
  // whichever finishes first. Its fields are touched on the server thread and need no lock.
  struct Conn {
    int index = 0;
    FakeScript script;
    std::unique_ptr<Ws> ws;
    // Points into ws, or into the socket held by serve's own frame when TLS is stalled. It is null
    // until serve has started.
    tcp::socket* raw = nullptr;  // the TCP socket, for abrupt closes
    // A WebSocket stream allows one async_write at a time, so messages wait here for write_loop.
    std::deque<Out> outq;
    // True from the moment send starts a write_loop until that loop finishes, which keeps a second
    // loop from starting.
    bool writing = false;
    // Set by serve once reading is over; delayed logins and pushes check it before they send.
    bool ended = false;
    int replay_pages = 0;
    std::unique_ptr<asio::steady_timer> stall;
  };

  // The certificate names either the loopback address or a host name the tests never dial.
  Impl(FakeCertName name, std::chrono::seconds lifetime)
      : identity(tls, name == FakeCertName::loopback_address ? "127.0.0.1" : "gateway.invalid",
                 name == FakeCertName::loopback_address ? "IP:127.0.0.1" : "DNS:gateway.invalid"),
        server(io, lifetime, [this] { close_all(); }) {}

  // Declared first so that it is destroyed last: the acceptor and the sockets need a live context
  // while they are torn down.
  asio::io_context io;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  test::FakeTlsIdentity identity;
  tcp::acceptor acceptor{io};
  // Set in the constructor before the server thread starts, then called on that thread, so
  // whatever it captures must cope with being used there.
  ScriptFor script;

  // The getters take it on test threads and the coroutines on the server thread. It is not held
  // across a co_await, which would block the getters for as long as the coroutine is suspended.
  mutable std::mutex mu;  // guards the records below
  std::vector<FakeReceived> records;
  std::vector<std::chrono::steady_clock::time_point> answered;
  int accepted = 0;
  int ended_count = 0;
  int held_upgrades = 0;

  // The server's own thread only.
  std::map<int, std::shared_ptr<Conn>> conns;
  // Makes a second close_all a no-op and stops a delayed login reply from being sent after
  // shutdown.
  bool stopped = false;
  test::FakeServerThread server;  // last: stops before the rest goes

  // Closing the acceptor fails the pending accept, which ends accept_loop; dropping the sockets
  // fails the pending reads, which lets the serve coroutines finish. Entries are not erased from
  // conns when a connection ends, so some of the sockets dropped here may already be closed.
  void close_all() {
    if (stopped) return;
    stopped = true;
    error_code ignored;
    acceptor.close(ignored);
    for (auto& [i, c] : conns) drop(*c);
  }

  // Closes at TCP level with neither a WebSocket close frame nor a TLS close_notify, so the peer
  // sees an abrupt end. Errors are ignored because the peer may be gone or the socket closed
  // already.
  void drop(Conn& c) {
    error_code ignored;
    if (c.stall) c.stall->cancel();
    if (c.raw) {
      c.raw->shutdown(tcp::socket::shutdown_both, ignored);
      c.raw->close(ignored);
    }
  }

  // Frames the payloads, lays them out in WebSocket messages as the script's wire mode says, and
  // queues them. Payloads of 10 and 20 bytes give messages of 14 and 24 bytes when sent one each,
  // a single one of 38 when coalesced, and 7, 7, 12 and 12 when split. Must run on the server
  // thread, since it touches the queue without a lock.
  void send(const std::shared_ptr<Conn>& c, const std::vector<std::string>& messages, bool replay = false,
            bool close_after = false) {
    std::vector<std::string> ws_messages;
    switch (c->script.wire) {
      case FakeScript::Wire::one_per_message:
        for (const auto& m : messages) ws_messages.push_back(frame(m));
        break;
      case FakeScript::Wire::coalesced: {
        std::string all;
        for (const auto& m : messages) all += frame(m);
        // An answer without payloads queues nothing here, rather than an empty WebSocket message.
        if (!all.empty()) ws_messages.push_back(all);
        break;
      }
      case FakeScript::Wire::split:
        for (const auto& m : messages) {
          std::string f = frame(m);
          // A frame has at least its four prefix bytes, so neither half is empty. With a payload
          // under four bytes the cut falls inside the length prefix: a 5-byte frame splits into 2
          // and 3.
          const std::size_t half = f.size() / 2;
          ws_messages.push_back(f.substr(0, half));
          ws_messages.push_back(f.substr(half));
        }
        break;
    }
    for (std::size_t i = 0; i < ws_messages.size(); ++i)
      c->outq.push_back(Out{std::move(ws_messages[i]), false, false});
    // The flags go on the last queued entry so that they take effect after the messages before it.
    // With nothing queued, an empty entry is added to carry them.
    if (replay || close_after) {
      if (c->outq.empty()) c->outq.push_back(Out{{}, false, false});
      c->outq.back().replay_done = replay;
      c->outq.back().close_after = close_after;
    }
    // A running loop looks at the queue again after each write and picks up new entries by itself.
    // The flag is set before the spawn so that another send arriving before the loop first runs
    // does not start a second one.
    if (!c->writing) {
      c->writing = true;
      asio::co_spawn(io, write_loop(c), asio::detached);
    }
  }

  asio::awaitable<void> write_loop(std::shared_ptr<Conn> c) {
    while (!c->outq.empty()) {
      // Moved out of the queue so that the bytes stay put in this frame during the write, while
      // send may go on adding to the deque.
      Out o = std::move(c->outq.front());
      c->outq.pop_front();
      if (!o.bytes.empty()) {
        auto [ec, n] = co_await c->ws->async_write(asio::buffer(o.bytes), tuple_awaitable);
        (void)n;
        if (ec) break;
      }
      // The time is taken after the write completes, so it marks the end of sending and not the
      // moment of queueing. A failed write leaves the loop before this and records no time.
      if (o.replay_done) {
        std::lock_guard lock(mu);
        answered.push_back(std::chrono::steady_clock::now());
      }
      if (o.close_after) {
        drop(*c);
        break;
      }
    }
    // After a break the remaining entries are discarded. Nothing suspends between the last look at
    // the queue and the reset of writing, so a message cannot slip in and be left without a loop.
    c->outq.clear();
    c->writing = false;
  }

  // Reads the template id and user_msg through the Common message, then parses the full type only
  // in the cases that need more fields. The first user_msg is echoed in replies so the client can
  // match them to its request.
  void answer(const std::shared_ptr<Conn>& c, const std::string& payload) {
    pb::Common common;
    common.ParseFromString(payload);
    const std::int32_t id = common.template_id();
    const std::string um = common.user_msg_size() > 0 ? common.user_msg(0) : std::string();
    {
      // Recording comes before any reply, so requests the script leaves unanswered still show up
      // in received().
      std::lock_guard lock(mu);
      records.push_back(FakeReceived{c->index, id, payload, std::chrono::steady_clock::now(),
                                     std::vector<std::string>(common.user_msg().begin(), common.user_msg().end())});
    }
    const FakeScript& s = c->script;
    switch (id) {
      case 10: {
        if (s.login == FakeScript::Login::silent) return;
        pb::ResponseLogin r;
        r.set_template_id(11);
        if (s.login == FakeScript::Login::refuse) {
          set_codes(r, um, s.login_refusal);
          send(c, {r.SerializeAsString()});
          return;
        }
        set_codes(r, um, {"0"});
        r.set_fcm_id("FCM1");
        r.set_ib_id("IB1");
        // Without a value the field is missing from the reply, which lets a test try a login that
        // carries no user id.
        if (s.unique_user_id) r.set_unique_user_id(*s.unique_user_id);
        r.set_heartbeat_interval(s.heartbeat_interval);
        std::string out = r.SerializeAsString();
        // The wait runs in its own coroutine, so this connection goes on reading and answering
        // other requests meanwhile. The reply and the connection are captured by value because
        // answer returns long before the timer fires.
        if (s.login_delay.count() > 0) {
          asio::co_spawn(
              io,
              [this, c, out, delay = s.login_delay]() -> asio::awaitable<void> {
                asio::steady_timer t(io, delay);
                auto [ec] = co_await t.async_wait(tuple_awaitable);
                // During the wait the client may have left or the fake may have been stopped;
                // either way there is nobody to answer.
                if (ec || stopped || c->ended) co_return;
                send(c, {out});
                if (!c->script.after_login.empty()) send(c, c->script.after_login);
              },
              asio::detached);
          return;
        }
        send(c, {out});
        // Sent separately, so even in coalesced mode the login reply and these messages travel in
        // different WebSocket messages, the reply first.
        if (!s.after_login.empty()) send(c, s.after_login);
        return;
      }
      case 12: {
        if (!s.answer_logout) return;
        pb::ResponseLogout r;
        r.set_template_id(13);
        set_codes(r, um, s.logout_codes);
        send(c, {r.SerializeAsString()});
        return;
      }
      case 16: {
        switch (s.systems) {
          case FakeScript::Systems::silent:
            return;
          // Answers with a heartbeat response, template 19, where the other replies to this
          // request use 17, to show how the client treats a reply of the wrong type.
          case FakeScript::Systems::unexpected: {
            pb::ResponseHeartbeat r;
            r.set_template_id(19);
            set_codes(r, um, {"0"});
            send(c, {r.SerializeAsString()});
            return;
          }
          case FakeScript::Systems::error: {
            pb::ResponseRithmicSystemInfo r;
            r.set_template_id(17);
            set_codes(r, um, s.systems_error);
            send(c, {r.SerializeAsString()});
            return;
          }
          case FakeScript::Systems::answer: {
            pb::ResponseRithmicSystemInfo r;
            r.set_template_id(17);
            set_codes(r, um, {"0"});
            // Names and flags are separate lists matched by position: by default the second name,
            // "Rithmic Paper Trading", goes with the second flag, false. Nothing here makes their
            // lengths agree.
            for (const auto& n : s.system_names) r.add_system_name(n);
            for (bool b : s.aggregated) r.add_has_aggregated_quotes(b);
            send(c, {r.SerializeAsString()});
            return;
          }
        }
        return;
      }
      case 18: {
        if (!s.answer_heartbeats) return;
        pb::ResponseHeartbeat r;
        r.set_template_id(19);
        set_codes(r, um, {"0"});
        send(c, {r.SerializeAsString()});
        return;
      }
      case 100: {
        if (!s.answer_market_data) return;
        pb::RequestMarketDataUpdate q;
        q.ParseFromString(payload);
        pb::ResponseMarketDataUpdate r;
        r.set_template_id(101);
        // A symbol listed in refused_symbols gets an error pair as its codes; the response type is
        // the same either way.
        set_codes(r, um,
                  s.refused_symbols.count(q.symbol()) ? std::vector<std::string>{"5", "no such symbol"}
                                                      : std::vector<std::string>{"0"});
        send(c, {r.SerializeAsString()});
        return;
      }
      case 113: {
        pb::RequestFrontMonthContract q;
        q.ParseFromString(payload);
        pb::ResponseFrontMonthContract r;
        r.set_template_id(114);
        set_codes(r, um, {"0"});
        r.set_symbol(q.symbol());
        r.set_exchange(q.exchange());
        r.set_is_front_month_symbol(true);
        // The contract is the requested symbol with a fixed suffix: a request for "ES" is answered
        // with "ESZ6".
        r.set_trading_symbol(q.symbol() + "Z6");
        send(c, {r.SerializeAsString()});
        return;
      }
      case 202:
      case 206: {
        FakeReplayRequest req;
        req.ticks = id == 206;
        // Tick and bar requests share this counter, which starts at 0 per connection: a bar
        // request followed by a tick request are pages 0 and 1.
        req.page = c->replay_pages++;
        req.user_msg = um;
        if (req.ticks) {
          pb::RequestTickBarReplay q;
          q.ParseFromString(payload);
          req.symbol = q.symbol();
          req.exchange = q.exchange();
          req.start = q.start_index();
          req.end = q.finish_index();
        } else {
          pb::RequestTimeBarReplay q;
          q.ParseFromString(payload);
          req.symbol = q.symbol();
          req.exchange = q.exchange();
          req.start = q.start_index();
          req.end = q.finish_index();
        }
        FakeReplay reply;
        if (s.replay)
          reply = s.replay(req);
        else
          reply.messages = {fake_msg::replay_end(req.ticks, um, {"7", "no data"})};
        // Leaves no time in replay_answered(), although the request was recorded and its page
        // number used up.
        if (reply.silent) return;
        send(c, reply.messages, true, reply.close_abruptly_after);
        return;
      }
      // Other template ids are recorded above and get no reply.
      default:
        return;
    }
  }

  // Carries one connection from TCP to its end: TLS handshake, WebSocket upgrade, then the frame
  // loop, with the script able to stall at either of the first two stages. Failures at any stage
  // fall through to the same closing steps, so the connection is still counted as ended.
  asio::awaitable<void> serve(std::shared_ptr<Conn> c, tcp::socket socket) {
    if (c->script.stall_tls) {
      // Never answer: read and drop what comes until the peer goes or the fake stops.
      c->raw = &socket;
      char sink[512];
      for (;;) {
        auto [rec, n] = co_await socket.async_read_some(asio::buffer(sink), tuple_awaitable);
        (void)n;
        if (rec) break;
      }
    } else {
      c->ws = std::make_unique<Ws>(std::move(socket), tls);
      c->raw = &beast::get_lowest_layer(*c->ws);
      auto [hec] = co_await c->ws->next_layer().async_handshake(asio::ssl::stream_base::server, tuple_awaitable);
      if (!hec && c->script.stall_websocket) {
        // Read the upgrade request and whatever follows; answer nothing.
        char sink[512];
        bool counted = false;
        for (;;) {
          auto [rec, n] = co_await c->ws->next_layer().async_read_some(asio::buffer(sink), tuple_awaitable);
          (void)n;
          if (rec) break;
          // Counts the connection once, at the first bytes after the handshake; later reads on it
          // change nothing.
          if (!counted) {
            counted = true;
            std::lock_guard lock(mu);
            ++held_upgrades;
          }
        }
      } else if (!hec) {
        auto [aec] = co_await c->ws->async_accept(tuple_awaitable);
        if (!aec) {
          // Protobuf bytes are not valid UTF-8 in general, so replies must go out as binary
          // messages and not as text.
          c->ws->binary(true);
          // Kept across reads because frames need not line up with WebSocket messages: one message
          // may hold several frames, or only part of one.
          std::string pending;
          beast::flat_buffer buf;
          for (;;) {
            auto [rec, n] = co_await c->ws->async_read(buf, tuple_awaitable);
            (void)n;
            if (rec) break;
            auto data = buf.cdata();
            pending.append(static_cast<const char*>(data.data()), data.size());
            buf.consume(buf.size());
            // Takes out the complete frames and leaves the rest for the next read. With 11 bytes
            // pending and a prefix of 00 00 00 05, it takes 4 + 5 = 9 bytes and keeps 2, too few
            // for another prefix. Reading through unsigned char keeps prefix bytes of 0x80 and
            // above from turning negative.
            while (pending.size() >= 4) {
              const auto* p = reinterpret_cast<const unsigned char*>(pending.data());
              const std::size_t len =
                  (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
              if (pending.size() < 4 + len) break;
              std::string payload = pending.substr(4, len);
              pending.erase(0, 4 + len);
              answer(c, payload);
            }
          }
        }
      }
    }
    c->ended = true;
    drop(*c);
    // conns still holds this connection, so close_all or close_abruptly may call drop on it later,
    // and a null raw keeps them off the vanished socket. In the other branch the socket lives
    // inside ws, which Conn owns, so raw stays valid.
    if (c->script.stall_tls) c->raw = nullptr;  // the socket lived in this frame
    // Counted last, so a test that sees ended() rise knows the socket has already been closed.
    std::lock_guard lock(mu);
    ++ended_count;
  }

  // Runs until an accept fails, which is how close_all ends it. Indexes follow the order of
  // acceptance.
  asio::awaitable<void> accept_loop() {
    for (int index = 0;; ++index) {
      auto [ec, s] = co_await acceptor.async_accept(tuple_awaitable);
      if (ec) co_return;
      auto c = std::make_shared<Conn>();
      c->index = index;
      // An empty ScriptFor gives the connection the default script.
      c->script = script ? script(index) : FakeScript{};
      {
        std::lock_guard lock(mu);
        ++accepted;
      }
      // Stored before serve is spawned. There is no suspension since the count went up, so a push
      // posted by a test that saw connections() rise finds the entry.
      conns[index] = c;
      asio::co_spawn(io, serve(c, std::move(s)), asio::detached);
    }
  }
};

// The thread starts last, so the script, the listening socket and the accept loop are in place
// before anything runs on it. The port can be read only after listening, since the system picks
// it.
GatewayFake::GatewayFake(ScriptFor script, FakeCertName name, std::chrono::seconds lifetime)
    : impl_(std::make_shared<Impl>(name, lifetime)) {
  impl_->script = std::move(script);
  test::listen_locally(impl_->acceptor);
  port_ = impl_->acceptor.local_endpoint().port();
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->server.start();
}

GatewayFake::~GatewayFake() = default;

const std::filesystem::path& GatewayFake::ca_file() const { return impl_->identity.ca_file(); }

// Impl and its records remain, so received() and the counters can still be read afterwards.
void GatewayFake::stop() { impl_->server.stop_now(); }

// Returns a copy made under the lock, so the caller can walk it while the server goes on
// recording.
std::vector<FakeReceived> GatewayFake::received() const {
  std::lock_guard lock(impl_->mu);
  return impl_->records;
}

// Filters the copy from the other overload. It must not lock mu itself, because that overload does
// and std::mutex is not recursive.
std::vector<FakeReceived> GatewayFake::received(std::int32_t template_id) const {
  std::vector<FakeReceived> out;
  for (auto& r : received())
    if (r.template_id == template_id) out.push_back(r);
  return out;
}

int GatewayFake::connections() const {
  std::lock_guard lock(impl_->mu);
  return impl_->accepted;
}

int GatewayFake::upgrades_held() const {
  std::lock_guard lock(impl_->mu);
  return impl_->held_upgrades;
}

int GatewayFake::ended() const {
  std::lock_guard lock(impl_->mu);
  return impl_->ended_count;
}

std::vector<std::chrono::steady_clock::time_point> GatewayFake::replay_answered() const {
  std::lock_guard lock(impl_->mu);
  return impl_->answered;
}

// Holds no lock while polling, so `done` may call the getters above.
bool GatewayFake::wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) const {
  return test::wait_until(done, limit);
}

// Posted because conns and the send queue belong to the server thread. The message is dropped
// without notice when the index is unknown, the connection has ended, or it has no WebSocket
// stream, as with stall_tls. The handler holds a plain pointer, since a shared_ptr waiting in
// Impl's own io_context would keep Impl alive.
void GatewayFake::push(int index, std::string message) {
  asio::post(impl_->io, [impl = impl_.get(), index, message = std::move(message)] {
    auto it = impl->conns.find(index);
    if (it == impl->conns.end() || it->second->ended || !it->second->ws) return;
    impl->send(it->second, {message});
  });
}

// Returns before the drop has happened. Closing the socket makes serve's pending read fail, and
// that is what then raises ended(); an unknown index is ignored.
void GatewayFake::close_abruptly(int index) {
  asio::post(impl_->io, [impl = impl_.get(), index] {
    auto it = impl->conns.find(index);
    if (it != impl->conns.end()) impl->drop(*it->second);
  });
}

}  // namespace vm::testing
