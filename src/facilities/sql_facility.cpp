#include "facilities/sql_facility.h"

#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <list>
#include <set>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "core/echo.h"

namespace vm {

namespace {

constexpr std::string_view kScheme = "sqlite:";

// Bookkeeping of applied migrations, kept in the migrated database itself.
constexpr const char* kBookkeepingDdl =
    "CREATE TABLE IF NOT EXISTS schema_migrations ("
    "version INTEGER PRIMARY KEY, "
    "description TEXT NOT NULL, "
    "checksum BLOB NOT NULL, "
    "applied_at_ms INTEGER NOT NULL, "
    "duration_ms INTEGER NOT NULL)";

std::string with_period(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  if (text.empty() || (text.back() != '.' && text.back() != '?' && text.back() != '!')) text += '.';
  return text;
}

std::string busy_text(const SqlLimits& limits) {
  return "The database stayed busy with another writer for longer than " + std::to_string(limits.busy_timeout.count()) +
         " ms; try again.";
}

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

struct Stmt {
  sqlite3_stmt* p = nullptr;
  ~Stmt() { sqlite3_finalize(p); }
};

// Parameter number of a numbered name ("$3", "?3"), or 0.
std::size_t parameter_number(const char* name) {
  if (name == nullptr || (name[0] != '$' && name[0] != '?') || name[1] == '\0') return 0;
  std::size_t n = 0;
  const char* end = name + std::strlen(name);
  auto [ptr, ec] = std::from_chars(name + 1, end, n);
  if (ec != std::errc() || ptr != end) return 0;
  return n;
}

// Which value each parameter of a statement takes: values[n - 1] for the
// parameter numbered n ("$n", "?n"; a bare ? counts as its position), 0 for
// a named parameter, which cannot be bound. Worked out once per prepared
// statement: SQLite finds a parameter's name by walking the list of names,
// so asking for each of 800 names on every call was quadratic.
std::vector<std::size_t> parameter_numbers(sqlite3_stmt* stmt) {
  const int count = sqlite3_bind_parameter_count(stmt);
  std::vector<std::size_t> out(static_cast<std::size_t>(count));
  for (int i = 1; i <= count; ++i) {
    const char* name = sqlite3_bind_parameter_name(stmt, i);
    out[static_cast<std::size_t>(i - 1)] = name == nullptr ? static_cast<std::size_t>(i) : parameter_number(name);
  }
  return out;
}

// Binds every parameter. Texts and blobs are bound without a copy: `values`
// outlives the statement's run, and the bindings are cleared after it.
Status bind_all(sqlite3_stmt* stmt, const std::vector<std::size_t>& numbers, const std::vector<SqlValue>& values) {
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    const int i = static_cast<int>(k + 1);
    const std::size_t n = numbers[k];
    if (n == 0) {
      return fail("The statement names the parameter " + std::string(sqlite3_bind_parameter_name(stmt, i)) +
                  "; only numbered parameters ($1, $2, ...) can be bound.");
    }
    if (n > values.size()) {
      const char* name = sqlite3_bind_parameter_name(stmt, i);
      std::string shown = name == nullptr ? "?" : name;
      return fail("The statement uses the parameter " + shown + ", but " + std::to_string(values.size()) +
                  (values.size() == 1 ? " value was" : " values were") + " given.");
    }
    const SqlValue& v = values[n - 1];
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(v)) {
      rc = sqlite3_bind_null(stmt, i);
    } else if (auto* iv = std::get_if<std::int64_t>(&v)) {
      rc = sqlite3_bind_int64(stmt, i, *iv);
    } else if (auto* dv = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(stmt, i, *dv);
    } else if (auto* sv = std::get_if<std::string>(&v)) {
      rc = sqlite3_bind_text64(stmt, i, sv->data(), sv->size(), SQLITE_STATIC, SQLITE_UTF8);
    } else {
      const auto& bv = std::get<std::vector<std::uint8_t>>(v);
      rc = sqlite3_bind_blob64(stmt, i, bv.data(), bv.size(), SQLITE_STATIC);
    }
    if (rc != SQLITE_OK) return fail(with_period("A value could not be bound: " + std::string(sqlite3_errstr(rc))));
  }
  return ok_status();
}

