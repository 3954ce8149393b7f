#include "facilities/sql_commands.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/command_args.h"
#include "core/utf8.h"

namespace vm {

using nlohmann::json;

namespace {

// Text from the database goes to a JSON writer that refuses invalid UTF-8; a
// damaged row must not fail a whole answer, so such bytes are replaced.

json value_to_json(const SqlValue& v) {
  if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) return std::isfinite(*d) ? json(*d) : json(nullptr);
  if (auto* s = std::get_if<std::string>(&v)) return utf8_lossy(*s);
  if (auto* b = std::get_if<std::vector<std::uint8_t>>(&v)) return json(*b);
  return nullptr;
}

}  // namespace

Result<std::vector<SqlValue>> sql_values_from_json(const json& values) {
  std::vector<SqlValue> out;
  if (values.is_null()) return out;
  if (!values.is_array()) return fail("The values of a statement must be a list.");
  out.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const json& v = values[i];
    switch (v.type()) {
      case json::value_t::null:
        out.emplace_back(std::monostate{});
        break;
      case json::value_t::boolean:
        out.emplace_back(std::int64_t{v.get<bool>() ? 1 : 0});
        break;
      case json::value_t::number_integer:
        out.emplace_back(v.get<std::int64_t>());
        break;
      case json::value_t::number_unsigned: {
        auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          out.emplace_back(static_cast<std::int64_t>(u));
        } else {
          out.emplace_back(static_cast<double>(u));
        }
        break;
      }
      case json::value_t::number_float: {
        double d = v.get<double>();
        // 2^63 is exactly representable; every whole double below it fits.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
          out.emplace_back(static_cast<std::int64_t>(d));
        } else {
          out.emplace_back(d);
        }
        break;
      }
      case json::value_t::string:
        out.emplace_back(v.get<std::string>());
        break;
      default:
        return fail("Value $" + std::to_string(i + 1) + " is " + (v.is_array() ? "a list" : "an object") +
                    "; only numbers, texts, booleans and null can be bound.");
    }
  }
  return out;
}

json sql_rows_to_json(const SqlRows& rows) {
  json out = json::array();
  for (const auto& row : rows.rows) {
    json obj = json::object();
    for (std::size_t i = 0; i < row.size() && i < rows.columns.size(); ++i) {
      obj[utf8_lossy(rows.columns[i])] = value_to_json(row[i]);
    }
    out.push_back(std::move(obj));
  }
  return out;
}

Answer handle_sql_command(SqlFacility& sql, std::string_view command, const json& args) {
  std::string name = "plugin:sql|" + std::string(command);
  ArgReader r(name, args);
  if (command == "load") {
    auto db = r.text("db");
    if (!db) return std::move(db).take_error();
    auto loaded = sql.load(*db);
    if (!loaded) return std::move(loaded).take_error();
    return json(*loaded);
  }
  if (command == "execute" || command == "select") {
    auto db = r.text("db");
    if (!db) return std::move(db).take_error();
    auto query = r.text("query");
    if (!query) return std::move(query).take_error();
    json raw = args.is_object() ? args.value("values", json()) : json();
    auto values = sql_values_from_json(raw);
    if (!values) return std::move(values).take_error();
    if (command == "execute") {
      auto done = sql.execute(*db, *query, *values);
      if (!done) return std::move(done).take_error();
      return json{{"rowsAffected", done->rows_affected}, {"lastInsertId", done->last_insert_id}};
    }
    auto rows = sql.select(*db, *query, *values);
    if (!rows) return std::move(rows).take_error();
    return sql_rows_to_json(*rows);
  }
  if (command == "close") {
    auto db = r.opt_text("db");
    if (!db) return std::move(db).take_error();
    if (*db) return json(sql.close(std::string_view(**db)));
    return json(sql.close());
  }
  return fail("Command " + name + " not found");
}

}  // namespace vm
