#pragma once
// The command dispatcher: looks a call's name up in the merged command tables
// of the shell and the feeds and runs it where its entry says: inside the
// call on the main thread, on a thread of its own, or as its own task on the
// shared runtime.

#include <boost/asio/any_io_executor.hpp>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/app_handle.h"
#include "core/command_entry.h"
#include "core/echo.h"
#include "core/managed_states.h"

namespace vm {

// Every command of the program, each name once.
class CommandTable {
 public:
  // Merges the tables; refuses a name that two entries share.
  static Result<CommandTable> merge(std::initializer_list<std::span<const CommandEntry>> tables);

  const CommandEntry* find(std::string_view name) const;
  std::span<const CommandEntry> entries() const { return entries_; }

 private:
  std::vector<CommandEntry> entries_;
  std::unordered_map<std::string_view, std::size_t> by_name_;
};

// The shell's commands and every feed's.
Result<CommandTable> program_commands();

struct CommandCall {
  std::string name;
  nlohmann::json args;
  std::string window;
  // Takes exactly one answer. For task and own-thread commands it is called
  // on another thread.
  std::function<void(Answer)> respond;
  // JSON pointers into `args` of keys the call's text gave twice.
  std::vector<std::string> repeated_keys = {};
};

class Dispatcher {
 public:
  // `app` and `states` must outlive every command the dispatcher starts
  // (tasks and own threads are not waited for).
  Dispatcher(AppHandle& app, ManagedStates& states, boost::asio::any_io_executor runtime, CommandTable commands);

  // Handles a call whose name is in the table and answers true; otherwise
  // answers false without calling the responder (the shell then answers
  // "Command {name} not found").
  bool invoke_handler(CommandCall call);

  static std::string not_found_text(std::string_view name) { return "Command " + echo(name) + " not found"; }

 private:
  AppHandle& app_;
  ManagedStates& states_;
  boost::asio::any_io_executor runtime_;
  CommandTable commands_;
};

}  // namespace vm
