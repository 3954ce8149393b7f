// The historical pass-through against a local HTTPS server.

#include "databento/fetch.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <optional>

#include "databento/request.h"
#include "support/https_fake.h"
#include "support/test_app.h"

namespace vm {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using nlohmann::json;
using test::FakeReply;
using test::HttpsFake;
using test::RecordedRequest;

// Answers 200 with a small JSON body whatever the request was, for tests that look only at what
// was sent or at how the connection behaved.
FakeReply ok_reply(const RecordedRequest&) { return {200, R"({"ok":true})"}; }

// Both settings are needed to reach the fake: the base address carries its port, and the CA file
// makes its self-signed certificate acceptable. UntrustedCertificateIsRefused leaves the second
// one out on purpose.
json settings_for(const HttpsFake& fake) {
  return {{kDatabentoBaseSetting, fake.base_url()}, {kDatabentoCaFileSetting, fake.ca_file().string()}};
}

// The default key is what most expected authorization values in the first test are built from, so
// changing it here means changing those strings as well.
DatabentoFetchArgs call(std::string method, std::string path, TextPairs params = {}, std::string key = "db-KEY123") {
  return {std::move(method), std::move(path), std::move(params), std::move(key)};
}

// Spawns one call on `io`; the answer lands in `out`.
void spawn(asio::io_context& io, test::TestApp& app, DatabentoFetchArgs args, std::optional<Answer>& out) {
  // The coroutine outlives this function, so it owns `args`, while `app` and `out` are held by
  // reference and must outlive the work on `io`. The lambda is mutable because `args` is moved out
  // of its capture. With `detached`, an exception leaving the coroutine is dropped and `out` stays
  // empty, which is why the tests check has_value() before they look at the answer.
  asio::co_spawn(
      io,
      [&app, &out, args = std::move(args)]() mutable -> asio::awaitable<void> {
        // Named first: g++ 12 mishandles a braced temporary passed into a coroutine.
        CommandContext ctx{&app, nullptr, "main"};
        out = co_await databento_fetch(ctx, std::move(args));
      },
      asio::detached);
}

// Runs one call to its end, for at most five seconds.
std::optional<Answer> fetch(test::TestApp& app, DatabentoFetchArgs args) {
  // Each call gets its own io_context, so nothing bound to one call's context can be carried over
  // to the next call.
  asio::io_context io;
  std::optional<Answer> out;
  spawn(io, app, std::move(args), out);
  // Returns as soon as the context runs out of work, so five seconds is only the ceiling. A call
  // still pending by then leaves `out` empty.
  io.run_for(5s);
  return out;
}

// Runs each case against a new server and app, then compares the answer handed back and the one
// request the server recorded. The empty strings expected for GET mean that neither a content type
// nor a body was sent.
TEST(DatabentoFetch, SendsMethodTargetBodyAndAuthorization) {
  struct Case {
    const char* what;
    DatabentoFetchArgs args;
    const char* method;
    const char* target;
    const char* content_type;
    const char* body;
    const char* authorization;
  };
  // Pairs are form-encoded in both places: in the first case "14:30 Z" becomes "14%3A30+Z", the
  // colon escaped and the space turned into a plus. In the GET case "é" is two UTF-8 bytes and so
  // becomes "%C3%A9", while "&", "=" and "/" inside a value are escaped so that they cannot split
  // the pair. Only the exact method "POST" selects the form body; "post" and "PUT" both go out as
  // GET with a query.
  const Case cases[] = {
      {"POST sends the pairs as a form body, in order, repeats kept",
       call("POST", "timeseries.get_range",
            {{"dataset", "GLBX.MDP3"}, {"symbols", "ES.c.0"}, {"symbols", "NQ.c.0"}, {"start", "2024-01-02T14:30 Z"}}),
       "POST", "/v0/timeseries.get_range", "application/x-www-form-urlencoded",
       "dataset=GLBX.MDP3&symbols=ES.c.0&symbols=NQ.c.0&start=2024-01-02T14%3A30+Z", "Basic ZGItS0VZMTIzOg=="},
      {"POST with no parameters sends an empty form", call("POST", "metadata.get_cost"), "POST",
       "/v0/metadata.get_cost", "application/x-www-form-urlencoded", "", "Basic ZGItS0VZMTIzOg=="},
      {"GET puts the pairs in the query",
       call("GET", "metadata.get_dataset_range", {{"dataset", "GLBX.MDP3"}, {"note", "a&b=c/é"}}), "GET",
       "/v0/metadata.get_dataset_range?dataset=GLBX.MDP3&note=a%26b%3Dc%2F%C3%A9", "", "", "Basic ZGItS0VZMTIzOg=="},
      {"lower-case post is a GET", call("post", "metadata.get_cost", {{"a", "1"}}), "GET", "/v0/metadata.get_cost?a=1",
       "", "", "Basic ZGItS0VZMTIzOg=="},
      {"PUT is a GET", call("PUT", "metadata.get_cost", {{"a", "1"}}), "GET", "/v0/metadata.get_cost?a=1", "", "",
       "Basic ZGItS0VZMTIzOg=="},
      {"GET without parameters has no query", call("GET", "metadata.list_datasets"), "GET",
       "/v0/metadata.list_datasets", "", "", "Basic ZGItS0VZMTIzOg=="},
      {"the key is sent untrimmed", call("GET", "metadata.list_datasets", {}, "  db-KEY123 "), "GET",
       "/v0/metadata.list_datasets", "", "", "Basic ICBkYi1LRVkxMjMgOg=="},
      {"an empty key still authorizes as \":\"", call("GET", "metadata.list_datasets", {}, ""), "GET",
       "/v0/metadata.list_datasets", "", "", "Basic Og=="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HttpsFake fake(ok_reply);
    test::TestApp app(settings_for(fake));
    // `c` is const, so the arguments are copied here and the table stays intact.
    auto answer = fetch(app, c.args);
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->ok()) << answer->error();
    // The remote body is passed on as one string, not parsed into nested JSON, so the quotes
    // inside it belong to the value.
    EXPECT_EQ(answer->value(), json({{"status", 200}, {"body", R"({"ok":true})"}}));
    auto seen = fake.requests();
    // Exactly one request also rules out a silent retry, and it guards the indexing below.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, c.method);
    EXPECT_EQ(seen[0].target, c.target);
    EXPECT_EQ(seen[0].content_type, c.content_type);
    EXPECT_EQ(seen[0].body, c.body);
    EXPECT_EQ(seen[0].authorization, c.authorization);
  }
}

// An HTTP error status is still a successful pass-through: ok() holds, and the caller reads the
// status from the value. Errors are kept for requests that brought back no complete response.
TEST(DatabentoFetch, AnswersEveryStatusWithItsBody) {
  const std::string detail = R"({"detail":"Authentication failed."})";
  HttpsFake fake([&](const RecordedRequest& r) {
    // The reply is chosen by target, so one server gives 401 to the first call and 422 to the
    // second.
    if (r.target.find("get_cost") != std::string::npos) return FakeReply{401, detail};
    return FakeReply{422, R"({"detail":"Invalid dataset."})"};
  });
  test::TestApp app(settings_for(fake));

  auto unauthorized = fetch(app, call("POST", "metadata.get_cost", {{"dataset", "GLBX.MDP3"}}));
  ASSERT_TRUE(unauthorized && unauthorized->ok());
  // The body has to arrive unchanged beside the status, since it carries the service's own
  // explanation.
  EXPECT_EQ(unauthorized->value(), json({{"status", 401}, {"body", detail}}));

  auto invalid = fetch(app, call("GET", "metadata.get_dataset_range", {{"dataset", "X"}}));
  ASSERT_TRUE(invalid && invalid->ok());
  EXPECT_EQ(invalid->value()["status"], 422);
}

// The body ends up in a JSON string, which nlohmann::json can only dump when it is valid UTF-8, so
// bad bytes have to be replaced on the way.
TEST(DatabentoFetch, InvalidUtf8InTheBodyBecomesReplacementCharacters) {
  HttpsFake fake([](const RecordedRequest&) {
    // The literal is split because a hex escape takes every hex digit that follows: "\xFFb" would
    // be read as one escape. It holds a byte that is never valid, a three-byte sequence missing
    // its last byte, and a valid "é".
    return FakeReply{200,
                     "a\xFF"
                     "b\xE2\x82"
                     "c\xC3\xA9"};
  });
  test::TestApp app(settings_for(fake));
  auto answer = fetch(app, call("GET", "metadata.list_datasets"));
  ASSERT_TRUE(answer && answer->ok());
  // Each bad stretch becomes a single U+FFFD (EF BF BD). The two bytes E2 82 give one replacement,
  // not two, and the valid C3 A9 passes through untouched.
  EXPECT_EQ(answer->value()["body"],
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD"
            "c\xC3\xA9");
}

// The two calls run on separate io_contexts but share one app, so the connection has to survive
// the end of the first call's context in order to be reused.
TEST(DatabentoFetch, TwoCallsShareOneConnection) {
  HttpsFake fake(ok_reply);
  test::TestApp app(settings_for(fake));
  for (int i = 0; i < 2; ++i) {
    auto answer = fetch(app, call("GET", "metadata.list_datasets"));
    ASSERT_TRUE(answer && answer->ok());
  }
  // Two requests over one connection prove the reuse; the request count alone would also be 2 with
  // a new connection for each call.
  EXPECT_EQ(fake.requests().size(), 2u);
  EXPECT_EQ(fake.connections(), 1);
}

TEST(DatabentoFetch, UnreachableServerIsARequestFailure) {
  // Port 0 lets the system choose a free port. The acceptor closes at the end of the inner block,
  // so the number stays known while nothing listens on it any more and connecting to it fails.
  std::uint16_t port;
  {
    asio::io_context io;
    asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
    port = probe.local_endpoint().port();
  }
  test::TestApp app(json{{kDatabentoBaseSetting, "https://127.0.0.1:" + std::to_string(port)}});
  auto answer = fetch(app, call("GET", "metadata.list_datasets"));
  ASSERT_TRUE(answer.has_value());
  ASSERT_FALSE(answer->ok());
  EXPECT_TRUE(answer->error().starts_with("Databento request failed: ")) << answer->error();
  // Some cause has to follow the prefix; the prefix alone would tell the user nothing. The wording
  // is left open because it comes from the system.
  EXPECT_GT(answer->error().size(), std::string("Databento request failed: ").size());
}

// The head arrives whole and the body ends early, so the failure belongs to reading the response
// and carries a different prefix from one where no response came. A partial body must not be
// answered as if it were complete.
TEST(DatabentoFetch, BodyCutShortIsAReadFailure) {
  HttpsFake fake([](const RecordedRequest&) { return FakeReply{200, std::string(4000, 'x'), true}; });
  test::TestApp app(settings_for(fake));
  auto answer = fetch(app, call("POST", "timeseries.get_range", {{"dataset", "GLBX.MDP3"}}));
  ASSERT_TRUE(answer.has_value());
  ASSERT_FALSE(answer->ok());
  EXPECT_TRUE(answer->error().starts_with("Databento response read failed: ")) << answer->error();
}

TEST(DatabentoFetch, UntrustedCertificateIsRefused) {
  HttpsFake fake(ok_reply);
  test::TestApp app(json{{kDatabentoBaseSetting, fake.base_url()}});  // no trust anchor for the fake
  auto answer = fetch(app, call("GET", "metadata.list_datasets"));
  ASSERT_TRUE(answer.has_value());
  ASSERT_FALSE(answer->ok());
  EXPECT_TRUE(answer->error().starts_with("Databento request failed: ")) << answer->error();
  // The certificate is checked during the TLS handshake, before any HTTP is sent, so the server
  // never sees the request or the key in its header.
  EXPECT_TRUE(fake.requests().empty());
}

// A redirect counts as an ordinary answer: 302 comes back as the status with ok() true, like the
// 401 and 422 cases above.
TEST(DatabentoFetch, RedirectIsAnsweredNotFollowed) {
  HttpsFake elsewhere(ok_reply);
  HttpsFake fake([&](const RecordedRequest&) { return FakeReply{302, ""}; });
  // The reply carries no Location of its own here; what matters is that the
  // client does not go on, so the key reaches no second server.
  test::TestApp app(settings_for(fake));
  auto answer = fetch(app, call("GET", "metadata.list_datasets"));
  ASSERT_TRUE(answer && answer->ok());
  EXPECT_EQ(answer->value()["status"], 302);
  EXPECT_TRUE(elsewhere.requests().empty());
}

// Checks that waiting on one server does not block the thread: both calls share a single
// io_context, and the second has to finish while the first is still pending.
TEST(DatabentoFetch, HungRequestDoesNotHoldUpOthers) {
  HttpsFake hung([](const RecordedRequest&) { return FakeReply{200, "", false, true}; });
  HttpsFake quick(ok_reply);
  // Both apps are declared before `io`, so they outlive any coroutine still suspended in it, which
  // refers to them.
  test::TestApp hung_app(settings_for(hung));
  test::TestApp quick_app(settings_for(quick));

  // One thread runs both calls, as a small worker pool would. The second call
  // starts once the first is waiting on a server that never answers.
  asio::io_context io;
  std::optional<Answer> first, second;
  // Runs the context in slices of up to 20 ms so that the condition is checked again even when no
  // handler is ready. That matters for the first wait, whose condition changes on the fake
  // server's thread and not on `io`. The last done() gives the result, so a condition met right at
  // the deadline still counts.
  auto run_until = [&](auto done) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done() && std::chrono::steady_clock::now() < deadline) io.run_one_for(20ms);
    return done();
  };
  spawn(io, hung_app, call("GET", "metadata.list_datasets"), first);
  // Without this wait the second call could start before the first had sent anything, and the test
  // would not show that a waiting call leaves room for others.
  ASSERT_TRUE(run_until([&] { return hung.requests().size() == 1; }));
  spawn(io, quick_app, call("GET", "metadata.list_datasets"), second);
  ASSERT_TRUE(run_until([&] { return second.has_value(); }));
  EXPECT_TRUE(second->ok());
  // The first call must still be open here; had it ended already, the second call's success would
  // prove nothing.
  EXPECT_FALSE(first.has_value());

  // The hung server goes away: the first call ends as a failed request.
  hung.stop();
  // Only the first call is left, so this returns as soon as it notices the closed connection.
  io.run_for(5s);
  ASSERT_TRUE(first.has_value());
  ASSERT_FALSE(first->ok());
  EXPECT_TRUE(first->error().starts_with("Databento request failed: ")) << first->error();
}

