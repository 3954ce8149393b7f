/*
 * Runs the connection doctor against fake gateways on the loopback address and checks the JSON
 * report it builds. The doctor first probes the listed ports over TCP, then tries an API handshake
 * on the accepting ports in order until one completes, and last sends one small history request on
 * that connection if a whole contract was named. A stage that does not run leaves its key out of
 * the report, so many tests compare the full text. Connection counts on the fakes show that what
 * the doctor opened is also closed and that a shared connection is left alone.
 */
#include "chart_feed/doctor.h"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <nlohmann/json.hpp>

#include "chart_feed/connection.h"
#include "chart_feed/ib_support.h"

namespace vm {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using json = nlohmann::ordered_json;
using test::FakeBar;
using test::FakeFields;
using test::RefusedPort;
using test::TwsFake;
using test::TwsFakeMode;
using Replies = std::vector<FakeFields>;

// The time is in epoch seconds, so this counts as an intraday row and survives the conversion. A
// row with a plain date would be dropped and the bar check would fail.
const FakeBar kMinute{"1797206400", "6000", "6001", "5999", "6000.5", "12"};

// The reply repeats the id from field 1 of the request, which ties it to the request that is
// waiting.
void answer_bars(TwsFake& fake, std::vector<FakeBar> rows) {
  fake.answer("20", [rows](const FakeFields& f) { return Replies{test::fake_historical_data(f[1], rows)}; });
}

IbDoctorArgs doctor_args(std::vector<std::uint16_t> ports, std::optional<std::string> symbol = std::nullopt,
                         std::optional<std::string> exchange = std::nullopt,
                         std::optional<std::string> month = std::nullopt) {
  // The client id 907 is fixed here and comes back in the checks of the first message that a fake
  // receives.
  return IbDoctorArgs{"127.0.0.1", std::move(ports), 907, std::move(symbol), std::move(exchange), std::move(month)};
}

// The blanks and the lower case are deliberate: tests that use this contract also check that it
// reaches the wire as ES, CME and 202609.
IbDoctorArgs with_contract(std::vector<std::uint16_t> ports) {
  return doctor_args(std::move(ports), "es ", " cme", " 202609 ");
}

std::string port_text(std::uint16_t p) { return std::to_string(p); }

class IbDoctor : public ::testing::Test {
 protected:
  // Calls the doctor directly with these limits and without a shared connection. The silent cases
  // wait until a limit runs out, so larger limits make the tests slower.
  json run(IbDoctorArgs args) { return to_json(pool.run(ib_doctor_run(std::move(args), limits))); }
  const std::string os = build_platform_text();
  IbLimits limits = test::fast_ib_limits();
  test::Pool pool;
};

TEST_F(IbDoctor, OnlyOnePortListening) {
  TwsFake fake;
  answer_bars(fake, {kMinute});
  RefusedPort a, b, c;
  auto report = run(with_contract({fake.port(), a.port(), b.port(), c.port()}));

  // The local end of the probe: our loopback address and a port of our own.
  ASSERT_TRUE(report.contains("localAddress")) << report.dump();
  const std::string local = report["localAddress"];
  // The prefix is ten characters long, so substr(10) below is the port number. The system picks
  // that port, so its value cannot be fixed in the test and is put into the expected text as
  // found.
  ASSERT_EQ(local.rfind("127.0.0.1:", 0), 0u) << local;
  EXPECT_NE(std::stoi(local.substr(10)), 0);
  EXPECT_EQ(report.dump(), R"({"ports":[{"port":)" + port_text(fake.port()) +
                               R"(,"tcp":"accepted","handshake":"ok"},{"port":)" + port_text(a.port()) +
                               R"(,"tcp":"refused"},{"port":)" + port_text(b.port()) + R"(,"tcp":"refused"},{"port":)" +
                               port_text(c.port()) + R"(,"tcp":"refused"}],"barCheck":{"ok":true},"os":")" + os +
                               R"(","localAddress":")" + local + R"("})");

  // Its own handshake with the caller's client id, then one small history request.
  EXPECT_EQ(fake.accepts(), 2);
  // Of the two connections accepted, the first was just the TCP probe, so a single handshake is
  // counted.
  EXPECT_EQ(fake.handshakes(), 1);
  EXPECT_EQ(fake.received().at(0), (FakeFields{"71", "2", "907", ""}));
  ASSERT_EQ(fake.received_with("20").size(), 1u);
  auto r = test::read_fake_request(fake.received_with("20")[0]);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->sec_type, "FUT");
  EXPECT_EQ(r->symbol, "ES");
  EXPECT_EQ(r->exchange, "CME");
  EXPECT_EQ(r->currency, "USD");
  EXPECT_EQ(r->month, "202609");
  // An empty end time asks for data up to now, and one day of minute bars keeps the request small.
  EXPECT_EQ(r->params.at("endDateTime"), "");
  EXPECT_EQ(r->params.at("duration"), "1 D");
  EXPECT_EQ(r->params.at("barSize"), "1 min");
  EXPECT_EQ(r->params.at("whatToShow"), "TRADES");
  EXPECT_EQ(r->params.at("useRTH"), "0");
  EXPECT_EQ(r->params.at("formatDate"), "2");
  EXPECT_EQ(r->params.at("keepUpToDate"), "0");
  // Every connection the doctor opened is closed once it answered.
  EXPECT_TRUE(TwsFake::wait_until([&] { return fake.ended() == 2; }));
}

