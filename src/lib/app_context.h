#pragma once
// The application context: configuration, window capability and the resolved
// table of allowed facility commands. Pure construction of constant data.

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vm {

std::string_view embedded_app_config();
std::string_view embedded_capabilities();

// A window record, as configured or as asked for by the front end at run time.
struct WindowOptions {
  std::string label;
  std::string url = "index.html";
  std::string title = "Vellamont";
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;
  bool resizable = true;
  bool center = false;
  bool visible = true;
  bool decorations = true;
  bool fullscreen = false;
  bool maximized = false;
  std::optional<std::string> theme;  // "Light" or "Dark"; any text other than "dark" reads as light
};

// Reads a window record; keys left out take the run-time defaults. Refuses a
// record without a label or with values of the wrong type.
Result<WindowOptions> parse_window_options(const nlohmann::json& record);

// "*" stands for any run of characters.
bool label_matches(std::string_view pattern, std::string_view label);

class AclTable {
 public:
  AclTable() = default;
  AclTable(std::vector<std::string> window_patterns, std::set<std::string, std::less<>> keys)
      : patterns_(std::move(window_patterns)), keys_(std::move(keys)) {}

  // Checks a facility call ("plugin:sql|execute") from the window `label`:
  // refused with "Command <key> not allowed by ACL".
  Status check(std::string_view key, std::string_view label) const;
  std::size_t size() const { return keys_.size(); }
  const std::set<std::string, std::less<>>& keys() const { return keys_; }

 private:
  std::vector<std::string> patterns_;
  std::set<std::string, std::less<>> keys_;
};

struct AppContext {
  nlohmann::json config;
  std::string product_name, version, identifier;
  std::vector<WindowOptions> windows;
  std::string csp;  // production policy, the feedback origin in connect-src
  AclTable acl;
  nlohmann::json settings;
};

// Builds the context from the compiled-in documents; `settings_overlay`
// (see lib/settings_overlay.h) replaces settings before anything reads them.
Result<AppContext> build_app_context(const nlohmann::json& settings_overlay = nlohmann::json::object());
Result<AppContext> build_app_context_from(std::string_view app_json, std::string_view capabilities_json,
                                          const nlohmann::json& settings_overlay = nlohmann::json::object());

}  // namespace vm
