#pragma once
// A settings overlay for tests: the environment variable
// VELLAMONT_TEST_SETTINGS may name a JSON file whose object overrides
// service-address settings, so that a check of the real program can point it
// at local fakes. Only the addresses of outside services may be given: feed
// hosts, ports and base addresses, the update server's address and the
// certificate files a local update server, Databento historical server or
// Rithmic gateway is trusted by (never the update key). Any other key, a
// value of the wrong kind,
// or a file that cannot be read is refused, and the program does not start.

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/result.h"

namespace vm {

inline constexpr const char* kSettingsOverlayVariable = "VELLAMONT_TEST_SETTINGS";

// The overlay's settings from the JSON text, checked.
Result<nlohmann::json> parse_settings_overlay(std::string_view text);
// The same from a file.
Result<nlohmann::json> read_settings_overlay(const std::filesystem::path& file);

// `settings` with every key of `overlay` replaced.
nlohmann::json apply_settings_overlay(nlohmann::json settings, const nlohmann::json& overlay);

}  // namespace vm