TEST_F(IbDoctor, TwoAcceptingPortsWhoseFirstHandshakeCompletes) {
  TwsFake first, second;
  auto report = run(doctor_args({first.port(), second.port()}));
  EXPECT_EQ(report["ports"].dump(), R"([{"port":)" + port_text(first.port()) +
                                        R"(,"tcp":"accepted","handshake":"ok"},{"port":)" + port_text(second.port()) +
                                        R"(,"tcp":"accepted"}])");
  // A missing key, not a failed check, says that the bar check did not run.
  EXPECT_FALSE(report.contains("barCheck")) << "no contract named";
  // The fake counts a connection once its own thread has taken it, which may
  // be after the doctor has answered.
  EXPECT_TRUE(TwsFake::wait_until([&] { return first.ended() == 2 && second.ended() == 1; }));
  // Both ports are probed, but the handshakes stop at the first success. The second entry
  // therefore has no handshake key, and its fake sees one connection against two on the first.
  EXPECT_EQ(second.accepts(), 1) << "the probe only";
  EXPECT_EQ(second.handshakes(), 0);
}

TEST_F(IbDoctor, AHandshakeTimeoutOnTheFirstPortTriesTheNext) {
  // This fake accepts the connection and then says nothing, so the port counts as accepted and
  // just the handshake times out.
  TwsFake silent({.mode = TwsFakeMode::silent});
  TwsFake fake;
  answer_bars(fake, {kMinute});
  auto report = run(with_contract({silent.port(), fake.port()}));
  EXPECT_EQ(report["ports"].dump(), R"([{"port":)" + port_text(silent.port()) +
                                        R"(,"tcp":"accepted","handshake":"timeout"},{"port":)" +
                                        port_text(fake.port()) + R"(,"tcp":"accepted","handshake":"ok"}])");
  // The bar check runs on the connection whose handshake completed, here the second port, so the
  // earlier timeout does not spoil it.
  EXPECT_EQ(report["barCheck"].dump(), R"({"ok":true})");
  // The abandoned handshake's connection is closed too, not left to the gateway.
  EXPECT_TRUE(TwsFake::wait_until([&] { return silent.accepts() == 2 && silent.ended() == 2; }));
  EXPECT_TRUE(TwsFake::wait_until([&] { return fake.ended() == 2; }));
}

TEST_F(IbDoctor, AFailedHandshakeKeepsTheClientsTextAndTheNextPortIsTried) {
  // This fake refuses the client id during the handshake. Unlike a timeout, a failure with a
  // message is reported as failed, with that message kept word for word under raw.
  TwsFake in_use({.mode = TwsFakeMode::client_id_in_use});
  TwsFake fake;
  auto report = run(doctor_args({in_use.port(), fake.port()}));
  EXPECT_EQ(
      report["ports"].dump(),
      R"([{"port":)" + port_text(in_use.port()) +
          R"(,"tcp":"accepted","handshake":"failed","raw":"IB error 326: Unable to connect as the client id is already in use. Retry with a unique client id."},{"port":)" +
          port_text(fake.port()) + R"(,"tcp":"accepted","handshake":"ok"}])");
  EXPECT_EQ(fake.received().at(0), (FakeFields{"71", "2", "907", ""})) << "the same client id again";
  EXPECT_TRUE(TwsFake::wait_until([&] { return fake.ended() == 2; }));
}

