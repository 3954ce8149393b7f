#pragma once
// The schema of the history cache database, as an ordered list of forward
// migrations. The scripts are compared by checksum with what a database records
// as applied, so every byte of them is fixed: a schema change is always a new
// migration with the next version, never an edit of an old one.

#include <string>
#include <string_view>
#include <vector>

namespace vm {

struct Migration {
  int version = 0;
  std::string description;
  std::string sql;
};

// The one database address the front end may open, and the file it names in
// the configuration folder.
inline constexpr std::string_view kHistoryDbAddress = "sqlite:vellamont-history.db";
inline constexpr std::string_view kHistoryDbFile = "vellamont-history.db";

// Versions 1..4 in ascending order.
const std::vector<Migration>& cache_migrations();

}  // namespace vm
