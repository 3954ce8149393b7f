#pragma once
// The owner rule shared by the Rithmic and Databento live feeds.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vm {

// True when `owner` is released by releasing `released`: equal, or `released`
// followed by "/" and at least one more character. An empty `released` selects nothing.
bool owner_selected(std::string_view owner, std::string_view released);

// Clears the owner of every selected subscription (the subscriptions stay) and
// answers how many it cleared. Works on any list whose elements have an
// `std::optional<std::string> owner`.
template <class List>
std::size_t release_owner_subs(List& subs, std::string_view owner) {
  std::size_t released = 0;
  if (owner.empty()) return 0;
  for (auto& sub : subs) {
    if (sub.owner && owner_selected(*sub.owner, owner)) {
      sub.owner.reset();
      ++released;
    }
  }
  return released;
}

}  // namespace vm
