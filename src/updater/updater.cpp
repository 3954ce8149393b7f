/*
 * Runs an update from configuration to the replaced program file. A check fetches the manifest and
 * remembers what it offers under a fresh id; an install must name that offer, then downloads it,
 * verifies the bytes and replaces the program. The mutex guards the current offer, the id counter
 * and the installing flag, but is not held during network or disk work. The command handler at the
 * end maps JSON commands and answers onto these two operations.
 */
#include "updater/updater.h"

#include "updater/install.h"

namespace vm {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

std::string text_setting(const json& settings, const char* key) {
  if (!settings.is_object()) return {};
  auto it = settings.find(key);
  return it != settings.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The result points into app_config and is valid only as long as that is. Null stands for a
// section that is missing or not an object.
const json* updater_section(const json& app_config) {
  if (!app_config.is_object()) return nullptr;
  auto it = app_config.find("updater");
  return it != app_config.end() && it->is_object() ? &*it : nullptr;
}

}  // namespace

// A non-empty endpoint in the settings wins over the configuration, of whose list only the first
// entry is looked at. The https test covers either source.
Result<UpdaterSettings> updater_settings_from(const json& app_config, const json& settings, std::string current_version,
                                              std::filesystem::path program) {
  UpdaterSettings out;
  out.endpoint = text_setting(settings, kUpdaterEndpointSetting);
  if (out.endpoint.empty()) {
    const json* section = updater_section(app_config);
    if (section) {
      auto it = section->find("endpoints");
      if (it != section->end() && it->is_array() && !it->empty() && it->front().is_string())
        out.endpoint = it->front().get<std::string>();
    }
  }
  if (out.endpoint.empty()) return fail("No update server is configured.");
  if (!is_https_url(out.endpoint)) return fail("The update server's address is not an https address.");
  out.ca_file = text_setting(settings, kUpdaterCaFileSetting);
  out.current_version = std::move(current_version);
  out.program = std::move(program);
  return out;
}

Result<UpdateVerifier> UpdateVerifier::from_config(const json& app_config) {
  const json* section = updater_section(app_config);
  std::string pubkey = section ? text_setting(*section, "pubkey") : std::string();
  if (pubkey.empty()) return fail("No update key is configured.");
  auto key = parse_minisign_key_base64(pubkey);
  if (!key) return fail("The configured update key cannot be read: " + key.error() + ".");
  return UpdateVerifier(*key);
}

// The signature arrives as base64 of a whole signature file, so it is decoded here before its
// lines are parsed. Each failing stage adds its reason to the sentence.
Status UpdateVerifier::verify(std::string_view data, std::string_view signature_base64) const {
  auto file = base64_decode(signature_base64);
  if (!file) return fail("The update's signature cannot be read: it is not base64.");
  auto sig = parse_minisign_signature(*file);
  if (!sig) return fail("The update's signature cannot be read: " + sig.error() + ".");
  auto checked = verify_minisign(data, *sig, key_);
  if (!checked) return fail("The update's signature does not verify: " + checked.error() + ".");
  return ok_status();
}

Updater::Updater(UpdaterSettings settings, UpdateVerifier verifier)
    : settings_(std::move(settings)), verifier_(std::move(verifier)) {}

// The fetch runs before the lock is taken, so a slow server does not block other callers. If
// fetching or reading fails, the earlier offer stays in place.
Result<std::optional<UpdateOfferRecord>> Updater::check() {
  auto manifest = https_get(settings_.endpoint, settings_.ca_file, settings_.limits.manifest, "The update manifest");
  if (!manifest) return std::move(manifest).take_error();
  auto offered = read_update_manifest(*manifest, settings_.current_version, settings_.platform);
  if (!offered) return std::move(offered).take_error();
  std::lock_guard lock(mutex_);
  if (!*offered) {
    // Nothing newer is published, so an offer from an earlier check can no longer be installed.
    offer_.reset();
    return std::optional<UpdateOfferRecord>();
  }
  // Each successful offer takes a new id, even for the same version: after a second check the id
  // from the first no longer matches.
  offer_ = UpdateOfferRecord{next_id_++, std::move(**offered)};
  return offer_;
}

// Installs only what the last check offered. Without an id the version alone must match; with one,
// both must. A failed attempt leaves the offer, so it can be tried again without a new check.
Status Updater::download_and_install(std::string_view version, std::optional<std::uint64_t> offer_id) {
  std::optional<UpdateOfferRecord> offer;
  {
    std::lock_guard lock(mutex_);
    if (installing_) return fail("An update is already being installed.");
    if (!offer_ || offer_->update.version != version || (offer_id && *offer_id != offer_->id))
      return fail("Version " + std::string(version) + " is not on offer: check for updates again.");
    // Copied under the lock, because a check running during the download may replace or clear
    // offer_.
    offer = offer_;
    installing_ = true;
  }
  // Each return after the flag is set has to go through this, or later installs would be refused
  // as already running. It takes the lock itself, so it must be called without it.
  auto done = [this](Status st) {
    std::lock_guard lock(mutex_);
    installing_ = false;
    return st;
  };
  const OfferedUpdate& u = offer->update;
  auto bytes = https_get(u.url, settings_.ca_file, settings_.limits.download, "The update " + u.version);
  if (!bytes) return done(std::move(bytes).take_error());
  // Only bytes that verify are ever written.
  auto verified = verifier_.verify(*bytes, u.signature);
  if (!verified) return done(std::move(verified).take_error());
  return done(replace_program_file(settings_.program, *bytes));
}

namespace {

// A missing or null id is allowed and gives an empty optional; a value of the wrong kind is an
// error.
Result<std::optional<std::uint64_t>> offer_id_arg(const json& args) {
  auto it = args.find("rid");
  if (it == args.end() || it->is_null()) return std::optional<std::uint64_t>();
  // Pages hand numbers over as JSON numbers; any whole, non-negative one names an offer.
  if (it->is_number_unsigned()) return std::optional<std::uint64_t>(it->get<std::uint64_t>());
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return std::optional<std::uint64_t>(static_cast<std::uint64_t>(it->get<std::int64_t>()));
  if (it->is_number_float()) {
    double d = it->get<double>();
    // The range is tested before the cast, since converting a double that does not fit is
    // undefined. The bound is 2^53, below which doubles hold whole numbers exactly. So 3.0 gives
    // 3, while 3.5 and -1.0 are refused.
    if (d >= 0 && d < 9007199254740992.0 && d == static_cast<double>(static_cast<std::uint64_t>(d)))
      return std::optional<std::uint64_t>(static_cast<std::uint64_t>(d));
  }
  return fail("invalid args `rid` for command `download_and_install`: expected a whole number");
}

}  // namespace

// Both "no update" and a finished install answer null; failures travel as errors, never inside the
// JSON.
Result<ordered_json> handle_updater_command(Updater& updater, std::string_view command, const json& args) {
  if (command == "check") {
    auto offer = updater.check();
    if (!offer) return std::move(offer).take_error();
    if (!*offer) return ordered_json(nullptr);
    const OfferedUpdate& u = (*offer)->update;
    ordered_json answer = ordered_json::object();
    answer["available"] = true;
    answer["version"] = u.version;
    answer["currentVersion"] = updater.settings().current_version;
    // The date is left out when the manifest gave none, while the body is present even if empty.
    if (!u.pub_date.empty()) answer["date"] = u.pub_date;
    answer["body"] = u.notes;
    answer["rid"] = (*offer)->id;
    return answer;
  }
  if (command == "download_and_install") {
    auto version = args.is_object() ? args.find("version") : args.end();
    // The object test comes first, so the iterator is looked at only when it came from a real
    // lookup.
    if (!args.is_object() || version == args.end() || !version->is_string())
      return fail("invalid args `version` for command `download_and_install`: expected a text");
    auto id = offer_id_arg(args);
    if (!id) return std::move(id).take_error();
    auto st = updater.download_and_install(version->get<std::string>(), *id);
    if (!st) return std::move(st).take_error();
    return ordered_json(nullptr);
  }
  return fail("Command plugin:updater|" + std::string(command) + " not found");
}

}  // namespace vm
