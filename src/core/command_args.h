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
  // `repeated` lists the JSON pointers (e.g. "/req/symbol") of keys that the
  // call's text gave twice inside `args`; the JSON value keeps one of each.
  ArgReader(std::string_view command, const nlohmann::json& args, const std::vector<std::string>* repeated = nullptr)
      : command_(command), args_(args), repeated_(repeated) {}
  // The reader keeps a reference: a temporary would be gone before it is read.
  ArgReader(std::string_view, nlohmann::json&&, const std::vector<std::string>* = nullptr) = delete;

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
  // The value under `key`, for a record nested in an argument: present and not
  // null, else the missing-key error.
  Result<const nlohmann::json*> required(std::string_view key) const;
  // The keys that the call gave twice inside the object at `pointer` ("" for
  // the arguments themselves, "/req" for the argument `req`).
  std::vector<std::string> repeated_keys_in(std::string_view pointer) const;

  // "invalid args `{key}` for command `{command}`: {detail}"
  Error invalid(std::string_view key, std::string_view detail) const;
  const std::string& command() const { return command_; }

 private:
  // The value under `key`, or null when absent.
  const nlohmann::json* find(std::string_view key) const;
  Error missing(std::string_view key) const;

  std::string command_;
  const nlohmann::json& args_;
  const std::vector<std::string>* repeated_;
};

// The JSON type name used in mismatch descriptions ("string", "integer", ...).
std::string_view json_type_word(const nlohmann::json& value);
// "invalid type: {received type}, expected {expected}"
std::string type_mismatch(const nlohmann::json& value, std::string_view expected);

// Readers of one value without the key and the command, for records nested in
// an argument: the error is the mismatch description alone.
Result<std::string> read_text(const nlohmann::json& v);
Result<std::uint32_t> read_u32(const nlohmann::json& v);
Result<std::int64_t> read_i64(const nlohmann::json& v);
Result<std::uint64_t> read_u64(const nlohmann::json& v);

// Inside a decoder: assigns the decoded value to `field`, or returns the first error.
#define VM_TAKE(field, expr)                          \
  do {                                                \
    auto vm_r_ = (expr);                              \
    if (!vm_r_) return std::move(vm_r_).take_error(); \
    field = std::move(*vm_r_);                        \
  } while (0)

}  // namespace vm
