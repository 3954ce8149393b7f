// The R|Protocol client against the local gateway over real sockets: TLS
// checks, login and heartbeats, the message stream and its notices, reply
// matching, and how a connection ends.
#include "rithmic_live/rprotocol_client.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include "gateway_support.h"
#include "rithmic_live/rprotocol.pb.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using testing::FakeScript;
using testing::GatewayFake;
namespace asio = boost::asio;
namespace fake_msg = testing::fake_msg;

// Both addresses point at the same gateway, so the client reaches the fake whichever it dials. The
// login test compares these user, password, system and app names with what arrived on the wire.
RthClientConfig config_for(const std::string& url) {
  RthClientConfig c;
  c.gateway_url = url;
  c.alt_gateway_url = url;
  c.user = "alice";
  c.password = "secret";
  c.system_name = "Rithmic Test";
  c.app_name = "Vellamont";
  c.app_version = "0.2.9";
  return c;
}

// Trusts the fake's own certificate file, without which the TLS handshake is refused. Tests that
// need special limits pass their own copy.
RpTransport trusting(const GatewayFake& fake, RpLimits limits = testing::fast_limits().client) {
  return RpTransport{fake.ca_file().string(), limits};
}

using Connected = RpResult<std::shared_ptr<RthPlant>>;

// The arguments are taken by value so that the coroutine frame owns them. References could dangle
// once the coroutine suspends and the caller's temporaries are gone.
asio::awaitable<Connected> connect(RthClientConfig c, RpTransport t, rp::InfraType infra = rp::InfraType::ticker) {
  co_return co_await RthPlant::connect(c, infra, t);
}

// Connects and logs in; fails the test on any error.
std::shared_ptr<RthPlant> logged_in(Runtime& rt, const GatewayFake& fake, RpLimits limits, RpStream* stream = nullptr) {
  auto c = testing::run_bounded(rt, connect(config_for(fake.url()), trusting(fake, limits)));
  // Throws because a function that returns a value cannot use ASSERT; gtest reports the exception
  // as a failure of the calling test.
  if (!c.ok()) throw std::runtime_error(c.error().text());
  auto plant = c.value();
  // Opened before the login, so that messages the fake pushes right after it are already
  // collected.
  if (stream) *stream = plant->open_stream();
  // The plant is a parameter, not a capture. A coroutine's parameters are copied into its frame,
  // while captures live in the lambda object, which is a temporary here.
  auto reply = testing::run_bounded(rt, [](std::shared_ptr<RthPlant> p) -> asio::awaitable<RthPlant::Reply> {
    co_return co_await p->login();
  }(plant));
  // There are two ways to fail: no reply came at all, or a reply came that carries the gateway's
  // refusal.
  if (!reply.ok() || reply.value().error) throw std::runtime_error("login refused");
  return plant;
}

// Waits for one stream item up to the limit. On a timeout it returns a made-up message with
// template id -1 instead of failing, so a test can also check that nothing arrives.
RpStream::Item next_item(Runtime& rt, RpStream& s, std::chrono::milliseconds limit = 3s) {
  auto r =
      testing::run_bounded(rt, [](RpStream* st, std::chrono::milliseconds l) -> asio::awaitable<Timed<RpStream::Item>> {
        co_return co_await with_timeout(l, st->next());
      }(&s, limit));
  if (r.timed_out()) {
    RpStream::Item none;
    // With kind message, a timeout also fails the tests that expect closed or lagged.
    none.kind = RpStream::Item::Kind::message;
    none.message.template_id = -1;  // "nothing arrived"
    return none;
  }
  return r.value();
}

