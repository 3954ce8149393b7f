#include "shell/startup.h"

#include <gtk/gtk.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "chart_feed/state.h"
#include "core/tz_aliases.h"
#include "databento_live/commands.h"
#include "databento_live/state.h"
#include "facilities/secret_commands.h"
#include "facilities/sql_commands.h"
#include "lib/app_context.h"
#include "lib/dispatcher.h"
#include "lib/login_keys.h"
#include "lib/program_exit.h"
#include "lib/program_handle.h"
#include "lib/settings_overlay.h"
#include "lib/shell_commands.h"
#include "rithmic_live/commands.h"
#include "rithmic_live/state.h"
#include "runtime/executor.h"
#include "shell/facilities.h"
#include "shell/setup.h"
#include "shell/shell_app.h"
#include "shell/window_state_keeper.h"
#include "updater/updater.h"

namespace vm {

namespace {

constexpr std::size_t kContextStack = 8u * 1024u * 1024u;

struct ContextJob {
  const nlohmann::json* overlay = nullptr;
  Result<AppContext> result = fail("not built");
};

void* build_context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  job->result = build_app_context(*job->overlay);
  return nullptr;
}

// Builds the application context on a named thread with an 8 MiB stack and waits for it.
Result<AppContext> build_context_on_big_stack(const nlohmann::json& overlay) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  ContextJob job;
  job.overlay = &overlay;
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, &build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::cerr << "unable to create thread with 8MiB stack: " << std::strerror(rc) << "\n";
    std::exit(1);
  }
  pthread_setname_np(thread, "vm-context");
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

std::filesystem::path config_folder(const std::string& identifier) {
  std::filesystem::path dir = std::filesystem::path(g_get_user_config_dir()) / identifier;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  ::chmod(dir.c_str(), 0700);
  return dir;
}

// The program's own file, read before anything can replace it: an installed
// update renames the new program over this path, and a restart starts what the
// path then holds (/proc/self/exe would still name the old, replaced file).
std::filesystem::path running_program_file() {
  std::error_code ec;
  std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : file;
}

// The updater facility: the key from the compiled-in configuration only; the
// manifest address and its trust may come from the test settings overlay.
void register_updater(ShellApp& app, const std::filesystem::path& program_file) {
  static std::unique_ptr<Updater> updater;
  static std::string unavailable;
  const AppContext& ctx = app.context();
  auto settings = updater_settings_from(ctx.config, ctx.settings, ctx.version, program_file);
  auto verifier = UpdateVerifier::from_config(ctx.config);
  if (settings && verifier)
    updater = std::make_unique<Updater>(std::move(*settings), std::move(*verifier));
  else
    unavailable = !settings ? settings.error() : verifier.error();
  for (const char* command : {"check", "download_and_install"})
    app.add_blocking_facility(std::string("plugin:updater|") + command,
                              [command](const std::string&, const nlohmann::json& args) -> Answer {
                                if (!updater) return fail(unavailable);
                                return handle_updater_command(*updater, command, args);
                              });
}

Status open_in_browser(const std::string& url) {
  GError* error = nullptr;
  // The desktop's default handler starts the browser; nothing is waited for.
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "the page could not be opened";
    if (error) g_error_free(error);
    return fail(message);
  }
  return ok_status();
}

}  // namespace

