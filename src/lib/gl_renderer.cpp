/*
 * Searches a lowercased copy of the renderer string for known names anywhere in it, so "Mesa
 * llvmpipe" matches too.
 */
#include "lib/gl_renderer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace vm {

bool software_gl_renderer(std::string_view renderer) {
  std::string lower(renderer);
  // The unsigned char parameter keeps std::tolower defined for bytes above 0x7F.
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  constexpr std::array<std::string_view, 6> kSoftware = {
      "llvmpipe", "softpipe", "swrast", "swiftshader", "software rasterizer", "gdi generic"};
  return std::ranges::any_of(kSoftware, [&](std::string_view name) { return lower.find(name) != std::string::npos; });
}

}  // namespace vm
