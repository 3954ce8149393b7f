#pragma once
// The commands the shell answers itself: ping, open_link and sync_view_menu.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/command_entry.h"

namespace vm {

struct OpenLinkArgs {
  std::string target;
};
struct SyncViewMenuArgs {
  std::string view;
  bool rail_shown = false;
  bool insights_open = false;
};

Result<OpenLinkArgs> decode_open_link(const ArgReader& r);
Result<SyncViewMenuArgs> decode_sync_view_menu(const ArgReader& r);

// Managed state registered by the shell: opens a page with the system's
// default browser without waiting for it.
struct BrowserOpener {
  std::function<Status(const std::string& url)> open;
};

// The page a link target names, or the unknown-target error. `site_base` ends in "/".
Result<std::string> link_target_url(std::string_view site_base, std::string_view target);

std::span<const CommandEntry> shell_commands();

}  // namespace vm
