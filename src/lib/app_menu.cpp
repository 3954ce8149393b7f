/*
 * Holds the application menu as a fixed table and answers two questions about it: which key an
 * accelerator text means, and which window gets a menu activation. The small builder functions
 * fill in the fields each kind of entry needs, and app_menu() assembles them once into a table
 * shared by later callers. Accelerator texts stay in the table as written; parse_accelerator()
 * splits one into modifier flags and a key name. Nothing here changes after it is built, so a
 * check entry carries only its starting state.
 */
#include "lib/app_menu.h"

#include <array>
#include <cctype>

namespace vm {

namespace {

MenuItem item(std::string_view id, std::string_view text, std::string_view accel = {}) {
  return {MenuItemKind::item, id, text, accel};
}
MenuItem check(std::string_view id, std::string_view text, bool checked) {
  return {MenuItemKind::check, id, text, {}, checked};
}
MenuItem separator() { return {MenuItemKind::separator, {}, {}, {}}; }
MenuItem predefined(Predefined p, std::string_view text, std::string_view accel = {}) {
  return {MenuItemKind::predefined, {}, text, accel, false, p};
}

// The same ids, in the same order, as the check entries of the View submenu below. A change to one
// list has to be made in the other too.
constexpr std::array<std::string_view, 4> kViewChecks{"view-multi", "view-composite", "toggle-rail", "toggle-insights"};

}  // namespace

const std::vector<Submenu>& app_menu() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The entries hold views, not strings, which works because the texts are literals.
  static const std::vector<Submenu> kMenu{
      {"Vellamont",
       {item("about", "About Vellamont"), item("check-updates", "Check for Updates…"), separator(),
        item("settings", "Settings…", "CmdOrCtrl+,"), separator(), predefined(Predefined::quit, "Quit Vellamont")}},
      {"File",
       {item("import-csv", "Import CSV…", "CmdOrCtrl+I"), item("export-png", "Export Chart as PNG", "CmdOrCtrl+E"),
        separator(), item("export-workspace", "Export Workspace…"), item("import-workspace", "Import Workspace…"),
        separator(), predefined(Predefined::close_window, "Close")}},
      {"Edit",
       {predefined(Predefined::cut, "Cu_t"), predefined(Predefined::copy, "_Copy"),
        predefined(Predefined::paste, "_Paste"), predefined(Predefined::select_all, "Select _All")}},
      {"View",
       {check("view-multi", "Multi-day", true), check("view-composite", "Composite", false), separator(),
        item("fit-recent", "Fit Recent Days"), item("fit-all", "Fit All Days"), separator(),
        check("toggle-rail", "Controls", true), check("toggle-insights", "Zare'v Udiv", false)}},
      {"Window",
       {item("new-chart-window", "New Chart Window", "CmdOrCtrl+Shift+N"),
        item("new-chart-tab", "New Chart Tab", "CmdOrCtrl+T"), item("new-grid-window", "New Grid Window"),
        item("new-grid-tab", "New Grid Tab"), separator(), predefined(Predefined::minimize, "_Minimize"),
        predefined(Predefined::maximize, "Ma_ximize")}},
      {"Help",
       {item("shortcuts", "Keyboard Shortcuts"), item("whatsnew", "What's New"),
        item("terms", "Terms & Risk Disclosure"), separator(), item("feedback", "Send Feedback…"),
        item("help-support", "Vellamont Support"), item("help-website", "Vellamont Website")}},
  };
  return kMenu;
}

std::span<const std::string_view> view_check_ids() { return kViewChecks; }

// Takes modifiers off the front one at a time until only the key is left: "CmdOrCtrl+Shift+N" sets
// control, then shift, and ends with key "n". An empty text, an unknown modifier or an unknown key
// gives null, never a partly filled result.
std::optional<AcceleratorKey> parse_accelerator(std::string_view accel) {
  if (accel.empty()) return std::nullopt;
  AcceleratorKey out;
  while (true) {
    auto plus = accel.find('+');
    // A trailing "+" is the plus key itself ("CmdOrCtrl++").
    if (plus == std::string_view::npos || plus + 1 == accel.size()) break;
    std::string_view mod = accel.substr(0, plus);
    if (mod == "CmdOrCtrl" || mod == "Ctrl" || mod == "Control" || mod == "CommandOrControl")
      out.control = true;
    else if (mod == "Shift")
      out.shift = true;
    else if (mod == "Alt")
      out.alt = true;
    else
      return std::nullopt;
    // For "CmdOrCtrl++" this leaves "+", whose plus sign is then the last character, so the loop
    // stops and the key is "plus".
    accel = accel.substr(plus + 1);
  }
  if (accel.empty()) return std::nullopt;
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {",", "comma"}, {".", "period"}, {"+", "plus"}, {"-", "minus"}, {"=", "equal"}, {"/", "slash"}};
  for (const auto& [sym, name] : kNames)
    if (accel == sym) {
      out.key = name;
      return out;
    }
  // The casts to unsigned char matter: the cctype functions are undefined for negative char
  // values, which bytes above 0x7F can be.
  if (accel.size() == 1 && std::isalnum(static_cast<unsigned char>(accel[0]))) {
    // Lower case whatever the text says; a capital letter does not set shift, only a "Shift"
    // modifier does.
    out.key = std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(accel[0]))));
    return out;
  }
  return std::nullopt;
}

std::string menu_target(std::span<const WindowFocus> windows) {
  for (const auto& w : windows) {
    // A focused window with another kind of label does not end the search; the loop goes on and
    // may still fall through to "main".
    if (!w.focused) continue;
    if (w.label == "main" || w.label.rfind("chart-", 0) == 0) return w.label;
  }
  return "main";
}

}  // namespace vm
