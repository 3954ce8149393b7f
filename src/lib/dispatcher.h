#pragma once
// The command dispatcher: 32 named commands, typed argument decoding, and
// where each command runs (inside the call on the main thread, or as its own
// task on the shared runtime).

#include <boost/asio/any_io_executor.hpp>
#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "core/app_handle.h"
#include "core/command_context.h"
#include "core/managed_states.h"

namespace vm {

enum class RunsOn { main_thread, task };

struct CommandSpec {
  std::string_view name;
  RunsOn runs;
};

// The 32 commands in table order.
std::span<const CommandSpec> command_table();

struct CommandCall {
  std::string name;
  nlohmann::json args;
  std::string window;
  // Takes exactly one answer. For task commands it is called on a worker thread.
  std::function<void(Answer)> respond;
};

// Opens a page with the system's default browser without waiting for it.
using LinkOpener = std::function<Status(const std::string& url)>;

class Dispatcher {
 public:
  Dispatcher(AppHandle& app, ManagedStates& states, boost::asio::any_io_executor runtime, LinkOpener open_link);

  // Handles a call whose name is in the table and answers true; otherwise
  // answers false without calling the responder (the shell then answers
  // "Command {name} not found").
  bool invoke_handler(CommandCall call);

  static std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

 private:
  Answer run_main(const CommandCall& call);
  void spawn_task(CommandCall call);

  AppHandle& app_;
  ManagedStates& states_;
  boost::asio::any_io_executor runtime_;
  LinkOpener open_link_;
};

// The page a link target names, or the unknown-target error. `site_base` ends in "/".
Result<std::string> link_target_url(std::string_view site_base, std::string_view target);

}  // namespace vm
