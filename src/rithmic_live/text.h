#pragma once
// Unicode text rules of the Rithmic feed: white space is the Unicode
// White_Space property, upper case is full Unicode case mapping (so "ß"
// becomes "SS"), independent of the user's locale.

#include <string>
#include <string_view>

namespace vm {

// `s` without White_Space code points at both ends; the bytes between are kept as they are.
std::string unicode_trim(std::string_view s);
// Full upper-case mapping of the UTF-8 text `s` (root locale).
std::string unicode_upper(std::string_view s);
// unicode_upper(unicode_trim(s)).
std::string trim_upper(std::string_view s);

}  // namespace vm
