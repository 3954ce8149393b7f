// The cache schema: the exact scripts, and how a database of any age is
// brought up to date by the SQL facility.

#include "facilities/cache_migrations.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "facilities/sql_facility.h"
#include "support/temp_folder.h"

namespace vm {
namespace {

using test::TempFolder;

TEST(CacheMigrations, ScriptsAreFixedByteForByte) {
  const auto& list = cache_migrations();
  ASSERT_EQ(list.size(), 4u);
  struct Expect {
    int version;
    const char* description;
    std::size_t bytes;
  };
  const Expect expect[] = {
      {1, "cache_schema_v1_bars_and_day_summary", 552},
      {2, "cache_schema_v2_vap_minute_tick_volume", 169},
      {3, "cache_schema_v3_meta_kv", 106},
      {4, "cache_schema_v4_vap_aggressor_split", 109},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expect[i].description);
    EXPECT_EQ(list[i].version, expect[i].version);
    EXPECT_EQ(list[i].description, expect[i].description);
    EXPECT_EQ(list[i].sql.size(), expect[i].bytes);
    EXPECT_EQ(list[i].sql.find('\r'), std::string::npos);
    EXPECT_NE(list[i].sql.back(), '\n');
  }
  EXPECT_EQ(list[2].sql,
            "CREATE TABLE IF NOT EXISTS meta (\n"
            "  k TEXT NOT NULL,\n"
            "  v TEXT NOT NULL,\n"
            "  PRIMARY KEY (k)\n"
            ") WITHOUT ROWID;");
  EXPECT_EQ(list[3].sql,
            "ALTER TABLE vap ADD COLUMN bv REAL NOT NULL DEFAULT 0;\n"
            "ALTER TABLE vap ADD COLUMN av REAL NOT NULL DEFAULT 0;");
  // The two CREATE statements of version 1 are joined by one line feed.
  EXPECT_NE(list[0].sql.find(") WITHOUT ROWID;\nCREATE TABLE IF NOT EXISTS day_summary (\n"), std::string::npos);
  EXPECT_NE(list[0].sql.find("  complete INTEGER NOT NULL DEFAULT 0,\n  PRIMARY KEY (contract, tf, day)\n"),
            std::string::npos);
}

std::vector<std::string> column_names(SqlFacility& sql, const std::string& table) {
  auto rows = sql.select(kHistoryDbAddress, "SELECT name FROM pragma_table_info($1) ORDER BY cid", {table});
  EXPECT_TRUE(rows.ok()) << rows.error();
  std::vector<std::string> out;
  if (rows) {
    for (auto& r : rows->rows) out.push_back(std::get<std::string>(r[0]));
  }
  return out;
}

struct Recorded {
  std::int64_t version;
  std::string description;
  std::int64_t applied_at_ms;
};

std::vector<Recorded> recorded(SqlFacility& sql) {
  auto rows = sql.select(kHistoryDbAddress,
                         "SELECT version, description, applied_at_ms FROM schema_migrations ORDER BY version", {});
  EXPECT_TRUE(rows.ok()) << rows.error();
  std::vector<Recorded> out;
  if (rows) {
    for (auto& r : rows->rows) {
      out.push_back({std::get<std::int64_t>(r[0]), std::get<std::string>(r[1]), std::get<std::int64_t>(r[2])});
    }
  }
  return out;
}

std::vector<Migration> first(std::size_t n) {
  const auto& all = cache_migrations();
  return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::unique_ptr<SqlFacility> facility_with(const TempFolder& dir, std::vector<Migration> list) {
  return std::make_unique<SqlFacility>(
      dir.path(), std::vector<SqlDatabaseConfig>{{std::string(kHistoryDbAddress), std::move(list)}});
}

TEST(CacheMigrations, NewDatabaseGetsEveryVersionOnce) {
  TempFolder dir;
  auto sql = SqlFacility::for_history_cache(dir.path());
  auto loaded = sql->load(kHistoryDbAddress);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, kHistoryDbAddress);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "vellamont-history.db"));

  EXPECT_EQ(column_names(*sql, "vap"), (std::vector<std::string>{"contract", "t", "p", "v", "bv", "av"}));
  EXPECT_EQ(column_names(*sql, "bars"), (std::vector<std::string>{"contract", "tf", "t", "o", "h", "l", "c", "v"}));
  EXPECT_EQ(column_names(*sql, "meta"), (std::vector<std::string>{"k", "v"}));
  EXPECT_EQ(column_names(*sql, "day_summary").size(), 8u);

  auto rec = recorded(*sql);
  ASSERT_EQ(rec.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rec[i].version, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(rec[i].description, cache_migrations()[i].description);
  }

  auto mode = sql->select(kHistoryDbAddress, "PRAGMA journal_mode", {});
  ASSERT_TRUE(mode.ok()) << mode.error();
  EXPECT_EQ(std::get<std::string>(mode->rows.at(0).at(0)), "wal");

  // Loading again, in this process or the next, applies nothing.
  ASSERT_TRUE(sql->load(kHistoryDbAddress).ok());
  sql.reset();
  auto again = SqlFacility::for_history_cache(dir.path());
  ASSERT_TRUE(again->load(kHistoryDbAddress).ok());
  auto rec2 = recorded(*again);
  ASSERT_EQ(rec2.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(rec2[i].applied_at_ms, rec[i].applied_at_ms);
}