SqlValue column_value(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, i);
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      return std::string(p == nullptr ? "" : p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, i));
      auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
      return std::vector<std::uint8_t>(p, p + n);
    }
    default:
      return std::monostate{};
  }
}

// True when only blanks and comments are left.
bool only_trivia(sqlite3* db, const char* from, const char* end) {
  while (from < end) {
    sqlite3_stmt* s = nullptr;
    const char* next = nullptr;
    if (sqlite3_prepare_v3(db, from, static_cast<int>(end - from), 0, &s, &next) != SQLITE_OK) return false;
    if (s != nullptr) {
      sqlite3_finalize(s);
      return false;
    }
    if (next == nullptr || next <= from) break;
    from = next;
  }
  return true;
}

// A statement kept prepared on its connection, with its parameter numbers.
struct Prepared {
  sqlite3_stmt* stmt = nullptr;
  std::vector<std::size_t> numbers;
};

// The statements a connection has run, by their text: a text that is one
// statement is prepared once and run again from here, since the front end
// sends the same few texts over and over (an 800-parameter insert took
// longer to prepare than to run). The least recently used goes when full.
// Texts of several statements are not kept: each of their statements can
// only be prepared after the one before it ran.
class StatementCache {
 public:
  static constexpr std::size_t kCapacity = 32;
  static constexpr std::size_t kLongestText = 256 * 1024;

  StatementCache() = default;
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  ~StatementCache() { clear(); }

  Prepared* find(std::string_view text) {
    auto it = index_.find(text);
    if (it == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, it->second);
    return &it->second->second;
  }
  // Takes the statement over; answers where it now lives.
  Prepared* put(std::string_view text, Prepared p) {
    if (entries_.size() >= kCapacity) {
      sqlite3_finalize(entries_.back().second.stmt);
      index_.erase(entries_.back().first);
      entries_.pop_back();
    }
    entries_.emplace_front(std::string(text), std::move(p));
    index_.emplace(entries_.front().first, entries_.begin());
    return &entries_.front().second;
  }
  void clear() {
    for (auto& e : entries_) sqlite3_finalize(e.second.stmt);
    entries_.clear();
    index_.clear();
  }

 private:
  std::list<std::pair<std::string, Prepared>> entries_;
  std::unordered_map<std::string_view, std::list<std::pair<std::string, Prepared>>::iterator> index_;
};

// Leaves a kept statement ready for its next run, whatever happened in this one.
struct ResetAfterRun {
  sqlite3_stmt* stmt;
  ~ResetAfterRun() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
};

// In write-ahead-log mode a commit need not wait for the disk: SQLite then
// syncs the log at checkpoints only, and a power cut can lose the last few
// commits but never leaves a damaged file. For a cache of history that is
// fetched again when missing this is the right trade; waiting for the disk
// on every commit made each 100-row write of the history cache cost
// milliseconds. Other journal modes keep SQLite's full syncing.
void sync_less_in_wal_mode(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  bool wal = false;
  if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    wal = mode != nullptr && sqlite3_stricmp(mode, "wal") == 0;
  }
  sqlite3_finalize(st);
  if (wal) sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
}

// What the authorizer last refused on a connection, for the sentence of the error.
enum class Refusal { none, other_file, native_code };

}  // namespace

// One SQLite connection of a pool, with the statements it keeps prepared.
struct SqlConnection {
  explicit SqlConnection(sqlite3* d) : db(d) {}
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;
  ~SqlConnection() {
    statements.clear();  // a connection closes only once its statements are gone
    sqlite3_close_v2(db);
  }
  sqlite3* db;
  StatementCache statements;
  Refusal refused = Refusal::none;
};

namespace {

// True while a statement of the connection is running: SQL compiled then is
// the work of that statement itself (a plain VACUUM copies the database
// through an unnamed temporary one), not SQL a page wrote.
bool statement_running(sqlite3* db) {
  for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s != nullptr; s = sqlite3_next_stmt(db, s))
    if (sqlite3_stmt_busy(s)) return true;
  return false;
}

