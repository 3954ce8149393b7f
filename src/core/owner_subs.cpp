/*
 * Decodes the owner argument, matches owners against a released one and words the refusal.
 */
#include "core/owner_subs.h"

#include "core/echo.h"

namespace vm {

Result<OwnerArgs> decode_owner_args(const ArgReader& r) {
  OwnerArgs a;
  VM_TAKE(a.owner, r.text("owner"));
  return a;
}

bool owner_selected(std::string_view owner, std::string_view released) {
  if (released.empty()) return false;
  if (owner == released) return true;
  // Releasing "chart-1" selects "chart-1/a", but neither "chart-10" nor "chart-1/".
  return owner.size() > released.size() + 1 && owner.substr(0, released.size()) == released &&
         owner[released.size()] == '/';
}

std::string symbol_taken_text(std::string_view symbol) {
  return echo(symbol) + " is already being used by another chart. Pick a different ticker.";
}

}  // namespace vm
