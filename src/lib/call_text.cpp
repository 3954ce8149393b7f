#include "lib/call_text.h"

#include <set>

namespace vm {

using nlohmann::json;

namespace {

// JSON pointer escaping of one key: "~" as "~0", "/" as "~1".
std::string pointer_token(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

// A SAX handler that builds the value with an explicit stack of open
// containers, so that nesting costs heap, not the thread's stack.
class CallBuilder {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  bool null() { return put(json(nullptr)); }
  bool boolean(bool v) { return put(json(v)); }
  bool number_integer(number_integer_t v) { return put(json(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(json(v)); }
  bool number_float(number_float_t v, const string_t&) { return put(json(v)); }
  bool string(string_t& v) { return put(json(std::move(v))); }
  bool binary(binary_t& v) { return put(json::binary(std::move(v))); }

  bool start_object(std::size_t) { return open(json::object()); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& k) {
    Open& top = open_.back();
    if (!top.keys.insert(k).second) out_.repeated_keys.push_back(path() + "/" + pointer_token(k));
    top.key = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    // The parser's own text repeats what it read; say what is wrong instead.
    std::string_view what = e.what();
    error_ = what.find("surrogate") != std::string_view::npos
                 ? "The call's arguments hold text with an unpaired UTF-16 surrogate; text must be whole characters."
                 : "The call could not be read as JSON.";
    return false;
  }

  Result<CallText> finish(bool ok) {
    if (!ok) return fail(error_);
    return std::move(out_);
  }

 private:
  struct Open {
    json* value;
    std::set<std::string, std::less<>> keys;  // objects: keys seen so far
    std::string key;                          // objects: the key of the next value
  };

  // Where the next value goes.
  json* slot() {
    if (open_.empty()) return &out_.value;
    Open& top = open_.back();
    if (top.value->is_array()) {
      top.value->push_back(nullptr);
      return &top.value->back();
    }
    return &(*top.value)[top.key];
  }
  bool put(json v) {
    *slot() = std::move(v);
    return true;
  }
  bool open(json empty) {
    // The call's envelope is one level above its arguments.
    if (open_.size() >= kMaxArgumentNesting + 1) {
      error_ = "The call's arguments are nested more than " + std::to_string(kMaxArgumentNesting) +
               " levels deep, which no command takes.";
      return false;
    }
    json* at = slot();
    *at = std::move(empty);
    open_.push_back({at, {}, {}});
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }
  // The pointer of the innermost open object.
  std::string path() const {
    std::string p;
    for (std::size_t i = 0; i + 1 < open_.size(); ++i) {
      const Open& o = open_[i];
      if (o.value->is_array())
        p += "/" + std::to_string(o.value->size() - 1);
      else
        p += "/" + pointer_token(o.key);
    }
    return p;
  }

  CallText out_;
  std::vector<Open> open_;
  std::string error_ = "The call could not be read as JSON.";
};

}  // namespace

Result<CallText> read_call_text(std::string_view text) {
  CallBuilder builder;
  bool ok = json::sax_parse(text, &builder, json::input_format_t::json, /*strict=*/true);
  return builder.finish(ok);
}

std::vector<std::string> pointers_under(const std::vector<std::string>& keys, std::string_view prefix) {
  std::vector<std::string> out;
  for (const auto& k : keys)
    if (k.size() > prefix.size() && k.compare(0, prefix.size(), prefix) == 0 && k[prefix.size()] == '/')
      out.push_back(k.substr(prefix.size()));
  return out;
}

}  // namespace vm
