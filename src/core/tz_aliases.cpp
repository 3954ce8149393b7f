/*
 * Keeps a process-wide map from time zone abbreviations to zone names, with one mutex around each
 * access. The start-up list is only offered as data: lookups see nothing until a caller registers
 * its entries.
 */
#include "core/tz_aliases.h"

#include <array>
#include <map>
#include <mutex>

namespace vm {

namespace {

constexpr std::array<TzAlias, 10> kStartupAliases{{
    {"AEST", "Australia/Brisbane"},
    {"AEDT", "Australia/Sydney"},
    {"ACST", "Australia/Darwin"},
    {"ACDT", "Australia/Adelaide"},
    {"AWST", "Australia/Perth"},
    {"NZST", "Pacific/Auckland"},
    {"NZDT", "Pacific/Auckland"},
    {"JST", "Asia/Tokyo"},
    {"KST", "Asia/Seoul"},
    {"HKT", "Asia/Hong_Kong"},
}};

std::mutex& registry_mutex() {
  static std::mutex mu;
  return mu;
}

// Built on first use; callers hold the mutex. The transparent comparison lets find take a
// string_view without building a string.
std::map<std::string, std::string, std::less<>>& registry() {
  static std::map<std::string, std::string, std::less<>> table;
  return table;
}

}  // namespace

std::span<const TzAlias> startup_tz_aliases() { return kStartupAliases; }

void register_tz_alias(std::string_view abbreviation, std::string_view zone) {
  std::lock_guard lock(registry_mutex());
  // A repeated abbreviation replaces the earlier zone.
  registry()[std::string(abbreviation)] = std::string(zone);
}

std::optional<std::string> lookup_tz_alias(std::string_view abbreviation) {
  std::lock_guard lock(registry_mutex());
  auto it = registry().find(abbreviation);
  if (it == registry().end()) return std::nullopt;
  // Returns a copy, which stays valid after the lock is released.
  return it->second;
}

void clear_tz_aliases_for_tests() {
  std::lock_guard lock(registry_mutex());
  registry().clear();
}

}  // namespace vm