// Runs one call with the given limits to its end, for at most five seconds.
std::optional<Answer> fetch_with(test::TestApp& app, DatabentoFetchArgs args, HttpLimits limits) {
  asio::io_context io;
  std::optional<Answer> out;
  // Captures by reference are enough here, unlike in spawn(): the coroutine runs only inside
  // run_for below, while the parameters and `out` are still alive.
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        CommandContext ctx{&app, nullptr, "main"};
        out = co_await databento_fetch_with(ctx, std::move(args), limits);
      },
      asio::detached);
  io.run_for(5s);
  return out;
}

// In each case one limit is short and the others are long, so only the limit under test can end
// the call, and its sentence has to name that limit and its length.
TEST(DatabentoFetch, EveryLimitEndsTheRequestWithItsOwnSentence) {
  // A server that takes the connection but never speaks TLS.
  asio::io_context idle;
  // The system completes the TCP connection from the listen backlog though accept is never called
  // and `idle` never runs. The client therefore gets as far as the TLS handshake, which shows that
  // the connect limit covers the handshake too.
  asio::ip::tcp::acceptor silent(idle, {asio::ip::make_address("127.0.0.1"), 0});
  HttpsFake hangs([](const RecordedRequest&) { return FakeReply{200, "", false, true}; });
  HttpsFake stalls([](const RecordedRequest&) {
    FakeReply r{200, std::string(4000, 'x')};
    // The head arrives and the body then stops coming, so the request part has succeeded and the
    // error is a read failure.
    r.stall_body = true;
    return r;
  });
  struct Case {
    const char* what;
    json settings;
    HttpLimits limits;
    const char* error;
  };
  // The limits are given in the order connect, whole, stall. The sentences show the length in
  // seconds: 300ms becomes "0.3 seconds", 700ms "0.7 seconds" and 1s the singular "1 second".
  const Case cases[] = {
      {"no TLS answer: the connect limit",
       json{{kDatabentoBaseSetting, "https://127.0.0.1:" + std::to_string(silent.local_endpoint().port())}},
       {300ms, 10s, 10s},
       "Databento request failed: no connection within 0.3 seconds"},
      {"no answer to the request: the whole-request limit",
       settings_for(hangs),
       {2s, 700ms, 10s},
       "Databento request failed: no complete answer within 0.7 seconds"},
      {"a body that stops coming: the stall limit",
       settings_for(stalls),
       {2s, 10s, 1s},
       "Databento response read failed: the server sent nothing for 1 second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestApp app(c.settings);
    auto answer = fetch_with(app, call("GET", "metadata.list_datasets"), c.limits);
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->error(), c.error);
  }
}

