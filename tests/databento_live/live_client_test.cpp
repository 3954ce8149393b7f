/*
 * Drives LiveClient against a GatewayFake on the local machine and checks both ends. A test
 * scripts the gateway, runs a client coroutine through run, compares what the client reported with
 * the expected course, and where it matters looks at what the fake recorded of the connection. The
 * address and limit tests need no gateway.
 */
#include "databento_live/live_client.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "databento_live/gateway_fake.h"

namespace vm::db {
namespace {

namespace asio = boost::asio;
using namespace testing;
using namespace std::chrono_literals;

// The short limits make a stuck step fail within seconds. The fake expects kTestKey unless told
// otherwise, so another key here makes authentication fail.
ClientSettings local_settings(std::uint16_t port, std::string key = kTestKey) {
  ClientSettings s;
  s.key = std::move(key);
  s.dataset = "GLBX.MDP3";
  s.heartbeat_secs = 10;
  s.address = {"127.0.0.1", port};
  s.limits.connect = 2s;
  s.limits.auth = 2s;
  s.limits.write = 2s;
  return s;
}

// Runs `body` on a fresh io_context for at most 15 s.
template <class F>
auto run(F body) {
  // The closure must outlive the coroutine, which reaches its captures through it; as a parameter,
  // body lives until run returns. An exception thrown in the coroutine comes out of get().
  asio::io_context io;
  auto fut = asio::co_spawn(io, body(io.get_executor()), asio::use_future);
  io.run_for(15s);
  EXPECT_EQ(fut.wait_for(0s), std::future_status::ready) << "the client did not finish in time";
  return fut.get();
}

std::string display(const std::optional<ClientError>& e) { return e ? e->display() : "none"; }

// The host follows from the dataset name, GLBX.MDP3 giving glbx-mdp3, unless the settings name
// one. Null settings act like an empty object, and port 70000, above the highest possible 65535,
// leaves the default 13000.
TEST(GatewayAddress, FromDatasetAndSettings) {
  EXPECT_EQ(gateway_address("GLBX.MDP3", nlohmann::json::object()),
            (GatewayAddress{"glbx-mdp3.lsg.databento.com", 13000}));
  EXPECT_EQ(gateway_address("XNAS.ITCH", nullptr), (GatewayAddress{"xnas-itch.lsg.databento.com", 13000}));
  nlohmann::json over = {{"databentoLiveHost", "127.0.0.1"}, {"databentoLivePort", 4555}};
  EXPECT_EQ(gateway_address("GLBX.MDP3", over), (GatewayAddress{"127.0.0.1", 4555}));
  nlohmann::json bad_port = {{"databentoLivePort", 70000}};
  EXPECT_EQ(gateway_address("GLBX.MDP3", bad_port).port, 13000);
}

TEST(ClientLimits, ProductionValuesAndTexts) {
  ClientLimits l;
  EXPECT_EQ(l.connect, 10s);
  EXPECT_EQ(l.auth, 10s);
  EXPECT_EQ(l.heartbeat_grace, 5s);
  EXPECT_EQ(limit_text(10s), "10s");
  EXPECT_EQ(limit_text(250ms), "250ms");
}

// The expected list reads in order: none for connect, both subscribes and start, then
// rtype/instrument of each record, 22/77 for the mapping and 0/77 for the trade, and end once the
// fake closes. The metadata does not show up as a record. Plain and compressed streams must give
// the same list.
TEST(LiveClient, StreamsAfterAuthenticationAndSubscription) {
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "zstd" : "plain");
    ConnScript script;
    script.compress = compress;
    script.version = 3;
    script.steps = {Step::send(symbol_mapping_record(3, 77, "ESZ4")),
                    Step::send(trade_record({.instrument_id = 77, .ts_event = 9, .price = 5, .side = 'A'})),
                    Step::close()};
    GatewayFake fake({script});
    auto records = run([&](asio::any_io_executor ex) -> asio::awaitable<std::vector<std::string>> {
      LiveClient client(ex, local_settings(fake.port()));
      std::vector<std::string> seen;
      seen.push_back(display(co_await client.connect()));
      seen.push_back(display(co_await client.subscribe("ESZ4", std::nullopt)));
      seen.push_back(display(co_await client.subscribe("NQZ4", EpochNanos{1700000000000000000})));
      seen.push_back(display(co_await client.start()));
      // Three turns are expected; the bound ends the test even if the client kept returning
      // records.
      for (int i = 0; i < 10; ++i) {
        auto next = co_await client.next_record(2s);
        if (next.kind == NextRecord::Kind::end) {
          seen.push_back("end");
          break;
        }
        if (next.kind != NextRecord::Kind::record) {
          seen.push_back("unexpected");
          break;
        }
        seen.push_back(std::to_string(header_of(next.record).rtype) + "/" +
                       std::to_string(header_of(next.record).instrument_id));
      }
      co_return seen;
    });
    EXPECT_EQ(records, (std::vector<std::string>{"none", "none", "none", "none", "22/77", "0/77", "end"}));
    // No wait is needed: the fake records the auth line, the subscriptions and the start before it
    // sends the metadata, and the client has already read past that.
    auto conns = fake.connections();
    ASSERT_EQ(conns.size(), 1u);
    EXPECT_TRUE(conns[0].authenticated);
    EXPECT_EQ(conns[0].dataset, "GLBX.MDP3");
    EXPECT_EQ(conns[0].heartbeat_secs, 10u);
    EXPECT_EQ(conns[0].auth_line.find(kTestKey), std::string::npos) << "the key itself is never sent";
    EXPECT_EQ(conns[0].subscriptions,
              (std::vector<std::string>{"schema=trades|stype_in=raw_symbol|symbols=ESZ4",
                                        "schema=trades|stype_in=raw_symbol|symbols=NQZ4|start=1700000000000000000"}));
    EXPECT_TRUE(conns[0].started);
  }
}

