#pragma once
// The setup step (menu, main-window fit) and the window facilities.

#include "core/result.h"

namespace vm {

class ShellApp;

// Runs once after the configured windows exist.
Status setup_hook(ShellApp& app);

// Web-view windows, process exit and restart.
void register_window_facilities(ShellApp& app);

}  // namespace vm
