#pragma once
// The GTK/WebKit shell: labelled windows sharing one web context, the program's
// own scheme, the command bridge and event delivery. Everything here runs on
// the GTK thread except emit/emit_to and post, which any thread may call.

#include <webkit2/webkit2.h>

#include <boost/asio/thread_pool.hpp>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/event_sink.h"
#include "core/managed_states.h"
#include "lib/app_context.h"
#include "lib/call_text.h"
#include "lib/dispatcher.h"
#include "lib/embedded_assets.h"
#include "lib/program_handle.h"

namespace vm {

// Sent to the window whose page started a download, when it has ended:
// {requested: the name the page asked for, path: where it was saved (null
// when it failed), ok, error: the sentence when it failed, else null}.
inline constexpr const char* kDownloadEvent = "vm-download";

struct ShellWindow {
  std::string label;
  std::uint64_t serial = 0;       // unique per window of this run
  std::uint64_t page_serial = 0;  // bumped at every page load
  GtkWidget* window = nullptr;
  GtkWidget* box = nullptr;  // vertical: the menu bar (when installed), then the page
  WebKitWebView* view = nullptr;
  std::set<std::string, std::less<>> listens;
  bool loaded = false;
  // The desktop check's stand-in for a page from elsewhere: it gets nothing
  // of what the program's own pages get.
  bool foreign_page_for_check = false;
};

class ShellApp;

// A facility call from a page ("plugin:<facility>|<command>"), after the ACL check.
using FacilityHandler = std::function<Answer(ShellApp& app, ShellWindow& window, const nlohmann::json& args)>;

class ShellApp final : public EventSink {
 public:
  // Attaches itself to `program` as the windows' event sink until it is destroyed.
  ShellApp(AppContext context, EmbeddedTable page_files, std::filesystem::path config_dir, ManagedStates& states,
           ProgramHandle& program);
  ~ShellApp() override;
  ShellApp(const ShellApp&) = delete;
  ShellApp& operator=(const ShellApp&) = delete;

  std::filesystem::path config_dir() const { return config_dir_; }
  const nlohmann::json& settings() const { return context_.settings; }

  // EventSink: any thread; delivery happens on the GTK thread.
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) override;

  // The one door into the GTK thread from other threads. `fn` runs only
  // while this shell still exists.
  void post(std::function<void()> fn);

  const AppContext& context() const { return context_; }
  ManagedStates& states() { return states_; }
  void set_dispatcher(std::unique_ptr<Dispatcher> dispatcher) { dispatcher_ = std::move(dispatcher); }
  void add_facility(std::string key, FacilityHandler handler) { facilities_[std::move(key)] = std::move(handler); }
  // A facility whose calls may block (the database, the keyring): it runs on a
  // pool thread with the calling window's label and answers from there.
  using BlockingFacility = std::function<Answer(const std::string& label, const nlohmann::json& args)>;
  void add_blocking_facility(std::string key, BlockingFacility handler) {
    blocking_facilities_[std::move(key)] = std::move(handler);
  }

  bool has_facility(std::string_view key) const {
    return facilities_.find(key) != facilities_.end() || blocking_facilities_.find(key) != blocking_facilities_.end();
  }

  // Opens a window with the page at `options.url`; refuses a label in use and
  // addresses that are not the program's own pages.
  Result<ShellWindow*> create_window(const WindowOptions& options);
  // The desktop check only: a window showing `html` as if it came from
  // `base_uri`, to show that such a page can do nothing of what ours can.
  Result<ShellWindow*> open_foreign_page_for_check(const std::string& label, const std::string& html,
                                                   const std::string& base_uri);
  ShellWindow* find_window(std::string_view label);
  // Labels in the order the windows were opened.
  std::vector<std::string> window_labels() const;

  // The desktop self-check asks the pages to expose their check hooks.
  void enable_self_check() { self_check_ = true; }

  // Runs the event loop until the last window closes or exit is asked; answers the exit code.
  int run();
  void request_exit(int code);
  bool restart_requested() const { return restart_; }
  void request_restart() {
    restart_ = true;
    request_exit(0);
  }

