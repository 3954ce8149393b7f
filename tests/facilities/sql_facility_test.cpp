// The SQL facility as the front end reaches it: JSON arguments in, one JSON
// answer or one sentence out.

#include "facilities/sql_facility.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>

#include "facilities/sql_commands.h"
#include "support/temp_folder.h"

namespace vm {
namespace {

using nlohmann::json;
using test::TempFolder;

const std::string kDb(kHistoryDbAddress);

class SqlCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    sql_ = SqlFacility::for_history_cache(dir_.path());
    auto loaded = call("load", {{"db", kDb}});
    ASSERT_TRUE(loaded.ok()) << loaded.error();
  }
  Answer call(std::string_view command, const json& args) { return handle_sql_command(*sql_, command, args); }
  json select(const std::string& query, json values = json::array()) {
    auto a = call("select", {{"db", kDb}, {"query", query}, {"values", std::move(values)}});
    EXPECT_TRUE(a.ok()) << a.error();
    return a ? json(*a) : json();
  }
  std::string select_error(const std::string& query, json values = json::array()) {
    auto a = call("select", {{"db", kDb}, {"query", query}, {"values", std::move(values)}});
    EXPECT_FALSE(a.ok());
    return a ? std::string() : a.error();
  }
  json execute(const std::string& query, json values = json::array()) {
    auto a = call("execute", {{"db", kDb}, {"query", query}, {"values", std::move(values)}});
    EXPECT_TRUE(a.ok()) << a.error();
    return a ? json(*a) : json();
  }

  TempFolder dir_;
  std::unique_ptr<SqlFacility> sql_;
};

TEST_F(SqlCommands, LoadAnswersTheAddress) {
  auto again = call("load", {{"db", kDb}});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, json(kDb));
}

