/*
 * Carries database calls from the page to the SQL facility and converts values both ways between
 * JSON and SQLite's types. The execute and select commands share one path: read db and query,
 * convert the values to bind, run the statement, then build the answer. Rows are used up as they
 * are converted, because their texts are moved out instead of copied. An error at any step ends
 * the call and becomes its answer.
 */
#include "facilities/sql_commands.h"

#include <sodium.h>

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
// damaged row must not fail a whole answer, so such bytes are replaced. Texts
// that are fine (nearly all) are moved, not copied.
std::string valid_text(std::string&& s) { return is_valid_utf8(s) ? std::move(s) : utf8_lossy(s); }

// Blobs go out as base64 text: as a JSON list of numbers a byte took up to
// four characters and a number for the page to make.
std::string base64(const std::vector<std::uint8_t>& b) {
  // The length libsodium gives counts the closing NUL, which the encoder also writes: 2 bytes need
  // 5 places, and 4 characters remain after the resize. An empty blob gives an empty text.
  std::string out(sodium_base64_encoded_len(b.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), b.data(), b.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

nlohmann::ordered_json value_to_json(SqlValue&& v) {
  if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
  // JSON has no NaN or infinity, so these come back as null.
  if (auto* d = std::get_if<double>(&v)) return std::isfinite(*d) ? nlohmann::ordered_json(*d) : nullptr;
  if (auto* s = std::get_if<std::string>(&v)) return valid_text(std::move(*s));
  if (auto* b = std::get_if<std::vector<std::uint8_t>>(&v)) return base64(*b);
  return nullptr;
}

}  // namespace

Result<std::vector<SqlValue>> sql_values_from_json(const json& values) {
  std::vector<SqlValue> out;
  // A call without values arrives here as null and binds nothing.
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
      // The JSON parser gives whole numbers without a minus sign this type, so a plain 5 passes
      // through here. From 2^63 up the value becomes a REAL and may lose its low digits.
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
        // Counted from 1 like the parameters: the item at index 0 is reported as $1.
        return fail("Value $" + std::to_string(i + 1) + " is " + (v.is_array() ? "a list" : "an object") +
                    "; only numbers, texts, booleans and null can be bound.");
    }
  }
  return out;
}

nlohmann::ordered_json sql_rows_to_json(SqlRows&& rows) {
  std::vector<std::string> names;
  names.reserve(rows.columns.size());
  // Names are checked once here, not again for each row.
  for (auto& c : rows.columns) names.push_back(valid_text(std::move(c)));
  auto out = nlohmann::ordered_json::array();
  out.get_ref<nlohmann::ordered_json::array_t&>().reserve(rows.rows.size());
  for (auto& row : rows.rows) {
    auto obj = nlohmann::ordered_json::object();
    // Columns of the same name share one key and the later value wins: SELECT 1 AS a, 2 AS a gives
    // a single "a" holding 2. Such columns need aliases to come through separately.
    for (std::size_t i = 0; i < row.size() && i < names.size(); ++i) obj[names[i]] = value_to_json(std::move(row[i]));
    out.push_back(std::move(obj));
  }
  rows.rows.clear();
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
    // value() throws on anything but an object, hence the test first; a missing key gives null,
    // which means no values.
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
    // Moved because the conversion empties the rows it is given.
    return sql_rows_to_json(std::move(*rows));
  }
  if (command == "close") {
    auto db = r.opt_text("db");
    if (!db) return std::move(db).take_error();
    if (*db) return json(sql.close(std::string_view(**db)));
    // With no db given, every open database is closed, not just one.
    return json(sql.close());
  }
  return fail("Command " + name + " not found");
}

}  // namespace vm
