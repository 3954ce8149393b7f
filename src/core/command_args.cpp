/*
 * Decodes the JSON arguments of a command into C++ types and words the error for whatever does not
 * fit. A typed getter looks its key up with find, treats an absent key and a null alike, and
 * checks the value itself or hands it to a reader such as read_int or read_text, whose bare error
 * under() then places beneath the key and the command. ArgReader copies the command name but only
 * refers to the JSON and to the list of repeated keys, so both must outlive it.
 */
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
      // Reached for the library's remaining kinds, binary and discarded values.
      return "value";
  }
}

std::string type_mismatch(const json& v, std::string_view expected) {
  return "invalid type: " + std::string(json_type_word(v)) + ", expected " + std::string(expected);
}

namespace {

// These texts are not tied to the type read_int is instantiated with, so each call has to pass the
// one that matches its T.
constexpr std::string_view kU16 = "an integer from 0 to 65535";
constexpr std::string_view kU32 = "an integer from 0 to 4294967295";
constexpr std::string_view kI32 = "an integer from -2147483648 to 2147483647";
constexpr std::string_view kI64 = "an integer from -9223372036854775808 to 9223372036854775807";
constexpr std::string_view kU64 = "an integer from 0 to 18446744073709551615";

// Integers only: a number written with a fraction or an exponent is refused
// even where its value is whole.
template <class T>
Result<T> read_int(const json& v, std::string_view expected) {
  auto out_of_range = [&] { return fail("invalid value: integer out of range, expected " + std::string(expected)); };
  // Tested first because is_number_integer is also true for unsigned numbers. Read as int64,
  // 18446744073709551615 would turn into -1.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return out_of_range();
    return static_cast<T>(u);
  }
  if (v.is_number_integer()) {
    auto s = v.get<std::int64_t>();
    // Parsed text stores non-negative integers as unsigned, but JSON built in code can hold them
    // as signed, so the upper bound is checked here too. The comparison is made in uint64 because
    // the maximum of an unsigned 64-bit T does not fit int64.
    if constexpr (std::is_unsigned_v<T>) {
      if (s < 0) return fail("invalid value: negative integer, expected " + std::string(expected));
      if (static_cast<std::uint64_t>(s) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return out_of_range();
    } else {
      if (s < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          s > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        return out_of_range();
    }
    return static_cast<T>(s);
  }
  // Floating point numbers end up here as well, so 5.0 is refused as "floating point number".
  return fail(type_mismatch(v, expected));
}

// The reader's result with its error put under `key`.
template <class T>
Result<T> under(const ArgReader& r, std::string_view key, Result<T> read) {
  if (!read) return r.invalid(key, read.error());
  return read;
}

}  // namespace

Result<std::string> read_text(const json& v) {
  if (!v.is_string()) return fail(type_mismatch(v, "a string"));
  return v.get<std::string>();
}
Result<std::uint32_t> read_u32(const json& v) { return read_int<std::uint32_t>(v, kU32); }
Result<std::int64_t> read_i64(const json& v) { return read_int<std::int64_t>(v, kI64); }
Result<std::uint64_t> read_u64(const json& v) { return read_int<std::uint64_t>(v, kU64); }

Error ArgReader::invalid(std::string_view key, std::string_view detail) const {
  return fail("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(detail));
}

Error ArgReader::missing(std::string_view key) const {
  // The detail goes through invalid, so the finished text names key and command twice: "invalid
  // args `k` for command `c`: command c missing required key k".
  return invalid(key, "command " + command_ + " missing required key " + std::string(key));
}

const json* ArgReader::find(std::string_view key) const {
  // With arguments that are not an object every key counts as absent: required getters report it
  // missing and optional ones return empty.
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  if (it == args_.end()) return nullptr;
  // Points into the caller's JSON, so it holds only while that value is alive and unchanged.
  return &*it;
}

Result<const json*> ArgReader::required(std::string_view key) const {
  const json* v = find(key);
  // Only presence is checked; the type of the nested record is left to the caller.
  if (!v || v->is_null()) return missing(key);
  return v;
}

std::vector<std::string> ArgReader::repeated_keys_in(std::string_view pointer) const {
  std::vector<std::string> keys;
  if (!repeated_) return keys;
  for (const auto& p : *repeated_) {
    // Requiring a '/' right after the prefix keeps similar names apart: for "/req", the entry
    // "/req/symbol" passes, while "/request/x" fails because 'u' stands at index 4.
    if (p.size() <= pointer.size() || p.compare(0, pointer.size(), pointer) != 0 || p[pointer.size()] != '/') continue;
    std::string_view key = std::string_view(p).substr(pointer.size() + 1);
    // This must look at the still escaped key, where a slash inside a name reads "~1" and cannot
    // be taken for a deeper level.
    if (key.find('/') != std::string_view::npos) continue;  // deeper down
    // JSON pointer escapes: "~1" is "/", "~0" is "~".
    std::string out;
    // One pass from left to right decodes each escape once: "~01" becomes "~1", and not "/" as two
    // replacements in a row could make it. A lone '~' at the end is copied as it is.
    for (std::size_t i = 0; i < key.size(); ++i) {
      if (key[i] == '~' && i + 1 < key.size()) {
        out += key[i + 1] == '1' ? '/' : '~';
        ++i;
      } else {
        out += key[i];
      }
    }
    keys.push_back(std::move(out));
  }
  return keys;
}

Result<std::string> ArgReader::text(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return missing(key);
  return under(*this, key, read_text(*v));
}

Result<std::optional<std::string>> ArgReader::opt_text(std::string_view key) const {
  const json* v = find(key);
  // Only an absent or null value gives the empty optional; a value of the wrong type is still an
  // error.
  if (!v || v->is_null()) return std::optional<std::string>{};
  auto s = under(*this, key, read_text(*v));
  if (!s) return std::move(s).take_error();
  return std::optional<std::string>(std::move(*s));
}

Result<bool> ArgReader::boolean(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return missing(key);
  // Nothing is converted: 0, 1 and "true" are refused.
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
  return under(*this, key, read_int<std::uint16_t>(*v, kU16));
}

Result<std::int32_t> ArgReader::i32(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return missing(key);
  return under(*this, key, read_int<std::int32_t>(*v, kI32));
}

Result<std::int64_t> ArgReader::i64(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return missing(key);
  return under(*this, key, read_i64(*v));
}

Result<std::uint64_t> ArgReader::u64(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return missing(key);
  return under(*this, key, read_u64(*v));
}

Result<std::optional<std::int64_t>> ArgReader::opt_i64(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::int64_t>{};
  auto n = under(*this, key, read_i64(*v));
  if (!n) return std::move(n).take_error();
  return std::optional<std::int64_t>(*n);
}

Result<std::optional<std::uint64_t>> ArgReader::opt_u64(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::uint64_t>{};
  auto n = under(*this, key, read_u64(*v));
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
    // The first bad item ends the read, and its error names the list's key but not the item's
    // position.
    auto n = under(*this, key, read_int<std::uint16_t>(item, kU16));
    if (!n) return std::move(n).take_error();
    out.push_back(*n);
  }
  return out;
}

Result<TextPairs> ArgReader::text_pairs(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return missing(key);
  if (!v->is_array()) return invalid(key, type_mismatch(*v, "a sequence of [name, value] pairs"));
  // A vector of pairs keeps the order given and allows a name to occur more than once.
  TextPairs out;
  out.reserve(v->size());
  for (const auto& item : *v) {
    if (!item.is_array()) return invalid(key, type_mismatch(item, "a [name, value] pair of strings"));
    // Must come before item[0] and item[1]: indexing a const JSON array past its end is undefined.
    // The length test also refuses longer arrays instead of ignoring their surplus.
    if (item.size() != 2)
      return invalid(key, "invalid length " + std::to_string(item.size()) + ", expected a pair of 2 strings");
    if (!item[0].is_string()) return invalid(key, type_mismatch(item[0], "a string"));
    if (!item[1].is_string()) return invalid(key, type_mismatch(item[1], "a string"));
    out.emplace_back(item[0].get<std::string>(), item[1].get<std::string>());
  }
  return out;
}

}  // namespace vm
