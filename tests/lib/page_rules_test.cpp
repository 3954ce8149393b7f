// The bridge's guards: which pages are the program's own, where a window may
// go, what a new window may show, and where downloads are saved.
#include "lib/page_rules.h"

#include <gtest/gtest.h>

#include <fstream>

#include "lib/downloads.h"
#include "support/temp_folder.h"

namespace vm {
namespace {

// Each address is put to both is_app_page and navigation_for, since an address that is not an own
// page may still be let through as a download or a mail link.
TEST(PageRules, OwnPagesAndWhereAWindowMayGo) {
  struct Case {
    const char* uri;
    bool own;
    Navigation navigation;
  };
  // The host must match as a whole, so "application" and "app.evil" fail although they begin with
  // "app", and the scheme is matched in lower case only. A blob address is a download only when
  // the address inside it is an own page. A query or fragment changes nothing.
  const Case cases[] = {
      {"vellamont://app/index.html", true, Navigation::follow},
      {"vellamont://app/index.html?view=grid#x", true, Navigation::follow},
      {"vellamont://app", true, Navigation::follow},
      {"vellamont://app/", true, Navigation::follow},
      {"vellamont://application/index.html", false, Navigation::refuse},
      {"vellamont://app.evil/index.html", false, Navigation::refuse},
      {"vellamont://other/index.html", false, Navigation::refuse},
      {"VELLAMONT://app/index.html", false, Navigation::refuse},
      {"https://tolvanetraders.com/support", false, Navigation::refuse},
      {"http://127.0.0.1:3000/", false, Navigation::refuse},
      {"file:///etc/passwd", false, Navigation::refuse},
      {"about:blank", false, Navigation::refuse},
      {"javascript:alert(1)", false, Navigation::refuse},
      {"blob:vellamont://app/0d9f6c2e-1b1a-4c55-9a55-1f3c2b9a7e10", false, Navigation::download},
      {"blob:https://evil.example/0d9f6c2e", false, Navigation::refuse},
      {"blob:vellamont://app.evil/0d9f6c2e", false, Navigation::refuse},
      {"data:text/plain,abc", false, Navigation::download},
      {"data:application/json;base64,e30=", false, Navigation::download},
      {"mailto:support@tolvanetraders.com?subject=IB", false, Navigation::mail},
      {"MAILTO:support@tolvanetraders.com", false, Navigation::refuse},
      {"", false, Navigation::refuse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(is_app_page(c.uri), c.own);
    EXPECT_EQ(navigation_for(c.uri), c.navigation);
  }
}

// The answer is the full address to open, or an empty string for a refusal.
TEST(PageRules, WhatANewWindowMayShow) {
  struct Case {
    const char* url;
    const char* address;  // "": refused
  };
  // Relative addresses are resolved against the app's root, and a bare host gains its slash.
  // "//evil.example/index.html" looks relative but names another host, so it is refused. The colon
  // in "?a=b:c" comes after the path and must not be taken for the end of a scheme. A data address
  // is refused here, though as a navigation it becomes a download.
  const Case cases[] = {
      {"index.html", "vellamont://app/index.html"},
      {"index.html?view=grid", "vellamont://app/index.html?view=grid"},
      {"/index.html", "vellamont://app/index.html"},
      {"", "vellamont://app/"},
      {"vellamont://app/index.html", "vellamont://app/index.html"},
      {"vellamont://app", "vellamont://app/"},
      {"https://evil.example/", ""},
      {"http://127.0.0.1:9/", ""},
      {"//evil.example/index.html", ""},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"data:text/html,<script>1</script>", ""},
      {"vellamont://other/index.html", ""},
      {"sub/page.html?a=b:c", "vellamont://app/sub/page.html?a=b:c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(window_page_address(c.url), c.address);
  }
}

// The suggested name comes from the page, so it is reduced to a single file name that cannot lead
// out of the folder.
TEST(Downloads, NamesAreMadeSafe) {
  struct Case {
    std::string suggested, name;
  };
  // Only the part after the last slash or backslash counts, then leading dots, outer spaces and
  // control characters go; "download" stands in when nothing is left. A byte that is not UTF-8
  // becomes the replacement character, while a valid "é" is kept. The long name is cut to 200
  // bytes before its extension's end: 195 letters plus the 5 bytes of ".json".
  const Case cases[] = {
      {"vellamont-levels-ES.json", "vellamont-levels-ES.json"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"a\\b\\c.txt", "c.txt"},
      {"line\nbreak\t.txt", "linebreak.txt"},
      {"...", "download"},
      {"", "download"},
      {"  notes.pdf  ", "notes.pdf"},
      {"caf\xC3\xA9.csv", "caf\xC3\xA9.csv"},
      {"bad\xFF.csv", "bad\xEF\xBF\xBD.csv"},
      {std::string(300, 'x') + ".json", std::string(195, 'x') + ".json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suggested);
    EXPECT_EQ(download_file_name(c.suggested), c.name);
  }
  // A long name is cut on a character boundary.
  std::string long_name;
  // Each character takes two bytes, so the name is 300 bytes long, over the limit of 200.
  for (int i = 0; i < 150; ++i) long_name += "\xC3\xA9";
  auto cut = download_file_name(long_name);
  EXPECT_LE(cut.size(), 200u);
  // An odd size would mean that a two-byte character had been cut in half.
  EXPECT_EQ(cut.size() % 2, 0u);
}

std::string text_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A download saved as the shell saves one: written under its temporary name,
// then given its name.
Result<std::filesystem::path> save(const std::filesystem::path& folder, const std::string& suggested,
                                   const std::string& text) {
  auto partial = start_download_file(folder, suggested);
  if (!partial) return std::move(partial).take_error();
  // The unnamed stream closes at the end of this statement, so the text is in the file before it
  // gets its final name.
  std::ofstream(*partial) << text;
  return finish_download_file(*partial, suggested);
}

TEST(Downloads, ANameThatIsTakenIsNeverOverwritten) {
  test::TempFolder tmp;
  const auto folder = tmp.path() / "Downloads";  // made when missing
  auto first = save(folder, "levels.json", "kept");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, folder / "levels.json");
  // The number goes before the extension and counts up from 1 until a name is free.
  auto second = save(folder, "levels.json", "2");
  auto third = save(folder, "levels.json", "3");
  ASSERT_TRUE(second && third);
  EXPECT_EQ(*second, folder / "levels (1).json");
  EXPECT_EQ(*third, folder / "levels (2).json");
  // Without an extension the number goes at the very end: "brief", then "brief (1)".
  auto no_extension = save(folder, "brief", "a");
  auto again = save(folder, "brief", "b");
  ASSERT_TRUE(no_extension && again);
  EXPECT_EQ(*again, folder / "brief (1)");
  EXPECT_EQ(text_of(*first), "kept");
  EXPECT_EQ(text_of(*third), "3");
  // Names are given when downloads complete: the one that completes first
  // takes the free name, whichever started first.
  auto slow = start_download_file(folder, "brief");
  // Both downloads ask for the same name at once, so each needs a temporary file of its own, or
  // their texts would mix.
  auto quick = start_download_file(folder, "brief");
  ASSERT_TRUE(slow && quick);
  std::ofstream(*quick) << "quick";
  std::ofstream(*slow) << "slow";
  // "brief" and "brief (1)" are already taken above, so the first to finish gets 2 and the second
  // gets 3.
  EXPECT_EQ(*finish_download_file(*quick, "brief"), folder / "brief (2)");
  EXPECT_EQ(*finish_download_file(*slow, "brief"), folder / "brief (3)");
  EXPECT_EQ(text_of(folder / "brief (3)"), "slow");
}

TEST(Downloads, ADownloadCutShortLeavesNothingUnderItsName) {
  test::TempFolder tmp;
  const auto folder = tmp.path() / "Downloads";
  // Half written when the program dies: the file in the folder has a name of
  // its own, and the name asked for stays free.
  auto partial = start_download_file(folder, "vellamont-workspace-A.json");
  ASSERT_TRUE(partial) << partial.error();
  std::ofstream(*partial) << "{\"kind\":\"vellam";
  // The temporary file lies in the same folder as the final one, so giving it its name needs no
  // copy between file systems.
  EXPECT_EQ(partial->parent_path(), folder);
  EXPECT_EQ(partial->filename().string().rfind("vellamont-workspace-A.json.part-", 0), 0u) << *partial;
  EXPECT_FALSE(std::filesystem::exists(folder / "vellamont-workspace-A.json"));
  // The half-written file is still there, so a second start must choose another temporary name.
  auto other = start_download_file(folder, "vellamont-workspace-A.json");
  ASSERT_TRUE(other);
  EXPECT_NE(*other, *partial);
  // The next download of that name gets it.
  std::ofstream(*other) << "{}";
  auto done = finish_download_file(*other, "vellamont-workspace-A.json");
  ASSERT_TRUE(done) << done.error();
  // No number is added, because the abandoned file holds only its temporary name.
  EXPECT_EQ(*done, folder / "vellamont-workspace-A.json");
  EXPECT_FALSE(std::filesystem::exists(*other));
  // A download that cannot take a name is removed, not left half named.
  for (int n = 1; n < 1000; ++n) std::ofstream(folder / ("full (" + std::to_string(n) + ").txt"));
  // With "full (1).txt" to "full (999).txt" this makes 1000 files, so every name that would be
  // tried is taken.
  std::ofstream(folder / "full.txt");
  auto lost = start_download_file(folder, "full.txt");
  ASSERT_TRUE(lost);
  // Starting succeeds even with all names taken, since a name is only looked for here, at the end.
  auto refused = finish_download_file(*lost, "full.txt");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The Downloads folder already holds 1000 files named like full.txt.");
  EXPECT_FALSE(std::filesystem::exists(*lost));
}

}  // namespace
}  // namespace vm