bool is_fts3_module(const char* name) {
  return name != nullptr && (sqlite3_stricmp(name, "fts3") == 0 || sqlite3_stricmp(name, "fts4") == 0);
}

// Pages may run any SQL on the cache, but never reach another file through it.
// ATTACH and DETACH are refused outright: SQLite names no file to the
// authorizer when the name is a bound parameter or an expression, and the
// cache needs neither. Only a running VACUUM may attach its unnamed temporary
// copy; VACUUM INTO attaches the path it was given, whatever form that took,
// and is refused. Two pragmas move SQLite's own files.
//
// Nor may they reach native code. fts3_tokenizer answers the address of a
// tokenizer's function table with one argument and, with two, registers a
// table at any address, which an fts3 or fts4 table then calls; the library
// lets a bound value register even with the tokenizer switch off. So the
// function is refused in every form (the authorizer sees it by name however
// it was written), and so are new fts3 and fts4 tables: nothing the pages do
// searches text. The schema stays untrusted (see `harden`), so a view or
// trigger calls no function that has side effects.
int authorize(void* user, int action, const char* a, const char* b, const char*, const char*) {
  auto& conn = *static_cast<SqlConnection*>(user);
  auto refuse = [&](Refusal why) {
    conn.refused = why;
    return SQLITE_DENY;
  };
  switch (action) {
    case SQLITE_ATTACH:
      return a != nullptr && *a == '\0' && statement_running(conn.db) ? SQLITE_OK : refuse(Refusal::other_file);
    case SQLITE_DETACH:
      return statement_running(conn.db) ? SQLITE_OK : refuse(Refusal::other_file);
    case SQLITE_PRAGMA:
      if (a == nullptr) return SQLITE_OK;
      if (sqlite3_stricmp(a, "temp_store_directory") == 0 || sqlite3_stricmp(a, "data_store_directory") == 0) {
        return refuse(Refusal::other_file);
      }
      // Reading it is fine; setting it would undo the untrusted schema below.
      if (sqlite3_stricmp(a, "trusted_schema") == 0 && b != nullptr) return refuse(Refusal::native_code);
      return SQLITE_OK;
    case SQLITE_FUNCTION:
      return b != nullptr && sqlite3_stricmp(b, "fts3_tokenizer") == 0 ? refuse(Refusal::native_code) : SQLITE_OK;
    case SQLITE_CREATE_VTABLE:
      return is_fts3_module(b) ? refuse(Refusal::native_code) : SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

// The refusal, if the authorizer made one since the connection's last error
// (a refused function fails as a plain error, not as an authorization one).
Error sqlite_error(SqlConnection& conn, int rc, const SqlLimits& limits) {
  const Refusal why = std::exchange(conn.refused, Refusal::none);
  if (why == Refusal::native_code) {
    return fail("The statement would reach native code through the database library, which is not allowed.");
  }
  int primary = rc & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return fail(busy_text(limits));
  if (why == Refusal::other_file || primary == SQLITE_AUTH) {
    return fail("The statement would reach a file other than the database, which is not allowed.");
  }
  return fail(with_period("The database refused the statement: " + std::string(sqlite3_errmsg(conn.db))));
}

// Every connection runs in SQLite's defensive form: the schema and the
// library's own tables cannot be written around SQL, the two-argument
// fts3_tokenizer is off, and the schema is not trusted to call functions that
// have side effects. Answers an error when the library cannot do one of them.
Status harden(sqlite3* db) {
  struct Setting {
    int op;
    int value;
    const char* what;
  };
  const Setting settings[] = {
      {SQLITE_DBCONFIG_DEFENSIVE, 1, "defensive mode"},
      {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, "the tokenizer switch"},
      {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, "the untrusted schema"},
  };
  for (const auto& s : settings) {
    int now = -1;
    int rc = sqlite3_db_config(db, s.op, s.value, &now);
    if (rc != SQLITE_OK || now != s.value) {
      return fail(std::string("The database file could not be opened: the database library refused ") + s.what + ".");
    }
  }
  return ok_status();
}

// Runs the statements of `query` on one connection. With `rows` given, exactly
// one statement is allowed and its rows are collected.
Result<SqlExecResult> run(SqlConnection& conn, std::string_view query, const std::vector<SqlValue>& values,
                          SqlRows* rows, const SqlLimits& limits) {
  if (query.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return fail("The statement is too long.");
  }
  sqlite3* db = conn.db;
  SqlExecResult out;
  sqlite3_set_last_insert_rowid(db, 0);
  conn.refused = Refusal::none;  // a refusal of an earlier call that ended otherwise
  const char* at = query.data();
  const char* end = query.data() + query.size();
  int ran = 0;
  auto failed = [&](Error e) -> Result<SqlExecResult> {
    if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return e;
  };
  while (at < end) {
    // The statement to run: kept from an earlier call, kept from now on, or
    // (one of several in the text) prepared for this run only.
    Prepared* kept = ran == 0 ? conn.statements.find(query) : nullptr;
    Stmt once;
    Prepared local;
    if (kept != nullptr) {
      at = end;
    } else {
      const char* next = nullptr;
      const unsigned flags = ran == 0 ? SQLITE_PREPARE_PERSISTENT : 0;
      int rc = sqlite3_prepare_v3(db, at, static_cast<int>(end - at), flags, &local.stmt, &next);
      if (rc != SQLITE_OK) return failed(sqlite_error(conn, rc, limits));
      if (local.stmt == nullptr) break;  // only blanks or comments remained
      const bool first = at == query.data();
      at = next;
      const bool alone = first && only_trivia(db, at, end);
      if (rows != nullptr && !alone) {
        sqlite3_finalize(local.stmt);
        return failed(fail("A select runs one statement; this text holds more than one."));
      }
      local.numbers = parameter_numbers(local.stmt);
      if (alone && query.size() <= StatementCache::kLongestText) {
        kept = conn.statements.put(query, std::move(local));
      } else {
        once.p = local.stmt;
      }
    }
    Prepared& st = kept != nullptr ? *kept : local;
    std::optional<ResetAfterRun> reset;
    if (kept != nullptr) reset.emplace(ResetAfterRun{st.stmt});
    if (auto bound = bind_all(st.stmt, st.numbers, values); !bound) return failed(std::move(bound).take_error());
    sqlite3_int64 before = sqlite3_total_changes64(db);
    for (;;) {
      int rc = sqlite3_step(st.stmt);
      if (rc == SQLITE_ROW) {
        if (rows != nullptr) {
          int n = sqlite3_column_count(st.stmt);
          std::vector<SqlValue> row;
          row.reserve(static_cast<std::size_t>(n));
          for (int i = 0; i < n; ++i) row.push_back(column_value(st.stmt, i));
          rows->rows.push_back(std::move(row));
        }
        continue;
      }
      if (rc == SQLITE_DONE) break;
      return failed(sqlite_error(conn, rc, limits));
    }
    if (rows != nullptr) {
      // Named after stepping: a kept statement prepares itself again when the
      // schema changed since, and may then have other columns.
      int n = sqlite3_column_count(st.stmt);
      rows->columns.clear();
      for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(st.stmt, i);
        rows->columns.emplace_back(name == nullptr ? "" : name);
      }
    }
    if (sqlite3_total_changes64(db) != before) out.rows_affected += sqlite3_changes64(db);
    ++ran;
    if (rows != nullptr) break;
  }
  if (ran == 0) return fail("The statement is empty.");
  if (sqlite3_get_autocommit(db) == 0) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return fail(
        "A transaction was left open at the end of the call and was rolled back; begin and end it in one call.");
  }
  out.last_insert_id = sqlite3_last_insert_rowid(db);
  return out;
}

