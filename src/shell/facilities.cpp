/*
 * Registers the event and application-identity facilities. The two event handlers edit the calling
 * window's listens set, which ShellApp::deliver reads to decide whether a page gets an event,
 * while the identity handlers answer from the application context.
 */
#include "shell/facilities.h"

#include "core/event_sink.h"
#include "shell/shell_app.h"

namespace vm {

using nlohmann::json;

namespace {

// Applies the same name check as emit and emit_to, so a page cannot register for an event that
// those two would drop.
Result<std::string> event_name(const json& args) {
  auto it = args.find("event");
  if (it == args.end() || !it->is_string()) return fail("An event name is required.");
  std::string name = it->get<std::string>();
  if (!is_valid_event_name(name))
    return fail("Event names may hold only ASCII letters, digits, '-', '/', ':' and '_'.");
  return name;
}

}  // namespace

void register_core_facilities(ShellApp& app) {
  app.add_facility("plugin:event|listen", [](ShellApp&, ShellWindow& window, const json& args) -> Answer {
    auto name = event_name(args);
    if (!name) return std::move(name).take_error();
    window.listens.insert(*name);
    return json(nullptr);
  });
  app.add_facility("plugin:event|unlisten", [](ShellApp&, ShellWindow& window, const json& args) -> Answer {
    auto name = event_name(args);
    if (!name) return std::move(name).take_error();
    // One unlisten is enough however often the name was listened to, and erasing an absent name
    // does nothing.
    window.listens.erase(*name);
    return json(nullptr);
  });
  app.add_facility("plugin:app|version",
                   [](ShellApp& a, ShellWindow&, const json&) -> Answer { return json(a.context().version); });
  app.add_facility("plugin:app|name",
                   [](ShellApp& a, ShellWindow&, const json&) -> Answer { return json(a.context().product_name); });
  app.add_facility("plugin:app|identifier",
                   [](ShellApp& a, ShellWindow&, const json&) -> Answer { return json(a.context().identifier); });
}

}  // namespace vm
