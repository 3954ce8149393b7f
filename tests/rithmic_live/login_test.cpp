/*
 * Checks resolve_login, which turns a typed request, an optional saved login and a default gateway
 * into either a login to use or an error text. One table lists the inputs with the expected
 * outcome, and a single loop runs each row and compares the result field by field. A successful
 * result also tells the caller whether to store a new record or drop the saved one, so the rows
 * cover that decision too. The last test covers where the default gateway comes from.
 */
#include "rithmic_live/login.h"

#include <gtest/gtest.h>

#include "support/test_app.h"

namespace vm {
namespace {

// Differs from the address in alice(), so the url a row expects shows which source won: typed,
// saved or default.
constexpr const char* kDefault = "wss://default.gw:443";
// Expected for a bad typed address and also for a saved one, so both go through the same rule.
constexpr const char* kNotWss = "The Rithmic gateway address must start with wss://.";

StoredLogin alice() { return StoredLogin{1, "alice", "s3cret", "Rithmic Test", "wss://saved.gw:443"}; }

// What a successful row must produce. An empty save means there is nothing to store, and no row
// expects save and clear together.
struct Want {
  std::string user, password, system, url;
  std::optional<StoredLogin> save;
  bool clear = false;
};

// The five values of req stand in this order: user, password, system, optional address, optional
// remember flag. An absent flag is a third state, different from false.
struct Case {
  const char* what;
  LoginRequest req;
  std::optional<StoredLogin> saved;
  std::optional<Want> want;  // none: an error
  // A row without want must set this, because the loop compares the returned error with it.
  const char* error = nullptr;
};

TEST(ResolveLogin, EveryBranch) {
  const StoredLogin a = alice();
  StoredLogin a_no_url = a;
  // Only the address is blanked, so the user and password still resolve and the row shows where
  // the url then comes from.
  a_no_url.url = "";
  StoredLogin a_http = a;
  // Breaks the wss rule from the saved side: its row types no address, yet still expects kNotWss.
  a_http.url = "https://saved.gw";

  // Whether save is filled depends on a difference from the saved login. With remember set, system
  // "Rithmic Paper" against the saved "Rithmic Test" gives a record to store, while typing the
  // saved address again changes nothing and gives none. For a_no_url the url goes from blank to
  // kDefault, which counts as a change.
  Case cases[] = {
      // The address rule comes first, whatever else is given.
      {"upper-case scheme", {"bob", "pw", "Sys", std::string("WSS://gw"), true}, a, std::nullopt, kNotWss},
      {"plain ws", {"", "", "", std::string("ws://gw"), std::nullopt}, a, std::nullopt, kNotWss},
      {"too short", {"bob", "pw", "Sys", std::string("wss:/"), std::nullopt}, std::nullopt, std::nullopt, kNotWss},

      // Typed password.
      {"typed, no user",
       {"  ", "pw", "Sys", std::nullopt, std::nullopt},
       std::nullopt,
       std::nullopt,
       "Enter your Rithmic username and password first."},
      {"typed, no system",
       {"bob", "pw", " \t", std::nullopt, std::nullopt},
       std::nullopt,
       std::nullopt,
       "Pick a Rithmic system first."},
      {"typed, default gateway, trimmed texts, password kept as is",
       {" bob ", " pw ", " Sys ", std::string("   "), std::nullopt},
       std::nullopt,
       Want{"bob", " pw ", "Sys", kDefault, std::nullopt, false}},
      {"typed, given gateway",
       {"bob", "pw", "Sys", std::string(" wss://gw:443 "), std::nullopt},
       std::nullopt,
       Want{"bob", "pw", "Sys", "wss://gw:443", std::nullopt, false}},
      {"typed, remember, nothing saved",
       {"bob", "pw", "Sys", std::nullopt, true},
       std::nullopt,
       Want{"bob", "pw", "Sys", kDefault, StoredLogin{1, "bob", "pw", "Sys", kDefault}, false}},
      {"typed, remember, same as saved",
       {"alice", "s3cret", "Rithmic Test", std::string("wss://saved.gw:443"), true},
       a,
       Want{"alice", "s3cret", "Rithmic Test", "wss://saved.gw:443", std::nullopt, false}},
      {"typed, remember, other user replaces saved",
       {"bob", "pw", "Sys", std::nullopt, true},
       a,
       Want{"bob", "pw", "Sys", kDefault, StoredLogin{1, "bob", "pw", "Sys", kDefault}, false}},
      {"typed, remember false clears saved",
       {"bob", "pw", "Sys", std::nullopt, false},
       a,
       Want{"bob", "pw", "Sys", kDefault, std::nullopt, true}},
      {"typed, remember false, nothing saved",
       {"bob", "pw", "Sys", std::nullopt, false},
       std::nullopt,
       Want{"bob", "pw", "Sys", kDefault, std::nullopt, false}},
      {"typed, remember absent leaves saved",
       {"bob", "pw", "Sys", std::nullopt, std::nullopt},
       a,
       Want{"bob", "pw", "Sys", kDefault, std::nullopt, false}},

      // No password, a saved login.
      {"saved, other user",
       {" bob ", "", "", std::nullopt, std::nullopt},
       a,
       std::nullopt,
       "Enter the password for bob. The saved Rithmic login is for alice."},
      {"saved, same user",
       {"alice", "", "", std::nullopt, std::nullopt},
       a,
       Want{"alice", "s3cret", "Rithmic Test", "wss://saved.gw:443", std::nullopt, false}},
      {"saved, empty user, other system",
       {"", "", " Rithmic Paper ", std::nullopt, std::nullopt},
       a,
       Want{"alice", "s3cret", "Rithmic Paper", "wss://saved.gw:443", std::nullopt, false}},
      {"saved, blank address is the saved one",
       {"", "", "", std::string("  "), std::nullopt},
       a,
       Want{"alice", "s3cret", "Rithmic Test", "wss://saved.gw:443", std::nullopt, false}},
      {"saved, the saved address typed again",
       {"", "", "", std::string("wss://saved.gw:443"), true},
       a,
       Want{"alice", "s3cret", "Rithmic Test", "wss://saved.gw:443", std::nullopt, false}},
      {"saved, remember with a new system saves it",
       {"", "", "Rithmic Paper", std::nullopt, true},
       a,
       Want{"alice", "s3cret", "Rithmic Paper", "wss://saved.gw:443",
            StoredLogin{1, "alice", "s3cret", "Rithmic Paper", "wss://saved.gw:443"}, false}},
      {"saved, remember false never clears here",
       {"", "", "", std::nullopt, false},
       a,
       Want{"alice", "s3cret", "Rithmic Test", "wss://saved.gw:443", std::nullopt, false}},
      // The saved password never goes to another host.
      {"saved, another address",
       {"", "", "", std::string("wss://other.gw:443"), std::nullopt},
       a,
       std::nullopt,
       "Enter your Rithmic password to connect to wss://other.gw:443. The saved login is for wss://saved.gw:443."},
      // A saved login without an address means the default gateway; a non-wss one is not used.
      {"saved without address",
       {"", "", "", std::nullopt, std::nullopt},
       a_no_url,
       Want{"alice", "s3cret", "Rithmic Test", kDefault, std::nullopt, false}},
      {"saved without address, remember stores the default",
       {"", "", "", std::nullopt, true},
       a_no_url,
       Want{"alice", "s3cret", "Rithmic Test", kDefault, StoredLogin{1, "alice", "s3cret", "Rithmic Test", kDefault},
            false}},
      {"saved without address, default typed",
       {"", "", "", std::string(kDefault), std::nullopt},
       a_no_url,
       Want{"alice", "s3cret", "Rithmic Test", kDefault, std::nullopt, false}},
      {"saved non-wss address", {"", "", "", std::nullopt, std::nullopt}, a_http, std::nullopt, kNotWss},

      // No password, nothing saved.
      {"nothing saved, a user",
       {"bob", "", "Sys", std::nullopt, std::nullopt},
       std::nullopt,
       std::nullopt,
       "No saved Rithmic login on this computer. Enter your password."},
      {"nothing saved, no user",
       {"", "", "", std::nullopt, std::nullopt},
       std::nullopt,
       std::nullopt,
       "Enter your Rithmic username and password first."},
  };
  for (const auto& c : cases) {
    auto r = resolve_login(c.req, c.saved, kDefault);
    if (!c.want) {
      // The error is read next, so a success here has to end the test. That also skips the rows
      // after it, and c.what names the one that failed.
      ASSERT_FALSE(r.ok()) << c.what;
      EXPECT_EQ(r.error(), c.error) << c.what;
      // Leaves before the checks below, which dereference want.
      continue;
    }
    // Guards the r-> reads below. The streamed r.error() is evaluated just when the check fails,
    // so it is not read on a success.
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
    EXPECT_EQ(r->user, c.want->user) << c.what;
    EXPECT_EQ(r->password, c.want->password) << c.what;
    EXPECT_EQ(r->system_name, c.want->system) << c.what;
    EXPECT_EQ(r->url, c.want->url) << c.what;
    // Compares optionals: a row expecting nothing to store fails if any record is offered, and the
    // reverse.
    EXPECT_EQ(r->save, c.want->save) << c.what;
    EXPECT_EQ(r->clear, c.want->clear) << c.what;
  }
}

TEST(ResolveLogin, DefaultGatewayIsASetting) {
  test::TestApp plain;
  EXPECT_EQ(rth_default_gateway(plain).rfind("wss://", 0), 0u);
  test::TestApp configured(nlohmann::json{{"rithmicDefaultGateway", "wss://configured:443"}});
  // The configured text must come back unchanged, not merely with the right scheme.
  EXPECT_EQ(rth_default_gateway(configured), "wss://configured:443");
}

}  // namespace
}  // namespace vm
