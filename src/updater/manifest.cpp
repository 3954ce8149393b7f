/*
 * Decides from the manifest text whether there is an update for the running version and platform.
 * The versions are compared first, and only a newer one has its platform entry looked up and its
 * address and signature checked. Having nothing newer is an empty success, while a malformed
 * manifest or an unusable offer is an error.
 */
#include "updater/manifest.h"

#include <curl/curl.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "updater/version.h"

namespace vm {

using nlohmann::json;

std::string current_platform_key() {
#if defined(__x86_64__)
  constexpr const char* arch = "x86_64";
#elif defined(__aarch64__)
  constexpr const char* arch = "aarch64";
#elif defined(__i386__)
  constexpr const char* arch = "i686";
#elif defined(__arm__)
  constexpr const char* arch = "armv7";
#else
  constexpr const char* arch = "unknown";
#endif
  return std::string("linux-") + arch;
}

// Lets curl's own URL parser judge the text, the same library that later fetches it. No scheme is
// assumed, so "host/file" fails for lack of one.
bool is_https_url(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  if (!u) return false;
  std::string text(url);
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  char* scheme = nullptr;
  char* host = nullptr;
  bool ok = curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && std::string_view(scheme) == "https" &&
            host && *host;
  // Both may still be null here, which curl_free accepts.
  curl_free(scheme);
  curl_free(host);
  return ok;
}

namespace {

// A missing field and one of another type both read as empty, so callers need a single check.
std::string text_field(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Result<std::optional<OfferedUpdate>> read_update_manifest(std::string_view json_text, std::string_view current_version,
                                                          std::string_view platform) {
  // With exceptions switched off, bad JSON comes back as a discarded value instead of a throw.
  json doc = json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("The update manifest is not a JSON object.");
  std::string version = text_field(doc, "version");
  auto offered = parse_release_version(version);
  if (!offered) return fail("The update manifest's version \"" + version.substr(0, 40) + "\" is not a version number.");
  auto running = parse_release_version(current_version);
  if (!running) return fail("The running version " + std::string(current_version) + " is not a version number.");
  // Equal and older versions end here, before the platform lookup, so a manifest lacking this
  // platform is no error when it has nothing newer.
  if (compare_versions(*offered, *running) <= 0) return std::optional<OfferedUpdate>();

  auto platforms = doc.find("platforms");
  // Points into doc, which lives until the function returns.
  const json* entry = nullptr;
  if (platforms != doc.end() && platforms->is_object()) {
    auto it = platforms->find(std::string(platform));
    if (it != platforms->end() && it->is_object()) entry = &*it;
  }
  if (!entry)
    return fail("The update " + version + " has no download for this computer (" + std::string(platform) + ").");
  OfferedUpdate update;
  update.version = version;
  update.notes = text_field(doc, "notes");
  update.pub_date = text_field(doc, "pub_date");
  update.url = text_field(*entry, "url");
  update.signature = text_field(*entry, "signature");
  if (!is_https_url(update.url)) return fail("The update " + version + " is not offered from an https address.");
  if (update.signature.empty()) return fail("The update " + version + " comes without a signature.");
  return std::optional<OfferedUpdate>(std::move(update));
}

}  // namespace vm
