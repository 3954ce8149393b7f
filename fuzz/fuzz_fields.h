#pragma once
// Fields for the TWS targets: the bytes after the first, cut at every NUL, as
// a TWS message arrives once its frame is read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline std::vector<std::string> fuzz_tws_fields(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> fields;
  std::string field;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      fields.push_back(field);
      field.clear();
    } else {
      field.push_back(static_cast<char>(data[i]));
    }
  }
  fields.push_back(field);
  return fields;
}
