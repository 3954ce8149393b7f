// The SQL facility as the front end reaches it: JSON arguments in, one JSON
// answer or one sentence out.

#include "facilities/sql_facility.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <atomic>
#include <map>
#include <optional>
#include <random>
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

TEST_F(SqlCommands, CommitsInTheLogDoNotWaitForTheDisk) {
  // Write-ahead log, synced at checkpoints only (synchronous NORMAL): on every
  // connection, the first one (which switched the file to the log) included.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(select("PRAGMA journal_mode")[0]["journal_mode"], "wal");
    EXPECT_EQ(select("PRAGMA synchronous")[0]["synchronous"], 1);
  }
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

TEST_F(SqlCommands, NoStatementReachesNativeCode) {
  // fts3_tokenizer with one argument answers the address of a tokenizer's
  // function table; with two it registers a table at any address, which an
  // fts3 table then calls. Every form of it is refused, and so are new
  // full-text tables, however the statement comes.
  const std::string eight_bytes = "ABCDEFGH";
  const std::string refusal =
      "The statement would reach native code through the database library, which is not allowed.";
  struct Case {
    std::string query;
    json values;
    std::string error = {};  // the refusal above unless given
  };
  const Case refused[] = {
      {"SELECT hex(fts3_tokenizer('simple'))", json::array()},
      {"SELECT fts3_tokenizer('porter')", json::array()},
      {"SELECT HEX(FTS3_TOKENIZER('simple'))", json::array()},
      {"SELECT \"fts3_tokenizer\"('simple')", json::array()},
      {"SELECT fts3_tokenizer($1)", json::array({"simple"})},
      {"SELECT fts3_tokenizer('x', x'4142434445464748')", json::array()},
      {"SELECT fts3_tokenizer('x', $1)", json::array({eight_bytes})},
      {"SELECT fts3_tokenizer($1, $2)", json::array({"x", eight_bytes})},
      {"SELECT fts3_tokenizer('x', CAST($1 AS BLOB))", json::array({eight_bytes})},
      {"SELECT 1 WHERE fts3_tokenizer('simple') IS NOT NULL", json::array()},
      {"CREATE VIRTUAL TABLE t USING fts3(tokenize=x)", json::array()},
      {"CREATE VIRTUAL TABLE t USING fts3(tokenize=simple)", json::array()},
      {"CREATE VIRTUAL TABLE IF NOT EXISTS temp.t USING FTS4(body, tokenize=porter)", json::array()},
      {"SELECT 1; CREATE VIRTUAL TABLE t USING fts3(a)", json::array()},
      // A view or trigger is made, but what it would call is refused when it runs
      // (in a view the library refuses the function first, as the schema is not trusted).
      {"CREATE VIEW leak AS SELECT hex(fts3_tokenizer('simple')) AS h; SELECT * FROM leak", json::array(),
       "The database refused the statement: unsafe use of fts3_tokenizer()."},
      {"CREATE TRIGGER plant AFTER INSERT ON meta BEGIN SELECT fts3_tokenizer('x', x'4142434445464748'); END; "
       "INSERT INTO meta (k, v) VALUES ('a', 'b')",
       json::array()},
      {"PRAGMA trusted_schema = ON", json::array()},
      {"PRAGMA main.trusted_schema(1)", json::array()},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.query);
    auto a = call("execute", {{"db", kDb}, {"query", c.query}, {"values", c.values}});
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), c.error.empty() ? refusal : c.error);
  }
  // A tokenizer address given as a blob through the facility itself.
  const std::vector<std::uint8_t> address(8, 0x41);
  auto planted = sql_->execute(kDb, "SELECT fts3_tokenizer('x', ?1)", {std::string("x"), address});
  ASSERT_FALSE(planted.ok());
  EXPECT_EQ(planted.error(), refusal);
  auto planted_select = sql_->select(kDb, "SELECT fts3_tokenizer(?1, ?2) AS p", {std::string("x"), address});
  ASSERT_FALSE(planted_select.ok());
  EXPECT_EQ(planted_select.error(), refusal);

  EXPECT_EQ(select("SELECT name FROM sqlite_master WHERE name IN ('t', 'leak', 'plant') ORDER BY name"),
            json::parse(R"([{"name":"leak"},{"name":"plant"}])"))
      << "no full-text table was made";
  EXPECT_EQ(select("SELECT COUNT(*) AS n FROM meta")[0]["n"], 0) << "the insert with the trigger did not run";
  execute("DROP VIEW leak; DROP TRIGGER plant");
  // A refusal's sentence goes with its statement only.
  EXPECT_EQ(select_error("SELECT 1; SELECT fts3_tokenizer('simple')"),
            "A select runs one statement; this text holds more than one.");
  EXPECT_EQ(select_error("SELECT * FROM nope"), "The database refused the statement: no such table: nope.");
  EXPECT_EQ(select("PRAGMA trusted_schema")[0]["trusted_schema"], 0);
  // Defensive form: the schema cannot be written around SQL.
  auto schema = call("execute", {{"db", kDb},
                                 {"query",
                                  "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'x' WHERE "
                                  "name = 'meta'"}});
  ASSERT_FALSE(schema.ok());
  EXPECT_EQ(schema.error(), "The database refused the statement: table sqlite_master may not be modified.");
}

