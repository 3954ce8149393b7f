#pragma once
// Release versions as the update manifest writes them: semantic versions
// (major.minor.patch, an optional "-" pre-release and "+" build part), ordered
// by semantic-version precedence. An update is offered only when strictly newer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

struct ReleaseVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers; empty for a release
};

std::optional<ReleaseVersion> parse_release_version(std::string_view text);

// Negative, zero or positive as a orders before, with or after b (build parts never count).
int compare_versions(const ReleaseVersion& a, const ReleaseVersion& b);

}  // namespace vm