// Even with a whole contract named, no ports means no connection, so both localAddress and
// barCheck are left out.
TEST_F(IbDoctor, AnEmptyPortList) { EXPECT_EQ(run(with_contract({})).dump(), R"({"ports":[],"os":")" + os + R"("})"); }

TEST_F(IbDoctor, NothingAcceptsSoNothingFollows) {
  RefusedPort a;
  // The refusal ends the run: without an accepted connection there is no local address to report,
  // no handshake and no bar check, although the contract is complete.
  auto report = run(with_contract({a.port()}));
  EXPECT_EQ(report.dump(),
            R"({"ports":[{"port":)" + port_text(a.port()) + R"(,"tcp":"refused"}],"os":")" + os + R"("})");
}

TEST_F(IbDoctor, TheBarCheckRunsOnlyWithAHandshakeAndAWholeContract) {
  TwsFake fake;
  answer_bars(fake, {kMinute});
  using S = std::optional<std::string>;
  // Symbol, exchange and month must all be given, and the month must parse. Presence is what
  // counts for the two names: an empty text is passed on, a missing one stops the check.
  struct Case {
    const char* what;
    S symbol, exchange, month;
    bool runs;
  } cases[] = {
      {"no contract", std::nullopt, std::nullopt, std::nullopt, false},
      {"no month", S("ES"), S("CME"), std::nullopt, false},
      {"no symbol", std::nullopt, S("CME"), S("202609"), false},
      {"no exchange", S("ES"), std::nullopt, S("202609"), false},
      {"a month that does not parse", S("ES"), S("CME"), S("2026-09"), false},
      {"a month out of range", S("ES"), S("CME"), S("202613"), false},
      {"empty texts count as present", S(""), S(""), S("202609"), true},
      {"the whole contract", S("ES"), S("CME"), S("202609"), true},
  };
  // One fake serves the whole table, so its count of history requests adds up over the cases. It
  // stays at 0 for the first six rows and reaches 1 and then 2 with the last two.
  std::size_t requests = 0;
  for (const auto& c : cases) {
    auto report = run(doctor_args({fake.port()}, c.symbol, c.exchange, c.month));
    EXPECT_EQ(report.contains("barCheck"), c.runs) << c.what << ": " << report.dump();
    EXPECT_EQ(report["ports"][0]["handshake"], "ok") << c.what << ": the handshake does not depend on the contract";
    if (c.runs) ++requests;
    EXPECT_EQ(fake.received_with("20").size(), requests) << c.what;
  }
  // Index 0 is the request from the row with empty texts, as the rows before it sent none.
  auto r = test::read_fake_request(fake.received_with("20").at(0));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->symbol, "");
  EXPECT_EQ(r->exchange, "");
}

TEST_F(IbDoctor, BarCheckOutcomes) {
  TwsFake fake;
  struct Case {
    const char* what;
    TwsFake::Answerer answer;
    const char* check;
  } cases[] = {
      {"bars", [](const FakeFields& f) { return Replies{test::fake_historical_data(f[1], {kMinute})}; },
       R"({"ok":true})"},
      {"no rows", [](const FakeFields& f) { return Replies{test::fake_historical_data(f[1], {})}; },
       R"({"ok":false,"raw":"IB returned no bars for the request."})"},
      {"rows the conversion drops",
       [](const FakeFields& f) {
         // Both rows arrive but neither can become an intraday bar: the first has a date without a
         // clock time and the second lies exactly on the epoch. The result must read the same as
         // an answer without rows.
         return Replies{test::fake_historical_data(
             f[1], {FakeBar{"20261211", "1", "1", "1", "1", "1"}, FakeBar{"0", "1", "1", "1", "1", "1"}})};
       },
       R"({"ok":false,"raw":"IB returned no bars for the request."})"},
      {"an error",
       [](const FakeFields& f) {
         return Replies{
             test::fake_error(f[1], 162, "Historical Market Data Service error message:HMDS query returned no data")};
       },
       R"({"ok":false,"raw":"IB error 162: Historical Market Data Service error message:HMDS query returned no data"})"},
      {"silence", [](const FakeFields&) { return Replies{}; }, R"({"ok":false,"raw":"The data request timed out."})"},
  };
  for (const auto& c : cases) {
    // Sets the answer anew before the doctor runs, so one fake can play the five outcomes in turn.
    fake.answer("20", c.answer);
    auto report = run(with_contract({fake.port()}));
    EXPECT_EQ(report["barCheck"].dump(), c.check) << c.what;
  }
  // The abandoned request goes with the doctor's connection, which closes.
  EXPECT_TRUE(TwsFake::wait_until([&] { return fake.ended() == fake.accepts(); }));
}

