#include "core/command_args.h"

#include <limits>

namespace vm {

using nlohmann::json;

std::string_view json_type_word(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "boolean";
    case json::value_t::string:
      return "string";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer";
    case json::value_t::number_float:
      return "floating point number";
    case json::value_t::array:
      return "array";
    case json::value_t::object:
      return "object";
    default:
      return "value";
  }
}

namespace {

std::string type_mismatch(const json& v, std::string_view expected) {
  return "invalid type: " + std::string(json_type_word(v)) + ", expected " + std::string(expected);
}

// Integers only: a number written with a fraction or an exponent is refused
// even where its value is whole.
template <class T>
Result<T> decode_int(const ArgReader& r, std::string_view key, const json& v, std::string_view expected) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      return r.invalid(key, "invalid value: integer out of range, expected " + std::string(expected));
    return static_cast<T>(u);
  }
  if (v.is_number_integer()) {
    auto s = v.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      if (s < 0) return r.invalid(key, "invalid value: negative integer, expected " + std::string(expected));
      if (static_cast<std::uint64_t>(s) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return r.invalid(key, "invalid value: integer out of range, expected " + std::string(expected));
    } else {
      if (s < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          s > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        return r.invalid(key, "invalid value: integer out of range, expected " + std::string(expected));
    }
    return static_cast<T>(s);
  }
  return r.invalid(key, type_mismatch(v, expected));
}

constexpr std::string_view kU16 = "an integer from 0 to 65535";
constexpr std::string_view kI32 = "an integer from -2147483648 to 2147483647";
constexpr std::string_view kI64 = "an integer from -9223372036854775808 to 9223372036854775807";
constexpr std::string_view kU64 = "an integer from 0 to 18446744073709551615";

}  // namespace

Error ArgReader::invalid(std::string_view key, std::string_view detail) const {
  return fail("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(detail));
}

Error ArgReader::missing(std::string_view key) const {
  return invalid(key, "command " + command_ + " missing required key " + std::string(key));
}

const json* ArgReader::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  if (it == args_.end()) return nullptr;
  return &*it;
}

Result<std::string> decode_text(const ArgReader& r, std::string_view key, const json& v) {
  if (!v.is_string()) return r.invalid(key, type_mismatch(v, "a string"));
  return v.get<std::string>();
}

Result<std::int64_t> decode_i64(const ArgReader& r, std::string_view key, const json& v) {
  return decode_int<std::int64_t>(r, key, v, kI64);
}

Result<std::uint64_t> decode_u64(const ArgReader& r, std::string_view key, const json& v) {
  return decode_int<std::uint64_t>(r, key, v, kU64);
}

Result<std::string> ArgReader::text(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return missing(key);
  return decode_text(*this, key, *v);
}

Result<std::optional<std::string>> ArgReader::opt_text(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::string>{};
  auto s = decode_text(*this, key, *v);
  if (!s) return std::move(s).take_error();
  return std::optional<std::string>(std::move(*s));
}

Result<bool> ArgReader::boolean(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return missing(key);
  if (!v->is_boolean()) return invalid(key, type_mismatch(*v, "a boolean"));
  return v->get<bool>();
}

Result<std::optional<bool>> ArgReader::opt_boolean(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return std::optional<bool>{};
  if (!v->is_boolean()) return invalid(key, type_mismatch(*v, "a boolean"));
  return std::optional<bool>(v->get<bool>());
}

Result<std::uint16_t> ArgReader::u16(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return missing(key);
  return decode_int<std::uint16_t>(*this, key, *v, kU16);
}

Result<std::int32_t> ArgReader::i32(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return missing(key);
  return decode_int<std::int32_t>(*this, key, *v, kI32);
}

Result<std::int64_t> ArgReader::i64(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return missing(key);
  return decode_i64(*this, key, *v);
}

Result<std::uint64_t> ArgReader::u64(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return missing(key);
  return decode_u64(*this, key, *v);
}

Result<std::optional<std::int64_t>> ArgReader::opt_i64(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::int64_t>{};
  auto n = decode_i64(*this, key, *v);
  if (!n) return std::move(n).take_error();
  return std::optional<std::int64_t>(*n);
}

Result<std::optional<std::uint64_t>> ArgReader::opt_u64(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::uint64_t>{};
  auto n = decode_u64(*this, key, *v);
  if (!n) return std::move(n).take_error();
  return std::optional<std::uint64_t>(*n);
}

Result<std::vector<std::uint16_t>> ArgReader::u16_list(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return missing(key);
  if (!v->is_array()) return invalid(key, type_mismatch(*v, "a sequence of integers from 0 to 65535"));
  std::vector<std::uint16_t> out;
  out.reserve(v->size());
  for (const auto& item : *v) {
    auto n = decode_int<std::uint16_t>(*this, key, item, kU16);
    if (!n) return std::move(n).take_error();
    out.push_back(*n);
  }
  return out;
}

Result<TextPairs> ArgReader::text_pairs(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return missing(key);
  if (!v->is_array()) return invalid(key, type_mismatch(*v, "a sequence of [name, value] pairs"));
  TextPairs out;
  out.reserve(v->size());
  for (const auto& item : *v) {
    if (!item.is_array()) return invalid(key, type_mismatch(item, "a [name, value] pair of strings"));
    if (item.size() != 2)
      return invalid(key, "invalid length " + std::to_string(item.size()) + ", expected a pair of 2 strings");
    if (!item[0].is_string()) return invalid(key, type_mismatch(item[0], "a string"));
    if (!item[1].is_string()) return invalid(key, type_mismatch(item[1], "a string"));
    out.emplace_back(item[0].get<std::string>(), item[1].get<std::string>());
  }
  return out;
}

Result<json> ArgReader::object(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return missing(key);
  if (!v->is_object()) return invalid(key, type_mismatch(*v, "an object"));
  return *v;
}

}  // namespace vm
