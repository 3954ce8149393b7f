#pragma once
// Reading the text of one call from a page ({"cmd": name, "args": {...}})
// into JSON without recursion, noting keys that the text gives twice (the
// JSON value keeps the last of each; a command whose record refuses repeated
// fields can still tell). A call nested deeper than a command could ever
// need is refused before anything of it is built.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vm {

struct CallText {
  nlohmann::json value;
  // JSON pointers ("/args/req/days") of every key given twice, each time it
  // is given again.
  std::vector<std::string> repeated_keys;
};

// How deep a call's arguments may nest: the arguments object is level 1.
inline constexpr std::size_t kMaxArgumentNesting = 64;

// Fails with one sentence: arguments nested deeper than kMaxArgumentNesting
// (the call's envelope around them is one level more), text holding an
// unpaired UTF-16 surrogate, or text that is not JSON.
Result<CallText> read_call_text(std::string_view text);

// The pointers of `keys` that lie under `prefix` ("/args"), with the prefix cut off.
std::vector<std::string> pointers_under(const std::vector<std::string>& keys, std::string_view prefix);

}  // namespace vm