TEST_F(IbDoctor, AHostThatDropsPackets) {
  test::FullListener full;
  // Systems differ in how they treat a connect to a full accept queue. Where the connect gets an
  // answer there is no timeout to observe, so the test is skipped and does not fail.
  if (!full.works()) GTEST_SKIP() << "this system answers connects to a full accept queue";
  auto report = run(with_contract({full.port()}));
  EXPECT_EQ(report.dump(),
            R"({"ports":[{"port":)" + port_text(full.port()) + R"(,"tcp":"timeout"}],"os":")" + os + R"("})");
}

TEST(IbDoctorParts, ConnectFailuresByKind) {
  auto refused = classify_connect_failure(asio::error::connection_refused);
  EXPECT_EQ(refused.tcp, "refused");
  // A refusal is fully told by its own word, so no system message is kept with it.
  EXPECT_FALSE(refused.raw);
  for (boost::system::error_code ec :
       {boost::system::error_code(asio::error::host_not_found),
        boost::system::error_code(asio::error::network_unreachable), boost::system::error_code(asio::error::timed_out),
        boost::system::error_code(asio::error::connection_reset)}) {
    // Other failures share the word error and keep the system's message as the detail. That
    // includes timed_out when the system reports it; the word timeout shows up in the report for
    // the port that gives no answer.
    auto got = classify_connect_failure(ec);
    EXPECT_EQ(got.tcp, "error") << ec.message();
    EXPECT_EQ(got.raw, ec.message());
    EXPECT_FALSE(got.local_address);
  }
}

TEST(IbDoctorParts, AddressTextsAndPlatform) {
  using asio::ip::make_address;
  using asio::ip::tcp;
  EXPECT_EQ(socket_address_text(tcp::endpoint(make_address("192.168.1.20"), 51312)), "192.168.1.20:51312");
  // IPv6 addresses are put in brackets. Without them the port would read as one more group of the
  // address, as with fe80::1:2 and port 7.
  EXPECT_EQ(socket_address_text(tcp::endpoint(make_address("::1"), 51312)), "[::1]:51312");
  EXPECT_EQ(socket_address_text(tcp::endpoint(make_address("fe80::1:2"), 7)), "[fe80::1:2]:7");

  const std::string os = build_platform_text();
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(os, "linux (x86_64)");
#endif
  // The exact text is known for one platform only. Elsewhere just the shape is checked: a name
  // that is not empty, a blank, and something in parentheses at the end.
  const auto open = os.find(" (");
  ASSERT_NE(open, std::string::npos) << os;
  EXPECT_GT(open, 0u);
  EXPECT_EQ(os.back(), ')');
}

TEST(IbDoctorCommand, LeavesTheSharedConnectionAlone) {
  test::IbHarness h;
  h.connect();
  answer_bars(h.fake, {kMinute});
  // The status is taken before the doctor runs and compared as text at the end, so a change in one
  // of its fields would show.
  const auto before = h.status();
  ASSERT_TRUE(before.ok());
  ASSERT_EQ((*before)["connected"], true);

  // The doctor is pointed at the very port that the shared connection uses, which is where the two
  // could get in each other's way.
  auto args = with_contract({h.fake.port()});
  auto answer = h.pool.run(ib_doctor_check(h.ctx(), std::move(args)));
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ((*answer)["ports"][0]["handshake"], "ok");
  EXPECT_EQ((*answer)["barCheck"].dump(), R"({"ok":true})");
  // One handshake belongs to the shared connection and one to the doctor.
  EXPECT_EQ(h.fake.handshakes(), 2) << "a connection of its own";

  // Its probe and its API connection closed; the shared one is still up.
  EXPECT_TRUE(TwsFake::wait_until([&] { return h.fake.ended() == 3; }));
  // Four accepted and three ended leaves one open, the shared connection. The doctor accounts for
  // two of each, its probe and its API connection, so the other two accepts and one end come from
  // connect().
  EXPECT_EQ(h.fake.accepts(), 4);
  EXPECT_EQ(h.status()->dump(), before->dump());
}

}  // namespace
}  // namespace vm
