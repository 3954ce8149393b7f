#pragma once
// The four View check items of the native menu, shared with the menu the windows show.

#include <array>
#include <memory>
#include <string_view>

#include "core/result.h"

namespace vm {

class CheckItem {
 public:
  virtual ~CheckItem() = default;
  virtual Status set_checked(bool checked) = 0;
};

// Managed state registered by the setup step: "view-multi", "view-composite",
// "toggle-rail", "toggle-insights", in this order.
struct ViewMenuItems {
  std::array<std::shared_ptr<CheckItem>, 4> items;
};

// The body of sync_view_menu: sets the four marks in order, stopping at the
// first failure (marks set before it stay set).
Status sync_view_menu_checks(ViewMenuItems& items, std::string_view view, bool rail_shown, bool insights_open);

}  // namespace vm
