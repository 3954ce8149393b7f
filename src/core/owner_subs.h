#pragma once
// The owner rule shared by the Rithmic and Databento live feeds.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/command_args.h"

namespace vm {

// The argument of the release commands of both live feeds.
struct OwnerArgs {
  std::string owner;
};
Result<OwnerArgs> decode_owner_args(const ArgReader& r);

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

// The one-owner-one-symbol rule of both live feeds, for a chart that starts a
// live symbol: `owner` takes the subscription that `matches` selects, unless
// another owner holds it (`taken`; nothing changes then). Every other
// subscription `owner` held loses its owner. Without a match (`at` empty) the
// caller appends a new subscription for `owner`.
struct OwnerClaim {
  bool taken = false;
  std::optional<std::size_t> at;
};

template <class List, class Match>
OwnerClaim claim_for_owner(List& subs, std::string_view owner, Match matches) {
  OwnerClaim claim;
  for (std::size_t i = 0; i < subs.size(); ++i)
    if (matches(subs[i])) {
      claim.at = i;
      break;
    }
  if (claim.at && subs[*claim.at].owner && *subs[*claim.at].owner != owner) {
    claim.taken = true;
    return claim;
  }
  for (std::size_t i = 0; i < subs.size(); ++i)
    if (i != claim.at && subs[i].owner && *subs[i].owner == owner) subs[i].owner.reset();
  if (claim.at) subs[*claim.at].owner = std::string(owner);
  return claim;
}

// The answer when another chart holds the symbol.
std::string symbol_taken_text(std::string_view symbol);

}  // namespace vm