TEST_F(SqlCommands, ValuesAreBoundByTheirJsonKind) {
  struct Case {
    const char* what;
    json value;
    const char* type;
    json read_back;
  };
  const Case cases[] = {
      {"whole number", 172800005, "integer", 172800005},
      {"whole number sent as a double", 172800005.0, "integer", 172800005},
      {"negative whole number", -3, "integer", -3},
      {"number with a fraction", 1.5, "real", 1.5},
      {"beyond 64 bits", 18446744073709551615ull, "real", 18446744073709551615.0},
      {"text", "ES:202606", "text", "ES:202606"},
      {"text that looks like a number", "42", "text", "42"},
      {"null", nullptr, "null", nullptr},
      {"true", true, "integer", 1},
      {"false", false, "integer", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json rows = select("SELECT typeof($1) AS ty, $1 AS v", json::array({c.value}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["ty"], c.type);
    EXPECT_EQ(rows[0]["v"], c.read_back);
  }
}

TEST_F(SqlCommands, WholeNumbersKeepIntegerDivision) {
  // Two bars on two UTC days, the second day's written first.
  const json bars = json::array({
      json::array({"ES:202606", "tick-1m", 86400000 + 120000, 5, 6, 4, 5.5, 3}),
      json::array({"ES:202606", "tick-1m", 60000, 1, 2, 0.5, 1.5, 10}),
      json::array({"ES:202606", "tick-1m", 86400000 + 60000, 4, 5, 3, 4.5, 7}),
  });
  json values = json::array();
  std::string query = "INSERT OR REPLACE INTO bars (contract, tf, t, o, h, l, c, v) VALUES ";
  for (std::size_t i = 0; i < bars.size(); ++i) {
    query += i ? ", (" : "(";
    for (int k = 1; k <= 8; ++k) query += "$" + std::to_string(i * 8 + k) + (k < 8 ? ", " : ")");
    for (const auto& v : bars[i]) values.push_back(v);
  }
  auto done = execute(query, values);
  EXPECT_EQ(done["rowsAffected"], 3);
  EXPECT_EQ(done["lastInsertId"], 0);  // the cache's tables have no rowid

  json rows = select(
      "SELECT group_concat(t || ',' || o || ',' || h || ',' || l || ',' || c || ',' || v, ';') AS pv FROM bars WHERE "
      "contract = $1 AND tf = $2 AND t >= $3 AND t <= $4 GROUP BY t / 86400000 ORDER BY t / 86400000",
      json::array({"ES:202606", "tick-1m", 0, 2 * 86400000}));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["pv"], "60000,1.0,2.0,0.5,1.5,10.0");
  EXPECT_NE(rows[1]["pv"].get<std::string>().find("86460000,4.0,5.0,3.0,4.5,7.0"), std::string::npos);

  EXPECT_EQ(select("SELECT $1 / 86400000 AS d", json::array({172800005}))[0]["d"], 2);
  EXPECT_EQ(select("SELECT $1 / 2 AS d", json::array({2.5}))[0]["d"], 1.25);
  EXPECT_EQ(select("SELECT COUNT(*) AS n FROM bars WHERE contract = $1 AND tf = $2",
                   json::array({"ES:202606", "tick-1m"}))[0]["n"],
            3);
}

TEST_F(SqlCommands, NumberedParametersMapToTheirPositionInValues) {
  json rows = select("SELECT $2 AS a, $1 AS b, $2 || $2 AS c", json::array({"x", "y"}));
  EXPECT_EQ(rows[0], json({{"a", "y"}, {"b", "x"}, {"c", "yy"}}));
  EXPECT_EQ(select("SELECT ? AS a, ? AS b", json::array({1, 2}))[0], json({{"a", 1}, {"b", 2}}));
  // Values may be left out when a statement has no parameters.
  auto none = call("select", {{"db", kDb}, {"query", "SELECT 7 AS n"}});
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_EQ((*none)[0]["n"], 7);
}

TEST_F(SqlCommands, BadStatementsAndValuesAreOneSentence) {
  struct Case {
    const char* what;
    const char* query;
    json values;
    const char* error;
  };
  const Case cases[] = {
      {"a list as a value", "SELECT $1", json::array({json::array({1})}),
       "Value $1 is a list; only numbers, texts, booleans and null can be bound."},
      {"an object as a value", "SELECT $1, $2", json::array({1, json::object()}),
       "Value $2 is an object; only numbers, texts, booleans and null can be bound."},
      {"too few values", "SELECT $1, $3", json::array({1, 2}),
       "The statement uses the parameter $3, but 2 values were given."},
      {"a named parameter", "SELECT :x", json::array({1}),
       "The statement names the parameter :x; only numbered parameters ($1, $2, ...) can be bound."},
      {"a syntax error", "SELEC 1", json::array(), "The database refused the statement: near \"SELEC\": syntax error."},
      {"an unknown table", "SELECT * FROM nope", json::array(),
       "The database refused the statement: no such table: nope."},
      {"two statements in a select", "SELECT 1; SELECT 2", json::array(),
       "A select runs one statement; this text holds more than one."},
      {"an empty text", "  -- nothing\n", json::array(), "The statement is empty."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(select_error(c.query, c.values), c.error);
  }
  auto not_list = call("select", {{"db", kDb}, {"query", "SELECT 1"}, {"values", "x"}});
  ASSERT_FALSE(not_list.ok());
  EXPECT_EQ(not_list.error(), "The values of a statement must be a list.");
  auto no_query = call("execute", {{"db", kDb}});
  ASSERT_FALSE(no_query.ok());
  EXPECT_EQ(
      no_query.error(),
      "invalid args `query` for command `plugin:sql|execute`: command plugin:sql|execute missing required key query");
  auto unknown = call("drop", json::object());
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "Command plugin:sql|drop not found");
}

TEST_F(SqlCommands, OnlyTheConfiguredFileIsEverOpened) {
  for (const char* address : {"sqlite:other.db", "sqlite:../vellamont-history.db", "sqlite:/tmp/x.db",
                              "vellamont-history.db", "sqlite:vellamont-history.db?mode=memory"}) {
    SCOPED_TRACE(address);
    auto a = call("load", {{"db", address}});
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), "That database is not configured; only sqlite:vellamont-history.db can be opened.");
    auto e = call("execute", {{"db", address}, {"query", "SELECT 1"}});
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error(), "That database is not configured.");
  }
  // Nor can a statement reach another file, whatever form its file name takes.
  const std::string outside = (dir_.path() / "copy.db").string();
  const std::string folder = dir_.path().string() + "/";
  struct Case {
    std::string query;
    json values;
  };
  const Case refused[] = {
      {"ATTACH DATABASE '" + outside + "' AS other", json::array()},
      {"ATTACH DATABASE $1 AS p", json::array({outside})},
      {"ATTACH ($1 || 'x.db') AS p", json::array({folder})},
      {"ATTACH ('" + folder + "' || 'x.db') AS p", json::array()},
      {"ATTACH '' AS p", json::array()},
      {"ATTACH ':memory:' AS p", json::array()},
      {"DETACH DATABASE p", json::array()},
      {"DETACH main", json::array()},
      {"VACUUM INTO '" + outside + "'", json::array()},
      {"VACUUM INTO $1", json::array({outside})},
      {"VACUUM INTO ($1 || 'x.db')", json::array({folder})},
      {"VACUUM main INTO '" + outside + "'", json::array()},
      {"PRAGMA temp_store_directory = '/tmp'", json::array()},
      {"PRAGMA main.temp_store_directory = '/tmp'", json::array()},
      {"PRAGMA temp_store_directory('/tmp')", json::array()},
      {"PRAGMA data_store_directory = '/tmp'", json::array()},
      {"SELECT 1; ATTACH $1 AS p", json::array({outside})},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.query);
    auto a = call("execute", {{"db", kDb}, {"query", c.query}, {"values", c.values}});
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), "The statement would reach a file other than the database, which is not allowed.");
  }
  auto listed =
      call("select", {{"db", kDb}, {"query", "SELECT name FROM pragma_database_list"}, {"values", json::array()}});
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(json(*listed), json::parse(R"([{"name":"main"}])")) << "nothing was attached";
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "x.db"));
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_EQ(execute("VACUUM")["rowsAffected"], 0);  // a plain VACUUM still works
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) files.push_back(e.path().filename());
  for (const auto& f : files) EXPECT_EQ(f.rfind("vellamont-history.db", 0), 0u) << f;
}

