/*
 * Joins the command tables into one and runs calls from it. A call is looked up by name, then its
 * entry decides whether it runs before invoke_handler() returns, on a detached thread, or as a
 * coroutine on the runtime. In the last two cases the call, with its arguments and responder,
 * moves into the work, because invoke_handler() returns before that work is done. On each path an
 * exception derived from std::exception becomes a failed answer.
 */
#include "lib/dispatcher.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <thread>

#include "chart_feed/command_table.h"
#include "databento/command_table.h"
#include "databento_live/command_table.h"
#include "iqfeed/command_table.h"
#include "lib/shell_commands.h"
#include "rithmic_live/command_table.h"

namespace vm {

namespace asio = boost::asio;

namespace {

// A body that throws answers with what it threw instead of ending the program.
template <class F>
Answer caught(F&& run) {
  try {
    return run();
  } catch (const std::exception& e) {
    return fail(std::string("The command failed: ") + e.what());
  }
}

}  // namespace

Result<CommandTable> CommandTable::merge(std::initializer_list<std::span<const CommandEntry>> tables) {
  CommandTable out;
  for (auto table : tables)
    for (const auto& entry : table) {
      // The map stores the index the entry is about to get, so growth of the vector, or a move of
      // the table, does not upset lookups.
      if (!out.by_name_.emplace(entry.name, out.entries_.size()).second)
        return fail("Two commands are named " + std::string(entry.name) + ".");
      out.entries_.push_back(entry);
    }
  return out;
}

const CommandEntry* CommandTable::find(std::string_view name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : &entries_[it->second];
}

Result<CommandTable> program_commands() {
  return CommandTable::merge({shell_commands(), rithmic_commands(), ib_commands(), databento_live_commands(),
                              databento_commands(), iqfeed_commands()});
}

Dispatcher::Dispatcher(AppHandle& app, ManagedStates& states, asio::any_io_executor runtime, CommandTable commands)
    : app_(app), states_(states), runtime_(std::move(runtime)), commands_(std::move(commands)) {}

bool Dispatcher::invoke_handler(CommandCall call) {
  const CommandEntry* entry = commands_.find(call.name);
  if (!entry) return false;
  CommandContext ctx{&app_, &states_, call.window};
  switch (entry->runs) {
    case RunsOn::main_thread: {
      ArgReader reader(call.name, call.args, &call.repeated_keys);
      call.respond(caught([&] { return entry->run(ctx, reader); }));
      break;
    }
    case RunsOn::own_thread:
      // Holds nothing of the dispatcher: the thread may outlive it.
      std::thread([run = entry->run, ctx = std::move(ctx), call = std::move(call)]() mutable {
        // Built here and not before the thread starts, so that it reads from the call this thread
        // owns.
        ArgReader reader(call.name, call.args, &call.repeated_keys);
        call.respond(caught([&] { return run(ctx, reader); }));
      }).detach();
      break;
    case RunsOn::task:
      asio::co_spawn(
          runtime_,
          [run = entry->run_task, ctx = std::move(ctx), call = std::move(call)]() mutable -> asio::awaitable<void> {
            // caught() is a plain function and cannot co_await, so the task has its own try block
            // around the body.
            Answer answer = fail("The command failed.");
            try {
              ArgReader reader(call.name, call.args, &call.repeated_keys);
              answer = co_await run(ctx, reader);
            } catch (const std::exception& e) {
              answer = fail(std::string("The command failed: ") + e.what());
            }
            // Outside the try block: an exception from the responder itself must not lead to a
            // second answer.
            call.respond(std::move(answer));
          },
          asio::detached);
      break;
  }
  // Says that the name was found, not that the command succeeded.
  return true;
}

}  // namespace vm
