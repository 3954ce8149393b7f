#pragma once
// The native menu bar shown in every window, built from the menu table.

#include "core/result.h"

namespace vm {

class ShellApp;

// Installs the menu in every present and future window, registers
// ViewMenuItems and forwards activations as vm-menu to one window.
Status build_app_menu(ShellApp& app);

}  // namespace vm