TEST_F(SqlCommands, TheHistoryCacheStatementsStillRun) {
  // The statements the front end's history cache, coverage, retention and
  // settings backup send, as they send them, on connections in the form above.
  struct Step {
    std::string query;
    json values;
    json rows;  // what a select answers; null for an execute
  };
  auto groups = [](int rows, int per_row) {
    std::string out;
    for (int r = 0; r < rows; ++r) {
      out += r ? ", (" : "(";
      for (int k = 0; k < per_row; ++k) out += k ? ", ?" : "?";
      out += ")";
    }
    return out;
  };
  const std::int64_t day = 86400000, t0 = 1781740680000;  // 2026-06-17 23:58 UTC
  const Step steps[] = {
      {"PRAGMA journal_mode=WAL", json::array(), json::array({{{"journal_mode", "wal"}}})},
      {"INSERT OR REPLACE INTO bars (contract, tf, t, o, h, l, c, v) VALUES " + groups(2, 8),
       json::array({"ES:202606", "tick-1m", t0, 5000.25, 5001.5, 4999.75, 5000.125, 0.5, "ES:202606", "tick-1m",
                    t0 + 60000, 5001.25, 5002.5, 5000.75, 5001.125, 10}),
       nullptr},
      {"SELECT group_concat(t || ',' || o || ',' || h || ',' || l || ',' || c || ',' || v, ';') AS pv FROM bars WHERE "
       "contract = $1 AND tf = $2 AND t >= $3 AND t <= $4 GROUP BY t / 86400000 ORDER BY t / 86400000",
       json::array({"ES:202606", "tick-1m", t0 - day, t0 + day}),
       json::array({{{"pv",
                      "1781740680000,5000.25,5001.5,4999.75,5000.125,0.5;1781740740000,5001.25,5002.5,5000.75,"
                      "5001.125,10.0"}}})},
      {"SELECT COUNT(*) AS n FROM bars WHERE contract = $1 AND tf = $2", json::array({"ES:202606", "tick-1m"}),
       json::array({{{"n", 2}}})},
      {"INSERT OR REPLACE INTO day_summary (contract, tf, day, bar_count, volume, first_t, last_t, complete) VALUES " +
           groups(1, 8),
       json::array({"ES:202606", "tick-1m", "2026-06-18", 2, 10.5, t0, t0 + 60000, 1}), nullptr},
      {"SELECT day, bar_count, volume, first_t, last_t, complete FROM day_summary WHERE contract = $1 AND tf = $2 "
       "ORDER "
       "BY day",
       json::array({"ES:202606", "tick-1m"}),
       json::array({{{"day", "2026-06-18"},
                     {"bar_count", 2},
                     {"volume", 10.5},
                     {"first_t", t0},
                     {"last_t", t0 + 60000},
                     {"complete", 1}}})},
      {"SELECT contract, COUNT(*) AS days, MIN(day) AS first_day, MAX(day) AS last_day FROM day_summary WHERE tf = $1 "
       "AND complete = 1 GROUP BY contract ORDER BY contract",
       json::array({"tick-1m"}),
       json::array(
           {{{"contract", "ES:202606"}, {"days", 1}, {"first_day", "2026-06-18"}, {"last_day", "2026-06-18"}}})},
      {"INSERT OR REPLACE INTO vap (contract, t, p, v, bv, av) VALUES " + groups(2, 6),
       json::array({"ES:202606", t0, 20001, 3, 2, 1, "ES:202606", t0, 20002, 1.5, 0, 1.5}), nullptr},
      {"SELECT group_concat(t || ',' || p || ',' || v || ',' || bv || ',' || av, ';') AS pv FROM vap WHERE contract = "
       "$1 AND t >= $2 AND t <= $3 GROUP BY t / 86400000 ORDER BY t / 86400000",
       json::array({"ES:202606", t0 - day, t0 + day}),
       json::array({{{"pv", "1781740680000,20001,3.0,2.0,1.0;1781740680000,20002,1.5,0.0,1.5"}}})},
      {"SELECT COUNT(*) AS n FROM vap WHERE contract = $1", json::array({"ES:202606"}), json::array({{{"n", 2}}})},
      {"INSERT OR REPLACE INTO meta (k, v) VALUES ($1, $2)", json::array({"minute-migration", "done"}), nullptr},
      {"SELECT v FROM meta WHERE k = $1", json::array({"minute-migration"}), json::array({{{"v", "done"}}})},
      {"SELECT COUNT(DISTINCT contract || '|' || day) AS days, COUNT(DISTINCT contract) AS contracts FROM day_summary "
       "WHERE day < $1 AND tf IN ($2, $3) AND substr(contract, 1, 3) = $4",
       json::array({"2026-06-19", "tick-1m", "grid-tick", "ES:"}), json::array({{{"days", 1}, {"contracts", 1}}})},
      {"DELETE FROM bars WHERE contract = $1 AND tf = $2 AND t >= $3 AND t < $4",
       json::array({"ES:202606", "tick-1m", t0 + 60000, t0 + 120000}), nullptr},
      {"DELETE FROM vap WHERE t < $1 AND substr(contract, 1, 3) = $2", json::array({t0 + 1, "ES:"}), nullptr},
      {"DELETE FROM day_summary WHERE day < $1 AND tf NOT IN ($2, $3)", json::array({"2026-06-19", "a", "b"}), nullptr},
      {"DELETE FROM bars WHERE contract = $1 AND tf = $2", json::array({"ES:202606", "tick-1m"}), nullptr},
      {"VACUUM", json::array(), nullptr},
      {"CREATE TABLE IF NOT EXISTS settings_backup (id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL, payload "
       "TEXT NOT NULL)",
       json::array(), nullptr},
      {"INSERT INTO settings_backup (at, payload) VALUES ($1, $2)", json::array({1, "{\"a\":1}"}), nullptr},
      {"INSERT INTO settings_backup (at, payload) VALUES ($1, $2)", json::array({2, "{\"a\":2}"}), nullptr},
      {"DELETE FROM settings_backup WHERE id NOT IN (SELECT id FROM settings_backup ORDER BY at DESC LIMIT $1)",
       json::array({1}), nullptr},
      {"SELECT payload FROM settings_backup ORDER BY at DESC LIMIT 1", json::array(),
       json::array({{{"payload", "{\"a\":2}"}}})},
      {"SELECT at, payload FROM settings_backup ORDER BY at DESC", json::array(),
       json::array({{{"at", 2}, {"payload", "{\"a\":2}"}}})},
      {"SELECT payload FROM settings_backup WHERE at = $1 LIMIT 1", json::array({2}),
       json::array({{{"payload", "{\"a\":2}"}}})},
      {"SELECT COUNT(*) AS n FROM bars", json::array(), json::array({{{"n", 0}}})},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.query);
    if (s.rows.is_null()) {
      execute(s.query, s.values);
    } else {
      EXPECT_EQ(select(s.query, s.values), s.rows);
    }
  }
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
  EXPECT_EQ(rows[0]["b"], "AQL/");  // base64 of 01 02 ff
  json blobs = select("SELECT x'' AS empty, zeroblob(4) AS zeros, x'fbff' AS high");
  EXPECT_EQ(blobs[0], json({{"empty", ""}, {"zeros", "AAAAAA=="}, {"high", "+/8="}}));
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

