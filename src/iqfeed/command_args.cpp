/*
 * Decodes the history command's argument in two stages. The decoder lines up three JSON pointers
 * in record order, from an array or an object, and one shared reader converts them, so both shapes
 * get the same type checks and error wording.
 */
#include "iqfeed/command_args.h"

#include <array>

namespace vm {

namespace {

constexpr std::string_view kRecord = "struct IqfeedRequest";
// The order is a contract: position i here names values[i], and read_fields relies on it by fixed
// index.
constexpr std::array<std::string_view, 3> kFields{"symbol", "intervalSeconds", "days"};

// Reads the three fields from their values, in record order.
Result<IqfeedRequest> read_fields(const ArgReader& r, const std::array<const nlohmann::json*, 3>& values) {
  auto field_error = [&](std::size_t i, const std::string& detail) {
    return r.invalid("req", "field `" + std::string(kFields[i]) + "` of " + std::string(kRecord) + ": " + detail);
  };
  IqfeedRequest req;
  auto symbol = read_text(*values[0]);
  if (!symbol) return field_error(0, symbol.error());
  req.symbol = std::move(*symbol);
  auto interval = read_u32(*values[1]);
  if (!interval) return field_error(1, interval.error());
  req.interval_seconds = *interval;
  auto days = read_u32(*values[2]);
  if (!days) return field_error(2, days.error());
  req.days = *days;
  return req;
}

}  // namespace

Result<IqfeedHistoryArgs> decode_iqfeed_history(const ArgReader& r) {
  const nlohmann::json* req = nullptr;
  VM_TAKE(req, r.required("req"));
  std::array<const nlohmann::json*, 3> values{};
  if (req->is_array()) {
    // The length must match exactly: an array of two values is refused with "invalid length 2".
    if (req->size() != kFields.size())
      return r.invalid("req", "invalid length " + std::to_string(req->size()) + ", expected " + std::string(kRecord) +
                                  " with 3 elements");
    for (std::size_t i = 0; i < kFields.size(); ++i) values[i] = &(*req)[i];
  } else if (req->is_object()) {
    // A parsed JSON object holds one value per key, so repeats have to come from the reader. A
    // repeated key outside the record passes.
    for (const auto& twice : r.repeated_keys_in("/req"))
      for (auto field : kFields)
        if (twice == field) return r.invalid("req", "duplicate field `" + twice + "` of " + std::string(kRecord));
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      auto it = req->find(kFields[i]);
      // Only absence counts as missing; a null value goes on to read_fields like any other.
      if (it == req->end())
        return r.invalid("req", "missing field `" + std::string(kFields[i]) + "` of " + std::string(kRecord));
      values[i] = &*it;
    }
  } else {
    return r.invalid("req", type_mismatch(*req, kRecord));
  }
  IqfeedHistoryArgs a;
  VM_TAKE(a.req, read_fields(r, values));
  return a;
}

}  // namespace vm
