#pragma once
// Editing a content-security policy by directive.

#include <string>
#include <string_view>

namespace vm {

// `policy` with `sources` (space-separated) added to the end of `directive`;
// a policy without that directive gets it as a new last directive. Nothing
// is added when `sources` is empty.
std::string add_sources(std::string_view policy, std::string_view directive, std::string_view sources);

}  // namespace vm
