#pragma once
// Desktop self-check for the tests, in the check program only (vellamont-check):
// with VELLAMONT_SMOKE_DIR set, it walks a fresh profile through the agreement,
// checks the bridge, the cache, a settings backup through the SQL facility, a
// grid window and the shared page storage, saves screenshots and a report
// there, and exits.

namespace vm {

class ShellApp;

// Installs the check when the environment asks for it; answers whether it did.
bool install_smoke_check(ShellApp& app);

}  // namespace vm