TEST(RpClient, TlsChecksTheChainAndTheName) {
  Runtime rt(2);
  GatewayFake good([](int) { return FakeScript{}; });
  // Its certificate is issued to other_host and its own file is trusted in the test below, so the
  // name is the one thing left to refuse.
  GatewayFake misnamed([](int) { return FakeScript{}; }, testing::FakeCertName::other_host);

  // Trusted and naming 127.0.0.1: the WebSocket opens.
  auto ok = testing::run_bounded(rt, connect(config_for(good.url()), trusting(good)));
  ASSERT_TRUE(ok.ok()) << ok.error().text();
  EXPECT_TRUE(ok.value()->is_open());

  // Not trusted: only the test's own context knows this certificate.
  auto untrusted = testing::run_bounded(rt, connect(config_for(good.url()), RpTransport{"", {}}));
  ASSERT_FALSE(untrusted.ok());
  EXPECT_EQ(untrusted.error().kind, RthErrorKind::connection_failed);
  // The text has to name the stage that failed and the address dialled, not just the kind, which
  // other connect failures share.
  EXPECT_NE(untrusted.error().text().find("TLS handshake with 127.0.0.1:" + std::to_string(good.port())),
            std::string::npos)
      << untrusted.error().text();
  EXPECT_NE(untrusted.error().text().find("certificate"), std::string::npos) << untrusted.error().text();

  // Trusted, but issued to another name than the address dialled.
  auto wrong_name = testing::run_bounded(rt, connect(config_for(misnamed.url()), trusting(misnamed)));
  ASSERT_FALSE(wrong_name.ok());
  EXPECT_NE(wrong_name.error().text().find("TLS handshake"), std::string::npos) << wrong_name.error().text();
  EXPECT_NE(wrong_name.error().text().find("mismatch"), std::string::npos) << wrong_name.error().text();

  // A refused TLS handshake never reaches the WebSocket stage, so nothing was received.
  EXPECT_TRUE(misnamed.received().empty());
}

TEST(RpClient, EachConnectStageHasItsOwnError) {
  Runtime rt(2);
  // A port nobody listens on.
  std::uint16_t port = 0;
  {
    asio::io_context io;
    // Port 0 lets the system choose a free port. The acceptor closes at the end of the block, so
    // the connect below finds no listener, while the number is kept in port.
    asio::ip::tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
    port = a.local_endpoint().port();
  }
  const std::string url = "wss://127.0.0.1:" + std::to_string(port);
  auto refused = testing::run_bounded(rt, connect(config_for(url), RpTransport{}));
  ASSERT_FALSE(refused.ok());
  // Compares just the start of the text, since what follows the last colon is the system's own
  // reason.
  EXPECT_EQ(
      refused.error().text().rfind("connection failed: connecting to 127.0.0.1:" + std::to_string(port) + ": ", 0), 0u)
      << refused.error().text();

  // Uses the same closed port, yet the error is about the certificate file, so that file is read
  // before any connection is tried.
  auto bad_ca = testing::run_bounded(rt, connect(config_for(url), RpTransport{"/nonexistent/ca.pem", {}}));
  ASSERT_FALSE(bad_ca.ok());
  EXPECT_NE(bad_ca.error().text().find("reading the trusted certificates /nonexistent/ca.pem"), std::string::npos);

  auto not_wss = testing::run_bounded(rt, connect(config_for("ws://127.0.0.1:1"), RpTransport{}));
  ASSERT_FALSE(not_wss.ok());
  // A wrong address is the caller's mistake and has its own kind, apart from connection_failed.
  EXPECT_EQ(not_wss.error().kind, RthErrorKind::invalid_argument);
}

TEST(RpClient, AnAbandonedConnectLeavesNothingOpen) {
  Runtime rt(2);
  GatewayFake fake([](int) {
    FakeScript s;
    // The fake accepts the TCP connection but leaves the handshake hanging, which holds the client
    // in the middle of connecting.
    s.stall_tls = true;
    return s;
  });
  // Abandoned once the TCP connection is up and TLS hangs: a task abort.
  auto task = spawn_task_fn(rt.executor(), [url = fake.url(), t = trusting(fake)]() -> asio::awaitable<Connected> {
    co_return co_await connect(config_for(url), t);
  });
  // Without this wait the abort could come before the TCP connection exists, and the test would
  // prove nothing about closing it.
  ASSERT_TRUE(fake.wait_until([&] { return fake.connections() == 1; }, 3s));
  task.abort();
  ASSERT_TRUE(task.wait_blocking_for(3s));
  EXPECT_EQ(task.outcome()->end, TaskEnd::aborted);
  EXPECT_TRUE(fake.wait_until([&] { return fake.ended() == 1; }, 3s)) << "the half-made connection stayed open";

  // Abandoned by a time limit: whatever stage it reached, nothing stays open.
  auto r = testing::run_bounded(rt, [](std::string url, RpTransport t) -> asio::awaitable<Timed<Connected>> {
    co_return co_await with_timeout(100ms, connect(config_for(url), t));
  }(fake.url(), trusting(fake)));
  EXPECT_TRUE(r.timed_out());
  // Compares with connections() instead of a fixed number, because the 100 ms may run out before
  // or after the gateway sees the second connection. The aborted first one is counted on both
  // sides.
  EXPECT_TRUE(fake.wait_until([&] { return fake.ended() == fake.connections(); }, 3s));
}

