#pragma once
// What the shell lets a page do, as rules without GTK: which addresses are
// the program's own pages (the only pages that may call the core, play audio
// on their own, show notifications and save downloads), where a window may
// go, and which addresses a new window may show.

#include <string>
#include <string_view>

namespace vm {

inline constexpr std::string_view kAppScheme = "vellamont";
inline constexpr std::string_view kAppOrigin = "vellamont://app";

// The program's own pages: "vellamont://app" and everything under "vellamont://app/".
bool is_app_page(std::string_view uri);

enum class Navigation {
  follow,    // one of the program's own pages
  download,  // data the page made itself (blob: of our origin, data:): saved, never shown
  mail,      // a mailto: link (the connection report to support): for the desktop's mail program
  refuse,    // anything else: the window stays where it is
};
// A window's navigation from one of the program's own pages. New windows
// (window.open, target=_blank) are refused before this.
Navigation navigation_for(std::string_view uri);

// The address a new window is opened with: a path of the program ("index.html",
// "index.html?view=grid", "/x") or one of its own pages; nothing else. The page
// address when allowed, else empty.
std::string window_page_address(std::string_view url);

}  // namespace vm
