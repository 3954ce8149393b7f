#pragma once
// The update manifest the update server publishes (version, notes, pub_date and
// per platform a download url and a signature) and what this computer is
// offered from it.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vm {

// The manifest's key for this build, e.g. "linux-x86_64".
std::string current_platform_key();

struct OfferedUpdate {
  std::string version;
  std::string notes;      // may be empty
  std::string pub_date;   // as the manifest gives it; may be empty
  std::string url;        // https only
  std::string signature;  // the minisign signature file, base64 as published
};

// Only a strictly newer version is offered (nullopt when there is none); a newer
// one needs an entry for `platform` with an https address and a signature.
Result<std::optional<OfferedUpdate>> read_update_manifest(std::string_view json_text, std::string_view current_version,
                                                          std::string_view platform);

// True for an absolute https address with a host.
bool is_https_url(std::string_view url);

}  // namespace vm