TEST_F(SqlCommands, ExecuteCountsRowsAndReportsRowids) {
  execute("CREATE TABLE IF NOT EXISTS settings_backup (id INTEGER PRIMARY KEY, body TEXT NOT NULL)");
  auto first = execute("INSERT INTO settings_backup (body) VALUES ($1)", json::array({"{}"}));
  EXPECT_EQ(first, json({{"rowsAffected", 1}, {"lastInsertId", 1}}));
  auto second = execute("INSERT INTO settings_backup (body) VALUES ($1), ($1)", json::array({"{}"}));
  EXPECT_EQ(second, json({{"rowsAffected", 2}, {"lastInsertId", 3}}));
  auto upd = execute("UPDATE settings_backup SET body = $1 WHERE id > $2", json::array({"[]", 1}));
  EXPECT_EQ(upd, json({{"rowsAffected", 2}, {"lastInsertId", 0}}));
  EXPECT_EQ(execute("DELETE FROM settings_backup")["rowsAffected"], 3);
}

TEST_F(SqlCommands, TransactionsBeginAndEndInOneCall) {
  auto open = call("execute", {{"db", kDb}, {"query", "BEGIN; INSERT INTO meta (k, v) VALUES ('a', '1')"}});
  ASSERT_FALSE(open.ok());
  EXPECT_EQ(open.error(),
            "A transaction was left open at the end of the call and was rolled back; begin and end it in one call.");
  EXPECT_EQ(select("SELECT COUNT(*) AS n FROM meta")[0]["n"], 0);

  auto whole =
      execute("BEGIN; INSERT INTO meta (k, v) VALUES ($1, $2); INSERT INTO meta (k, v) VALUES ($2, $1); COMMIT;",
              json::array({"a", "b"}));
  EXPECT_EQ(whole["rowsAffected"], 2);
  // A failure half way rolls the whole transaction back.
  auto half = call("execute", {{"db", kDb},
                               {"query",
                                "BEGIN; INSERT INTO meta (k, v) VALUES ('c', '3'); INSERT INTO meta (k) VALUES "
                                "('d'); COMMIT;"}});
  ASSERT_FALSE(half.ok());
  EXPECT_EQ(half.error(), "The database refused the statement: NOT NULL constraint failed: meta.v.");
  EXPECT_EQ(select("SELECT k FROM meta ORDER BY k"), json::array({{{"k", "a"}}, {{"k", "b"}}}));
}

TEST_F(SqlCommands, RowsCarryEveryColumnKind) {
  json rows = select(
      "SELECT 1 AS i, 2.5 AS r, 'x' AS t, NULL AS n, x'0102ff' AS b, 1e999 AS inf, CAST(x'41ff42' AS TEXT) AS bad");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["i"], 1);
  EXPECT_EQ(rows[0]["r"], 2.5);
  EXPECT_EQ(rows[0]["t"], "x");
  EXPECT_TRUE(rows[0]["n"].is_null());
  EXPECT_EQ(rows[0]["b"], json::array({1, 2, 255}));
  EXPECT_TRUE(rows[0]["inf"].is_null());
  EXPECT_EQ(rows[0]["bad"],
            "A\xEF\xBF\xBD"
            "B");
  EXPECT_NO_THROW((void)rows.dump());
  EXPECT_EQ(select("SELECT v FROM meta WHERE k = $1", json::array({"none"})), json::array());
}

