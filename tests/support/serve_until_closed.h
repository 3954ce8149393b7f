#pragma once
// The end of a fake program that the desktop check starts: it serves until its
// standard input closes (the check holds a pipe open for as long as it runs), or
// until `lifetime` passes, so that a check that dies leaves no fake behind.

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace vm::test {

[[noreturn]] inline void serve_until_input_closes(std::chrono::seconds lifetime) {
  std::thread([lifetime] {
    std::this_thread::sleep_for(lifetime);
    std::_Exit(0);
  }).detach();
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  std::_Exit(0);
}

}  // namespace vm::test
