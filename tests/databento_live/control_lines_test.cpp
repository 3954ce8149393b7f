/*
 * Checks the text side of a live session: the answer to a login challenge, the reading and writing
 * of control lines, and the wording of client errors. Expected lines are spelled out in full, so a
 * changed field order or a lost closing newline fails. The exchange tests drive AuthExchange as a
 * caller would, one received line at a time, and look at the kind of the returned step before they
 * read its text, session id or error.
 */
#include "databento_live/control_lines.h"

#include <gtest/gtest.h>

#include "databento_live/cram.h"

namespace vm::db {
namespace {

constexpr const char* kVectorKey = "db-89s9vCvwDDKPdQJ5Pb30Fyj9mNUM6";
constexpr const char* kVectorChallenge = "j5pwMHz6vwXruJM4cOwQrQeQE0bImIzT";
// The answer is 64 hex digits, a hyphen and the last five characters of the key, so that tail
// travels in clear text.
constexpr const char* kVectorResponse = "6d3c875bb9f8cf503c3ed83ee5f476a3ad53f0c67706c51cf42d2db5ad8ff5a9-mNUM6";

TEST(Cram, PublishedVector) { EXPECT_EQ(cram_response(kVectorChallenge, kVectorKey), kVectorResponse); }

// The cases with a blank, a line break, a separator or a non-ASCII letter keep the length at 32
// bytes (the accented letter takes two), so a length check alone cannot refuse them. A '|' in the
// last five characters would split the auth line into one field too many.
TEST(Cram, KeyForm) {
  struct Case {
    const char* note;
    std::string key;
    bool ok;
  } cases[] = {
      {"the published test key", kVectorKey, true},
      {"one short", std::string(kVectorKey).substr(1), false},
      {"one long", std::string(kVectorKey) + "x", false},
      {"blank inside", "db-89s9vCvwDDKPdQJ5Pb30 yj9mNUM6", false},
      {"line break", "db-89s9vCvwDDKPdQJ5Pb30\nyj9mNUM6", false},
      {"field separator in the sent tail", "db-89s9vCvwDDKPdQJ5Pb30Fyj9m|UM6", false},
      {"non-ASCII", "db-89s9vCvwDDKPdQJ5Pb30Fyj9mNU\xc3\xa9", false},
  };
  for (const auto& c : cases) {
    auto problem = key_form_problem(c.key);
    EXPECT_EQ(!problem.has_value(), c.ok) << c.note;
    if (problem) {
      EXPECT_EQ(problem->find(c.key), std::string::npos) << "the text must not repeat the key";
    }
  }
}

TEST(ControlLines, ParseFields) {
  auto f = parse_control_line("success=0|error=Unknown key|session_id=\r");
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(control_value(f, "success"), "0");
  EXPECT_EQ(control_value(f, "error"), "Unknown key");
  // A field that is present but empty gives an empty value, unlike the absent one below. The
  // carriage return at the line's end has to be cut off first, or it would become the value.
  EXPECT_EQ(control_value(f, "session_id"), "");
  EXPECT_FALSE(control_value(f, "cram"));
  // A value may itself hold '=' (only the first one splits).
  EXPECT_EQ(control_value(parse_control_line("cram=ab=cd"), "cram"), "ab=cd");
}

TEST(ControlLines, Separators) {
  for (std::string bad : {"ES,NQ", "ES|x", "a=b", "ES\r", "ES\n"}) EXPECT_TRUE(holds_control_separator(bad)) << bad;
  for (std::string good : {"ESZ4", "GLBX.MDP3", "ES.FUT", "BRN FMZ0024!"})
    EXPECT_FALSE(holds_control_separator(good)) << good;
}

TEST(ControlLines, Lines) {
  EXPECT_EQ(
      auth_line(kVectorChallenge, kVectorKey, "GLBX.MDP3", 10),
      std::string("auth=") + kVectorResponse + "|dataset=GLBX.MDP3|encoding=dbn|ts_out=0|heartbeat_interval_s=10\n");
  EXPECT_EQ(subscription_line("ESZ4", std::nullopt), "schema=trades|stype_in=raw_symbol|symbols=ESZ4\n");
  // All 19 digits must survive: a trip through double, whose steps are 256 at this size, would
  // change the last ones.
  EXPECT_EQ(subscription_line("ESZ4", EpochNanos{1700000000123456790}),
            "schema=trades|stype_in=raw_symbol|symbols=ESZ4|start=1700000000123456790\n");
  EXPECT_EQ(start_session_line(), "start_session=1\n");
}

TEST(ControlLines, DecimalOf128BitNanos) {
  // About -3.8e20, beyond the 64-bit range of roughly 9.2e18, so the product must be formed in 128
  // bits.
  EpochNanos min_start = EpochNanos{-377705116800000} * 1000000;
  EXPECT_EQ(to_decimal(min_start), "-377705116800000000000");
  EXPECT_EQ(to_decimal(EpochNanos{253402300799999} * 1000000), "253402300799999000000");
  EXPECT_EQ(to_decimal(0), "0");
  EXPECT_EQ(to_decimal(-7), "-7");
  // This is -2^127, reached by doubling -2^126 because 2^127 itself does not fit the signed type.
  // For the same reason to_decimal cannot simply negate its argument and print the digits.
  EpochNanos lowest = -(static_cast<EpochNanos>(1) << 126) * 2;
  EXPECT_EQ(to_decimal(lowest), "-170141183460469231731687303715884105728");
}

TEST(AuthExchange, SuccessAfterGreeting) {
  AuthExchange auth(kVectorKey, "GLBX.MDP3", 10);
  using K = AuthExchange::Step::Kind;
  EXPECT_EQ(auth.on_line("lsg_version=0.6.0").kind, K::need_line);
  auto sent = auth.on_line(std::string("cram=") + kVectorChallenge);
  ASSERT_EQ(sent.kind, K::send);
  EXPECT_EQ(sent.text.rfind(std::string("auth=") + kVectorResponse + "|", 0), 0u);
  EXPECT_EQ(sent.text.find(kVectorKey), std::string::npos) << "the key itself is never sent";
  auto done = auth.on_line("success=1|session_id=5678");
  ASSERT_EQ(done.kind, K::done);
  EXPECT_EQ(done.session_id, "5678");
  EXPECT_TRUE(auth.finished());
}

TEST(AuthExchange, Refusals) {
  using K = AuthExchange::Step::Kind;
  struct Case {
    const char* reply;
    ClientErrorKind kind;
    const char* display;
  } cases[] = {
      {"success=0|error=Unknown API key", ClientErrorKind::auth_failed, "authentication failed: Unknown API key"},
      {"success=0", ClientErrorKind::auth_failed, "authentication failed: the gateway gave no reason"},
      {"session_id=1", ClientErrorKind::internal,
       "internal error: the gateway answered the authentication without a result"},
  };
  for (const auto& c : cases) {
    AuthExchange auth(kVectorKey, "GLBX.MDP3", 10);
    // No greeting comes first here: the challenge alone is enough to move the exchange on to
    // sending.
    ASSERT_EQ(auth.on_line("cram=abc").kind, K::send);
    auto step = auth.on_line(c.reply);
    ASSERT_EQ(step.kind, K::failed) << c.reply;
    EXPECT_EQ(step.error.kind, c.kind) << c.reply;
    EXPECT_EQ(step.error.display(), c.display);
  }
}

TEST(ClientError, TextsAndFatality) {
  struct Case {
    ClientError e;
    const char* text;
    // The expected ends_task(): true for a bad argument, a refused login and a login timeout,
    // false for the other kinds listed, a connect timeout included.
    bool ends;
  } cases[] = {
      {bad_argument("key", "expected a key of 32 characters"), "bad argument `key`: expected a key of 32 characters",
       true},
      {client_error(ClientErrorKind::io, "connection reset"), "I/O error: connection reset", false},
      {client_error(ClientErrorKind::internal, "x"), "internal error: x", false},
      {client_error(ClientErrorKind::dbn, "y"), "DBN error: y", false},
      {client_error(ClientErrorKind::auth_failed, "z"), "authentication failed: z", true},
      {client_error(ClientErrorKind::heartbeat_timeout, "30s"), "heartbeat timeout: no data received for 30s", false},
      {client_error(ClientErrorKind::connect_timeout, "10s"), "connect timeout: failed to connect within 10s", false},
      {client_error(ClientErrorKind::auth_timeout, "10s"), "auth timeout: authentication did not complete within 10s",
       true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.e.display(), c.text);
    EXPECT_EQ(c.e.ends_task(), c.ends) << c.text;
  }
}

}  // namespace
}  // namespace vm::db