TEST_F(SqlCommands, CloseThenLoadAgain) {
  auto closed = call("close", {{"db", kDb}});
  ASSERT_TRUE(closed.ok());
  EXPECT_EQ(*closed, json(true));
  EXPECT_EQ(select_error("SELECT 1"), "The database sqlite:vellamont-history.db is not loaded; load it first.");
  EXPECT_EQ(*call("close", {{"db", kDb}}), json(false));
  ASSERT_TRUE(call("load", {{"db", kDb}}).ok());
  EXPECT_EQ(select("SELECT COUNT(*) AS n FROM schema_migrations")[0]["n"], 4);
  EXPECT_EQ(*call("close", json::object()), json(true));
  EXPECT_EQ(*call("close", {{"db", nullptr}}), json(false));
}

TEST(SqlLimitsTest, ProductionValues) {
  SqlLimits limits;
  EXPECT_EQ(limits.busy_timeout, std::chrono::milliseconds(5000));
  EXPECT_EQ(limits.max_connections, 4);
}

TEST(SqlBusy, AWriterHeldTooLongIsReportedAfterTheBusyTimeout) {
  TempFolder dir;
  auto sql = SqlFacility::for_history_cache(dir.path(), SqlLimits{std::chrono::milliseconds(50), 2});
  ASSERT_TRUE(sql->load(kDb).ok());
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "vellamont-history.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto blocked = sql->execute(kDb, "INSERT INTO meta (k, v) VALUES ('a', 'b')", {});
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), "The database stayed busy with another writer for longer than 50 ms; try again.");
  // Readers are not held up by the writer (write-ahead log).
  auto read = sql->select(kDb, "SELECT COUNT(*) FROM meta", {});
  EXPECT_TRUE(read.ok()) << read.error();
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(sql->execute(kDb, "INSERT INTO meta (k, v) VALUES ('a', 'b')", {}).ok());
}

TEST(SqlConcurrency, ManyWindowsWriteAtOnce) {
  TempFolder dir;
  // Two facilities on one folder stand for two programs; the threads of each
  // stand for its windows and worker threads.
  auto a = SqlFacility::for_history_cache(dir.path());
  auto b = SqlFacility::for_history_cache(dir.path());
  std::atomic<bool> go{false};
  std::atomic<int> failures{0};
  std::vector<std::string> errors(8);
  std::vector<std::thread> threads;
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  for (int w = 0; w < kThreads; ++w) {
    threads.emplace_back([&, w] {
      SqlFacility& sql = (w % 2 == 0) ? *a : *b;
      while (!go.load()) std::this_thread::yield();
      if (auto l = handle_sql_command(sql, "load", {{"db", kDb}}); !l) {
        errors[w] = l.error();
        ++failures;
        return;
      }
      for (int i = 0; i < kRounds; ++i) {
        json values = json::array();
        std::string q = "INSERT OR REPLACE INTO vap (contract, t, p, v, bv, av) VALUES ";
        for (int r = 0; r < 10; ++r) {
          q += r ? ", (" : "(";
          for (int k = 1; k <= 6; ++k) q += "$" + std::to_string(r * 6 + k) + (k < 6 ? ", " : ")");
          values.insert(values.end(), {"ES:" + std::to_string(w), i * 60000, r, 1.0, 0.5, 0.5});
        }
        auto done = handle_sql_command(sql, "execute", {{"db", kDb}, {"query", q}, {"values", values}});
        if (!done) {
          errors[w] = done.error();
          ++failures;
          return;
        }
        auto read = handle_sql_command(sql, "select",
                                       {{"db", kDb},
                                        {"query", "SELECT COUNT(*) AS n FROM vap WHERE contract = $1"},
                                        {"values", json::array({"ES:" + std::to_string(w)})}});
        if (!read || (*read)[0]["n"] != (i + 1) * 10) {
          errors[w] = read ? "count " + read->dump() : read.error();
          ++failures;
          return;
        }
      }
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  for (const auto& e : errors) EXPECT_EQ(e, "");
  EXPECT_EQ(failures.load(), 0);
  auto total = a->select(kDb, "SELECT COUNT(*) FROM vap", {});
  ASSERT_TRUE(total.ok());
  EXPECT_EQ(std::get<std::int64_t>(total->rows[0][0]), kThreads * kRounds * 10);
  auto rec = a->select(kDb, "SELECT COUNT(*) FROM schema_migrations", {});
  EXPECT_EQ(std::get<std::int64_t>(rec->rows[0][0]), 4);
}

}  // namespace
}  // namespace vm