TEST(RpClient, LoginHeartbeatsAndLogout) {
  Runtime rt(2);
  GatewayFake fake([](int) {
    FakeScript s;
    s.heartbeat_interval = 0.03;
    return s;
  });
  // Asks for history, not the default ticker, so that the HISTORY_PLANT check below shows the
  // choice really reaches the wire.
  auto c = testing::run_bounded(rt, connect(config_for(fake.url()), trusting(fake), rp::InfraType::history));
  ASSERT_TRUE(c.ok()) << c.error().text();
  auto plant = c.value();
  auto reply = testing::run_bounded(rt, [](std::shared_ptr<RthPlant> p) -> asio::awaitable<RthPlant::Reply> {
    co_return co_await p->login();
  }(plant));
  ASSERT_TRUE(reply.ok());
  EXPECT_FALSE(reply.value().error);
  ASSERT_NE(reply.value().as<rp::LoginReply>(), nullptr);
  EXPECT_EQ(reply.value().as<rp::LoginReply>()->fcm_id, "FCM1");
  EXPECT_EQ(reply.value().as<rp::LoginReply>()->unique_user_id, "fake-uid-1");

  // 10 is the template id of the login request; exactly one may have been sent.
  auto logins = fake.received(10);
  ASSERT_EQ(logins.size(), 1u);
  auto login = logins[0].as<rp::pb::RequestLogin>();
  EXPECT_EQ(login.user(), "alice");
  EXPECT_EQ(login.password(), "secret");
  EXPECT_EQ(login.system_name(), "Rithmic Test");
  EXPECT_EQ(login.template_version(), "3.9");
  EXPECT_EQ(login.infra_type(), rp::pb::HISTORY_PLANT);
  EXPECT_EQ(login.app_name(), "Vellamont");
  ASSERT_EQ(logins[0].user_msg.size(), 1u);

  // Heartbeats follow at the interval the login reply gave (30 ms here).
  EXPECT_TRUE(fake.wait_until([&] { return fake.received(18).size() >= 3; }, 3s));
  EXPECT_TRUE(plant->is_open());

  auto out = testing::run_bounded(rt, [](std::shared_ptr<RthPlant> p) -> asio::awaitable<RthPlant::Reply> {
    co_return co_await p->logout();
  }(plant));
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out.value().template_id, rp::kResponseLogout);
  EXPECT_FALSE(out.value().error);
  plant->close();
  // is_open() turns false as soon as close() returns; the gateway notices later, so the next check
  // waits for it.
  EXPECT_FALSE(plant->is_open());
  EXPECT_TRUE(fake.wait_until([&] { return fake.ended() == 1; }, 3s));
}

TEST(RpClient, UnansweredHeartbeatsEndTheConnection) {
  Runtime rt(2);
  GatewayFake fake([](int) {
    FakeScript s;
    s.heartbeat_interval = 0.02;
    s.answer_heartbeats = false;
    // Keeps the subscription below unanswered, so a request is still in flight when the heartbeat
    // limit ends the connection.
    s.answer_market_data = false;
    return s;
  });
  RpStream stream;
  auto plant = logged_in(rt, fake, testing::fast_limits().client, &stream);
  auto pending = spawn_task_fn(rt.executor(), [plant]() -> asio::awaitable<RthPlant::Reply> {
    co_return co_await plant->subscribe_market_data("ESZ4", "CME");
  });

  // The order matters to a reader: first a notice saying why, then the closed item that ends the
  // stream.
  auto notice = next_item(rt, stream);
  ASSERT_EQ(notice.kind, RpStream::Item::Kind::message);
  EXPECT_EQ(notice.message.notice, rp::Notice::heartbeat_timeout);
  ASSERT_TRUE(notice.message.error);
  EXPECT_EQ(notice.message.error->text(), "heartbeat timeout");
  EXPECT_EQ(next_item(rt, stream).kind, RpStream::Item::Kind::closed);

  // The request in flight ends with the same error, which is a reconnect kind.
  ASSERT_TRUE(pending.wait_blocking_for(3s));
  auto r = pending.outcome()->value;
  // First that the task finished with a value, then that the value is an error; an aborted task
  // would give no value.
  ASSERT_TRUE(r && !r->ok());
  EXPECT_EQ(r->error().kind, RthErrorKind::heartbeat_timeout);
  EXPECT_TRUE(r->error().is_reconnect_kind());
  EXPECT_FALSE(plant->is_open());
  EXPECT_TRUE(fake.wait_until([&] { return fake.ended() == 1; }, 3s));
}