int run(int argc, char** argv, const std::function<void(ShellApp&)>& extend) {
  static const std::filesystem::path program_file = running_program_file();

  // 1. Time-zone abbreviations a TWS may report.
  for (const auto& alias : startup_tz_aliases()) register_tz_alias(alias.abbreviation, alias.zone);

  // 4. The three feed states, empty, before anything can look them up. Never
  // destroyed: tasks that outlive the shell at exit still find them.
  static ManagedStates& states = *new ManagedStates;
  states.manage(std::make_shared<ChartFeedState>());
  states.manage(std::make_shared<DbLiveState>());
  states.manage(std::make_shared<RthLiveState>());

  // Tests may point the service addresses at local fakes.
  nlohmann::json overlay = nlohmann::json::object();
  if (const char* file = g_getenv(kSettingsOverlayVariable); file && *file) {
    auto read = read_settings_overlay(file);
    if (!read) {
      std::cerr << "error while building TolvaneProfile: " << read.error() << "\n";
      return 1;
    }
    overlay = std::move(*read);
  }

  // 6. The application context on its own 8 MiB stack.
  auto context = build_context_on_big_stack(overlay);
  if (!context) {
    std::cerr << "the application context failed during its creation: " << context.error() << "\n";
    return 101;
  }

  // 7. The application.
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "error while building TolvaneProfile: no display could be opened\n";
    return 1;
  }
  std::filesystem::path config_dir = config_folder(context->identifier);
  bool dark = false;
  for (const auto& w : context->windows)
    if (w.theme && g_ascii_strcasecmp(w.theme->c_str(), "dark") == 0) dark = true;
  if (dark) g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

  // Commands and feed tasks hold this, never the shell: it outlives the windows.
  static ProgramHandle* program = new ProgramHandle(config_dir, context->settings);
  auto app = std::make_unique<ShellApp>(std::move(*context), embedded_frontend(), config_dir, states, *program);
  register_core_facilities(*app);
  register_window_facilities(*app);
  install_window_state_keeper(*app);

  // The cache database and the secret store the pages reach; both block, so
  // they answer from pool threads.
  static std::unique_ptr<SqlFacility> sql = SqlFacility::for_history_cache(config_dir);
  static std::shared_ptr<SecretStore> secrets = std::make_shared<SecretStore>(config_dir);
  // The saved Rithmic login is sealed with a random key kept in the same store.
  states.manage(std::make_shared<RthLoginKeys>(RthLoginKeys{std::make_shared<SecretStoreLoginKeys>(secrets)}));
  for (const char* command : {"load", "execute", "select", "close"})
    app->add_blocking_facility(
        std::string("plugin:sql|") + command,
        [command](const std::string&, const nlohmann::json& args) { return handle_sql_command(*sql, command, args); });
  for (const char* command : {"get", "set", "delete"})
    app->add_blocking_facility(std::string("plugin:secret|") + command,
                               [command](const std::string&, const nlohmann::json& args) {
                                 return handle_secret_command(*secrets, command, args);
                               });
  register_updater(*app, program_file);
  // The capability grants only what the program has; anything else is refused as not allowed.
  for (const auto& key : app->context().acl.keys())
    if (!app->has_facility(key)) {
      std::cerr << "error while building TolvaneProfile: the window capability grants " << key
                << ", which the program does not have\n";
      return 1;
    }
  states.manage(std::make_shared<BrowserOpener>(BrowserOpener{&open_in_browser}));
  auto commands = program_commands();
  if (!commands) {
    std::cerr << "error while building TolvaneProfile: " << commands.error() << "\n";
    return 1;
  }
  app->set_dispatcher(
      std::make_unique<Dispatcher>(*program, states, shared_runtime().executor(), std::move(*commands)));

  // A closed window's label stops owning live subscriptions: Databento first, then Rithmic.
  app->on_window_destroyed = [](const std::string& label) {
    boost::asio::co_spawn(
        shared_runtime().executor(),
        [label]() -> boost::asio::awaitable<void> {
          co_await db_release_window_owner(states, label);
          co_await rth_release_window_owner(states, label);
        },
        boost::asio::detached);
  };

  if (extend) extend(*app);

  // 8. Configured windows, then the setup step, then the loop.
  for (const auto& w : app->context().windows) {
    auto created = app->create_window(w);
    if (!created) {
      std::cerr << "error while building TolvaneProfile: " << created.error() << "\n";
      return 1;
    }
  }
  auto setup = setup_hook(*app);
  if (!setup) {
    std::cerr << "error while running the setup step: " << setup.error() << "\n";
    return 1;
  }

  int code = app->run();
  bool restart = app->restart_requested();
  save_all_window_states(*app);

  // Exit: the feeds stop before the windows go, together within 2.5 s (the
  // Rithmic logout's own bound); then the runtime's workers stop, and what the
  // bound cut off is never resumed.
  stop_runtime_at_exit(states, shared_runtime());
  app.reset();
  if (restart) {
    execv(program_file.empty() ? "/proc/self/exe" : program_file.c_str(), argv);
    std::cerr << "restart failed: " << std::strerror(errno) << "\n";
    return 1;
  }
  return code;
}

}  // namespace vm