Status exec_plain(SqlConnection& conn, const char* sql, const SqlLimits& limits) {
  int rc = sqlite3_exec(conn.db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return sqlite_error(conn, rc, limits);
  return ok_status();
}

struct Applied {
  std::string description;
  std::vector<std::uint8_t> checksum;
};

Result<std::map<int, Applied>> read_applied(SqlConnection& conn, const SqlLimits& limits) {
  // Plain statement handling: this also runs inside a migration's transaction.
  Stmt stmt;
  int rc =
      sqlite3_prepare_v2(conn.db, "SELECT version, description, checksum FROM schema_migrations", -1, &stmt.p, nullptr);
  if (rc != SQLITE_OK) return sqlite_error(conn, rc, limits);
  std::map<int, Applied> out;
  while ((rc = sqlite3_step(stmt.p)) == SQLITE_ROW) {
    Applied a;
    if (const auto* d = sqlite3_column_text(stmt.p, 1)) a.description = reinterpret_cast<const char*>(d);
    const auto* c = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt.p, 2));
    a.checksum.assign(c, c + sqlite3_column_bytes(stmt.p, 2));
    out[sqlite3_column_int(stmt.p, 0)] = std::move(a);
  }
  if (rc != SQLITE_DONE) return sqlite_error(conn, rc, limits);
  return out;
}

