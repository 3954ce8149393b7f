/*
 * Runs the client over a loopback socket against a fake gateway, from the handshake through
 * requests and their replies to the end of the connection. The client's work is done in coroutines
 * on a pool, which the plain test code starts and waits for. Replies find their request by id, and
 * a request dropped unfinished sends the cancel message it was given. What the client sent is read
 * from the fake's log, usually after polling, because the bytes arrive on another thread's time.
 */
#include "chart_feed/tws_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include "chart_feed/ib_requests.h"
#include "chart_feed/run_support.h"
#include "chart_feed/tws_fake.h"
#include "core/tz_aliases.h"

namespace vm {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::FakeFields;
using test::TwsFake;
using test::TwsFakeMode;
using test::TwsFakeOptions;

using ClientResult = Result<std::shared_ptr<TwsClient>>;

asio::awaitable<ClientResult> connect_to(std::uint16_t port, std::int32_t client_id = 7) {
  // Awaiting here, and not just passing the awaitable on, keeps the arguments alive in this
  // coroutine until the connect has ended.
  co_return co_await TwsClient::connect("127.0.0.1", port, client_id);
}

std::uint16_t unused_port() {
  asio::io_context io;
  // Port 0 lets the system choose a free port. The acceptor is closed on return, so a connect to
  // that port finds nobody listening.
  asio::ip::tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();  // closed again when `a` goes
}

// The zone aliases are shared by the whole process, so each test starts from the startup set and
// clears it afterwards. The pool is a fixture member and therefore outlives the fakes and clients
// local to a test body.
class TwsClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_tz_aliases_for_tests();
    for (const auto& a : startup_tz_aliases()) register_tz_alias(a.abbreviation, a.zone);
  }
  void TearDown() override { clear_tz_aliases_for_tests(); }
  test::Pool pool;
};

TEST_F(TwsClientTest, HandshakeReadsVersionTimeAndAccounts) {
  TwsFake fake({.server_version = 176, .connection_time = "20190820 15:25:04 JST"});
  auto c = pool.run(connect_to(fake.port(), 42));
  ASSERT_TRUE(c.ok()) << c.error();
  auto& client = *c;
  EXPECT_TRUE(client->is_connected());
  EXPECT_EQ(client->server_version(), 176);
  EXPECT_EQ(client->connection_time_text(), "20190820 15:25:04 JST");
  ASSERT_TRUE(client->connection_time());
  // The zone text JST is resolved through the aliases registered in SetUp, which gives the offset
  // of +09:00.
  EXPECT_EQ(format_connection_time(*client->connection_time()), "2019-08-20 15:25:04.0 +09:00:00");
  EXPECT_EQ(client->managed_accounts(), "DU1234567");
  EXPECT_EQ(client->next_order_id(), 1);
  EXPECT_EQ(fake.hellos(), std::vector<std::string>{"v124..187"});
  ASSERT_FALSE(fake.received().empty());
  // The client id passed to connect, 42, comes back as the third field of the first message after
  // the handshake.
  EXPECT_EQ(fake.received()[0], (FakeFields{"71", "2", "42", ""}));
  EXPECT_EQ(fake.handshakes(), 1);
}

// An unreadable zone is no reason to fail: the connection stands and only the parsed time is
// empty.
TEST_F(TwsClientTest, UnknownZoneLeavesNoConnectionTime) {
  TwsFake fake({.connection_time = "20190820 15:25:04 QQT"});
  auto c = pool.run(connect_to(fake.port()));
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_FALSE((*c)->connection_time());
  EXPECT_TRUE((*c)->is_connected());
}

// With nobody listening the text is that of the system error, while a refusal by the gateway
// carries the gateway's own code and message.
TEST_F(TwsClientTest, ConnectFailuresHaveTheirOwnText) {
  auto refused = pool.run(connect_to(unused_port()));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Connection refused");

  TwsFake in_use({.mode = TwsFakeMode::client_id_in_use});
  auto dup = pool.run(connect_to(in_use.port()));
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error(),
            "IB error 326: Unable to connect as the client id is already in use. Retry with a unique client id.");
}