TEST(RpClient, AnAbruptCloseIsAConnectionErrorAndFailsWhatIsInFlight) {
  Runtime rt(2);
  GatewayFake fake([](int) {
    FakeScript s;
    s.answer_market_data = false;
    return s;
  });
  RpStream stream;
  auto plant = logged_in(rt, fake, testing::fast_limits().client, &stream);
  auto pending = spawn_task_fn(rt.executor(), [plant]() -> asio::awaitable<RthPlant::Reply> {
    co_return co_await plant->subscribe_market_data("ESZ4", "CME");
  });
  // Waits until the gateway holds the market data request (template 100), so the cut surely comes
  // while it is in flight.
  ASSERT_TRUE(fake.wait_until([&] { return fake.received(100).size() == 1; }, 3s));
  fake.close_abruptly(0);

  auto notice = next_item(rt, stream);
  ASSERT_EQ(notice.kind, RpStream::Item::Kind::message);
  EXPECT_EQ(notice.message.notice, rp::Notice::connection_error);
  EXPECT_EQ(next_item(rt, stream).kind, RpStream::Item::Kind::closed);
  ASSERT_TRUE(pending.wait_blocking_for(3s));
  auto r = pending.outcome()->value;
  ASSERT_TRUE(r && !r->ok());
  // The stream gets a connection_error notice, while the waiting request gets this text.
  EXPECT_EQ(r->error().text(), "connection closed");

  // Nothing more can be sent on it.
  auto later = testing::run_bounded(rt, [](std::shared_ptr<RthPlant> p) -> asio::awaitable<RthPlant::Reply> {
    co_return co_await p->front_month("ES", "CME");
  }(plant));
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.error().kind, RthErrorKind::connection_closed);
}

TEST(RpClient, TheStreamCarriesWhatAnswersNoRequestAndCountsLosses) {
  Runtime rt(2);
  GatewayFake fake([](int) {
    FakeScript s;
    for (int i = 1; i <= 5; ++i)
      s.after_login.push_back(fake_msg::last_trade("ESZ4", "CME", 5000 + i, i, 1700000000 + i, 0));
    // The empty first argument means the reject echoes no request, so it belongs on the stream.
    s.after_login.push_back(fake_msg::reject("", {"1", "unknown template"}));
    return s;
  });
  RpLimits limits = testing::fast_limits().client;
  // Five trades and one reject make six messages for four places, so the trades priced 5001 and
  // 5002 are dropped.
  limits.stream_capacity = 4;
  RpStream stream;
  auto plant = logged_in(rt, fake, limits, &stream);
  // A request answered after everything pushed: once it returns, all of it is in.
  auto fm = testing::run_bounded(rt, [](std::shared_ptr<RthPlant> p) -> asio::awaitable<RthPlant::Reply> {
    co_return co_await p->front_month("ES", "CME");
  }(plant));
  ASSERT_TRUE(fm.ok());
  ASSERT_NE(fm.value().as<rp::FrontMonth>(), nullptr);
  EXPECT_EQ(fm.value().as<rp::FrontMonth>()->trading_symbol, "ESZ6");

  // Six messages into room for four: the reader is told it lost the two oldest.
  auto lagged = next_item(rt, stream);
  ASSERT_EQ(lagged.kind, RpStream::Item::Kind::lagged);
  EXPECT_EQ(lagged.lost, 2u);
  // Starts at 3 because trades 1 and 2 are the lost ones. The three left, 5003 to 5005, and the
  // reject fill the four places in the order sent.
  for (int i = 3; i <= 5; ++i) {
    auto t = next_item(rt, stream);
    ASSERT_EQ(t.kind, RpStream::Item::Kind::message);
    ASSERT_NE(t.message.as<rp::LastTrade>(), nullptr);
    EXPECT_EQ(t.message.as<rp::LastTrade>()->fields.trade_price, 5000 + i);
  }
  auto reject = next_item(rt, stream);
  EXPECT_EQ(reject.message.template_id, rp::kReject);
  EXPECT_EQ(reject.message.rp_code, (std::vector<std::string>{"1", "unknown template"}));
  // Pushed once the stream has been drained, so it cannot cause another loss.
  fake.push(0, fake_msg::forced_logout());
  auto forced = next_item(rt, stream);
  EXPECT_EQ(forced.message.template_id, rp::kForcedLogout);
  ASSERT_TRUE(forced.message.error);
  EXPECT_EQ(forced.message.error->kind, RthErrorKind::forced_logout);
  EXPECT_EQ(forced.message.error->text(), "forced logout: logged in elsewhere");
  // The front-month reply went to its request, not to the stream.
  EXPECT_EQ(next_item(rt, stream, 100ms).message.template_id, -1);
}

