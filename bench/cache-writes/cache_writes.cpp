// Cache writes benchmark: minute bars written through the SQL facility the
// way the front end's history cache writes them (INSERT OR REPLACE of 100
// rows, 8 parameters a row, one call per statement and no enclosing
// transaction; with the values decoded already, and as whole calls whose JSON
// text is taken apart and whose answer is made as the bridge does), beside
// raw sqlite3 with one prepared single-row INSERT in one transaction, in the
// same run, each on a fresh database file.
//
//   bench_cache_writes [bars]      (default 200,000)
//
// Figures are reported, never asserted.

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "bench/lib/native_bench.h"
#include "facilities/sql_commands.h"
#include "facilities/sql_facility.h"

namespace {

using namespace vm::bench;
using nlohmann::json;

struct Bar {
  std::int64_t t;
  double o, h, l, c, v;
};

std::vector<Bar> bars_of(std::size_t n) {
  std::vector<Bar> out;
  std::mt19937_64 rng(3);
  double price = 5000;
  const std::int64_t t0 = 1700000000000;
  for (std::size_t i = 0; i < n; ++i) {
    const double o = price;
    price += (static_cast<int>(rng() % 9) - 4) * 0.25;
    out.push_back({t0 + static_cast<std::int64_t>(i) * 60000, o, std::max(o, price) + 0.25, std::min(o, price) - 0.25,
                   price, static_cast<double>(rng() % 5000)});
  }
  return out;
}

// Parameters as the history cache writes them (positional ?), or numbered
// $1.. as it wrote them before.
enum class Marks { positional, dollar_numbered };

// The statement text of one chunk, as frontend/store/historyCache.ts makes it.
std::string insert_text(std::size_t rows, Marks marks) {
  std::string q = "INSERT OR REPLACE INTO bars (contract, tf, t, o, h, l, c, v) VALUES ";
  for (std::size_t r = 0; r < rows; ++r) {
    q += r ? ", (" : "(";
    for (std::size_t i = 1; i <= 8; ++i) {
      q += i > 1 ? ", " : "";
      if (marks == Marks::positional) {
        q += '?';
      } else {
        q += '$';
        q += std::to_string(r * 8 + i);
      }
    }
    q += ")";
  }
  return q;
}

// The calls the page sends for all bars: the JSON text of each.
std::vector<std::string> calls_for(const std::vector<Bar>& bars, Marks marks) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < bars.size(); at += 100) {
    const std::size_t rows = std::min<std::size_t>(100, bars.size() - at);
    json values = json::array();
    for (std::size_t r = 0; r < rows; ++r) {
      const Bar& b = bars[at + r];
      for (const json& v :
           {json("ES:202412"), json("1m"), json(b.t), json(b.o), json(b.h), json(b.l), json(b.c), json(b.v)})
        values.push_back(v);
    }
    json call = {
        {"cmd", "plugin:sql|execute"},
        {"args", {{"db", "sqlite:vellamont-history.db"}, {"query", insert_text(rows, marks)}, {"values", values}}}};
    out.push_back(call.dump());
  }
  return out;
}

