/*
 * Adds sources to one directive by splitting the policy at semicolons and joining the parts again
 * with "; ". Empty parts and stray blanks around parts disappear on the way.
 */
#include "lib/csp.h"

#include <vector>

namespace vm {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string add_sources(std::string_view policy, std::string_view directive, std::string_view sources) {
  sources = trim(sources);
  if (sources.empty()) return std::string(policy);
  std::vector<std::string> parts;
  bool found = false;
  // The last part has no semicolon, so `end` becomes the policy's size and `at` one more, which
  // ends the loop.
  for (std::size_t at = 0; at <= policy.size();) {
    std::size_t end = policy.find(';', at);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view part = trim(policy.substr(at, end - at));
    at = end + 1;
    if (part.empty()) continue;
    std::string_view name = part.substr(0, part.find(' '));
    // Only the first directive of that name is extended; in a policy a repeated directive is
    // ignored.
    if (!found && name == directive) {
      parts.push_back(std::string(part) + " " + std::string(sources));
      found = true;
    } else {
      parts.emplace_back(part);
    }
  }
  if (!found) parts.push_back(std::string(directive) + " " + std::string(sources));
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

}  // namespace vm
