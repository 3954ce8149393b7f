#pragma once

#include <functional>

namespace vm {

class ShellApp;

// Starts the program and runs it until it exits; answers the process exit code.
// `extend`, when given, gets the shell once it is built, before its windows
// open (the desktop check and the bridge benchmark drive the real program from
// there).
int run(int argc, char** argv, const std::function<void(ShellApp&)>& extend = {});

}  // namespace vm