TEST(CacheMigrations, VersionTwoDatabaseGetsThreeAndFourOnly) {
  TempFolder dir;
  std::vector<Recorded> before;
  {
    auto old = facility_with(dir, first(2));
    ASSERT_TRUE(old->load(kHistoryDbAddress).ok());
    auto put = old->execute(kHistoryDbAddress, "INSERT INTO vap (contract, t, p, v) VALUES ($1, $2, $3, $4)",
                            {std::string("ES:202606"), std::int64_t{60000}, std::int64_t{20000}, 12.0});
    ASSERT_TRUE(put.ok()) << put.error();
    EXPECT_EQ(column_names(*old, "vap").size(), 4u);
    before = recorded(*old);
    ASSERT_EQ(before.size(), 2u);
  }
  auto sql = SqlFacility::for_history_cache(dir.path());
  ASSERT_TRUE(sql->load(kHistoryDbAddress).ok());
  auto rec = recorded(*sql);
  ASSERT_EQ(rec.size(), 4u);
  EXPECT_EQ(rec[0].applied_at_ms, before[0].applied_at_ms);
  EXPECT_EQ(rec[1].applied_at_ms, before[1].applied_at_ms);
  EXPECT_EQ(rec[3].description, "cache_schema_v4_vap_aggressor_split");

  auto rows = sql->select(kHistoryDbAddress, "SELECT v, bv, av FROM vap", {});
  ASSERT_TRUE(rows.ok()) << rows.error();
  ASSERT_EQ(rows->rows.size(), 1u);
  EXPECT_EQ(std::get<double>(rows->rows[0][0]), 12.0);
  EXPECT_EQ(std::get<double>(rows->rows[0][1]), 0.0);
  EXPECT_EQ(std::get<double>(rows->rows[0][2]), 0.0);
}

TEST(CacheMigrations, EditedScriptIsRefusedBeforeAnythingNewRuns) {
  TempFolder dir;
  {
    auto old = facility_with(dir, first(2));
    ASSERT_TRUE(old->load(kHistoryDbAddress).ok());
  }
  auto edited = first(4);
  edited[1].sql += "\n";  // one byte more than what was applied
  auto sql = facility_with(dir, edited);
  auto loaded = sql->load(kHistoryDbAddress);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(),
            "The database records migration 2 (cache_schema_v2_vap_minute_tick_volume) with a different script than "
            "this build has; a schema change needs a new migration.");
  // The failed opening is not kept, and versions 3 and 4 did not run.
  auto sel = sql->select(kHistoryDbAddress, "SELECT 1", {});
  ASSERT_FALSE(sel.ok());
  EXPECT_EQ(sel.error(), "The database sqlite:vellamont-history.db is not loaded; load it first.");
  sql.reset();
  auto check = facility_with(dir, first(2));
  ASSERT_TRUE(check->load(kHistoryDbAddress).ok());
  EXPECT_EQ(recorded(*check).size(), 2u);
  EXPECT_EQ(column_names(*check, "meta").size(), 0u);
}

TEST(CacheMigrations, FailedMigrationLeavesNoTraceAndFailsTheOpening) {
  TempFolder dir;
  auto list = first(4);
  list.push_back({5, "broken", "CREATE TABLE half_done (a INTEGER);\nINSERT INTO no_such_table VALUES (1);"});
  auto sql = facility_with(dir, list);
  auto loaded = sql->load(kHistoryDbAddress);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "Migration 5 (broken) failed: no such table: no_such_table.");
  sql.reset();

  auto good = SqlFacility::for_history_cache(dir.path());
  ASSERT_TRUE(good->load(kHistoryDbAddress).ok());
  EXPECT_EQ(recorded(*good).size(), 4u);
  EXPECT_EQ(column_names(*good, "half_done").size(), 0u);
}

TEST(CacheMigrations, LostBookkeepingReRunsGuardedScriptsAndStopsAtTheAlter) {
  TempFolder dir;
  {
    auto sql = SqlFacility::for_history_cache(dir.path());
    ASSERT_TRUE(sql->load(kHistoryDbAddress).ok());
    ASSERT_TRUE(sql->execute(kHistoryDbAddress, "DROP TABLE schema_migrations", {}).ok());
  }
  auto sql = SqlFacility::for_history_cache(dir.path());
  auto loaded = sql->load(kHistoryDbAddress);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "Migration 4 (cache_schema_v4_vap_aggressor_split) failed: duplicate column name: bv.");
}

TEST(CacheMigrations, NewerDatabaseWithUnknownVersionsStillOpens) {
  TempFolder dir;
  {
    auto list = first(4);
    list.push_back({5, "from_a_newer_build", "CREATE TABLE IF NOT EXISTS later (a INTEGER);"});
    auto newer = facility_with(dir, list);
    ASSERT_TRUE(newer->load(kHistoryDbAddress).ok());
  }
  auto sql = SqlFacility::for_history_cache(dir.path());
  ASSERT_TRUE(sql->load(kHistoryDbAddress).ok());
  EXPECT_EQ(recorded(*sql).size(), 5u);
}

TEST(CacheMigrations, DuplicateBarKeyIsAPrimaryKeyViolation) {
  TempFolder dir;
  auto sql = SqlFacility::for_history_cache(dir.path());
  ASSERT_TRUE(sql->load(kHistoryDbAddress).ok());
  const char* insert = "INSERT INTO bars (contract, tf, t, o, h, l, c, v) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)";
  std::vector<SqlValue> bar{std::string("ES:202606"), std::string("1m"), std::int64_t{60000}, 1.0, 2.0, 0.5, 1.5, 10.0};
  ASSERT_TRUE(sql->execute(kHistoryDbAddress, insert, bar).ok());
  auto dup = sql->execute(kHistoryDbAddress, insert, bar);
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error(),
            "The database refused the statement: UNIQUE constraint failed: bars.contract, bars.tf, bars.t.");
}

}  // namespace
}  // namespace vm
