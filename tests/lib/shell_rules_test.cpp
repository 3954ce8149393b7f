// The pure rules behind the native shell: menu table and routing, main-window
// fit, window-state file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/durable_file.h"
#include "lib/app_menu.h"
#include "lib/gl_renderer.h"
#include "lib/window_fit.h"
#include "lib/window_state.h"

namespace vm {
namespace {

// The order of the submenus is part of the check: texts are compared by position, and the View
// items are later read through index 3.
TEST(AppMenu, SubmenusItemsAndIds) {
  const auto& menu = app_menu();
  // Stops the test here on a different size, because the loop below indexes six entries without a
  // bounds check.
  ASSERT_EQ(menu.size(), 6u);
  const char* texts[] = {"Vellamont", "File", "Edit", "View", "Window", "Help"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(menu[i].text, texts[i]);

  // insert() reports false in second when the id is already there, so a repeated id fails with its
  // name. Items with an empty id are left out, since several of them may exist.
  std::set<std::string_view> ids;
  for (const auto& sub : menu)
    for (const auto& item : sub.items)
      if (!item.id.empty()) {
        EXPECT_TRUE(ids.insert(item.id).second) << "duplicate id " << item.id;
      }
  // This checks one direction only: an id missing from the table fails, while an additional id in
  // the table goes unnoticed.
  for (const char* id : {"about",           "check-updates",    "settings",         "import-csv",
                         "export-png",      "export-workspace", "import-workspace", "view-multi",
                         "view-composite",  "fit-recent",       "fit-all",          "toggle-rail",
                         "toggle-insights", "new-chart-window", "new-chart-tab",    "new-grid-window",
                         "new-grid-tab",    "shortcuts",        "whatsnew",         "terms",
                         "feedback",        "help-support",     "help-website"})
    EXPECT_TRUE(ids.count(id)) << id;

  const auto& view = menu[3].items;
  ASSERT_EQ(view.size(), 8u);
  EXPECT_EQ(view[0].text, "Multi-day");
  EXPECT_TRUE(view[0].initially_checked);
  EXPECT_FALSE(view[1].initially_checked);
  EXPECT_TRUE(view[6].initially_checked);
  EXPECT_EQ(view[7].text, "Zare'v Udiv");
  // Items of kind check must carry no accelerator; items of other kinds in this submenu are not
  // restricted here.
  for (const auto& item : view)
    if (item.kind == MenuItemKind::check) {
      EXPECT_TRUE(item.accelerator.empty()) << item.id;
    }
  // view_check_ids() must keep the order of the table, with the multi-day item first and the
  // insights toggle last.
  auto checks = view_check_ids();
  ASSERT_EQ(checks.size(), 4u);
  EXPECT_EQ(checks[0], "view-multi");
  EXPECT_EQ(checks[3], "toggle-insights");
}

// CmdOrCtrl is read as the control flag, a letter key comes back in lower case and the comma by
// its key name. Empty text and an unknown modifier such as Hyper give no result instead of a
// partly filled one.
TEST(AppMenu, Accelerators) {
  auto n = parse_accelerator("CmdOrCtrl+Shift+N");
  ASSERT_TRUE(n);
  EXPECT_TRUE(n->control);
  EXPECT_TRUE(n->shift);
  EXPECT_EQ(n->key, "n");
  auto comma = parse_accelerator("CmdOrCtrl+,");
  ASSERT_TRUE(comma);
  EXPECT_EQ(comma->key, "comma");
  EXPECT_FALSE(comma->shift);
  EXPECT_FALSE(parse_accelerator(""));
  EXPECT_FALSE(parse_accelerator("Hyper+X"));
  // Every accelerator in the table can be read.
  for (const auto& sub : app_menu())
    for (const auto& item : sub.items)
      if (!item.accelerator.empty()) {
        EXPECT_TRUE(parse_accelerator(item.accelerator)) << item.accelerator;
      }
}

// Each row gives the open windows with their focus flag and the label that must receive a menu
// action. Only a focused label starting with "chart-" takes it away from "main", and "main" is
// also the answer when no such window is open.
TEST(AppMenu, ActivationGoesToOneWindow) {
  struct Case {
    const char* what;
    std::vector<WindowFocus> windows;
    const char* target;
  };
  const Case cases[] = {
      {"focused chart window gets it", {{"main", false}, {"chart-3", true}}, "chart-3"},
      {"no focus goes to main", {{"main", false}, {"chart-3", false}}, "main"},
      {"focused window of another kind goes to main", {{"main", false}, {"tessmoor", true}}, "main"},
      {"chart without dash does not qualify", {{"chart", true}, {"main", false}}, "main"},
      {"first focused qualifying label wins", {{"chart-2", true}, {"chart-4", true}}, "chart-2"},
      {"main closed and nothing focused: main (nobody receives it)", {{"chart-2", false}}, "main"},
      {"no windows at all", {}, "main"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(menu_target(c.windows), c.target);
  }
}

// The box is the monitor size divided by the scale, less 24 in width and 88 in height, and at
// least 1024 by 640. For 1366 by 768 at scale 1 that gives 1342 by 680. At scale 1.25, 1280 by 720
// becomes 1024 by 576, less the margins 1000 by 488, so the minimum applies on both axes.
TEST(MainWindowFit, Table) {
  struct Case {
    const char* what;
    FitInput in;
    LogicalSize box;
    // Empty means the window already fits and needs no resize. Otherwise each axis is cut on its
    // own: 1200 by 1000 in a box of 1342 by 680 becomes 1200 by 680.
    std::optional<LogicalSize> resized;
  };
  const Case cases[] = {
      {"large monitor: nothing changes", {1920, 1080, 1, 1480, 920}, {1896, 992}, std::nullopt},
      {"small monitor: shrink to the box", {1366, 768, 1, 1480, 920}, {1342, 680}, LogicalSize{1342, 680}},
      {"scaled small monitor: minimum box wins",
       {1280, 720, 1.25, 1480 * 1.25, 920 * 1.25},
       {1024, 640},
       LogicalSize{1024, 640}},
      {"only the height exceeds", {1366, 768, 1, 1200, 1000}, {1342, 680}, LogicalSize{1200, 680}},
      {"scale below the floor reads as 0.5", {1920, 1080, 0.25, 1480, 920}, {3816, 2072}, std::nullopt},
      {"exactly the box fits", {1366, 768, 1, 1342, 680}, {1342, 680}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(working_box(c.in), c.box);
    EXPECT_EQ(fit_main_window_size(c.in), c.resized);
  }
}

// Matching ignores case and looks inside the whole text. The AMD row holds "LLVM" and several
// hardware rows hold "Mesa", so neither word may count as a sign of software rendering. An empty
// name counts as hardware.
TEST(GlRenderer, SoftwareRasterisersAreKnownByName) {
  struct Case {
    const char* renderer;
    bool software;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa DRI swrast", true},
      {"Google SwiftShader", true},
      {"GDI Generic", true},
      {"LLVMPIPE (LLVM 19.1.7, 128 bits)", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"virgl (Mesa)", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.renderer);
    EXPECT_EQ(software_gl_renderer(c.renderer), c.software);
  }
}

TEST(WindowStateFile, RoundTripAndDamage) {
  // The process id keeps parallel runs apart, and the removal below clears what an earlier run
  // with the same id left behind.
  auto dir = std::filesystem::temp_directory_path() / ("vm-ws-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // The folder does not exist at this point; that is a valid first start and gives an empty map,
  // not an error.
  auto empty = load_window_states(dir);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  // The second record has a negative x, which is a legal position and must survive the round trip.
  WindowStates states{{"main", {10, 20, 1400, 900, true, true, true, false}},
                      {"chart-2", {-5, 0, 800, 600, false, false, true, true}}};
  ASSERT_TRUE(save_window_states(dir, states));
  auto loaded = load_window_states(dir);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, states);

  // A window saved hidden is restored visible.
  EXPECT_TRUE(restorable(states["chart-2"]).visible);
  // Only the visibility is corrected; the fullscreen flag passes through restorable() unchanged.
  EXPECT_TRUE(restorable(states["chart-2"]).fullscreen);

  { std::ofstream(dir / kWindowStateFile) << "{ not json"; }
  // The stream above is a temporary that closes at the end of its statement, so the broken text is
  // on disk before this read. Unlike a missing file, an unreadable one is reported as an error.
  EXPECT_FALSE(load_window_states(dir));
  // A bad record costs only itself: the zero width drops "main", while "chart-3" is kept although
  // it gives nothing but its size.
  auto partial = parse_window_states(R"({"main":{"width":0,"height":10},"chart-3":{"width":640,"height":480}})");
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->count("main"), 0u);
  EXPECT_EQ(partial->at("chart-3").width, 640);
  // A number no int holds is left out, not converted.
  auto huge = parse_window_states(R"({"main":{"x":1e300,"y":-3e9,"width":2147483648,"height":480}})");
  ASSERT_TRUE(huge);
  // 2147483648 is one more than a 32-bit int can hold, so the width counts as missing and the
  // record goes with it.
  EXPECT_EQ(huge->count("main"), 0u);
  // With a usable size the same bad coordinates no longer cost the record; x and y fall back to
  // the defaults of WindowStateRecord.
  auto far = parse_window_states(R"({"main":{"x":1e300,"y":-3e9,"width":640,"height":480}})");
  ASSERT_TRUE(far);
  EXPECT_EQ(far->at("main").x, WindowStateRecord{}.x);
  EXPECT_EQ(far->at("main").y, WindowStateRecord{}.y);
  EXPECT_EQ(far->at("main").width, 640);
  std::filesystem::remove_all(dir);
}

// Saving must replace the file in one step. The death test kills a child process inside the hook
// that runs just before the rename; if the hook were not reached, the child would exit with 0 and
// the signal check would fail.
TEST(WindowStateFile, AWriteKilledBeforeItsRenameLeavesTheOldFile) {
  auto dir = std::filesystem::temp_directory_path() / ("vm-ws-kill-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const WindowStates old_states{{"main", {10, 20, 1400, 900, false, true, true, false}}};
  const WindowStates new_states{{"main", {30, 40, 1600, 1000, true, true, true, false}},
                                {"chart-2", {0, 0, 800, 600, false, true, true, false}}};
  ASSERT_TRUE(save_window_states(dir, old_states));
  // The process dies once the new content is written and synced, before it
  // takes the file's name.
  EXPECT_EXIT(
      {
        set_before_replace_hook([](const std::filesystem::path&, const std::filesystem::path&) { ::raise(SIGKILL); });
        (void)save_window_states(dir, new_states);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  // The hook was set in the child only, so this process still saves normally. The old content must
  // be readable in full after the kill.
  auto after = load_window_states(dir);
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(*after, old_states);
  // What the killed write left is a file of its own, whole, never the real name.
  int staged = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name == kWindowStateFile) continue;
    ++staged;
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(name.rfind(std::string(kWindowStateFile) + ".tmp-", 0), 0u) << name;
    std::ifstream in(e.path());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The staged file must parse to the complete new states, which shows that the kill came after
    // the content was written.
    auto parsed = parse_window_states(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, new_states);
  }
  // Exactly one leftover is expected; zero would mean that the new content never went through a
  // separate file.
  EXPECT_EQ(staged, 1);
  // The next save goes through.
  ASSERT_TRUE(save_window_states(dir, new_states));
  EXPECT_EQ(*load_window_states(dir), new_states);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vm
