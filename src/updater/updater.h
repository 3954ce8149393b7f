#pragma once
// The shell's updater: asks the update server's manifest for a newer version
// and installs it. An install downloads the offered file (within a size cap),
// verifies its minisign signature with the program's update key and writes
// exactly the verified bytes over the program file. Any failure answers one
// sentence and changes nothing.
//
// The key is never a setting: `UpdateVerifier::from_config` reads it from the
// compiled-in configuration, and only tests make a verifier with another key.
// The manifest address and extra trust anchors may be pointed at a local fake.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "updater/https_get.h"
#include "updater/manifest.h"
#include "updater/minisign.h"

namespace vm {

struct UpdaterLimits {
  HttpsGetLimits manifest{.max_bytes = 1024 * 1024, .total = std::chrono::seconds(30)};
  HttpsGetLimits download{.max_bytes = 256 * 1024 * 1024, .total = std::chrono::minutes(15)};
};

// The settings keys that may point the updater at a local server in tests.
inline constexpr const char* kUpdaterEndpointSetting = "updaterEndpoint";
inline constexpr const char* kUpdaterCaFileSetting = "updaterCaFile";

struct UpdaterSettings {
  std::string endpoint;  // the manifest's https address
  std::string ca_file;   // trust anchors instead of the system's; empty for the system's
  std::string current_version;
  std::string platform = current_platform_key();
  std::filesystem::path program;  // the file an install replaces
  UpdaterLimits limits;
};

// The configuration's first endpoint (or the settings' override), the running
// version and the program file.
Result<UpdaterSettings> updater_settings_from(const nlohmann::json& app_config, const nlohmann::json& settings,
                                              std::string current_version, std::filesystem::path program);

class UpdateVerifier {
 public:
  // The update key of the compiled-in configuration ("updater" -> "pubkey").
  static Result<UpdateVerifier> from_config(const nlohmann::json& app_config);
  // Tests sign with a key made for them.
  static UpdateVerifier for_tests(MinisignKey key) { return UpdateVerifier(key); }

  // `signature_base64`: the signature file as the manifest publishes it.
  Status verify(std::string_view data, std::string_view signature_base64) const;

 private:
  explicit UpdateVerifier(MinisignKey key) : key_(key) {}
  MinisignKey key_;
};

struct UpdateOfferRecord {
  std::uint64_t id = 0;
  OfferedUpdate update;
};

class Updater {
 public:
  Updater(UpdaterSettings settings, UpdateVerifier verifier);

  // A newer version for this computer, or nullopt; the offer is kept for the install.
  Result<std::optional<UpdateOfferRecord>> check();
  // Installs the offer of the latest check (the page names it, never its address).
  Status download_and_install(std::string_view version, std::optional<std::uint64_t> offer_id);

  const UpdaterSettings& settings() const { return settings_; }

 private:
  UpdaterSettings settings_;
  UpdateVerifier verifier_;
  std::mutex mutex_;
  std::optional<UpdateOfferRecord> offer_;
  std::uint64_t next_id_ = 1;
  bool installing_ = false;
};

// The facility's commands: "check" answers {available, version, currentVersion,
// date, body, rid} or null; "download_and_install" {version, rid?} answers null.
Result<nlohmann::ordered_json> handle_updater_command(Updater& updater, std::string_view command,
                                                      const nlohmann::json& args);

}  // namespace vm
