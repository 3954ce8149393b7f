#pragma once
// Saves every window's position, size and flags and restores them when a
// window with the same label opens again.

namespace vm {

class ShellApp;

void install_window_state_keeper(ShellApp& app);

// Writes the current state of every open window (at exit).
void save_all_window_states(ShellApp& app);

}  // namespace vm
