// rth_list_systems through the dispatcher, against the local gateway.
#include <gtest/gtest.h>

#include "gateway_support.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using testing::FakeScript;
using testing::FeedHarness;
using testing::GatewayFake;

// Makes the client trust the fake gateway's own certificate. Without this setting the TLS
// handshake fails, as the last test here shows.
nlohmann::json trust(const GatewayFake& fake) { return {{"rithmicCaFile", fake.ca_file().string()}}; }

TEST(RthListSystems, AnswersTheGatewaysSystemsAndCloses) {
  GatewayFake fake([](int) { return FakeScript{}; });
  FeedHarness h(trust(fake));
  auto a = h.call("rth_list_systems", {{"url", fake.url()}});
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a->dump(),
            R"({"systems":["Rithmic Test","Rithmic Paper Trading","Rithmic 01"],"aggregated":[true,false,true]})");
  // One request, no login, and the connection is closed afterwards.
  auto got = fake.received();
  // An ASSERT, because the next line indexes the first element.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].template_id, 16);
  // The fake may notice the close only after the answer has been returned, so this waits instead
  // of checking once.
  EXPECT_TRUE(fake.wait_until([&] { return fake.ended() == 1; }, 3s));
}

TEST(RthListSystems, ListsAreCopiedAsTheyCome) {
  GatewayFake fake([](int) {
    FakeScript s;
    s.system_names = {"A", "B"};
    // Two names with no flags: the empty list is passed on, neither padded to two entries nor
    // refused. Readers of the answer therefore cannot assume that both lists have the same length.
    s.aggregated = {};
    return s;
  });
  FeedHarness h(trust(fake));
  auto a = h.call("rth_list_systems", {{"url", fake.url()}});
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a->dump(), R"({"systems":["A","B"],"aggregated":[]})");
}

TEST(RthListSystems, NamesThatAreNotTextAreRefused) {
  GatewayFake fake([](int) {
    FakeScript s;
    // One bad name refuses the whole list, including the valid name beside it. The JSON library's
    // dump() throws on such bytes by default, so they must not reach the answer.
    s.system_names = {"Rithmic Test", std::string("bad \xff name")};
    return s;
  });
  FeedHarness h(trust(fake));
  auto a = h.call("rth_list_systems", {{"url", fake.url()}});
  ASSERT_FALSE(a.ok());
  EXPECT_NE(a.error().find("UTF-8"), std::string::npos) << a.error();
}

TEST(RthListSystems, BlankAddressMeansTheDefaultGateway) {
  GatewayFake fake([](int) { return FakeScript{}; });
  nlohmann::json settings = trust(fake);
  // The default points at the fake, so the blank addresses below stay on this machine.
  settings["rithmicDefaultGateway"] = fake.url();
  FeedHarness h(settings);
  // A missing, null, empty or blank address selects the default. The last row is a real address
  // with spaces around it, which must be trimmed before use.
  for (nlohmann::json args : {nlohmann::json::object(), nlohmann::json{{"url", nullptr}}, nlohmann::json{{"url", ""}},
                              nlohmann::json{{"url", "  \t "}}, nlohmann::json{{"url", "  " + fake.url() + "  "}}}) {
    auto a = h.call("rth_list_systems", args);
    ASSERT_TRUE(a.ok()) << args.dump() << ": " << a.error();
    EXPECT_EQ((*a)["systems"].size(), 3u) << args.dump();
  }
  // Five rows make five connections: each call asks the gateway afresh and no list is reused.
  EXPECT_EQ(fake.connections(), 5);
}

TEST(RthListSystems, OnlySecureWebSocketAddresses) {
  GatewayFake fake([](int) { return FakeScript{}; });
  FeedHarness h(trust(fake));
  const std::string rest = fake.url().substr(6);
  for (std::string url : {"WSS://" + rest, "ws://" + rest, std::string("wss:"), "https://" + rest, std::string("x")}) {
    auto a = h.call("rth_list_systems", {{"url", url}});
    ASSERT_FALSE(a.ok()) << url;
    EXPECT_EQ(a.error(), "The Rithmic gateway address must start with wss://.") << url;
  }
  // The address is checked before any connection is attempted.
  EXPECT_EQ(fake.connections(), 0);
}

TEST(RthListSystems, GatewayAnswersThatAreNotAList) {
  struct Case {
    FakeScript::Systems systems;
    // The first text carries the gateway's own error message behind a prefix; the second is fixed
    // wording for a reply of the wrong kind.
    std::string text;
  } cases[] = {
      {FakeScript::Systems::error, "Rithmic: the system list is not available"},
      {FakeScript::Systems::unexpected, "Rithmic answered the system list with an unexpected message."},
  };
  for (const auto& c : cases) {
    // Capturing c by reference works because the fake is destroyed at the end of each turn, before
    // c goes away.
    GatewayFake fake([&](int) {
      FakeScript s;
      s.systems = c.systems;
      return s;
    });
    FeedHarness h(trust(fake));
    auto a = h.call("rth_list_systems", {{"url", fake.url()}});
    ASSERT_FALSE(a.ok()) << c.text;
    EXPECT_EQ(a.error(), c.text);
  }
}

TEST(RthListSystems, SilenceHitsTheLimitAndTheSocketIsClosed) {
  GatewayFake fake([](int) {
    FakeScript s;
    s.systems = FakeScript::Systems::silent;
    return s;
  });
  FeedHarness h(trust(fake));  // the list limit is 300 ms here
  const auto started = std::chrono::steady_clock::now();
  auto a = h.call("rth_list_systems", {{"url", fake.url()}});
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "Rithmic did not answer the system list in time.");
  // The clock also covers connecting, and a loaded machine may add more, so only the lower bound
  // is checked.
  EXPECT_GE(took, 300ms);
  EXPECT_TRUE(fake.wait_until([&] { return fake.ended() == 1; }, 3s)) << "the connection stayed open";
}

TEST(RthListSystems, ConnectLimitAndTls) {
  {
    GatewayFake fake([](int) {
      FakeScript s;
      s.stall_tls = true;
      return s;
    });
    RthLimits limits = testing::fast_limits();
    // Only the connect limit is shortened. The TLS handshake stalls here, so the timeout shows
    // that the handshake counts towards that limit.
    limits.connect = 200ms;
    FeedHarness h(trust(fake), limits);
    auto a = h.call("rth_list_systems", {{"url", fake.url()}});
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), "Connecting to " + fake.url() + " timed out.");
    EXPECT_TRUE(fake.wait_until([&] { return fake.ended() == 1; }, 10s));  // a hang guard: slow under the sanitizers
  }
  {
    // Without the test's certificate in the trust store the gateway is refused.
    GatewayFake fake([](int) { return FakeScript{}; });
    FeedHarness h(nlohmann::json::object());
    auto a = h.call("rth_list_systems", {{"url", fake.url()}});
    ASSERT_FALSE(a.ok());
    // rfind with position 0 tests for a prefix. The detail that follows comes from the TLS library
    // and is left open.
    EXPECT_EQ(a.error().rfind("connection failed: TLS handshake with 127.0.0.1:" + std::to_string(fake.port()), 0), 0u)
        << a.error();
    // The handshake fails before any request is sent, so the fake has received nothing.
    EXPECT_TRUE(fake.received().empty());
  }
}

}  // namespace
}  // namespace vm
