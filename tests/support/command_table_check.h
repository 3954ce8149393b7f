#pragma once
// What a feed's command-table test compares: each entry's name and where it runs.

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/command_entry.h"

namespace vm::test {

using NamedKinds = std::vector<std::pair<std::string, RunsOn>>;

inline NamedKinds names_and_kinds(std::span<const CommandEntry> table) {
  NamedKinds out;
  for (const auto& e : table) out.emplace_back(std::string(e.name), e.runs);
  return out;
}

// The decoder's error text, "" when it accepts the arguments.
template <class Decode>
std::string decode_error(Decode decode, const char* command, const nlohmann::json& args,
                         const std::vector<std::string>* repeated = nullptr) {
  ArgReader r(command, args, repeated);
  auto result = decode(r);
  return result ? std::string() : result.error();
}

}  // namespace vm::test