namespace vm {
namespace {

// What a statement's parameters should take, worked out from its text the
// way SQLite numbers parameters: ?NNN is number NNN; a bare ? takes the
// number after the largest so far; $N, :x and @x are names, each new name
// taking the number after the largest so far. The facility binds $N and ?N
// to values[N - 1] (a bare ? to values[its number - 1]) and refuses other
// names.
struct ExpectedBinding {
  std::vector<std::size_t> value_of_column;  // per selected parameter
  std::optional<std::string> error;
};

ExpectedBinding expected_binding(const std::vector<std::string>& params, std::size_t values) {
  std::map<std::string, std::size_t> by_name;
  std::map<std::size_t, std::string> name_at;  // parameter number -> name (none for ?NNN gaps and bare ?)
  std::size_t largest = 0;
  std::vector<std::size_t> number_of(params.size());
  for (std::size_t k = 0; k < params.size(); ++k) {
    const std::string& p = params[k];
    std::size_t n = 0;
    if (p == "?") {
      n = ++largest;
    } else if (p[0] == '?') {
      // ?N is number N; it takes the name only when number N has none yet
      // (after $9 took number 3, ?3 is another way to write $9).
      n = std::stoul(p.substr(1));
      largest = std::max(largest, n);
      name_at.emplace(n, p);
    } else if (auto it = by_name.find(p); it != by_name.end()) {
      n = it->second;
    } else {
      n = ++largest;
      by_name[p] = n;
      name_at[n] = p;
    }
    number_of[k] = n;
  }
  auto value_number = [&](std::size_t index) -> std::optional<std::size_t> {  // none for a name
    auto it = name_at.find(index);
    if (it == name_at.end()) return index;
    const std::string& name = it->second;
    const bool numbered = name.size() > 1 && (name[0] == '$' || name[0] == '?') &&
                          name.find_first_not_of("0123456789", 1) == std::string::npos;
    if (!numbered) return std::nullopt;
    return std::stoul(name.substr(1));
  };
  ExpectedBinding out;
  for (std::size_t index = 1; index <= largest && !out.error; ++index) {
    auto n = value_number(index);
    auto it = name_at.find(index);
    if (!n) {
      out.error =
          "The statement names the parameter " + it->second + "; only numbered parameters ($1, $2, ...) can be bound.";
    } else if (*n > values) {
      out.error = "The statement uses the parameter " + (it == name_at.end() ? std::string("?") : it->second) +
                  ", but " + std::to_string(values) + (values == 1 ? " value was" : " values were") + " given.";
    }
  }
  for (std::size_t k = 0; k < params.size(); ++k) out.value_of_column.push_back(*value_number(number_of[k]) - 1);
  return out;
}

std::string show(const SqlValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return "null";
  if (auto* i = std::get_if<std::int64_t>(&v)) return "int " + std::to_string(*i);
  if (auto* d = std::get_if<double>(&v)) return "real " + std::to_string(*d);
  if (auto* s = std::get_if<std::string>(&v)) return "text " + *s;
  return "blob";
}

TEST(SqlKeptStatements, EveryParameterFormBindsAsWorkedOutFromTheText) {
  // Random statements mixing $N, ?N, bare ? and names, run on one connection
  // so that a repeated text comes from the kept statements: the first run
  // (freshly prepared) and the repeats bind exactly what the text says.
  TempFolder dir;
  auto sql = SqlFacility::for_history_cache(dir.path(), SqlLimits{std::chrono::milliseconds(5000), 1});
  ASSERT_TRUE(sql->load(kDb).ok());
  std::mt19937 rng(20240614);
  auto pick = [&](unsigned n) { return rng() % n; };
  int bound = 0, refused = 0;
  std::vector<std::string> texts;
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> params;
    const unsigned count = 1 + pick(12);
    for (unsigned k = 0; k < count; ++k) {
      switch (pick(12)) {
        case 0:
          params.push_back(pick(3) == 0 ? std::array{":x", "@y", "$name"}[pick(3)] : "?");
          break;
        case 1:
          params.push_back("?");
          break;
        case 2:
        case 3:
        case 4:
        case 5:
          params.push_back("?" + std::to_string(1 + pick(9)));
          break;
        default:
          params.push_back("$" + std::to_string(1 + pick(9)));
      }
    }
    std::string q = "SELECT ";
    for (unsigned k = 0; k < count; ++k) q += (k ? ", " : "") + params[k] + " AS c" + std::to_string(k);
    std::vector<SqlValue> values;
    const unsigned nvalues = pick(4) == 0 ? pick(10) : 9 + pick(2);  // mostly enough
    for (unsigned k = 0; k < nvalues; ++k) {
      switch (pick(4)) {
        case 0:
          values.emplace_back(std::int64_t{static_cast<std::int64_t>(rng()) - 2000000000});
          break;
        case 1:
          values.emplace_back(static_cast<double>(rng()) / 7.0);
          break;
        case 2:
          values.emplace_back("v" + std::to_string(rng()));
          break;
        default:
          values.emplace_back(std::monostate{});
      }
    }
    const ExpectedBinding want = expected_binding(params, values.size());
    // The same text again now and then, after others, so that kept statements
    // are found, passed over and pushed out.
    const int runs = 1 + static_cast<int>(pick(3));
    texts.push_back(q);
    for (int run = 0; run < runs; ++run) {
      const std::string& text = run == 0 ? q : texts[pick(static_cast<unsigned>(texts.size()))];
      if (text != q) {
        (void)sql->select(kDb, text, values);
        continue;
      }
      auto rows = sql->select(kDb, q, values);
      SCOPED_TRACE(q + " with " + std::to_string(values.size()) + " values, run " + std::to_string(run));
      if (want.error) {
        ASSERT_FALSE(rows.ok());
        EXPECT_EQ(rows.error(), *want.error);
        ++refused;
        continue;
      }
      ASSERT_TRUE(rows.ok()) << rows.error();
      ASSERT_EQ(rows->rows.size(), 1u);
      ASSERT_EQ(rows->rows[0].size(), count);
      for (unsigned k = 0; k < count; ++k) EXPECT_EQ(show(rows->rows[0][k]), show(values[want.value_of_column[k]]));
      ++bound;
    }
  }
  EXPECT_GT(bound, 150);
  EXPECT_GT(refused, 100);
}

TEST(SqlKeptStatements, HoldNoLockAndFollowSchemaChanges) {
  TempFolder dir;
  auto sql = SqlFacility::for_history_cache(dir.path(), SqlLimits{std::chrono::milliseconds(5000), 1});
  ASSERT_TRUE(sql->load(kDb).ok());
  ASSERT_TRUE(sql->execute(kDb, "CREATE TABLE kept (a INTEGER)", {}).ok());
  ASSERT_TRUE(sql->execute(kDb, "INSERT INTO kept (a) VALUES (?1), (?2)", {std::int64_t{1}, std::int64_t{2}}).ok());
  auto first = sql->select(kDb, "SELECT * FROM kept ORDER BY a", {});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->columns, std::vector<std::string>{"a"});

