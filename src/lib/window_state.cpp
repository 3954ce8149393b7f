#include "lib/window_state.h"

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "core/durable_file.h"

namespace vm {

using nlohmann::json;

Result<WindowStates> parse_window_states(std::string_view text) {
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("The window-state file is damaged.");
  WindowStates out;
  for (const auto& item : doc.items()) {
    const json& v = item.value();
    if (!v.is_object()) continue;
    WindowStateRecord r;
    auto num = [&](const char* key, int& field) {
      auto it = v.find(key);
      if (it == v.end() || !it->is_number()) return;
      // A number no int can hold is as good as absent (and converting it would be undefined).
      const double d = it->get<double>();
      if (d >= static_cast<double>(std::numeric_limits<int>::min()) &&
          d <= static_cast<double>(std::numeric_limits<int>::max()))
        field = static_cast<int>(d);
    };
    auto flag = [&](const char* key, bool& field) {
      auto it = v.find(key);
      if (it != v.end() && it->is_boolean()) field = it->get<bool>();
    };
    num("x", r.x);
    num("y", r.y);
    num("width", r.width);
    num("height", r.height);
    flag("maximized", r.maximized);
    flag("visible", r.visible);
    flag("decorated", r.decorated);
    flag("fullscreen", r.fullscreen);
    if (r.width <= 0 || r.height <= 0) continue;
    out.emplace(item.key(), r);
  }
  return out;
}

std::string serialize_window_states(const WindowStates& states) {
  json doc = json::object();
  for (const auto& [label, r] : states) {
    doc[label] = {{"x", r.x},
                  {"y", r.y},
                  {"width", r.width},
                  {"height", r.height},
                  {"maximized", r.maximized},
                  {"visible", r.visible},
                  {"decorated", r.decorated},
                  {"fullscreen", r.fullscreen}};
  }
  return doc.dump(2);
}

Result<WindowStates> load_window_states(const std::filesystem::path& config_dir) {
  std::ifstream in(config_dir / kWindowStateFile, std::ios::binary);
  if (!in) return WindowStates{};
  std::stringstream buffer;
  buffer << in.rdbuf();
  return parse_window_states(buffer.str());
}

Status save_window_states(const std::filesystem::path& config_dir, const WindowStates& states) {
  std::error_code ec;
  std::filesystem::create_directories(config_dir, ec);
  const std::string text = serialize_window_states(states);
  Staged staged = stage_file(config_dir / kWindowStateFile,
                             std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!staged.file) return fail("The window state could not be saved.");
  if (int err = staged.file->replace(); err != 0)
    return fail("The window state could not be saved: " + std::generic_category().message(err));
  return ok_status();
}

WindowStateRecord restorable(WindowStateRecord saved) {
  saved.visible = true;
  return saved;
}

}  // namespace vm
