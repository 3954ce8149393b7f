// A stand-in for the program's end, run as a process of its own by the exit
// test: the feeds are set up as the program sets them up, on the process-wide
// runtime, and reach out to gateways that never finish their handshakes. On
// "exit" from its input it ends as the program does and returns from main, so
// that static destructors and the libraries' exit-time cleanup run after it,
// where the sanitizers see what is still running.
//
//   exit_probe <rithmic url> <rithmic CA file> <TWS port>
//
// Prints "started" once the calls are made, "exiting" when the end begins and
// "ended <ms>" when it is over, just before main returns.

#include <chrono>
#include <future>
#include <iostream>
#include <string>

#include "chart_feed/state.h"
#include "databento_live/state.h"
#include "lib/dispatcher.h"
#include "lib/program_exit.h"
#include "lib/program_handle.h"
#include "rithmic_live/state.h"
#include "runtime/executor.h"
#include "support/temp_folder.h"

using nlohmann::json;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: exit_probe <rithmic url> <rithmic CA file> <TWS port>\n";
    return 2;
  }
  const std::string url = argv[1];
  const std::string ca_file = argv[2];
  const int tws_port = std::stoi(argv[3]);

  vm::test::TempFolder config;
  // As in the program: never destroyed, tasks that outlive the end still find them.
  static vm::ManagedStates& states = *new vm::ManagedStates;
  states.manage(std::make_shared<vm::ChartFeedState>());
  states.manage(std::make_shared<vm::DbLiveState>());
  states.manage(std::make_shared<vm::RthLiveState>());
  static vm::ProgramHandle* program = new vm::ProgramHandle(config.path(), json{{"rithmicCaFile", ca_file}});
  auto commands = vm::program_commands();
  if (!commands) {
    std::cerr << commands.error() << "\n";
    return 2;
  }
  vm::Dispatcher dispatcher(*program, states, vm::shared_runtime().executor(), std::move(*commands));

  // Answers are not awaited: each call is still at its handshake when the end comes.
  auto call = [&](const std::string& name, json args) {
    return dispatcher.invoke_handler({name, std::move(args), "main", [](vm::Answer) {}});
  };
  bool made = call("rth_live_start", {{"symbol", "ESZ6"},
                                      {"exchange", "CME"},
                                      {"storeKey", "ES:202612"},
                                      {"generation", 1},
                                      {"owner", "main"},
                                      {"user", "alice"},
                                      {"password", "secret"},
                                      {"systemName", "Rithmic Test"},
                                      {"url", url}}) &&
              call("rth_list_systems", {{"url", url}}) &&
              call("ib_direct_connect", {{"host", "127.0.0.1"}, {"port", tws_port}, {"clientId", 7}});
  if (!made) {
    std::cerr << "a command is missing\n";
    return 2;
  }
  std::cout << "started" << std::endl;

  std::string line;
  if (!std::getline(std::cin, line) || line != "exit") return 3;
  std::cout << "exiting" << std::endl;
  const auto began = std::chrono::steady_clock::now();
  vm::stop_runtime_at_exit(states, vm::shared_runtime());
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  std::cout << "ended " << took.count() << std::endl;
  return 0;
}