TEST(DatabentoFetch, ABodyOverTheLimitIsRefusedBeforeItIsHeld) {
  // 64 KiB kept at most: an answer that announces more is refused at its head,
  // one that does not announce its length once the bytes pass the limit
  // (the server sends 4 MiB and closes).
  const std::size_t limit = 64 * 1024;
  // An empty `kept` means the call must be refused; a number means it must be answered with a body
  // of exactly that length.
  struct Case {
    const char* what;
    FakeReply reply;
    std::optional<std::size_t> kept;  // the body's length when answered
  };
  FakeReply unannounced{200, std::string(4 * 1024 * 1024, 'y')};
  unannounced.unannounced = true;
  // The limit is inclusive: 65536 bytes pass and 65537 are refused. The 500 case shows that size
  // is checked whatever the status, although an error status within the limit would be passed on
  // as an answer.
  const Case cases[] = {
      {"announced, one byte over", {200, std::string(limit + 1, 'x')}, std::nullopt},
      {"announced, far over, with an error status", {500, std::string(1024 * 1024, 'x')}, std::nullopt},
      {"not announced, far over", unannounced, std::nullopt},
      {"announced, exactly the limit", {200, std::string(limit, 'x')}, limit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HttpsFake fake([&](const RecordedRequest&) { return c.reply; });
    test::TestApp app(settings_for(fake));
    // Only the body limit changes; the time limits keep their defaults.
    HttpLimits limits;
    limits.max_body = limit;
    auto answer = fetch_with(app, call("POST", "timeseries.get_range", {{"dataset", "GLBX.MDP3"}}), limits);
    ASSERT_TRUE(answer.has_value());
    if (c.kept) {
      ASSERT_TRUE(answer->ok()) << answer->error();
      EXPECT_EQ(answer->value()["body"].get<std::string>().size(), *c.kept);
      continue;
    }
    ASSERT_FALSE(answer->ok());
    // 64 KiB is less than one megabyte, so the limit is written out in bytes; the 2 MB limit
    // further down is named in megabytes.
    EXPECT_EQ(answer->error(),
              "Databento's answer is larger than 65536 bytes, the most this program takes at once; ask for a shorter "
              "range.");
  }
  // The production limit, named in megabytes.
  HttpsFake big([](const RecordedRequest&) { return FakeReply{200, std::string(3 * 1024 * 1024, 'z')}; });
  test::TestApp app(settings_for(big));
  auto answer = fetch_with(app, call("GET", "metadata.list_datasets"),
                           databento_limits_from(json{{kDatabentoMaxBodySetting, 2}}));
  ASSERT_TRUE(answer.has_value());
  ASSERT_FALSE(answer->ok());
  EXPECT_EQ(answer->error(),
            "Databento's answer is larger than 2 MB, the most this program takes at once; ask for a shorter range.");
}

// Refusal happens while the request is being built: a bad base address or endpoint must never put
// the key on the wire, which the empty request list at the end confirms.
TEST(DatabentoFetch, UnsafeAddressesAndPathsAreRefusedBeforeSending) {
  HttpsFake fake(ok_reply);
  struct Case {
    const char* base;
    const char* path;
    const char* error;
  };
  // The table below keeps only const char* pointers, so these strings need names and must live as
  // long as it does; c_str() on a temporary would dangle.
  const std::string path_error =
      "Databento request refused: the endpoint must be a method name such as \"metadata.get_cost\".";
  const std::string base_error = "The Databento historical API address must be an https:// address.";
  const std::string https = fake.base_url();
  const std::string http = "http://127.0.0.1:" + std::to_string(fake.port());
  // An accepted endpoint is a group and a method joined by a dot. The rows break that with an
  // empty path, a missing part on either side of the dot, or characters that mean something in a
  // URL such as "/", "?", "#", "@" and a space.
  const Case cases[] = {
      {http.c_str(), "metadata.get_cost", base_error.c_str()},
      {"ftp://127.0.0.1", "metadata.get_cost", base_error.c_str()},
      {https.c_str(), "", path_error.c_str()},
      {https.c_str(), "metadata", path_error.c_str()},
      {https.c_str(), "metadata.", path_error.c_str()},
      {https.c_str(), "../v1/metadata.get_cost", path_error.c_str()},
      {https.c_str(), "metadata.get_cost?key=x", path_error.c_str()},
      {https.c_str(), "metadata.get_cost#x", path_error.c_str()},
      {https.c_str(), "metadata/get_cost", path_error.c_str()},
      {https.c_str(), "@evil.example.get", path_error.c_str()},
      {https.c_str(), "metadata.get cost", path_error.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " " + c.path);
    test::TestApp app(json{{kDatabentoBaseSetting, c.base}, {kDatabentoCaFileSetting, fake.ca_file().string()}});
    auto answer = fetch(app, call("POST", c.path));
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->error(), c.error);
  }
  // Checked once after the loop, so it covers every case that pointed at this server.
  EXPECT_TRUE(fake.requests().empty());
}