// The oldest and the newest server version the client takes: every request it
// sends reads at the fake in the layout of that version, and the answers laid
// out for it read back, errors included.
TEST_F(TwsClientTest, BothEndsOfTheVersionRangeServeEveryRequest) {
  const TwsContract es = ib_futures_contract_for_month("ES", "CME", 2026, 9);
  const TwsContract nq = ib_futures_contract_for_month("NQ", "CME", 2026, 9);
  const TwsContract cl = ib_futures_contract_for_month("CL", "NYMEX", 2026, 9);
  for (int version : {124, 187}) {
    // Adds the version to the report of any failure in this pass of the loop.
    SCOPED_TRACE(version);
    TwsFake fake({.server_version = version});
    fake.answer("20", [](const FakeFields& f) {
      return std::vector<FakeFields>{test::fake_historical_data(f[1], {{"1704205800", "10", "12", "9", "11", "100"}})};
    });
    // The version is captured because the layout of the error message depends on it. The symbol
    // picks the outcome: ES gets a time, NQ an error, and CL nothing, so that its request stays
    // open.
    fake.answer("87", [version](const FakeFields& f) {
      auto r = test::read_fake_request(f);
      if (r && r->symbol == "ES") return std::vector<FakeFields>{test::fake_head_timestamp(f[1], "1704205800")};
      if (r && r->symbol == "NQ")
        return std::vector<FakeFields>{test::fake_error(f[1], 162, "query returned no data", version)};
      return std::vector<FakeFields>{};  // left unanswered
    });
    // The request id is in field 2 of this message, not in field 1 as in "20" and "87". Echoing
    // the wrong field would send the tick to no request.
    fake.answer("1", [](const FakeFields& f) {
      return std::vector<FakeFields>{test::fake_tick_price(f[2], 4, "5000.25", "3")};
    });
    auto c = pool.run(connect_to(fake.port()));
    ASSERT_TRUE(c.ok()) << c.error();
    auto client = *c;
    EXPECT_EQ(client->server_version(), version);
    EXPECT_EQ(fake.hellos(), std::vector<std::string>{"v124..187"});

    TwsHistoryParams p;
    p.contract = es;
    p.duration = "1 D";
    p.bar_size = "1 min";
    auto rows = pool.run(fetch_history(client, p));
    ASSERT_TRUE(rows.ok()) << rows.error();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().close, 11);
    EXPECT_EQ(rows->front().volume, 100);

    auto head = pool.run(fetch_head_timestamp(client, es));
    ASSERT_TRUE(head.ok()) << head.error();
    // The fake's answer, 1704205800 epoch seconds, falls in January 2024.
    EXPECT_EQ(head->year, 2024);
    auto none = pool.run(fetch_head_timestamp(client, nq));
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "IB error 162: query returned no data");

    // A head timestamp dropped before its answer is cancelled.
    std::int64_t head_id = client->next_request_id();
    {
      // The last argument is the cancel, which goes out when the handle is dropped before its
      // answer. The inner block exists to drop it at a known point.
      auto r = client->start_request(head_id, encode_req_head_timestamp(head_id, cl, "TRADES", false, kTwsDateEpoch),
                                     encode_cancel_head_timestamp(head_id));
      ASSERT_TRUE(r.ok()) << r.error();
      // ES, NQ and now CL make three. Waiting for the third makes sure the request has reached the
      // gateway before it is dropped.
      ASSERT_TRUE(TwsFake::wait_until([&] { return fake.received_with("87").size() == 3; }));
    }
    const FakeFields cancel{"90", std::to_string(head_id)};
    // Searches for the cancel with this exact id, so other messages of the same kind would not
    // mislead the test.
    EXPECT_TRUE(TwsFake::wait_until([&] {
      auto sent = fake.received_with("90");
      return std::find(sent.begin(), sent.end(), cancel) != sent.end();
    }));

    // Market data: a tick, and the cancel when the subscription goes.
    {
      // The subscription lives only as long as this block, and leaving it is what sends message
      // "2".
      auto md = IbMarketData::start(*client, es);
      ASSERT_TRUE(md.ok()) << md.error();
      IbMarketItem item = pool.run(md->next());
      ASSERT_EQ(item.kind, IbMarketItem::Kind::tick) << item.text;
      EXPECT_EQ(item.tick.price, 5000.25);
      EXPECT_EQ(item.tick.size, 3);
    }
    ASSERT_TRUE(TwsFake::wait_until([&] { return !fake.received_with("2").empty(); }));
    EXPECT_EQ(fake.received_with("2").front().size(), 3u);

    // Every request of these kinds is read back in the fake's layout for this version, so a field
    // too many or too few at either end of the range fails here.
    for (const char* id : {"20", "87", "1"})
      for (const auto& f : fake.received_with(id)) EXPECT_TRUE(test::read_fake_request(f)) << "message " << id;
  }
}

// Version 123 is one below the lowest accepted. The range is still offered first, since the client
// learns the server's version only from the reply.
TEST_F(TwsClientTest, AnOlderServerIsRefusedAtOnce) {
  TwsFake old({.server_version = 123});
  auto low = pool.run(connect_to(old.port()));
  ASSERT_FALSE(low.ok());
  EXPECT_EQ(low.error(),
            "IB Gateway answered with API version 123, older than version 124, the oldest this program can use. "
            "Update IB Gateway or TWS, then connect again.");
  EXPECT_EQ(old.hellos(), std::vector<std::string>{"v124..187"});
  // Nothing more is said: no startApi, and the connection ends.
  EXPECT_TRUE(TwsFake::wait_until([&] { return old.ended() == 1; }));
  // This comes after the connection has ended, when no late message can still arrive.
  EXPECT_TRUE(old.received().empty());
}