// Each case has one cause of failure and pins both the kind and the full text. A fake runs in
// every case, even where the client is pointed at a closed port; for the malformed key its
// connection count of 0 shows that the client refused before connecting.
TEST(LiveClient, FailuresByKind) {
  struct Case {
    const char* note;
    ConnScript script;
    std::string key;
    bool closed_port;
    ClientErrorKind kind;
    std::string text;
  };
  ConnScript refuse;
  refuse.refuse_auth = true;
  ConnScript silent;
  silent.greet = false;
  ConnScript hangup;
  hangup.close_on_accept = true;
  Case cases[] = {
      {"gateway refuses the key", refuse, kTestKey, false, ClientErrorKind::auth_failed,
       "authentication failed: Authentication failed."},
      {"a different key of the right form", ConnScript{}, "db-00000000000000000000000000000", false,
       ClientErrorKind::auth_failed, "authentication failed: Authentication failed."},
      {"no greeting at all", silent, kTestKey, false, ClientErrorKind::auth_timeout,
       "auth timeout: authentication did not complete within 300ms"},
      {"hang-up before the greeting", hangup, kTestKey, false, ClientErrorKind::io,
       "I/O error: the gateway closed the connection during authentication"},
      {"nothing listening", ConnScript{}, kTestKey, true, ClientErrorKind::io, "I/O error: Connection refused"},
      {"malformed key, refused before connecting", ConnScript{}, "short", false, ClientErrorKind::bad_argument,
       "bad argument `key`: expected a key of 32 characters"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.note);
    GatewayFake fake({c.script});
    auto port = c.closed_port ? closed_local_port() : fake.port();
    auto err = run([&](asio::any_io_executor ex) -> asio::awaitable<std::optional<ClientError>> {
      auto s = local_settings(port, c.key);
      // The silent gateway is the case that lets this run out: it keeps the connection open
      // without a word, so the client's own limit must end the wait, and the text names its value.
      s.limits.auth = 300ms;
      LiveClient client(ex, s);
      co_return co_await client.connect();
    });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->kind, c.kind);
    EXPECT_EQ(err->display(), c.text);
    EXPECT_EQ(err->display().find(kTestKey), std::string::npos);
    if (c.kind == ClientErrorKind::bad_argument) {
      EXPECT_EQ(fake.connection_count(), 0u);
    }
  }
}

// The gateway accepts the session and then stays silent, so start() has to give up by itself. With
// a heartbeat of 0 s only the grace of 200 ms is left, the time named in the expected text.
TEST(LiveClient, StartWithoutMetadataTimesOut) {
  ConnScript script;
  script.send_metadata = false;
  GatewayFake fake({script});
  auto err = run([&](asio::any_io_executor ex) -> asio::awaitable<std::optional<ClientError>> {
    auto s = local_settings(fake.port());
    s.heartbeat_secs = 0;
    s.limits.heartbeat_grace = 200ms;
    LiveClient client(ex, s);
    if (auto e = co_await client.connect()) co_return e;
    co_return co_await client.start();
  });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->display(), "heartbeat timeout: no data received for 200ms");
  EXPECT_FALSE(err->ends_task());
}

// The trade is held back until the fake has two subscription lines, so the first wait must time
// out. The subscription with a start has to be refused by the client itself: had the line gone
// out, the fake would have recorded it and ended the session. The plain one is then the second
// line and releases the trade.
TEST(LiveClient, LateSubscriptionsLiveOnlyAndNextRecordWaitsBounded) {
  ConnScript script;
  script.steps = {Step::await_subscriptions(2), Step::send(trade_record({.ts_event = 3, .price = 1}))};
  GatewayFake fake({script});
  auto seen = run([&](asio::any_io_executor ex) -> asio::awaitable<std::vector<std::string>> {
    LiveClient client(ex, local_settings(fake.port()));
    std::vector<std::string> out;
    out.push_back(display(co_await client.connect()));
    out.push_back(display(co_await client.subscribe("ESZ4", std::nullopt)));
    out.push_back(display(co_await client.start()));
    // Nothing arrives until the second subscription: the wait ends by itself.
    auto quiet = co_await client.next_record(100ms);
    out.push_back(quiet.kind == NextRecord::Kind::timed_out ? "timed out" : "no time-out");
    out.push_back(display(co_await client.subscribe("NQZ4", EpochNanos{5})));
    out.push_back(display(co_await client.subscribe("NQZ4", std::nullopt)));
    auto next = co_await client.next_record(5s);
    out.push_back(next.kind == NextRecord::Kind::record ? "record" : "no record");
    co_return out;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"none", "none", "none", "timed out",
                                            "internal error: a replay start cannot be added to a running session",
                                            "none", "record"}));
  auto conns = fake.connections();
  ASSERT_EQ(conns.size(), 1u);
  EXPECT_EQ(conns[0].late_subscriptions, (std::vector<std::string>{"schema=trades|stype_in=raw_symbol|symbols=NQZ4"}));
  EXPECT_FALSE(conns[0].refused_late_replay);
}

}  // namespace
}  // namespace vm::db
