#pragma once
// One application command as its feed declares it: the name, where it runs,
// and one function that decodes the arguments and runs the body. Each feed
// folder keeps a table of these beside its command bodies; the dispatcher
// merges the tables.
//
//   constexpr CommandEntry kEntries[] = {
//       task_command<decode_owner_args, rth_live_release>("rth_live_release"),
//       task_command<rth_live_status>("rth_live_status"),              // no arguments
//       blocking_command<rth_creds_status>("rth_creds_status"),        // on a thread of its own
//   };

#include <boost/asio/awaitable.hpp>
#include <string_view>
#include <utility>

#include "core/command_args.h"
#include "core/command_context.h"

namespace vm {

enum class RunsOn {
  // Inside the call on the window thread; the body must not block.
  main_thread,
  // On a thread of its own, answering from there: for bodies that block on a
  // local service or the keyring, which must not freeze the windows nor hold
  // a runtime worker.
  own_thread,
  // As its own task on the shared runtime.
  task,
};

struct CommandEntry {
  // Bodies that run to their end in the call (main_thread, own_thread).
  using Run = Answer (*)(const CommandContext& ctx, const ArgReader& args);
  // Task bodies. The reader stays valid until the awaitable has finished.
  using RunTask = boost::asio::awaitable<Answer> (*)(CommandContext ctx, const ArgReader& args);

  std::string_view name;
  RunsOn runs = RunsOn::task;
  Run run = nullptr;
  RunTask run_task = nullptr;
};

namespace detail {

template <auto Decode, auto Body>
boost::asio::awaitable<Answer> decode_then_await(CommandContext ctx, const ArgReader& reader) {
  auto args = Decode(reader);
  if (!args) co_return std::move(args).take_error();
  co_return co_await Body(std::move(ctx), std::move(*args));
}

template <auto Body>
boost::asio::awaitable<Answer> await_without_args(CommandContext ctx, const ArgReader&) {
  co_return co_await Body(std::move(ctx));
}

template <auto Decode, auto Body>
Answer decode_then_run(const CommandContext& ctx, const ArgReader& reader) {
  auto args = Decode(reader);
  if (!args) return std::move(args).take_error();
  return Body(ctx, std::move(*args));
}

template <auto Body>
Answer run_without_args(const CommandContext& ctx, const ArgReader&) {
  return Body(ctx);
}

}  // namespace detail

// A task command: `Decode(const ArgReader&) -> Result<Args>`, then
// `Body(CommandContext, Args) -> awaitable<Answer>`. A decoding failure
// answers without running the body.
template <auto Decode, auto Body>
constexpr CommandEntry task_command(std::string_view name) {
  return {name, RunsOn::task, nullptr, &detail::decode_then_await<Decode, Body>};
}
// A task command without arguments: `Body(CommandContext) -> awaitable<Answer>`.
template <auto Body>
constexpr CommandEntry task_command(std::string_view name) {
  return {name, RunsOn::task, nullptr, &detail::await_without_args<Body>};
}

// A command that runs to its end in the call: `Body(const CommandContext&, Args) -> Answer`.
template <auto Decode, auto Body>
constexpr CommandEntry sync_command(std::string_view name, RunsOn runs) {
  return {name, runs, &detail::decode_then_run<Decode, Body>, nullptr};
}
template <auto Body>
constexpr CommandEntry sync_command(std::string_view name, RunsOn runs) {
  return {name, runs, &detail::run_without_args<Body>, nullptr};
}

}  // namespace vm