TEST_F(TwsClientTest, CancellingAConnectToASilentGatewayClosesItsSocket) {
  TwsFake fake({.mode = TwsFakeMode::silent});
  auto silent = [&]() -> asio::awaitable<int> {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer t(co_await asio::this_coro::executor, 150ms);
    // The || operator finishes with whichever side succeeds first, cancels the other and waits for
    // it to wind up. So run returns only after the cancelled connect has ended.
    auto r = co_await (connect_to(fake.port()) || t.async_wait(asio::use_awaitable));
    co_return static_cast<int>(r.index());
  };
  EXPECT_EQ(pool.run(silent()), 1);  // the timer won
  // The fake did accept the socket, so the cancel struck during the handshake and not before the
  // connection was made.
  EXPECT_EQ(fake.accepts(), 1);
  EXPECT_EQ(fake.handshakes(), 0);
}

// Answers message "20" (a history request) with two rows, an error for id 99,
// and records everything.
void answer_requests(TwsFake& fake) {
  fake.on_message([](const FakeFields& f, test::TwsFakeSession& s) {
    // The notice is placed between two data messages on purpose: the reader must get all three in
    // order, which shows that a notice does not end a request.
    if (f[0] == "20") {
      s.send({"17", f[1], "20240102", "20240103", "2"});
      s.send({"4", "2", f[1], "2176", "Warning: a notice about the request", ""});
      s.send({"17", f[1], "x"});
    }
    // An error reply names the request by its id in the third field, and it ends up only with that
    // request.
    if (f[0] == "87")
      s.send({"4", "2", f[1], "162", "Historical Market Data Service error message:query returned no data", ""});
  });
}

TEST_F(TwsClientTest, RepliesAreRoutedToTheirRequest) {
  TwsFake fake;
  answer_requests(fake);
  auto c = pool.run(connect_to(fake.port()));
  ASSERT_TRUE(c.ok()) << c.error();
  auto client = *c;
  // Requests carry their real id in field 1 for the fake to echo.
  auto run = [client]() -> asio::awaitable<std::vector<TwsItem>> {
    std::vector<TwsItem> got;
    auto id_a = client->next_request_id();
    auto id_b = client->next_request_id();
    // The third argument is the cancel message, stored with the request for the case that it is
    // dropped before it is finished.
    auto a = client->start_request(id_a, {"20", std::to_string(id_a)}, {"25", "1", std::to_string(id_a)});
    auto b = client->start_request(id_b, {"87", std::to_string(id_b)});
    if (!a || !b) co_return got;
    // Reading b first, though a was started first, shows that each request has a queue of its own.
    // Items for a wait there until they are read.
    got.push_back(co_await b->next());
    for (int i = 0; i < 3; ++i) got.push_back(co_await a->next());
    // finish marks b as done. Since a is never finished, its handle sends the cancel when this
    // coroutine ends.
    b->finish();
    co_return got;
  };
  auto got = pool.run(run());
  ASSERT_EQ(got.size(), 4u);
  EXPECT_TRUE(got[0].is_error());
  EXPECT_EQ(got[0].code, 162);
  EXPECT_EQ(got[0].text, "IB error 162: Historical Market Data Service error message:query returned no data");
  EXPECT_TRUE(got[1].is_message());
  EXPECT_EQ(got[1].fields[2], "20240102");
  EXPECT_EQ(got[2].kind, TwsItem::Kind::notice);
  EXPECT_EQ(got[2].code, 2176);
  EXPECT_TRUE(got[3].is_message());

  // Request a was dropped unfinished: its cancel went out; b finished: none.
  ASSERT_TRUE(TwsFake::wait_until([&] {
    for (const auto& f : fake.received())
      if (f[0] == "25") return true;
    return false;
  }));
  // Counting follows the wait for the first "25", and both kinds of cancel are included, so one
  // sent for b would raise the count to 2.
  int cancels = 0;
  for (const auto& f : fake.received())
    if (f[0] == "25" || f[0] == "90") ++cancels;
  EXPECT_EQ(cancels, 1);
}