  // A kept statement that has run is reset: it holds no read of the log, so
  // another program can check the whole log into the file.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "vellamont-history.db").c_str(), &other), SQLITE_OK);
  int busy = -1;
  sqlite3_exec(
      other, "PRAGMA wal_checkpoint(TRUNCATE)",
      [](void* out, int, char** row, char**) {
        *static_cast<int*>(out) = std::atoi(row[0]);
        return 0;
      },
      &busy, nullptr);
  EXPECT_EQ(busy, 0);
  // A schema change by someone else: the kept text follows it.
  ASSERT_EQ(sqlite3_exec(other, "ALTER TABLE kept ADD COLUMN b TEXT DEFAULT 'x'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  auto after = sql->select(kDb, "SELECT * FROM kept ORDER BY a", {});
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_EQ(after->columns, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(show(after->rows[1][1]), "text x");

  // A kept statement whose table went away fails with the database's words
  // and runs again once the table is back.
  ASSERT_TRUE(sql->execute(kDb, "DROP TABLE kept", {}).ok());
  auto gone = sql->select(kDb, "SELECT * FROM kept ORDER BY a", {});
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "The database refused the statement: no such table: kept.");
  ASSERT_TRUE(sql->execute(kDb, "CREATE TABLE kept (a INTEGER)", {}).ok());
  auto back = sql->select(kDb, "SELECT * FROM kept ORDER BY a", {});
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_TRUE(back->rows.empty());

  // Closing the database finalises what its connections kept: the file can
  // be opened exclusively afterwards.
  EXPECT_TRUE(sql->close(kDb));
  sqlite3* alone = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "vellamont-history.db").c_str(), &alone), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(alone, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(alone);
}

}  // namespace
}  // namespace vm
