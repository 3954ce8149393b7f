#pragma once
// Unicode trimming and upper-casing of symbols and exchanges.

#include <string>
#include <string_view>

namespace vm {

// Removes Unicode white space at both ends (the text is UTF-8).
std::string trim_text(std::string_view text);
// Full Unicode case mapping to upper case ("ß" becomes "SS").
std::string upper_text(std::string_view text);
// Both, the way symbols and exchanges are prepared before they are compared or sent.
std::string trim_upper_text(std::string_view text);

}  // namespace vm