TEST(RpClient, ConcurrentRequestsGetTheirOwnReplies) {
  Runtime rt(4);
  GatewayFake fake([](int) {
    FakeScript s;
    s.refused_symbols = {"BAD"};
    s.wire = FakeScript::Wire::split;  // every frame arrives in two pieces
    return s;
  });
  auto plant = logged_in(rt, fake, testing::fast_limits().client);
  std::vector<TaskHandle<RthPlant::Reply>> tasks;
  for (int i = 0; i < 20; ++i) {
    // i is captured by value, since each task outlives its pass of the loop.
    tasks.push_back(spawn_task_fn(rt.executor(), [plant, i]() -> asio::awaitable<RthPlant::Reply> {
      co_return co_await plant->front_month("S" + std::to_string(i), "CME");
    }));
  }
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(tasks[i].wait_blocking_for(5s));
    auto r = tasks[i].outcome()->value;
    ASSERT_TRUE(r && r->ok());
    ASSERT_NE(r->value().as<rp::FrontMonth>(), nullptr);
    // Each reply must name the symbol its own task asked for, such as "S7" for task 7. Replies
    // handed to the wrong request would fail here even though every task got one.
    EXPECT_EQ(r->value().as<rp::FrontMonth>()->symbol, "S" + std::to_string(i));
  }

  // A refused symbol: a reply carrying the gateway's codes.
  auto bad = testing::run_bounded(rt, [](std::shared_ptr<RthPlant> p) -> asio::awaitable<RthPlant::Reply> {
    co_return co_await p->subscribe_market_data("BAD", "CME");
  }(plant));
  // A refusal is still a delivered reply: ok() is true and the error sits inside the value. A
  // false ok() would mean that no reply came.
  ASSERT_TRUE(bad.ok());
  ASSERT_TRUE(bad.value().error);
  EXPECT_EQ(reply_detail(bad.value().rp_code, *bad.value().error), "no such symbol");
  auto good = testing::run_bounded(rt, [](std::shared_ptr<RthPlant> p) -> asio::awaitable<RthPlant::Reply> {
    co_return co_await p->subscribe_market_data("ESZ4", "CME");
  }(plant));
  ASSERT_TRUE(good.ok());
  EXPECT_FALSE(good.value().error);
  // The refused request for BAD was sent first, so the last one received is the one for ESZ4.
  auto md = fake.received(100).back().as<rp::pb::RequestMarketDataUpdate>();
  EXPECT_EQ(md.symbol(), "ESZ4");
  EXPECT_EQ(md.exchange(), "CME");
  EXPECT_EQ(md.request(), rp::pb::RequestMarketDataUpdate::SUBSCRIBE);
  EXPECT_EQ(md.update_bits(), 1u);
}

