#pragma once
// The shell facilities a page reaches through "plugin:<facility>|<command>".

namespace vm {

class ShellApp;

// Events and the application identity.
void register_core_facilities(ShellApp& app);

}  // namespace vm
