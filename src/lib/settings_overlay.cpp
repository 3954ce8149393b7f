#include "lib/settings_overlay.h"

#include <array>
#include <fstream>
#include <sstream>
#include <string_view>

namespace vm {

using nlohmann::json;

namespace {

enum class Kind { address, port, file };

struct Allowed {
  std::string_view key;
  Kind kind;
};

// The service addresses there are, the certificate a local update server is
// trusted by (its manifest and downloads are still checked against the
// program's own update key) and the ones a local Databento historical server
// and a local Rithmic gateway are trusted by (their chains and host names are
// still verified); nothing else (keys, other trust anchors, limits) may be
// overridden.
constexpr std::array<Allowed, 11> kAllowed{{
    {"databentoLiveHost", Kind::address},
    {"databentoLivePort", Kind::port},
    {"databentoHistoricalUrl", Kind::address},
    {"databentoCaFile", Kind::file},
    {"iqfeedPort", Kind::port},
    {"rithmicDefaultGateway", Kind::address},
    {"rithmicCaFile", Kind::file},
    {"feedbackOrigin", Kind::address},
    {"siteBaseUrl", Kind::address},
    {"updaterEndpoint", Kind::address},
    {"updaterCaFile", Kind::file},
}};

}  // namespace

Result<json> parse_settings_overlay(std::string_view text) {
  json overlay = json::parse(text, nullptr, false);
  if (overlay.is_discarded() || !overlay.is_object()) return fail("the settings overlay must be a JSON object");
  for (const auto& [key, value] : overlay.items()) {
    const Allowed* allowed = nullptr;
    for (const auto& a : kAllowed)
      if (a.key == key) allowed = &a;
    if (!allowed) return fail("the settings overlay may not set " + key + ": only service addresses may be overridden");
    bool ok = allowed->kind == Kind::port
                  ? value.is_number_integer() && value.get<std::int64_t>() >= 1 && value.get<std::int64_t>() <= 65535
                  : value.is_string() && !value.get<std::string>().empty();
    if (!ok)
      return fail("the settings overlay's " + key + " must be " +
                  (allowed->kind == Kind::port ? "a port number from 1 to 65535" : "a non-empty text"));
  }
  return overlay;
}

Result<json> read_settings_overlay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("the settings overlay " + file.string() + " cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  auto overlay = parse_settings_overlay(text.str());
  if (!overlay) return fail(overlay.error() + " (" + file.string() + ")");
  return overlay;
}

json apply_settings_overlay(json settings, const json& overlay) {
  if (!settings.is_object()) settings = json::object();
  for (const auto& [key, value] : overlay.items()) settings[key] = value;
  return settings;
}

}  // namespace vm
