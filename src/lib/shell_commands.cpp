#include "lib/shell_commands.h"

#include <array>

#include "core/echo.h"
#include "lib/view_menu.h"

namespace vm {

using nlohmann::json;

namespace {

Answer ping(const CommandContext&) { return json("TolvaneProfile core online"); }

Answer open_link(const CommandContext& ctx, OpenLinkArgs args) {
  std::string base = ctx.app ? ctx.app->settings().value("siteBaseUrl", std::string()) : std::string();
  auto url = link_target_url(base, args.target);
  if (!url) return std::move(url).take_error();
  // Only web pages are ever handed to the browser.
  if (url->rfind("https://", 0) != 0 && url->rfind("http://", 0) != 0)
    return fail("The site address is not a web address.");
  auto opener = ctx.states ? ctx.states->try_get<BrowserOpener>() : nullptr;
  if (!opener || !opener->open) return fail("Opening web pages is not supported here.");
  auto st = opener->open(*url);
  if (!st) return std::move(st).take_error();
  return json(nullptr);
}

Answer sync_view_menu(const CommandContext& ctx, SyncViewMenuArgs args) {
  // Before the setup step has built the menu there are no marks to set.
  auto items = ctx.states ? ctx.states->try_get<ViewMenuItems>() : nullptr;
  if (!items) return json(nullptr);
  auto st = sync_view_menu_checks(*items, args.view, args.rail_shown, args.insights_open);
  if (!st) return std::move(st).take_error();
  return json(nullptr);
}

constexpr CommandEntry kCommands[] = {
    sync_command<ping>("ping", RunsOn::main_thread),
    sync_command<decode_open_link, open_link>("open_link", RunsOn::main_thread),
    sync_command<decode_sync_view_menu, sync_view_menu>("sync_view_menu", RunsOn::main_thread),
};

}  // namespace

Result<OpenLinkArgs> decode_open_link(const ArgReader& r) {
  OpenLinkArgs a;
  VM_TAKE(a.target, r.text("target"));
  return a;
}

Result<SyncViewMenuArgs> decode_sync_view_menu(const ArgReader& r) {
  SyncViewMenuArgs a;
  VM_TAKE(a.view, r.text("view"));
  VM_TAKE(a.rail_shown, r.boolean("railShown"));
  VM_TAKE(a.insights_open, r.boolean("insightsOpen"));
  return a;
}

Result<std::string> link_target_url(std::string_view site_base, std::string_view target) {
  static constexpr std::array<std::string_view, 5> kPages{"refund", "billing", "pricing", "support", "changelog"};
  if (target == "website") return std::string(site_base);
  for (auto page : kPages)
    if (target == page) return std::string(site_base) + std::string(page);
  return fail("unknown link target: " + echo(target));
}

std::span<const CommandEntry> shell_commands() { return kCommands; }

}  // namespace vm
