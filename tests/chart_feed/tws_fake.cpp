/*
 * Serves the gateway side of the TWS socket protocol from one io_context on a thread of its own,
 * and builds the messages that tests have it send. An accepted socket becomes a Conn whose
 * coroutine takes the hello, answers with a version, then records each message and passes what
 * follows startApi to the handler and the answerers. Socket work and send queues stay on that
 * thread: calls from a test either take the mutex or post work there. Running coroutines own the
 * connections, and the fake itself keeps only weak pointers.
 */
#include "chart_feed/tws_fake.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <deque>
#include <future>
#include <optional>

#include "support/fake_server.h"

namespace vm::test {

namespace asio = boost::asio;
using asio::ip::tcp;

// The body comes first because the prefix needs its size. Every field ends in a NUL, the last one
// too: 9, 1, 1 makes six body bytes behind 00 00 00 06.
std::string fake_frame(const FakeFields& fields) {
  std::string body;
  for (const auto& f : fields) {
    body += f;
    body.push_back('\0');
  }
  std::uint32_t n = static_cast<std::uint32_t>(body.size());
  std::string out;
  out.push_back(static_cast<char>(n >> 24));
  out.push_back(static_cast<char>(n >> 16));
  out.push_back(static_cast<char>(n >> 8));
  out.push_back(static_cast<char>(n));
  return out + body;
}

namespace {

// A NUL ends a field and does not open another, so 71, NUL, NUL gives 71 and one empty field. An
// unterminated tail still counts, and an empty body gives no fields, which is why callers test
// empty() before f[0].
FakeFields split_fields(const std::string& body) {
  FakeFields out;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t nul = body.find('\0', start);
    if (nul == std::string::npos) nul = body.size();
    out.push_back(body.substr(start, nul - start));
    start = nul + 1;
  }
  return out;
}

}  // namespace

struct TwsFake::Impl : std::enable_shared_from_this<TwsFake::Impl> {
  // The lifetime is read from the member, since opts has been moved from; this works because
  // server is declared after options and io.
  explicit Impl(TwsFakeOptions opts)
      : options(std::move(opts)), server(io, options.lifetime, [this] { close_all(); }) {}

  TwsFake* owner = nullptr;
  TwsFakeOptions options;
  asio::io_context io;
  tcp::acceptor acceptor{io};

  // Held for each access to the six members below it. Nothing that locks it again may run under
  // it, as std::mutex is not recursive.
  mutable std::mutex mu;
  std::vector<std::string> hellos;
  std::vector<FakeFields> received;
  Handler handler;
  std::map<std::string, Answerer> answerers;
  std::vector<std::weak_ptr<struct Conn>> conns;
  std::weak_ptr<struct Conn> api_conn;  // the newest connection past startApi

  // On the server's thread: the listener and every connection close.
  void close_all();

  void record_hello(std::string h) {
    std::lock_guard lock(mu);
    hellos.push_back(std::move(h));
  }
  void record(const FakeFields& f) {
    std::lock_guard lock(mu);
    received.push_back(f);
  }
  // Hands out a copy, so the handler runs without the lock and may itself call received() or
  // answer(), which take it.
  Handler current_handler() {
    std::lock_guard lock(mu);
    return handler;
  }
  Answerer answerer_for(const std::string& id) {
    std::lock_guard lock(mu);
    auto it = answerers.find(id);
    return it == answerers.end() ? Answerer{} : it->second;
  }

  asio::awaitable<void> accept_loop();
  asio::awaitable<void> serve(std::shared_ptr<struct Conn> c);
  asio::awaitable<void> serve_one(std::shared_ptr<struct Conn> c);

  test::FakeServerThread server;  // last: stops before the rest goes
};

// Has to be owned by a shared_ptr before the first send, because shared_from_this throws
// otherwise.
struct Conn : TwsFakeSession, std::enable_shared_from_this<Conn> {
  explicit Conn(tcp::socket s) : socket(std::move(s)), timer(socket.get_executor()) {}
  tcp::socket socket;
  asio::steady_timer timer;
  std::deque<std::string> outq;
  bool writing = false;

