/*
 * Formats time and size limits as short texts for messages.
 */
#include "runtime/limits.h"

namespace vm {

std::string seconds_text(Duration limit) {
  auto ns = limit.count();
  if (ns % 1000000000 == 0) return std::to_string(ns / 1000000000);
  // std::to_string writes six decimals: 400 ms gives "0.400000", which the loop trims to "0.4".
  std::string text = std::to_string(static_cast<double>(ns) / 1e9);
  while (!text.empty() && text.back() == '0') text.pop_back();
  return text;
}

std::string seconds_phrase(Duration limit) {
  return seconds_text(limit) + (limit == std::chrono::seconds(1) ? " second" : " seconds");
}

std::string bytes_phrase(std::size_t bytes) {
  // Integer division: 1572864 bytes gives 1, so "1 MB".
  const std::size_t mb = bytes / (1024 * 1024);
  return mb > 0 ? std::to_string(mb) + " MB" : std::to_string(bytes) + " bytes";
}

}  // namespace vm