// The whole-request setting is in seconds and the body setting in megabytes of 1024 * 1024 bytes,
// so 64 gives 67108864 bytes.
TEST(DatabentoFetch, ProductionLimitsAndTheWholeRequestSetting) {
  HttpLimits production = databento_limits_from(json::object());
  EXPECT_EQ(production.connect, 10s);
  EXPECT_EQ(production.whole, 300s);
  EXPECT_EQ(production.stall, 30s);
  EXPECT_EQ(production.max_body, std::size_t{512} * 1024 * 1024);
  EXPECT_EQ(databento_limits_from(json{{kDatabentoWholeSetting, 60}}).whole, 60s);
  EXPECT_EQ(databento_limits_from(json{{kDatabentoMaxBodySetting, 64}}).max_body, std::size_t{64} * 1024 * 1024);
  // Zero, a negative number, a string and a fraction are not converted or rounded: each leaves the
  // default in force, so a bad setting can neither switch a limit off nor fail the call.
  for (json bad : {json(0), json(-5), json("60"), json(1.5)}) {
    SCOPED_TRACE(bad.dump());
    EXPECT_EQ(databento_limits_from(json{{kDatabentoWholeSetting, bad}}).whole, 300s);
    EXPECT_EQ(databento_limits_from(json{{kDatabentoMaxBodySetting, bad}}).max_body, production.max_body);
  }
  // A number that is too large also falls back to the default of 512 MB; it is not clamped to the
  // highest accepted value.
  EXPECT_EQ(databento_limits_from(json{{kDatabentoMaxBodySetting, 16385}}).max_body, production.max_body);
}

// Only builds requests and sends nothing, so it can name the real service address without touching
// the network.
TEST(DatabentoFetch, ProductionAddressIsTheDefault) {
  auto request = build_databento_request(json::object(), call("GET", "metadata.get_dataset_range", {{"dataset", "X"}}));
  ASSERT_TRUE(request.ok());
  EXPECT_EQ(request->url, "https://hist.databento.com/v0/metadata.get_dataset_range?dataset=X");
  // An empty path means that no CA file of its own was configured.
  EXPECT_TRUE(request->ca_file.empty());

  // A trailing slash on a configured base does not double the separator.
  auto slashed = build_databento_request(json{{kDatabentoBaseSetting, "https://hist.example/"}},
                                         call("POST", "metadata.get_cost", {{"a", "1"}}));
  ASSERT_TRUE(slashed.ok());
  EXPECT_EQ(slashed->url, "https://hist.example/v0/metadata.get_cost");
  // For POST the pairs go into the form body only; the URL above has no query.
  EXPECT_EQ(slashed->form_body, "a=1");
}

}  // namespace
}  // namespace vm