std::string migration_name(const Migration& m) { return std::to_string(m.version) + " (" + m.description + ")"; }

Status apply_one(SqlConnection& conn, const Migration& m, const SqlLimits& limits) {
  sqlite3* db = conn.db;
  // IMMEDIATE takes the write lock before looking, so two programs opening the
  // same file at once cannot both apply a migration.
  if (auto s = exec_plain(conn, "BEGIN IMMEDIATE", limits); !s) {
    return fail(with_period("Migration " + migration_name(m) + " could not start: " + s.error()));
  }
  auto rollback = [&](std::string why) -> Status {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return fail(with_period("Migration " + migration_name(m) + " failed: " + why));
  };
  auto applied = read_applied(conn, limits);
  if (!applied) return rollback(applied.error());
  auto checksum = migration_checksum(m.sql);
  if (auto it = applied->find(m.version); it != applied->end()) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (it->second.checksum != checksum) {
      return fail("The database records migration " + migration_name(m) +
                  " with a different script than this build has; a schema change needs a new migration.");
    }
    return ok_status();  // another program applied it meanwhile
  }
  auto started = std::chrono::steady_clock::now();
  char* message = nullptr;
  int rc = sqlite3_exec(db, m.sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string why = message != nullptr ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return rollback(why);
  }
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  Stmt insert;
  rc = sqlite3_prepare_v2(db,
                          "INSERT INTO schema_migrations (version, description, checksum, applied_at_ms, duration_ms) "
                          "VALUES (?1, ?2, ?3, ?4, ?5)",
                          -1, &insert.p, nullptr);
  if (rc != SQLITE_OK) return rollback(sqlite3_errmsg(db));
  sqlite3_bind_int64(insert.p, 1, m.version);
  sqlite3_bind_text(insert.p, 2, m.description.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_blob(insert.p, 3, checksum.data(), static_cast<int>(checksum.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(insert.p, 4, now_ms());
  sqlite3_bind_int64(insert.p, 5, took.count());
  if (sqlite3_step(insert.p) != SQLITE_DONE) return rollback(sqlite3_errmsg(db));
  if (auto s = exec_plain(conn, "COMMIT", limits); !s) return rollback(s.error());
  return ok_status();
}

Status migrate(SqlConnection& conn, const std::vector<Migration>& list, const SqlLimits& limits) {
  if (auto s = exec_plain(conn, kBookkeepingDdl, limits); !s) {
    return fail(with_period("The migration records could not be prepared: " + s.error()));
  }
  auto applied = read_applied(conn, limits);
  if (!applied) return fail(with_period("The migration records could not be read: " + applied.error()));
  // Every recorded script must still be the one this build has before anything
  // new is applied on top of it.
  for (const auto& m : list) {
    auto it = applied->find(m.version);
    if (it != applied->end() && it->second.checksum != migration_checksum(m.sql)) {
      return fail("The database records migration " + migration_name(m) +
                  " with a different script than this build has; a schema change needs a new migration.");
    }
  }
  for (const auto& m : list) {
    if (applied->count(m.version) != 0) continue;
    if (auto s = apply_one(conn, m, limits); !s) return s;
  }
  return ok_status();
}

}  // namespace

std::vector<std::uint8_t> migration_checksum(std::string_view sql) {
  std::vector<std::uint8_t> out(crypto_hash_sha256_BYTES);
  crypto_hash_sha256(out.data(), reinterpret_cast<const unsigned char*>(sql.data()), sql.size());
  return out;
}

// ---------------------------------------------------------------------------
// Connection pool of one database.

class SqlFacility::Pool {
 public:
  Pool(std::filesystem::path file, SqlLimits limits) : file_(std::move(file)), limits_(limits) {}

  class Lease {
   public:
    Lease(std::shared_ptr<Pool> pool, std::unique_ptr<SqlConnection> conn)
        : pool_(std::move(pool)), conn_(std::move(conn)) {}
    Lease(Lease&& o) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (conn_ != nullptr) pool_->release(std::move(conn_));
    }
    sqlite3* db() const { return conn_->db; }
    SqlConnection& connection() const { return *conn_; }

   private:
    std::shared_ptr<Pool> pool_;
    std::unique_ptr<SqlConnection> conn_;
  };

  static Result<Lease> acquire(const std::shared_ptr<Pool>& self) {
    std::unique_lock lock(self->mutex_);
    auto deadline = std::chrono::steady_clock::now() + self->limits_.busy_timeout;
    for (;;) {
      if (self->closed_) return fail("The database was closed; load it again.");
      if (!self->idle_.empty()) {
        auto conn = std::move(self->idle_.back());
        self->idle_.pop_back();
        return Lease(self, std::move(conn));
      }
      if (self->count_ < std::max(1, self->limits_.max_connections)) {
        ++self->count_;
        lock.unlock();
        auto opened = self->open_connection();
        if (!opened) {
          lock.lock();
          --self->count_;
          self->cv_.notify_one();
          return std::move(opened).take_error();
        }
        return Lease(self, std::move(*opened));
      }
      if (std::chrono::steady_clock::now() >= deadline) return fail(busy_text(self->limits_));
      self->cv_.wait_until(lock, deadline);
    }
  }

  void shut() {
    std::vector<std::unique_ptr<SqlConnection>> closing;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      count_ -= static_cast<int>(idle_.size());
      closing.swap(idle_);
      cv_.notify_all();
    }
  }

 private:
  void release(std::unique_ptr<SqlConnection> conn) {
    std::unique_lock lock(mutex_);
    if (closed_) {
      --count_;
      lock.unlock();
      return;  // closed as `conn` goes
    }
    idle_.push_back(std::move(conn));
    cv_.notify_one();
  }

  Result<std::unique_ptr<SqlConnection>> open_connection() {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
      std::string why = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
      sqlite3_close_v2(db);
      return fail(with_period("The database file could not be opened: " + why));
    }
    auto conn = std::make_unique<SqlConnection>(db);  // closes the file on every way out
    if (auto hardened = harden(db); !hardened) return std::move(hardened).take_error();
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, static_cast<int>(limits_.busy_timeout.count()));
    sqlite3_set_authorizer(db, authorize, conn.get());
    sync_less_in_wal_mode(db);
    return conn;
  }

  std::filesystem::path file_;
  SqlLimits limits_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<SqlConnection>> idle_;
  int count_ = 0;
  bool closed_ = false;
};

