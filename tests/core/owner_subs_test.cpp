/*
 * Checks how chart subscriptions are tied to owners and which event names are accepted. An owner
 * is a window such as main, or a tab in it such as main/t1. Releasing a window also frees its
 * tabs, while a claim treats a tab as a separate owner. In both cases entries stay in the list and
 * only their owner changes, so positions remain valid.
 */
#include "core/owner_subs.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/event_sink.h"

namespace vm {
namespace {

// The functions under test work on a caller's own entry type; this one has the owner they change
// and a symbol for the match.
struct Sub {
  std::optional<std::string> owner;
  std::string symbol;
};

TEST(ReleaseOwnerSubs, Table) {
  struct Case {
    const char* what;
    std::vector<std::optional<std::string>> owners;
    const char* released;
    std::size_t count;
    std::vector<std::optional<std::string>> after;
  };
  using O = std::optional<std::string>;
  // A tab is matched by the owner, a slash and at least one more character. That is why main2 and
  // "main/" survive a release of main, and main/t10 a release of main/t1.
  const Case cases[] = {
      {"exact owner", {O("main"), O("chart-2")}, "main", 1, {O(), O("chart-2")}},
      {"tab owners under the window", {O("main/t1"), O("main/t2"), O("main")}, "main", 3, {O(), O(), O()}},
      {"prefix without slash is another owner", {O("main2"), O("mainx/t")}, "main", 0, {O("main2"), O("mainx/t")}},
      {"slash with nothing after is not a tab", {O("main/")}, "main", 0, {O("main/")}},
      {"tab owner releases only itself",
       {O("main/t1"), O("main/t10"), O("main")},
       "main/t1",
       1,
       {O(), O("main/t10"), O("main")}},
      {"empty owner selects nothing", {O(""), O("main")}, "", 0, {O(""), O("main")}},
      {"subscriptions without owner stay", {O(), O("chart-3")}, "chart-3", 1, {O(), O()}},
      {"no subscriptions", {}, "main", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Sub> subs;
    for (const auto& o : c.owners) subs.push_back({o, ""});
    // The count covers the entries that lost their owner, not removed ones, hence the unchanged
    // size checked next.
    EXPECT_EQ(release_owner_subs(subs, c.released), c.count);
    ASSERT_EQ(subs.size(), c.after.size());
    for (std::size_t i = 0; i < subs.size(); ++i) EXPECT_EQ(subs[i].owner, c.after[i]) << i;
  }
}

TEST(ClaimForOwner, OneOwnerHoldsOneSymbol) {
  using O = std::optional<std::string>;
  struct Case {
    const char* what;
    std::vector<Sub> before;
    const char* symbol;
    bool taken;
    std::optional<std::size_t> at;
    std::vector<O> owners_after;
  };
  // The position is that of the entry with the wanted symbol, filled in even when another owner
  // holds it. A refusal must come before the old entry lets go, otherwise main would lose ES
  // without getting NQ. For a new symbol no entry is added, so the position is empty.
  const Case cases[] = {
      {"a new symbol: the owner's old entry lets go",
       {{O("main"), "ES"}, {O("chart-2"), "NQ"}},
       "CL",
       false,
       std::nullopt,
       {O(), O("chart-2")}},
      {"the owner's own symbol again", {{O("main"), "ES"}}, "ES", false, 0u, {O("main")}},
      {"an ownerless entry is taken over, the old one lets go",
       {{O("main"), "ES"}, {O(), "NQ"}},
       "NQ",
       false,
       1u,
       {O(), O("main")}},
      {"another owner's symbol is refused and nothing changes",
       {{O("main"), "ES"}, {O("chart-2"), "NQ"}},
       "NQ",
       true,
       1u,
       {O("main"), O("chart-2")}},
      {"a tab of the same window is another owner", {{O("main/tab-2"), "ES"}}, "ES", true, 0u, {O("main/tab-2")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Sub> subs = c.before;
    OwnerClaim claim = claim_for_owner(subs, "main", [&](const Sub& s) { return s.symbol == c.symbol; });
    EXPECT_EQ(claim.taken, c.taken);
    EXPECT_EQ(claim.at, c.at);
    ASSERT_EQ(subs.size(), c.owners_after.size());
    for (std::size_t i = 0; i < subs.size(); ++i) EXPECT_EQ(subs[i].owner, c.owners_after[i]) << i;
  }
  EXPECT_EQ(symbol_taken_text("NQ"), "NQ is already being used by another chart. Pick a different ticker.");
}

// Besides letters and digits, the accepted names use dash, slash, colon and underscore. Blanks,
// quotes, brackets and non-ASCII letters are refused, as is an empty name.
TEST(EventNames, OnlyTheAllowedCharacters) {
  EXPECT_TRUE(is_valid_event_name("vm-rth-trades"));
  EXPECT_TRUE(is_valid_event_name("a/b:c_d-9"));
  EXPECT_FALSE(is_valid_event_name(""));
  EXPECT_FALSE(is_valid_event_name("vm bar"));
  EXPECT_FALSE(is_valid_event_name("x');alert(1);('"));
  EXPECT_FALSE(is_valid_event_name("vm-b\xC3\xA4r"));
}

}  // namespace
}  // namespace vm
