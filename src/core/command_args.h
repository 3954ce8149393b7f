#pragma once
// Typed decoding of a command's JSON arguments. Error texts name the key and the
// command and describe the mismatch by JSON type only: a received value is never
// repeated, since keys such as `password` and `key` carry secrets.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace vm {

using TextPairs = std::vector<std::pair<std::string, std::string>>;

class ArgReader {
 public:
  ArgReader(std::string_view command, const nlohmann::json& args) : command_(command), args_(args) {}

  Result<std::string> text(std::string_view key) const;
  Result<std::optional<std::string>> opt_text(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::optional<bool>> opt_boolean(std::string_view key) const;
  Result<std::uint16_t> u16(std::string_view key) const;
  Result<std::int32_t> i32(std::string_view key) const;
  Result<std::int64_t> i64(std::string_view key) const;
  Result<std::uint64_t> u64(std::string_view key) const;
  Result<std::optional<std::int64_t>> opt_i64(std::string_view key) const;
  Result<std::optional<std::uint64_t>> opt_u64(std::string_view key) const;
  Result<std::vector<std::uint16_t>> u16_list(std::string_view key) const;
  Result<TextPairs> text_pairs(std::string_view key) const;
  // The raw object under `key` (required, must be a JSON object).
  Result<nlohmann::json> object(std::string_view key) const;

  // "invalid args `{key}` for command `{command}`: {detail}"
  Error invalid(std::string_view key, std::string_view detail) const;
  const std::string& command() const { return command_; }

 private:
  // The value under `key`, or null when absent.
  const nlohmann::json* find(std::string_view key) const;
  Error missing(std::string_view key) const;

  std::string command_;
  const nlohmann::json& args_;
};

// The JSON type name used in mismatch descriptions ("string", "integer", ...).
std::string_view json_type_word(const nlohmann::json& value);

// Reads a nested value (e.g. a field of an object argument) with the same texts.
Result<std::int64_t> decode_i64(const ArgReader& r, std::string_view key, const nlohmann::json& v);
Result<std::uint64_t> decode_u64(const ArgReader& r, std::string_view key, const nlohmann::json& v);
Result<std::string> decode_text(const ArgReader& r, std::string_view key, const nlohmann::json& v);

}  // namespace vm