// ---------------------------------------------------------------------------

SqlFacility::SqlFacility(std::filesystem::path config_dir, std::vector<SqlDatabaseConfig> databases, SqlLimits limits)
    : config_dir_(std::move(config_dir)), limits_(limits) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  for (auto& db : databases) {
    std::string_view address = db.address;
    if (address.substr(0, kScheme.size()) != kScheme) throw std::invalid_argument("database address needs sqlite:");
    std::string name(address.substr(kScheme.size()));
    // Configured by the program, never by a page; still only a plain file name.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
      throw std::invalid_argument("database address must name a file in the configuration folder");
    }
    std::sort(db.migrations.begin(), db.migrations.end(),
              [](const Migration& a, const Migration& b) { return a.version < b.version; });
    std::set<int> seen;
    for (const auto& m : db.migrations) {
      if (!seen.insert(m.version).second) throw std::invalid_argument("duplicate migration version");
    }
    Entry entry{std::move(db), config_dir_ / name};
    configured_.emplace(entry.config.address, std::move(entry));
  }
}

SqlFacility::~SqlFacility() { close(); }

std::unique_ptr<SqlFacility> SqlFacility::for_history_cache(std::filesystem::path config_dir, SqlLimits limits) {
  std::vector<SqlDatabaseConfig> dbs{{std::string(kHistoryDbAddress), cache_migrations()}};
  return std::make_unique<SqlFacility>(std::move(config_dir), std::move(dbs), limits);
}