  // Runs on the fake's one thread, so no locking.
  void send(const FakeFields& fields) override {
    outq.push_back(fake_frame(fields));
    // The running flush will reach the new frame by itself. A second one would overlap its
    // async_write and could mix the bytes of two frames.
    if (writing) return;
    writing = true;
    asio::co_spawn(socket.get_executor(), flush(shared_from_this()), asio::detached);
  }
  // Can run more than once for the same connection, so socket errors go into ec and are dropped.
  // Closing makes a pending read fail and cancel wakes a waiting timer, which lets serve run to
  // its end.
  void close() override {
    boost::system::error_code ec;
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
    timer.cancel();
  }
  static asio::awaitable<void> flush(std::shared_ptr<Conn> self) {
    while (!self->outq.empty()) {
      std::string bytes = std::move(self->outq.front());
      self->outq.pop_front();
      auto [ec, n] = co_await asio::async_write(self->socket, asio::buffer(bytes), asio::as_tuple(asio::use_awaitable));
      (void)n;
      if (ec) break;
    }
    // When the queue has run empty, no co_await lies between that test and this line, so a send
    // cannot slip in a frame that nobody writes.
    self->writing = false;
  }
};

void TwsFake::Impl::close_all() {
  boost::system::error_code ec;
  acceptor.close(ec);
  std::lock_guard lock(mu);
  for (auto& w : conns)
    if (auto c = w.lock()) c->close();
}

// The coroutines hold no reference to Impl: it owns the io_context, whose
// destruction ends them.
asio::awaitable<void> TwsFake::Impl::accept_loop() {
  for (;;) {
    auto [ec, sock] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    owner->accepts_.fetch_add(1);
    auto c = std::make_shared<Conn>(std::move(sock));
    {
      std::lock_guard lock(mu);
      conns.push_back(c);
    }
    asio::co_spawn(io, serve_one(c), asio::detached);
  }
}

asio::awaitable<void> TwsFake::Impl::serve(std::shared_ptr<Conn> c) {
  // Gives all n bytes or nothing, so a peer that closes halfway looks the same as one that never
  // wrote. The reference captures hold because the lambda is awaited within this coroutine, whose
  // frame keeps the locals.
  auto read_exact = [&](std::size_t n) -> asio::awaitable<std::optional<std::string>> {
    std::string buf(n, '\0');
    auto [ec, got] = co_await asio::async_read(c->socket, asio::buffer(buf), asio::as_tuple(asio::use_awaitable));
    (void)got;
    if (ec) co_return std::nullopt;
    co_return buf;
  };
  auto read_message = [&]() -> asio::awaitable<std::optional<std::string>> {
    auto len = co_await read_exact(4);
    if (!len) co_return std::nullopt;
    // Goes through unsigned char because a plain char may be signed: ff would widen to ffffffff
    // and spoil the other bytes.
    auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>((*len)[i])); };
    std::uint32_t n = (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
    if (n > 0xFFFFFF) co_return std::nullopt;
    co_return co_await read_exact(n);
  };

  auto prefix = co_await read_exact(4);
  if (!prefix || *prefix != std::string("API\0", 4)) co_return c->close();
  auto range = co_await read_message();
  if (!range) co_return c->close();
  // Recorded before the mode is looked at, so hellos() also shows what a silent fake received.
  record_hello(*range);

  if (options.mode == TwsFakeMode::silent) {
    // Never answer; keep the socket open until the peer or the fake ends it.
    while (co_await read_exact(1)) {
    }
    co_return;
  }
  if (options.answer_delay.count() > 0) {
    c->timer.expires_after(options.answer_delay);
    // A close during the delay cancels this wait, and the result is ignored: the write after it
    // fails and the read below ends the session.
    co_await c->timer.async_wait(asio::as_tuple(asio::use_awaitable));
  }
  // Answer with our version, but never above what the client offered.
  int version = options.server_version;
  // For v124..187 the text after the dots is 187, so an option of 200 is answered with 187 and 176
  // stays 176. The lower end is not applied, so a test can answer with 123. An unreadable number
  // leaves the option unchanged.
  if (auto dots = range->find(".."); dots != std::string::npos) {
    try {
      version = std::min(version, std::stoi(range->substr(dots + 2)));
    } catch (...) {
    }
  }
  c->send({std::to_string(version), options.connection_time});
  owner->handshakes_.fetch_add(1);

  bool started = false;
  for (;;) {
    auto body = co_await read_message();
    if (!body) co_return c->close();
    FakeFields f = split_fields(*body);
    record(f);
    // Only the first 71 starts the API; a later one goes to the handler and answerers like other
    // messages.
    if (!started && !f.empty() && f[0] == "71") {
      started = true;
      {
        std::lock_guard lock(mu);
        api_conn = c;
      }
      if (options.mode == TwsFakeMode::client_id_in_use) {
        FakeFields err{"4", "2", "-1", "326",
                       "Unable to connect as the client id is already in use. Retry with a unique client id."};
        // The negotiated version decides this, not the configured one, so the layout fits what the
        // client was told.
        if (version >= 166) err.push_back("");
        c->send(err);
        // Let the error leave before the socket closes, as the gateway does.
        c->timer.expires_after(std::chrono::milliseconds(20));
        co_await c->timer.async_wait(asio::as_tuple(asio::use_awaitable));
        co_return c->close();
      }
      c->send({"15", "1", "DU1234567"});
      c->send({"9", "1", "1"});
      for (auto [code, text] : {std::pair{"2104", "Market data farm connection is OK:usfarm"},
                                std::pair{"2106", "HMDS data farm connection is OK:ushmds"},
                                std::pair{"2158", "Sec-def data farm connection is OK:secdefnj"}}) {
        FakeFields note{"4", "2", "-1", code, text};
        if (version >= 166) note.push_back("");
        c->send(note);
      }
      if (options.mode == TwsFakeMode::close_after) {
        // The timer lives inside the connection, so a callback that held a shared_ptr would keep
        // both alive until it ran. A callback is used instead of co_await so that messages are
        // still read and answered during the wait.
        auto weak = std::weak_ptr<Conn>(c);
        c->timer.expires_after(options.close_after);
        c->timer.async_wait([weak](boost::system::error_code ec) {
          if (auto conn = weak.lock(); conn && !ec) conn->close();
        });
      }
      continue;
    }
    // Handler first, then answerer, and both may reply to the same message; the replies share the
    // queue, so they leave in that order.
    if (auto h = current_handler()) h(f, *c);
    if (!f.empty())
      if (auto a = answerer_for(f[0]))
        for (const auto& reply : a(f)) c->send(reply);
  }
}

