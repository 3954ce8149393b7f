#pragma once
// The SQL facility the front end uses for its history cache: it opens only the
// databases it was configured with, each a file in the configuration folder,
// migrates them on first opening, and runs statements with numbered parameters.
//
// Any number of threads may call it at once. Each database is served by a
// small pool of SQLite connections in write-ahead-log mode, so reads go on
// beside another window's writes; writers wait for each other up to the busy
// timeout instead of failing at once.
//
// A call gets its connection for the whole call only. A transaction therefore
// has to begin and end inside one `execute` (several statements in one text);
// one left open at the end of a call is rolled back and answered as an error,
// since it would otherwise hold the write lock against every other window.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/result.h"
#include "facilities/cache_migrations.h"

namespace vm {

// A value bound to a parameter or read from a column.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, std::vector<std::uint8_t>>;

struct SqlExecResult {
  std::int64_t rows_affected = 0;
  // The rowid of the last row inserted into a rowid table by this call; 0 when
  // the call inserted none (the cache's own tables have no rowid).
  std::int64_t last_insert_id = 0;
};

struct SqlRows {
  std::vector<std::string> columns;
  std::vector<std::vector<SqlValue>> rows;
};

struct SqlDatabaseConfig {
  // "sqlite:" followed by a plain file name in the configuration folder.
  std::string address;
  std::vector<Migration> migrations;
};

struct SqlLimits {
  // How long a statement waits for another connection's write lock.
  std::chrono::milliseconds busy_timeout{5000};
  // Connections per database; a call waits up to busy_timeout for a free one.
  int max_connections = 4;
};

class SqlFacility {
 public:
  SqlFacility(std::filesystem::path config_dir, std::vector<SqlDatabaseConfig> databases, SqlLimits limits = {});
  ~SqlFacility();
  SqlFacility(const SqlFacility&) = delete;
  SqlFacility& operator=(const SqlFacility&) = delete;

  // The production facility: "sqlite:vellamont-history.db" with the cache migrations.
  static std::unique_ptr<SqlFacility> for_history_cache(std::filesystem::path config_dir, SqlLimits limits = {});

  // Opens a configured database (creating its file when missing), switches it
  // to write-ahead logging and applies every migration the file lacks. Answers
  // the address. Opening an open database does nothing more.
  Result<std::string> load(std::string_view address);

  // Runs every statement of `query` (one or more), binding $N to values[N-1]
  // (and a bare ? to the value of its position).
  Result<SqlExecResult> execute(std::string_view address, std::string_view query, const std::vector<SqlValue>& values);

  // Runs one statement and answers its rows.
  Result<SqlRows> select(std::string_view address, std::string_view query, const std::vector<SqlValue>& values);

  // Closes one database, or every one when no address is given. Calls in
  // progress finish on their connections first. Answers whether anything was open.
  bool close(std::optional<std::string_view> address = std::nullopt);

  const SqlLimits& limits() const { return limits_; }
  // The file a configured address names (for tests and diagnostics).
  std::optional<std::filesystem::path> file_of(std::string_view address) const;

  class Pool;

 private:
  struct Entry {
    SqlDatabaseConfig config;
    std::filesystem::path file;
  };
  Result<std::shared_ptr<Pool>> loaded(std::string_view address);

  std::filesystem::path config_dir_;
  SqlLimits limits_;
  std::map<std::string, Entry, std::less<>> configured_;
  mutable std::mutex mutex_;  // guards open_ and serialises openings
  std::map<std::string, std::shared_ptr<Pool>, std::less<>> open_;
};

// The checksum recorded for an applied migration script (SHA-256 of its bytes).
std::vector<std::uint8_t> migration_checksum(std::string_view sql);

}  // namespace vm
