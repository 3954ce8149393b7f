#include "lib/dispatcher.h"

#include <array>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <thread>

#include "chart_feed/commands.h"
#include "core/command_types.h"
#include "databento/fetch.h"
#include "databento_live/commands.h"
#include "iqfeed/history.h"
#include "lib/view_menu.h"
#include "rithmic_live/commands.h"

namespace vm {

namespace asio = boost::asio;
using nlohmann::json;

namespace {

constexpr std::array<CommandSpec, 32> kCommands{{
    {"ping", RunsOn::main_thread},
    {"open_link", RunsOn::main_thread},
    {"sync_view_menu", RunsOn::main_thread},
    {"rth_live_start", RunsOn::task},
    {"rth_live_subscribe", RunsOn::task},
    {"rth_live_status", RunsOn::task},
    {"rth_live_release", RunsOn::task},
    {"rth_live_stop", RunsOn::task},
    {"rth_front_month", RunsOn::task},
    {"rth_list_systems", RunsOn::task},
    {"rth_load_ticks", RunsOn::task},
    {"rth_load_time_bars", RunsOn::task},
    {"rth_creds_status", RunsOn::main_thread},
    {"rth_creds_clear", RunsOn::main_thread},
    {"ib_direct_connect", RunsOn::task},
    {"ib_direct_status", RunsOn::task},
    {"ib_direct_disconnect", RunsOn::task},
    {"ib_bars", RunsOn::task},
    {"ib_ticks", RunsOn::task},
    {"ib_release", RunsOn::task},
    {"ib_bars_range", RunsOn::task},
    {"ib_bars_daily", RunsOn::task},
    {"ib_bars_contfut", RunsOn::task},
    {"ib_depth_probe", RunsOn::task},
    {"ib_doctor_check", RunsOn::task},
    {"db_live_start", RunsOn::task},
    {"db_live_subscribe", RunsOn::task},
    {"db_live_status", RunsOn::task},
    {"db_live_release", RunsOn::task},
    {"db_live_stop", RunsOn::task},
    {"databento_fetch", RunsOn::task},
    {"iqfeed_history", RunsOn::main_thread},
}};

const CommandSpec* find_command(std::string_view name) {
  for (const auto& c : kCommands)
    if (c.name == name) return &c;
  return nullptr;
}

// Decodes with `decode` and runs `body` on the decoded arguments; a decoding
// failure answers without running the body.
template <class Decode, class Body>
asio::awaitable<Answer> decoded(const CommandCall& call, Decode decode, Body body) {
  ArgReader reader(call.name, call.args);
  auto args = decode(reader);
  if (!args) co_return std::move(args).take_error();
  co_return co_await body(std::move(*args));
}

asio::awaitable<Answer> run_task_body(CommandContext ctx, const CommandCall& call) {
  const std::string& n = call.name;
  auto with = [&](auto decode, auto body) { return decoded(call, decode, body); };
  auto ctx_body = [&](auto fn) { return [ctx, fn](auto args) { return fn(ctx, std::move(args)); }; };

  if (n == "rth_live_start") co_return co_await with(decode_rth_live_start, ctx_body(rth_live_start));
  if (n == "rth_live_subscribe") co_return co_await with(decode_rth_live_subscribe, ctx_body(rth_live_subscribe));
  if (n == "rth_live_status") co_return co_await rth_live_status(ctx);
  if (n == "rth_live_release") co_return co_await with(decode_owner, ctx_body(rth_live_release));
  if (n == "rth_live_stop") co_return co_await rth_live_stop(ctx);
  if (n == "rth_front_month") co_return co_await with(decode_symbol_exchange, ctx_body(rth_front_month));
  if (n == "rth_list_systems") co_return co_await with(decode_rth_list_systems, ctx_body(rth_list_systems));
  if (n == "rth_load_ticks") co_return co_await with(decode_rth_history, ctx_body(rth_load_ticks));
  if (n == "rth_load_time_bars") co_return co_await with(decode_rth_history, ctx_body(rth_load_time_bars));
  if (n == "ib_direct_connect") co_return co_await with(decode_ib_connect, ctx_body(ib_direct_connect));
  if (n == "ib_direct_status") co_return co_await ib_direct_status(ctx);
  if (n == "ib_direct_disconnect") co_return co_await ib_direct_disconnect(ctx);
  if (n == "ib_bars") co_return co_await with(decode_ib_bars, ctx_body(ib_bars));
  if (n == "ib_ticks") co_return co_await with(decode_ib_contract, ctx_body(ib_ticks));
  if (n == "ib_release") co_return co_await with(decode_ib_release, ctx_body(ib_release));
  if (n == "ib_bars_range") co_return co_await with(decode_ib_bars_range, ctx_body(ib_bars_range));
  if (n == "ib_bars_daily") co_return co_await with(decode_ib_bars_daily, ctx_body(ib_bars_daily));
  if (n == "ib_bars_contfut") co_return co_await with(decode_symbol_exchange, ctx_body(ib_bars_contfut));
  if (n == "ib_depth_probe") co_return co_await with(decode_symbol_exchange, ctx_body(ib_depth_probe));
  if (n == "ib_doctor_check") co_return co_await with(decode_ib_doctor, ctx_body(ib_doctor_check));
  if (n == "db_live_start") co_return co_await with(decode_db_live_start, ctx_body(db_live_start));
  if (n == "db_live_subscribe") co_return co_await with(decode_db_live_subscribe, ctx_body(db_live_subscribe));
  if (n == "db_live_status") co_return co_await db_live_status(ctx);
  if (n == "db_live_release") co_return co_await with(decode_owner, ctx_body(db_live_release));
  if (n == "db_live_stop") co_return co_await db_live_stop(ctx);
  if (n == "databento_fetch") co_return co_await with(decode_databento_fetch, ctx_body(databento_fetch));
  co_return fail(Dispatcher::not_found_text(n));
}

}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

Result<std::string> link_target_url(std::string_view site_base, std::string_view target) {
  static constexpr std::array<std::string_view, 5> kPages{"refund", "billing", "pricing", "support", "changelog"};
  if (target == "website") return std::string(site_base);
  for (auto page : kPages)
    if (target == page) return std::string(site_base) + std::string(page);
  return fail("unknown link target: " + std::string(target));
}

Dispatcher::Dispatcher(AppHandle& app, ManagedStates& states, asio::any_io_executor runtime, LinkOpener open_link)
    : app_(app), states_(states), runtime_(std::move(runtime)), open_link_(std::move(open_link)) {}

bool Dispatcher::invoke_handler(CommandCall call) {
  const CommandSpec* spec = find_command(call.name);
  if (!spec) return false;
  if (call.name == "iqfeed_history") {
    // Its network exchange can take 20 s per read: it runs on a thread of its
    // own so the windows stay responsive, and answers from there.
    std::thread([this, call = std::move(call)]() mutable { call.respond(run_main(call)); }).detach();
  } else if (spec->runs == RunsOn::main_thread) {
    auto answer = run_main(call);
    call.respond(std::move(answer));
  } else {
    spawn_task(std::move(call));
  }
  return true;
}

Answer Dispatcher::run_main(const CommandCall& call) {
  CommandContext ctx{&app_, &states_, call.window};
  ArgReader reader(call.name, call.args);
  const std::string& n = call.name;
  if (n == "ping") return json("TolvaneProfile core online");
  if (n == "open_link") {
    auto args = decode_open_link(reader);
    if (!args) return std::move(args).take_error();
    std::string base = app_.settings().value("siteBaseUrl", std::string());
    auto url = link_target_url(base, args->target);
    if (!url) return std::move(url).take_error();
    // Only web pages are ever handed to the browser.
    if (url->rfind("https://", 0) != 0 && url->rfind("http://", 0) != 0)
      return fail("The site address is not a web address.");
    auto st = open_link_ ? open_link_(*url) : fail("Opening web pages is not supported here.");
    if (!st) return std::move(st).take_error();
    return json(nullptr);
  }
  if (n == "sync_view_menu") {
    auto args = decode_sync_view_menu(reader);
    if (!args) return std::move(args).take_error();
    // Before the setup step has built the menu there are no marks to set.
    auto items = states_.try_get<ViewMenuItems>();
    if (!items) return json(nullptr);
    auto st = sync_view_menu_checks(*items, args->view, args->rail_shown, args->insights_open);
    if (!st) return std::move(st).take_error();
    return json(nullptr);
  }
  if (n == "rth_creds_status") return rth_creds_status(ctx);
  if (n == "rth_creds_clear") return rth_creds_clear(ctx);
  if (n == "iqfeed_history") {
    auto args = decode_iqfeed_history(reader);
    if (!args) return std::move(args).take_error();
    return iqfeed_history(ctx, std::move(*args));
  }
  return fail(not_found_text(n));
}

void Dispatcher::spawn_task(CommandCall call) {
  CommandContext ctx{&app_, &states_, call.window};
  asio::co_spawn(
      runtime_,
      [ctx, call = std::move(call)]() mutable -> asio::awaitable<void> {
        Answer answer = fail("The command failed.");
        try {
          answer = co_await run_task_body(ctx, call);
        } catch (const std::exception& e) {
          answer = fail(std::string("The command failed: ") + e.what());
        }
        call.respond(std::move(answer));
      },
      asio::detached);
}

}  // namespace vm
