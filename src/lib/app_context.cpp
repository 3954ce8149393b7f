/*
 * Builds the application context from two JSON documents and a settings overlay, and decides which
 * window may call which facility command. The configuration gives the names, windows, settings and
 * content policy; the capabilities become an AclTable of exact keys and label patterns. Order
 * matters: the overlay is applied before the feedback origin is read for the policy. Standard
 * exceptions from the JSON access become a failed Result.
 */
#include "lib/app_context.h"

#include "core/echo.h"
#include "lib/csp.h"
#include "lib/settings_overlay.h"

namespace vm {

using nlohmann::json;

bool label_matches(std::string_view pattern, std::string_view label) {
  // Iterative glob with '*' only; backtracks to the last star.
  std::size_t p = 0, l = 0, star = std::string_view::npos, mark = 0;
  // `star` is the last '*' seen and `mark` the label position its run has reached. For "a*c" and
  // "abcc" the star first stands for nothing, grows over "b", matches the first "c", finds label
  // left over, grows once more and matches the last "c".
  while (l < label.size()) {
    // Tested before the literal comparison, so a '*' in the pattern is a wildcard even where the
    // label holds a '*'.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      // Lets the last star swallow one more character and tries the rest of the pattern again.
      p = star + 1;
      l = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over here would need characters the label does not have. An empty pattern matches
  // only an empty label.
  return p == pattern.size();
}

// Needs both an exact key and one matching label pattern. Either failure gives the same text, and
// a default-constructed table refuses every call.
Status AclTable::check(std::string_view key, std::string_view label) const {
  auto refused = [&] { return fail("Command " + echo(key) + " not allowed by ACL"); };
  if (keys_.find(key) == keys_.end()) return refused();
  for (const auto& pattern : patterns_)
    if (label_matches(pattern, label)) return ok_status();
  return refused();
}

namespace {

// Two layers: the Result fails on a wrong type, while the optional inside is empty when the key is
// absent or null. The two readers below follow the same scheme.
Result<std::optional<double>> opt_number(const json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || it->is_null()) return std::optional<double>{};
  if (!it->is_number()) return fail(std::string("The window option ") + key + " must be a number.");
  return std::optional<double>(it->get<double>());
}

Result<std::optional<bool>> opt_bool(const json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || it->is_null()) return std::optional<bool>{};
  if (!it->is_boolean()) return fail(std::string("The window option ") + key + " must be true or false.");
  return std::optional<bool>(it->get<bool>());
}

Result<std::optional<std::string>> opt_string(const json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return fail(std::string("The window option ") + key + " must be a text.");
  return std::optional<std::string>(it->get<std::string>());
}

}  // namespace

Result<WindowOptions> parse_window_options(const json& record) {
  if (!record.is_object()) return fail("The window options must be an object.");
  WindowOptions w;
// Reads one key with `kind`. A wrong type returns from parse_window_options at once; an absent or
// null key leaves `assign` untouched, so the default in WindowOptions stands. `*r` is the optional
// and `**r` its value.
#define VM_OPT(kind, key, assign)             \
  {                                           \
    auto r = kind(record, key);               \
    if (!r) return std::move(r).take_error(); \
    if (*r) assign = **r;                     \
  }
  std::optional<std::string> label;
  VM_OPT(opt_string, "label", label);
  // The label has no default to fall back on, so absent, null and empty are all refused.
  if (!label || label->empty()) return fail("The window options need a label.");
  w.label = *label;
  VM_OPT(opt_string, "url", w.url);
  VM_OPT(opt_string, "title", w.title);
  VM_OPT(opt_number, "width", w.width);
  VM_OPT(opt_number, "height", w.height);
  VM_OPT(opt_number, "minWidth", w.min_width);
  VM_OPT(opt_number, "minHeight", w.min_height);
  VM_OPT(opt_number, "maxWidth", w.max_width);
  VM_OPT(opt_number, "maxHeight", w.max_height);
  VM_OPT(opt_number, "x", w.x);
  VM_OPT(opt_number, "y", w.y);
  VM_OPT(opt_bool, "resizable", w.resizable);
  VM_OPT(opt_bool, "center", w.center);
  VM_OPT(opt_bool, "visible", w.visible);
  VM_OPT(opt_bool, "decorations", w.decorations);
  VM_OPT(opt_bool, "fullscreen", w.fullscreen);
  VM_OPT(opt_bool, "maximized", w.maximized);
  VM_OPT(opt_string, "theme", w.theme);
#undef VM_OPT
  // Tested after the reads, so it covers given sizes and defaults alike; zero is refused too.
  if (w.width <= 0 || w.height <= 0) return fail("The window size must be above zero.");
  return w;
}

Result<AppContext> build_app_context_from(std::string_view app_json, std::string_view capabilities_json,
                                          const json& settings_overlay) {
  AppContext ctx;
  try {
    ctx.config = json::parse(app_json);
    json caps = json::parse(capabilities_json);
    // at() throws when a key is missing and get() when its type is wrong; the catch below turns
    // both into the error result.
    ctx.product_name = ctx.config.at("productName").get<std::string>();
    ctx.version = ctx.config.at("version").get<std::string>();
    ctx.identifier = ctx.config.at("identifier").get<std::string>();
    for (const auto& w : ctx.config.at("windows")) {
      auto opts = parse_window_options(w);
      // One bad window record fails the whole build; no window is dropped silently.
      if (!opts) return std::move(opts).take_error();
      ctx.windows.push_back(std::move(*opts));
    }
    // The overlay must be applied before feedbackOrigin is read, or an overlaid origin would be
    // missing from connect-src.
    ctx.settings = apply_settings_overlay(ctx.config.value("settings", json::object()), settings_overlay);
    std::string feedback = ctx.settings.value("feedbackOrigin", std::string());
    // The feedback endpoint is the one outside origin the page's own code
    // contacts (report uploads).
    ctx.csp = add_sources(ctx.config.at("security").at("csp").get<std::string>(), "connect-src", feedback);

    std::vector<std::string> patterns = caps.at("windows").get<std::vector<std::string>>();
    std::set<std::string, std::less<>> keys;
    // Flattens the lists into the form that check() looks up: {"sql": ["execute"]} becomes
    // "plugin:sql|execute". The set folds repeated entries into one.
    for (const auto& [facility, commands] : caps.at("allow").items())
      for (const auto& c : commands) keys.insert("plugin:" + facility + "|" + c.get<std::string>());
    ctx.acl = AclTable(std::move(patterns), std::move(keys));
  } catch (const std::exception& e) {
    // ctx is local, so a half-built context is dropped and the caller gets only the message.
    return fail(std::string("The application configuration is invalid: ") + e.what());
  }
  return ctx;
}

Result<AppContext> build_app_context(const json& settings_overlay) {
  return build_app_context_from(embedded_app_config(), embedded_capabilities(), settings_overlay);
}

}  // namespace vm