  // Hooks for the run-event handling and automation.
  std::function<void(const std::string& label)> on_window_destroyed;
  std::function<void(ShellWindow& window)> on_page_loaded;
  // Every new window, before it is shown (menu bar, saved state).
  std::vector<std::function<void(ShellWindow& window, const WindowOptions& options)>> on_window_created;
  std::function<void(const std::string& label, const std::string& command)> on_command;

 private:
  friend struct ShellCallbacks;
  using Responder = std::function<void(Answer)>;
  void handle_message(ShellWindow& window, JSCValue* message, WebKitScriptMessageReply* reply);
  // A call's JSON text: taken apart here when small, on a pool thread when
  // large (the window thread only gets the parsed call), then routed.
  void take_call(ShellWindow& window, std::string text, Responder respond);
  void route_call(ShellWindow& window, Result<CallText> call, Responder respond);
  Answer handle_facility(ShellWindow& window, const std::string& key, const nlohmann::json& args);
  // One answer for one call: at once on the GTK thread, else through post().
  // An answer too large for a script-message reply waits as a body the page fetches.
  Responder responder(ShellWindow& window, JSCValue* message, WebKitScriptMessageReply* reply);
  void run_on_pool(std::function<void()> job);
  ShellWindow* find_window_by_serial(std::uint64_t serial);

  // Large bodies (bridge_channel.cpp). A large call comes on the program's
  // scheme, its text in parts as POST bodies to "/__vm/call/<call>/<part>/<parts>",
  // the last one answered with the call's answer. A large answer is kept for
  // its page, which takes it in parts through the script-message channel
  // (kKeptPartCommand); each part is a short turn of the window thread.
  void serve_bridge(WebKitURISchemeRequest* request, const std::string& path);
  // Keeps a reply text for the window's current page; answers the reply that says where it is.
  std::string keep_body(const ShellWindow& window, std::string text);
  void serve_kept_part(ShellWindow& window, const nlohmann::json& args, JSCValue* message,
                       WebKitScriptMessageReply* reply);
  void drop_bodies(std::uint64_t window_serial);
  struct KeptBody {
    std::uint64_t window_serial = 0, page_serial = 0;
    std::shared_ptr<std::string> text;
    std::vector<std::size_t> cuts;  // where each part begins, on UTF-8 character boundaries, then the end
  };
  std::map<std::uint64_t, KeptBody> kept_bodies_;  // GTK thread only
  std::uint64_t next_body_ = 1;
  struct Upload {
    std::uint64_t page_serial = 0, next_part = 0, parts = 0;
    std::shared_ptr<std::string> text;  // appended to on a pool thread, one part at a time
    bool reading = false;
  };
  std::map<std::pair<std::uint64_t, std::uint64_t>, Upload> uploads_;  // by window serial and call; GTK thread only
  void deliver(const std::string* label, const std::string& event, const std::string& script);
  void window_destroyed(std::uint64_t serial);
  struct ForeignPage {
    std::string html, base_uri;
  };
  Result<ShellWindow*> make_window(const WindowOptions& options, const std::string& address,
                                   const ForeignPage* foreign);
  // A download of a page: saved into the Downloads folder, the page told where (event "vm-download").
  void download_started(WebKitDownload* download);

  AppContext context_;
  ProgramHandle& program_;
  // Expires with the shell: work posted to the GTK thread checks it first.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  EmbeddedTable page_files_;
  std::string policy_;
  std::filesystem::path config_dir_;
  ManagedStates& states_;
  std::unique_ptr<Dispatcher> dispatcher_;
  std::map<std::string, FacilityHandler, std::less<>> facilities_;
  std::map<std::string, BlockingFacility, std::less<>> blocking_facilities_;
  std::unique_ptr<boost::asio::thread_pool> facility_pool_;
  WebKitWebContext* web_context_ = nullptr;
  std::vector<std::unique_ptr<ShellWindow>> windows_;
  std::uint64_t next_serial_ = 1;
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  bool restart_ = false;
  bool self_check_ = false;
  // Whether the only GL here draws on the CPU (the web views then paint without
  // compositing): asked off the main thread at start, read by the first view.
  std::future<bool> software_gl_probe_;
  std::optional<bool> software_gl_;
};

}  // namespace vm
