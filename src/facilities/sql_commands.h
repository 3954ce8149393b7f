#pragma once
// The SQL facility as the front end calls it: "plugin:sql|" + command, with
// one JSON object of arguments and one JSON answer.
//
//   load    {db: "sqlite:vellamont-history.db"}           -> "sqlite:vellamont-history.db"
//   execute {db, query: text, values?: [value, ...]}      -> {rowsAffected, lastInsertId}
//   select  {db, query: text, values?: [value, ...]}      -> [{column: value, ...}, ...]
//   close   {db?: text | null}                            -> true when something was open
//
// `values` binds $1, $2, ... in order. A JSON number with no fractional part
// (within the 64-bit range) is bound as INTEGER, so `t / 86400000` stays an
// integer division even when a bridge hands numbers over as doubles; any other
// number is REAL; a string is TEXT; null is NULL; true and false are 1 and 0.
// Arrays and objects are refused. Row values come back as JSON numbers,
// strings (invalid UTF-8 replaced by U+FFFD), null, or base64 text for blobs
// (standard alphabet, padded). A row's keys are in the order of its columns.
//
// Every call blocks on the database (up to the busy timeout when another
// writer holds it): run it on a worker thread, never on the GTK thread.

#include <nlohmann/json.hpp>
#include <string_view>

#include "core/command_context.h"
#include "facilities/sql_facility.h"

namespace vm {

Answer handle_sql_command(SqlFacility& sql, std::string_view command, const nlohmann::json& args);

// The conversions above, for callers with their own decoding.
Result<std::vector<SqlValue>> sql_values_from_json(const nlohmann::json& values);
nlohmann::ordered_json sql_rows_to_json(SqlRows&& rows);

}  // namespace vm
