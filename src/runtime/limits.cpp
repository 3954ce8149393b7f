#include "runtime/limits.h"

namespace vm {

std::string seconds_text(Duration limit) {
  auto ns = limit.count();
  if (ns % 1000000000 == 0) return std::to_string(ns / 1000000000);
  std::string text = std::to_string(static_cast<double>(ns) / 1e9);
  while (!text.empty() && text.back() == '0') text.pop_back();
  return text;
}

std::string seconds_phrase(Duration limit) {
  return seconds_text(limit) + (limit == std::chrono::seconds(1) ? " second" : " seconds");
}

}  // namespace vm
