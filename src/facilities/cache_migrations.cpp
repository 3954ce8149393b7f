/*
 * Holds the SQL scripts of the history cache and hands them out as one ordered list. The order
 * matters: version 4 alters the vap table that version 2 creates, and rows already in it get 0 in
 * both new columns.
 */
#include "facilities/cache_migrations.h"

namespace vm {

namespace {

// Line feeds only, and none after the last line: the checksums depend on it.
constexpr const char* kV1 =
    "CREATE TABLE IF NOT EXISTS bars (\n"
    "  contract TEXT NOT NULL,\n"
    "  tf TEXT NOT NULL,\n"
    "  t INTEGER NOT NULL,\n"
    "  o REAL NOT NULL,\n"
    "  h REAL NOT NULL,\n"
    "  l REAL NOT NULL,\n"
    "  c REAL NOT NULL,\n"
    "  v REAL NOT NULL,\n"
    "  PRIMARY KEY (contract, tf, t)\n"
    ") WITHOUT ROWID;\n"
    "CREATE TABLE IF NOT EXISTS day_summary (\n"
    "  contract TEXT NOT NULL,\n"
    "  tf TEXT NOT NULL,\n"
    "  day TEXT NOT NULL,\n"
    "  bar_count INTEGER NOT NULL,\n"
    "  volume REAL NOT NULL,\n"
    "  first_t INTEGER NOT NULL,\n"
    "  last_t INTEGER NOT NULL,\n"
    "  complete INTEGER NOT NULL DEFAULT 0,\n"
    "  PRIMARY KEY (contract, tf, day)\n"
    ") WITHOUT ROWID;";

// The primary key allows one row per contract, t and p; a plain INSERT that repeats all three
// fails.
constexpr const char* kV2 =
    "CREATE TABLE IF NOT EXISTS vap (\n"
    "  contract TEXT NOT NULL,\n"
    "  t INTEGER NOT NULL,\n"
    "  p INTEGER NOT NULL,\n"
    "  v REAL NOT NULL,\n"
    "  PRIMARY KEY (contract, t, p)\n"
    ") WITHOUT ROWID;";

// One text value per k, so a number stored here has to be converted by its reader.
constexpr const char* kV3 =
    "CREATE TABLE IF NOT EXISTS meta (\n"
    "  k TEXT NOT NULL,\n"
    "  v TEXT NOT NULL,\n"
    "  PRIMARY KEY (k)\n"
    ") WITHOUT ROWID;";

// Not guarded: SQLite has no ADD COLUMN IF NOT EXISTS. The bookkeeping keeps
// it from running twice.
constexpr const char* kV4 =
    "ALTER TABLE vap ADD COLUMN bv REAL NOT NULL DEFAULT 0;\n"
    "ALTER TABLE vap ADD COLUMN av REAL NOT NULL DEFAULT 0;";

}  // namespace

// The list is built on the first call, which C++ makes thread-safe for a local static, and the
// returned reference stays valid until static destruction at exit.
const std::vector<Migration>& cache_migrations() {
  static const std::vector<Migration> list{
      {1, "cache_schema_v1_bars_and_day_summary", kV1},
      {2, "cache_schema_v2_vap_minute_tick_volume", kV2},
      {3, "cache_schema_v3_meta_kv", kV3},
      {4, "cache_schema_v4_vap_aggressor_split", kV4},
  };
  return list;
}

}  // namespace vm
