#include "shell/setup.h"

#include "shell/shell_app.h"

namespace vm {

using nlohmann::json;

Status setup_hook(ShellApp&) { return ok_status(); }

void register_window_facilities(ShellApp& app) {
  app.add_facility("plugin:process|exit", [](ShellApp& a, ShellWindow&, const json& args) -> Answer {
    int code = 0;
    if (auto it = args.find("code"); it != args.end() && it->is_number_integer()) code = it->get<int>();
    ShellApp::post([&a, code] { a.request_exit(code); });
    return json(nullptr);
  });
  app.add_facility("plugin:process|restart", [](ShellApp& a, ShellWindow&, const json&) -> Answer {
    ShellApp::post([&a] { a.request_restart(); });
    return json(nullptr);
  });
}

}  // namespace vm
