#pragma once

namespace vm {

// Starts the program and runs it until it exits; answers the process exit code.
int run(int argc, char** argv);

}  // namespace vm
