#pragma once
// Reading the text of one call from a page ({"cmd": name, "args": {...}})
// into JSON without recursion, noting keys that the text gives twice (the
// JSON value keeps the last of each; a command whose record refuses repeated
// fields can still tell).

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

// Fails with one sentence when the text is not JSON.
Result<CallText> read_call_text(std::string_view text);

// The pointers of `keys` that lie under `prefix` ("/args"), with the prefix cut off.
std::vector<std::string> pointers_under(const std::vector<std::string>& keys, std::string_view prefix);

}  // namespace vm
