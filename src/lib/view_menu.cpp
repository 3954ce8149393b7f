#include "lib/view_menu.h"

namespace vm {

Status sync_view_menu_checks(ViewMenuItems& items, std::string_view view, bool rail_shown, bool insights_open) {
  const bool marks[4] = {view == "multi", view == "composite", rail_shown, insights_open};
  for (std::size_t i = 0; i < items.items.size(); ++i) {
    if (!items.items[i]) continue;
    auto st = items.items[i]->set_checked(marks[i]);
    if (!st) return st;
  }
  return ok_status();
}

}  // namespace vm