std::optional<std::filesystem::path> SqlFacility::file_of(std::string_view address) const {
  auto it = configured_.find(address);
  if (it == configured_.end()) return std::nullopt;
  return it->second.file;
}

Result<std::string> SqlFacility::load(std::string_view address) {
  auto it = configured_.find(address);
  if (it == configured_.end()) {
    std::string known;
    for (const auto& [name, entry] : configured_) known += (known.empty() ? "" : ", ") + name;
    return fail("That database is not configured; only " + (known.empty() ? std::string("none") : known) +
                " can be opened.");
  }
  const Entry& entry = it->second;
  // Openings are rare; holding the lock keeps two windows from migrating at once.
  std::lock_guard lock(mutex_);
  if (open_.count(address) != 0) return std::string(address);

  std::error_code ec;
  if (!std::filesystem::exists(config_dir_, ec)) {
    std::filesystem::create_directories(config_dir_, ec);
    if (ec) return fail(with_period("The configuration folder could not be created: " + ec.message()));
    std::filesystem::permissions(config_dir_, std::filesystem::perms::owner_all, ec);
  }
  auto pool = std::make_shared<Pool>(entry.file, limits_);
  {
    auto lease = Pool::acquire(pool);
    if (!lease) return std::move(lease).take_error();
    SqlConnection& conn = lease->connection();
    sqlite3* db = conn.db;
    // Readers then run beside a writer. The mode is kept in the file; when the
    // file system cannot do it the database still works in its old mode.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sync_less_in_wal_mode(db);
    if (auto s = migrate(conn, entry.config.migrations, limits_); !s) {
      pool->shut();
      return std::move(s).take_error();
    }
  }
  open_.emplace(std::string(address), std::move(pool));
  return std::string(address);
}

Result<std::shared_ptr<SqlFacility::Pool>> SqlFacility::loaded(std::string_view address) {
  std::lock_guard lock(mutex_);
  auto it = open_.find(address);
  if (it == open_.end()) {
    if (configured_.count(address) == 0) return fail("That database is not configured.");
    return fail("The database " + echo(address) + " is not loaded; load it first.");
  }
  return it->second;
}

Result<SqlExecResult> SqlFacility::execute(std::string_view address, std::string_view query,
                                           const std::vector<SqlValue>& values) {
  auto pool = loaded(address);
  if (!pool) return std::move(pool).take_error();
  auto lease = Pool::acquire(*pool);
  if (!lease) return std::move(lease).take_error();
  return run(lease->connection(), query, values, nullptr, limits_);
}

Result<SqlRows> SqlFacility::select(std::string_view address, std::string_view query,
                                    const std::vector<SqlValue>& values) {
  auto pool = loaded(address);
  if (!pool) return std::move(pool).take_error();
  auto lease = Pool::acquire(*pool);
  if (!lease) return std::move(lease).take_error();
  SqlRows rows;
  auto r = run(lease->connection(), query, values, &rows, limits_);
  if (!r) return std::move(r).take_error();
  return rows;
}

bool SqlFacility::close(std::optional<std::string_view> address) {
  std::vector<std::shared_ptr<Pool>> closing;
  {
    std::lock_guard lock(mutex_);
    if (address) {
      auto it = open_.find(*address);
      if (it == open_.end()) return false;
      closing.push_back(std::move(it->second));
      open_.erase(it);
    } else {
      for (auto& [name, pool] : open_) closing.push_back(std::move(pool));
      open_.clear();
    }
  }
  for (auto& pool : closing) pool->shut();
  return !closing.empty();
}

}  // namespace vm