std::filesystem::path fresh_dir(const char* name) {
  static int serial = 0;
  auto dir = std::filesystem::temp_directory_path() /
             ("vm-bench-cache-" + std::to_string(::getpid()) + "-" + name + std::to_string(serial++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// One facility run on a fresh database: `write(sql)` is timed.
template <class Write>
double on_fresh_facility(Write&& write) {
  return best_seconds_with_setup([&](auto&& timed) {
    const auto dir = fresh_dir("facility");
    auto sql = vm::SqlFacility::for_history_cache(dir);
    if (!sql->load(vm::kHistoryDbAddress)) std::abort();
    timed([&] { write(*sql); });
    sql.reset();
    std::filesystem::remove_all(dir);
  });
}

// The facility's execute with the values already decoded.
double facility_seconds(const std::vector<std::string>& calls) {
  std::vector<std::pair<std::string, std::vector<vm::SqlValue>>> decoded;
  for (const std::string& text : calls) {
    json call = json::parse(text);
    auto values = vm::sql_values_from_json(call["args"]["values"]);
    decoded.emplace_back(call["args"]["query"].get<std::string>(), std::move(*values));
  }
  return on_fresh_facility([&](vm::SqlFacility& sql) {
    for (const auto& [query, values] : decoded) {
      auto done = sql.execute(vm::kHistoryDbAddress, query, values);
      if (!done) {
        std::fprintf(stderr, "facility: %s\n", done.error().c_str());
        std::abort();
      }
    }
  });
}

// The whole call as the bridge hands it over: its JSON text taken apart,
// the command run, its answer made as text.
double call_seconds(const std::vector<std::string>& calls) {
  return on_fresh_facility([&](vm::SqlFacility& sql) {
    for (const std::string& text : calls) {
      json call = json::parse(text);
      vm::Answer a = vm::handle_sql_command(sql, "execute", call["args"]);
      if (!a.ok()) {
        std::fprintf(stderr, "facility: %s\n", a.error().c_str());
        std::abort();
      }
      nlohmann::ordered_json reply = {{"ok", true}, {"value", a.value()}};
      keep(reply.dump());
    }
  });
}

// Raw sqlite3: the same schema and journal mode, one prepared single-row
// statement, one transaction.
double raw_seconds(const std::vector<Bar>& bars) {
  return best_seconds_with_setup([&](auto&& timed) {
    const auto dir = fresh_dir("raw");
    {
      auto sql = vm::SqlFacility::for_history_cache(dir);  // the same schema, migrated
      if (!sql->load(vm::kHistoryDbAddress)) std::abort();
    }
    sqlite3* db = nullptr;
    sqlite3_open((dir / vm::kHistoryDbFile).c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    timed([&] {
      sqlite3_stmt* st = nullptr;
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      sqlite3_prepare_v2(
          db, "INSERT OR REPLACE INTO bars (contract, tf, t, o, h, l, c, v) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
          -1, &st, nullptr);
      for (const Bar& b : bars) {
        sqlite3_bind_text(st, 1, "ES:202412", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, "1m", -1, SQLITE_STATIC);
        sqlite3_bind_int64(st, 3, b.t);
        sqlite3_bind_double(st, 4, b.o);
        sqlite3_bind_double(st, 5, b.h);
        sqlite3_bind_double(st, 6, b.l);
        sqlite3_bind_double(st, 7, b.c);
        sqlite3_bind_double(st, 8, b.v);
        if (sqlite3_step(st) != SQLITE_DONE) std::abort();
        sqlite3_reset(st);
      }
      sqlite3_finalize(st);
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    });
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t n = argc > 1 ? static_cast<std::size_t>(std::atoll(argv[1])) : 200000;
  print_heading("cache writes, " + std::to_string(n) + " minute bars, sqlite " + sqlite3_libversion());
  const auto bars = bars_of(n);
  Table table({"case", "rows", "calls", "ms", "rows/s", "raw ms", "raw rows/s", "ratio", "target"});
  const double raw = raw_seconds(bars);
  auto row = [&](const std::string& what, std::size_t calls, double t) {
    table.add({what, std::to_string(n), std::to_string(calls), fixed(t * 1e3, 1),
               fixed(static_cast<double>(n) / t / 1e3, 0) + "k", fixed(raw * 1e3, 1),
               fixed(static_cast<double>(n) / raw / 1e3, 0) + "k", fixed(raw / t, 2), ">= 0.5"});
  };
  const auto calls = calls_for(bars, Marks::positional);
  row("facility execute, the history cache's inserts", calls.size(), facility_seconds(calls));
  row("the whole call from its JSON text", calls.size(), call_seconds(calls));
  const auto numbered = calls_for(bars, Marks::dollar_numbered);
  row("the whole call, inserts numbered $1.. as before", numbered.size(), call_seconds(numbered));
  table.print();
  return 0;
}