asio::awaitable<void> TwsFake::Impl::serve_one(std::shared_ptr<Conn> c) {
  co_await serve(c);
  // Needed for silent mode, where serve returns without closing. ended_ rises after the close, so
  // a test that sees the new count finds the socket closed.
  c->close();
  owner->ended_.fetch_add(1);
}

// The owner, listener and port are set before the thread starts, so the accept coroutine, only
// queued until then, finds them ready without a lock.
TwsFake::TwsFake(TwsFakeOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {
  impl_->owner = this;
  test::listen_locally(impl_->acceptor);
  port_ = impl_->acceptor.local_endpoint().port();
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->server.start();
}

// The sessions share the fake's parts: the thread goes here, while they are still held.
TwsFake::~TwsFake() { impl_->server.shut_down(); }

std::vector<std::string> TwsFake::hellos() const {
  std::lock_guard lock(impl_->mu);
  return impl_->hellos;
}

std::vector<FakeFields> TwsFake::received() const {
  std::lock_guard lock(impl_->mu);
  return impl_->received;
}

std::vector<FakeFields> TwsFake::received_with(const std::string& id) const {
  std::lock_guard lock(impl_->mu);
  std::vector<FakeFields> out;
  for (const auto& f : impl_->received)
    if (!f.empty() && f[0] == id) out.push_back(f);
  return out;
}

void TwsFake::answer(const std::string& id, Answerer answerer) {
  std::lock_guard lock(impl_->mu);
  impl_->answerers[id] = std::move(answerer);
}

// Runs the send on the fake's thread because the queue in Conn has no lock. True means the frame
// was handed to an open socket's queue, not that the client has read it.
bool TwsFake::push(const FakeFields& fields) {
  // Shared with the posted work, which may still run after the five seconds below have passed and
  // this call has returned.
  auto done = std::make_shared<std::promise<bool>>();
  auto sent = done->get_future();
  asio::post(impl_->io, [impl = impl_.get(), fields, done] {
    std::shared_ptr<Conn> c;
    {
      std::lock_guard lock(impl->mu);
      c = impl->api_conn.lock();
    }
    if (c && c->socket.is_open()) c->send(fields);
    done->set_value(c && c->socket.is_open());
  });
  if (sent.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return false;
  return sent.get();
}

void TwsFake::on_message(Handler handler) {
  std::lock_guard lock(impl_->mu);
  impl_->handler = std::move(handler);
}

// Leaves the acceptor open, unlike Impl::close_all, so a client can connect again afterwards. It
// returns once the sockets are closed, or after five seconds; ended() may rise a little later,
// when the coroutines notice.
void TwsFake::close_all() {
  auto done = std::make_shared<std::promise<void>>();
  auto ready = done->get_future();
  asio::post(impl_->io, [this, done] {
    std::vector<std::shared_ptr<Conn>> live;
    {
      std::lock_guard lock(impl_->mu);
      for (auto& w : impl_->conns)
        if (auto c = w.lock()) live.push_back(c);
    }
    for (auto& c : live) c->close();
    done->set_value();
  });
  ready.wait_for(std::chrono::seconds(5));
}

// The count comes from bars, while the start and end dates are fixed. Each bar adds eight fields,
// so two bars give 5 + 16 = 21.
FakeFields fake_historical_data(const std::string& req_id, const std::vector<FakeBar>& bars) {
  FakeFields f{"17", req_id, "20240101 00:00:00", "20240110 00:00:00", std::to_string(bars.size())};
  for (const auto& b : bars) {
    for (const auto* v : {&b.date, &b.open, &b.high, &b.low, &b.close, &b.volume, &b.wap, &b.count}) f.push_back(*v);
  }
  return f;
}

FakeFields fake_historical_update(const std::string& req_id, const FakeBar& bar) {
  return {"90", req_id, bar.count, bar.date, bar.open, bar.close, bar.high, bar.low, bar.wap, bar.volume};
}

FakeFields fake_head_timestamp(const std::string& req_id, const std::string& timestamp) {
  return {"88", req_id, timestamp};
}

FakeFields fake_tick_price(const std::string& req_id, int tick_type, const std::string& price,
                           const std::string& size) {
  return {"1", "6", req_id, std::to_string(tick_type), price, size, "0"};
}

FakeFields fake_tick_size(const std::string& req_id, int tick_type, const std::string& size) {
  return {"2", "6", req_id, std::to_string(tick_type), size};
}

FakeFields fake_market_data_type(const std::string& req_id, int type) {
  return {"58", "1", req_id, std::to_string(type)};
}

FakeFields fake_error(const std::string& req_id, int code, const std::string& text, int server_version) {
  FakeFields f{"4", "2", req_id, std::to_string(code), text};
  if (server_version >= 166) f.push_back("");
  return f;
}

FakeFields fake_contract_data(int v, const std::string& req_id, const FakeContractDetails& d) {
  FakeFields f{"10"};
  // Appends in call order, so the order of the add calls below is the wire layout. Version 163
  // writes the 8, mdSizeMultiplier and sizeMinTick; 164 drops all three and gains the three size
  // rules.
  auto add = [&f](std::initializer_list<std::string> values) { f.insert(f.end(), values); };
  if (v < 164) add({"8"});  // the layout's version, written by older servers only
  add({req_id, d.symbol, d.sec_type, d.last_trade});
  if (v >= 182) add({d.last_trade_date});
  add({d.strike, d.right, d.exchange, d.currency, d.local_symbol, d.market_name, d.trading_class, d.con_id,
       d.min_tick});
  if (v >= 110 && v < 164) add({"1"});  // mdSizeMultiplier
  add({d.multiplier, d.order_types, d.valid_exchanges, "1" /* priceMagnifier */, "0" /* underConId */, d.long_name,
       d.primary_exchange, d.contract_month, "Indices", "Broad", "", d.time_zone,
       "20261214:1700-20261215:1600;20261215:1700-20261216:1600", "20261215:0830-20261215:1600", "" /* evRule */,
       "" /* evMultiplier */});
  // The count goes ahead of the pairs and is written even when it is 0, so a reader can find the
  // fields after them.
  add({std::to_string(d.sec_ids.size())});
  for (const auto& [tag, value] : d.sec_ids) add({tag, value});
  if (v >= 121) add({"1"});            // aggGroup
  if (v >= 122) add({"ES", "IND"});    // underSymbol, underSecType
  if (v >= 126) add({"67"});           // marketRuleIds
  if (v >= 134) add({d.last_trade});   // realExpirationDate
  if (v >= 152) add({""});             // stockType
  if (v == 163) add({"1"});            // sizeMinTick
  if (v >= 164) add({"1", "1", "1"});  // minSize, sizeIncrement, suggestedSizeIncrement
  if (v >= 179 && d.sec_type == "FUND")
    for (int i = 0; i < 17; ++i) add({"fund" + std::to_string(i)});
  if (v >= 186) {
    add({std::to_string(d.ineligibility.size())});
    for (const auto& [id, text] : d.ineligibility) add({id, text});
  }
  return f;
}

FakeFields fake_contract_data_end(const std::string& req_id) { return {"52", "1", req_id}; }

struct RefusedPort::Impl {
  asio::io_context io;
  tcp::acceptor bound{io};
};

// Port 0 lets the system pick a free port, known only once bind has run.
RefusedPort::RefusedPort() : impl_(std::make_unique<Impl>()) {
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  impl_->bound.open(ep.protocol());
  impl_->bound.bind(ep);  // no listen(): a connect to it is refused
  port_ = impl_->bound.local_endpoint().port();
}

RefusedPort::~RefusedPort() = default;

struct FullListener::Impl {
  asio::io_context io;  // never run: the connects below need nobody to wait for them
  tcp::acceptor full{io};
  std::vector<std::unique_ptr<tcp::socket>> fillers;
};

FullListener::FullListener() : impl_(std::make_unique<Impl>()) {
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  impl_->full.open(ep.protocol());
  impl_->full.bind(ep);
  impl_->full.listen(0);
  port_ = impl_->full.local_endpoint().port();
  for (int i = 0; i < 2; ++i) {
    auto s = std::make_unique<tcp::socket>(impl_->io);
    s->async_connect({asio::ip::make_address("127.0.0.1"), port_}, [](boost::system::error_code) {});
    // Kept open, because destroying a socket would give up its place in the queue.
    impl_->fillers.push_back(std::move(s));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // One more attempt must stay unanswered for a while, else this system
  // answers even a full queue and the listener cannot stand for silence.
  asio::io_context check;
  tcp::socket s(check);
  bool answered = false;
  // Any completion counts, a refusal included, since either way the system did answer.
  s.async_connect({asio::ip::make_address("127.0.0.1"), port_}, [&](boost::system::error_code) { answered = true; });
  check.run_for(std::chrono::milliseconds(200));
  works_ = !answered;
}

FullListener::~FullListener() = default;

// Fills the struct only when the field count matches a layout exactly; the check comes before the
// reads because f[i++] has no bounds check.
std::optional<FakeRequest> read_fake_request(const FakeFields& f) {
  if (f.empty()) return std::nullopt;
  std::size_t at = 0;
  std::vector<const char*> names;
  if (f[0] == "9") {
    // version first, then reqId; the issuer id only from server version 176.
    const std::size_t base = 1 + 1 + 1 + 12 + 3;
    if (f.size() != base && f.size() != base + 1) return std::nullopt;
    FakeRequest r;
    r.params["version"] = f[1];
    std::size_t i = 2;
    r.id = f[i++];
    for (auto* field : {&r.con_id, &r.symbol, &r.sec_type, &r.month, &r.strike, &r.right, &r.multiplier, &r.exchange,
                        &r.primary_exchange, &r.currency, &r.local_symbol, &r.trading_class})
      *field = f[i++];
    for (const char* n : {"includeExpired", "secIdType", "secId"}) r.params[n] = f[i++];
    if (i < f.size()) r.params["issuerId"] = f[i++];
    return r;
  }
  if (f[0] == "20") {
    at = 1;  // no version field
    names = {"includeExpired", "endDateTime", "barSize",      "duration",    "useRTH",
             "whatToShow",     "formatDate",  "keepUpToDate", "chartOptions"};
  } else if (f[0] == "87") {
    at = 1;
    names = {"includeExpired", "useRTH", "whatToShow", "formatDate"};
  } else if (f[0] == "1") {
    at = 2;  // after the version
    names = {"deltaNeutral", "genericTickList", "snapshot", "regulatorySnapshot", "options"};
  } else {
    return std::nullopt;
  }
  // at is the index of reqId, so the sizes are 1 + 1 + 12 + 9 = 23 for message 20, 18 for 87 and 2
  // + 1 + 12 + 5 = 20 for message 1.
  if (f.size() != at + 1 + 12 + names.size()) return std::nullopt;
  FakeRequest r;
  std::size_t i = at;
  r.id = f[i++];
  for (auto* field : {&r.con_id, &r.symbol, &r.sec_type, &r.month, &r.strike, &r.right, &r.multiplier, &r.exchange,
                      &r.primary_exchange, &r.currency, &r.local_symbol, &r.trading_class})
    *field = f[i++];
  for (const char* n : names) r.params[n] = f[i++];
  return r;
}

bool TwsFake::wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  return test::wait_until(pred, limit);
}

}  // namespace vm::test
