#pragma once
// The application menu as data, and the rule that picks the one window a menu
// activation is sent to. The shell turns the data into native menus.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

enum class MenuItemKind { item, check, separator, predefined };

// Standard entries whose action the shell performs itself.
enum class Predefined { none, quit, close_window, cut, copy, paste, select_all, minimize, maximize };

struct MenuItem {
  MenuItemKind kind;
  std::string_view id;           // sent with vm-menu; empty for separators and predefined items
  std::string_view text;         // "_" marks the access key of predefined items
  std::string_view accelerator;  // "CmdOrCtrl+Shift+N", or empty
  bool initially_checked = false;
  Predefined predefined = Predefined::none;
};

struct Submenu {
  std::string_view text;
  std::vector<MenuItem> items;
};

// The six submenus in menu order. Entries that only make sense on macOS
// (Services, Hide, Hide Others) are not part of the Linux menu.
const std::vector<Submenu>& app_menu();

// The ids of the four View check items, in ViewMenuItems order.
std::span<const std::string_view> view_check_ids();

struct AcceleratorKey {
  bool control = false, shift = false, alt = false;
  std::string key;  // GDK key name: "comma", "i", "N", ...
};
// Parses the menu notation ("CmdOrCtrl+Shift+N"); null when it cannot be read.
std::optional<AcceleratorKey> parse_accelerator(std::string_view accelerator);

struct WindowFocus {
  std::string label;
  bool focused = false;
};
// The window a menu activation goes to: the first focused window labelled
// "main" or beginning with "chart-", else "main".
std::string menu_target(std::span<const WindowFocus> windows);

}  // namespace vm