TEST(RpClient, ReplaysAreTheSameHoweverFramesArrive) {
  // Runs the same replay with one frame per message, several frames joined, and frames split, and
  // expects identical results.
  for (auto wire : {FakeScript::Wire::one_per_message, FakeScript::Wire::coalesced, FakeScript::Wire::split}) {
    Runtime rt(2);
    GatewayFake fake([wire](int) {
      FakeScript s;
      s.wire = wire;
      s.replay = [](const testing::FakeReplayRequest& q) {
        testing::FakeReplay r;
        // Echoes the request's user_msg, which ties each row to it. Rows run from second 1000 to
        // 1049 with prices 100 to 149.
        for (int i = 0; i < 50; ++i) r.messages.push_back(fake_msg::tick_row(q.user_msg, {q.start + i}, {}, 100.0 + i));
        r.messages.push_back(fake_msg::replay_end(true, q.user_msg, {"0"}));
        return r;
      };
      return s;
    });
    auto plant = logged_in(rt, fake, testing::fast_limits().client);
    auto r = testing::run_bounded(rt, [](std::shared_ptr<RthPlant> p) -> asio::awaitable<RthPlant::Replies> {
      co_return co_await p->tick_replay("ESZ4", "CME", 1000, 2000);
    }(plant));
    ASSERT_TRUE(r.ok()) << r.error().text();
    // 50 rows plus the closing message, which stays in the result as its last element.
    ASSERT_EQ(r.value().size(), 51u) << static_cast<int>(wire);
    EXPECT_EQ(r.value()[49].as<rp::TickBar>()->close_price, 149.0);
    EXPECT_TRUE(r.value().back().ends_reply());
  }
}

TEST(RpClient, WssAddresses) {
  // An address without a port gets 443, and one without a path gets "/". The brackets around an
  // IPv6 host are removed. Port 70000 is refused as being above 65535, and so are port 0, an empty
  // port, an empty host, a user name and an upper-case scheme.
  struct Case {
    const char* url;
    std::optional<WssAddress> want;
  } cases[] = {
      {"wss://gw.example:443", WssAddress{"gw.example", 443, "/"}},
      {"wss://gw.example", WssAddress{"gw.example", 443, "/"}},
      {"wss://127.0.0.1:8443/ws?x=1", WssAddress{"127.0.0.1", 8443, "/ws?x=1"}},
      {"wss://[::1]:9000/", WssAddress{"::1", 9000, "/"}},
      {"wss://gw.example:", std::nullopt},
      {"wss://gw.example:0", std::nullopt},
      {"wss://gw.example:70000", std::nullopt},
      {"wss://gw.example:44x", std::nullopt},
      {"wss://:443", std::nullopt},
      {"wss://user@gw.example", std::nullopt},
      {"ws://gw.example", std::nullopt},
      {"WSS://gw.example", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = parse_wss_address(c.url);
    EXPECT_EQ(r.address, c.want) << c.url;
    // A refused address must also carry an error of kind invalid_argument, not just lack a result.
    if (!c.want) {
      ASSERT_TRUE(r.error) << c.url;
      EXPECT_EQ(r.error->kind, RthErrorKind::invalid_argument) << c.url;
    }
  }
}

TEST(RthLimits, ProductionValues) {
  // Built with defaults on purpose. The tests above that log in run with fast_limits(), so they
  // would not notice a changed default; this one does.
  RthLimits l;
  EXPECT_EQ(l.feed.backoff_start, 1s);
  EXPECT_EQ(l.feed.backoff_cap, 30s);
  EXPECT_EQ(l.feed.flush_every, 250ms);
  EXPECT_EQ(l.connect, 20s);
  EXPECT_EQ(l.login, 20s);
  EXPECT_EQ(l.subscribe, 20s);
  EXPECT_EQ(l.front_month, 20s);
  EXPECT_EQ(l.ticker_logout, 3s);
  EXPECT_EQ(l.receive_wait, 250ms);
  EXPECT_EQ(l.system_list, 20s);
  EXPECT_EQ(l.history_connect, 20s);
  EXPECT_EQ(l.history_login, 20s);
  EXPECT_EQ(l.history_gap, 250ms);
  EXPECT_EQ(l.tick_replay, 180s);
  EXPECT_EQ(l.bar_replay, 90s);
  // 16 MiB, that is 16777216 bytes.
  EXPECT_EQ(l.client.max_frame_bytes, 16u * 1024 * 1024);
  EXPECT_EQ(l.client.send, 10s);
  EXPECT_EQ(l.client.heartbeat_answer, 20s);
  EXPECT_EQ(l.client.default_heartbeat, 60s);
  EXPECT_EQ(l.client.min_heartbeat, 10ms);
  EXPECT_EQ(l.client.close, 2s);
  EXPECT_EQ(l.client.stream_capacity, 8192u);
  EXPECT_EQ(l.client.replay_cut_rows, 10000u);
  EXPECT_EQ(l.client.page_gap, 250ms);
}

}  // namespace
}  // namespace vm
