#pragma once
// Desktop self-check for the tests: with VELLAMONT_SMOKE_DIR set, the program
// waits for the main page to answer through the bridge, checks a second window
// and the shared page storage, saves screenshots and a report there, and exits.

namespace vm {

class ShellApp;

// Installs the check when the environment asks for it; answers whether it did.
bool install_smoke_check(ShellApp& app);

}  // namespace vm