// On the wire a NUL ends a field, so one inside a value would split it and shift all the fields
// after it.
TEST_F(TwsClientTest, AFieldWithNulIsRefusedAndNothingIsSent) {
  TwsFake fake;
  auto c = pool.run(connect_to(fake.port()));
  ASSERT_TRUE(c.ok());
  // The explicit length is needed because a string built from the bare literal would stop at the
  // NUL and contain just "E".
  auto r = (*c)->start_request(5, {"20", "5", std::string("E\0S", 3)});
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE((*c)->send({"59", "1", std::string("\0", 1)}).ok());
  // Messages travel in order on one socket. Once this good one has arrived, a refused one that had
  // been sent anyway would already be in the log.
  ASSERT_TRUE((*c)->send({"59", "1", "3"}).ok());
  ASSERT_TRUE(TwsFake::wait_until([&] { return fake.received().size() >= 2; }));
  auto rec = fake.received();
  EXPECT_EQ(rec.size(), 2u);  // startApi and the one good message
  EXPECT_EQ(rec.back(), (FakeFields{"59", "1", "3"}));
}

TEST_F(TwsClientTest, ALostConnectionFailsEveryPendingRequestAtOnce) {
  TwsFake fake;
  auto c = pool.run(connect_to(fake.port()));
  ASSERT_TRUE(c.ok());
  auto client = *c;
  auto a = client->start_request(1, {"20", "1"});
  auto b = client->start_request(2, {"87", "2"});
  ASSERT_TRUE(a.ok() && b.ok());
  auto wait_a = pool.start(a->next());
  auto wait_b = pool.start(b->next());
  // Both requests must have arrived before the fake closes, so that the test covers loss of the
  // connection and not a failed send.
  ASSERT_TRUE(TwsFake::wait_until([&] { return fake.received().size() == 3; }));  // startApi and both requests
  fake.close_all();
  auto ia = test::Pool::take(wait_a, 5s);
  auto ib = test::Pool::take(wait_b, 5s);
  EXPECT_TRUE(ia.is_error());
  EXPECT_EQ(ia.text, "IB Gateway closed the connection.");
  EXPECT_EQ(ib.text, ia.text);
  EXPECT_FALSE(client->is_connected());
  EXPECT_EQ(client->closed_reason(), "IB Gateway closed the connection.");
  // A late reader learns the same, and new requests are refused.
  EXPECT_TRUE(pool.run(a->next()).is_error());
  // The reason for the close is kept, so a request made afterwards is refused with the same text
  // and does not wait for an answer that cannot come.
  auto late = client->start_request(3, {"20", "3"});
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), "IB Gateway closed the connection.");
}

// The text differs from the one for a close by the gateway, so a waiting reader can tell which
// side ended the connection.
TEST_F(TwsClientTest, DroppingTheLastReferenceClosesTheConnection) {
  TwsFake fake;
  auto c = pool.run(connect_to(fake.port()));
  ASSERT_TRUE(c.ok());
  auto req = (*c)->start_request(1, {"20", "1"}, {"25", "1", "1"});
  ASSERT_TRUE(req.ok());
  auto waiting = pool.start(req->next());
  // Overwriting the result drops the client pointer it held while a read is still pending. A live
  // request must not keep the connection open by itself, or that read would never end.
  c = fail("dropped");
  auto item = test::Pool::take(waiting, 5s);
  EXPECT_TRUE(item.is_error());
  EXPECT_EQ(item.text, "The connection to IB Gateway was closed.");
}

// Giving up on one request's next() must not swallow what arrives later for another request.
TEST_F(TwsClientTest, ACancelledWaitLosesNoItem) {
  TwsFake fake;
  fake.on_message([](const FakeFields& f, test::TwsFakeSession& s) {
    if (f[0] == "20") s.send({"17", f[1], "late"});
  });
  auto c = pool.run(connect_to(fake.port()));
  ASSERT_TRUE(c.ok());
  auto client = *c;
  auto op = [client]() -> asio::awaitable<std::string> {
    using namespace asio::experimental::awaitable_operators;
    auto req = client->start_request(9, {"30", "9"});  // the fake ignores it: nothing comes
    if (!req) co_return "start failed";
    asio::steady_timer t(co_await asio::this_coro::executor, 30ms);
    // Nothing answers message "30", so the timer wins after 30 ms and next() is cancelled while it
    // waits. Index 1 is the timer's side.
    auto first = co_await (req->next() || t.async_wait(asio::use_awaitable));
    if (first.index() != 1) co_return "an item came from nowhere";
    auto req2 = client->start_request(10, {"20", "10"});
    if (!req2) co_return "start failed";
    // The abandoned request 9 is still open at this point, yet the reply with id 10 has to come to
    // this reader.
    auto item = co_await req2->next();
    // The field count is checked first because an error or a short message would have no field 2
    // to read.
    co_return item.fields.size() > 2 ? item.fields[2] : "no field";
  };
  EXPECT_EQ(pool.run(op()), "late");
}

}  // namespace
}  // namespace vm
