/*
 * Runs the program's web-view windows: it builds them, serves the embedded pages, carries page
 * calls to facilities or the command dispatcher, and sends events back as scripts. A call enters
 * through handle_message, is parsed there or on the pool, goes through route_call, and its answer
 * returns through the closure that responder made. Window state belongs to the GTK thread, which
 * other threads reach through post. Late work holds serial numbers instead of window pointers and
 * looks the window up again, so a closed window or a reloaded page is noticed. Downloads take
 * their own path from download_started to an event for the page's window.
 */
#include "shell/shell_app.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <cstring>
#include <future>
#include <iostream>
#include <optional>

#include "core/echo.h"
#include "lib/call_text.h"
#include "lib/downloads.h"
#include "lib/gl_renderer.h"
#include "lib/page_rules.h"
#include "shell/bridge_channel.h"
#include "shell/gl_probe.h"

namespace vm {

using nlohmann::json;

namespace {

// GLib sources carry a bare pointer, so the function is boxed on the heap.
struct PostedCall {
  std::function<void()> fn;
};

// Returning G_SOURCE_REMOVE makes the source run once. GLib then calls free_posted, which deletes
// the box, so it must not be deleted here.
gboolean run_posted(gpointer data) {
  auto* call = static_cast<PostedCall*>(data);
  call->fn();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<PostedCall*>(data); }

// Keeps what a late reply needs: the reply object and the page's script context.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  // Both serials are compared before delivery: the first tells whether the window still exists,
  // the second whether it still shows the page that made the call.
  std::uint64_t window_serial;
  std::uint64_t page_serial;
};

// Consumes the PendingReply and drops both references whether or not the text is delivered, so it
// must run exactly once per reply. It touches script objects and therefore belongs on the GTK
// thread.
void finish_reply(PendingReply* p, const std::string& text, bool deliver) {
  if (deliver) {
    JSCValue* value = jsc_value_new_string(p->context, text.c_str());
    webkit_script_message_reply_return_value(p->reply, value);
    g_object_unref(value);
  }
  webkit_script_message_reply_unref(p->reply);
  g_object_unref(p->context);
  delete p;
}

}  // namespace

// What a download of one of our pages needs until WebKit is done with it;
// it lives as long as the download object.
struct DownloadRecord {
  ShellApp* app;
  // Expires when the ShellApp goes. A download can outlive it, so this is tested before app is
  // used.
  std::weak_ptr<bool> alive;
  std::string label;
  std::string requested;
  std::filesystem::path partial;  // written while the download comes
  std::filesystem::path path;     // its name once complete
  // The first reason wins: decide-destination may set it before cancelling, and the "failed"
  // handler fills it only when it is empty.
  std::string error;
  bool failed = false;
};

std::filesystem::path downloads_folder() {
  // The user's Downloads folder as the desktop names it (XDG user dirs).
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // GLib gives null when the desktop has no such folder configured; the folder under the home
  // directory then stands in.
  if (dir && *dir) return dir;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

// WebKit gives a null address before anything has loaded; callers get an empty string and need no
// null check.
std::string uri_of(WebKitWebView* view) {
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri ? uri : "";
}

// GObject signal trampolines.
struct ShellCallbacks {
  // What a signal handler knows of its window. Each connection gets its own copy, which free_ref
  // deletes when the handler goes, so two connections must never share one.
  struct WindowRef {
    ShellApp* app;
    std::uint64_t serial;
  };

  // Null once the window has left the list, so callers have to check the result before using it.
  static ShellWindow* lookup(WindowRef* ref) {
    for (auto& w : ref->app->windows_)
      if (w->serial == ref->serial) return w.get();
    return nullptr;
  }

  // Returning TRUE tells WebKit that the message is taken care of, even when the reply comes later
  // from another thread. A window already gone is answered at once with an error.
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) {
    auto* ref = static_cast<WindowRef*>(data);
    ShellWindow* window = lookup(ref);
    if (!window) {
      webkit_script_message_reply_return_error_message(reply, "The window is closing.");
      return TRUE;
    }
    ref->app->handle_message(*window, value, reply);
    return TRUE;
  }

  // Returning FALSE leaves the decision to WebKit, which goes ahead as usual; TRUE means it was
  // settled here. New windows are refused outright, and decisions about responses are left alone.
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    ShellWindow* window = lookup(static_cast<WindowRef*>(data));
    // The desktop check's stand-in for a foreign page loads where it is told.
    if (window && window->foreign_page_for_check) return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    switch (navigation_for(uri ? uri : "")) {
      case Navigation::follow:
        return FALSE;
      case Navigation::download:
        // Data a page of ours made (an export) is saved, never shown.
        if (is_app_page(uri_of(view))) {
          webkit_policy_decision_download(decision);
          return TRUE;
        }
        break;
      case Navigation::mail:
        // A mail link the user clicked in one of our pages goes to the desktop's mail program.
        if (is_app_page(uri_of(view)) && webkit_navigation_action_is_user_gesture(action))
          g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
        break;
      case Navigation::refuse:
        break;
    }
    // Reached by each case that breaks above: a refused address, a download asked for by another
    // page, and a mail link. The mail program may have been started by then, but the view itself
    // stays on its page.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // Notifications for the program's own pages; every other request refused.
  static gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    ShellWindow* window = lookup(static_cast<WindowRef*>(data));
    // All three must hold. The present address is asked for as well, since a window stays the same
    // while its view moves between pages.
    bool own = window && !window->foreign_page_for_check && is_app_page(uri_of(view));
    if (own && WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
      webkit_permission_request_allow(request);
    else
      webkit_permission_request_deny(request);
    return TRUE;
  }

  // Grants the program's own origin before any page asks, so its pages find notifications already
  // allowed. The list does not own the origin, so both are released separately.
  static void on_initialize_notifications(WebKitWebContext* context, gpointer) {
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri((std::string(kAppOrigin) + "/").c_str());
    GList* allowed = g_list_append(nullptr, origin);
    webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
    g_list_free(allowed);
    webkit_security_origin_unref(origin);
  }

  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    static_cast<ShellApp*>(data)->download_started(download);
  }

  // window.open and target=_blank: refused.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* ref = static_cast<WindowRef*>(data);
    ShellWindow* window = lookup(ref);
    if (!window) return;
    // A new page begins. The raised serial makes late replies to the old page undeliverable, and
    // the emptied listens mean that the new page must ask for its events again.
    if (event == WEBKIT_LOAD_STARTED) {
      ++window->page_serial;
      window->loaded = false;
      window->listens.clear();
    } else if (event == WEBKIT_LOAD_FINISHED) {
      window->loaded = true;
      if (ref->app->on_page_loaded) ref->app->on_page_loaded(*window);
    }
    // Answers kept for the page that is going away are dropped with it.
    if (event == WEBKIT_LOAD_STARTED) ref->app->drop_bodies(window->serial);
  }

  // Fires for a user's close as well as for the destructor's gtk_widget_destroy, so both end in
  // window_destroyed.
  static void on_destroy(GtkWidget*, gpointer data) {
    auto* ref = static_cast<WindowRef*>(data);
    ref->app->window_destroyed(ref->serial);
  }

  static void free_ref(gpointer data, GClosure*) { delete static_cast<WindowRef*>(data); }

  // Answers requests of the program's scheme. Paths under /__vm/ belong to the bridge and never
  // reach the embedded files; a missing path is treated as "/".
  static void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* app = static_cast<ShellApp*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // With a start position of 0, rfind tests just the beginning of the path instead of searching
    // all of it.
    if (path && std::string_view(path).rfind("/__vm/", 0) == 0) return app->serve_bridge(request, path);
    const EmbeddedFile* file = resolve_embedded(app->page_files_, path ? path : "/");
    if (!file) {
      GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "The page is not part of the program.");
      webkit_uri_scheme_request_finish_error(request, err);
      g_error_free(err);
      return;
    }
    auto bytes = read_embedded(app->page_files_, *file);
    if (!bytes) {
      GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, bytes.error().c_str());
      webkit_uri_scheme_request_finish_error(request, err);
      g_error_free(err);
      return;
    }
    // The bytes move into a heap vector that the GBytes deletes with its last reference, so a
    // large file is not copied. finish_with_bytes takes the GBytes over, hence no unref here.
    auto* owned = new std::vector<unsigned char>(std::move(*bytes));
    GBytes* gbytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::vector<unsigned char>*>(p); }, owned);
    finish_with_bytes(request, gbytes, std::string(content_type_for(file->path)),
                      {{"Content-Security-Policy", app->policy_.c_str()}});
  }
};

ShellApp::ShellApp(AppContext context, EmbeddedTable page_files, std::filesystem::path config_dir,
                   ManagedStates& states, ProgramHandle& program)
    : context_(std::move(context)),
      program_(program),
      page_files_(page_files),
      config_dir_(std::move(config_dir)),
      states_(states) {
  // Reads context_ and not the parameter, which has been moved from by now.
  policy_ = policy_with_script_hashes(context_.csp, page_files_);
  std::string data_dir = (config_dir_ / "webview").string();
  std::string cache_dir = (std::filesystem::path(g_get_user_cache_dir()) / context_.identifier / "webview").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // The scheme is passed as a C string, so the text behind kAppScheme has to end with a null
  // character. It is registered before any view exists, because the views load their pages through
  // it.
  webkit_web_context_register_uri_scheme(web_context_, kAppScheme.data(), &ShellCallbacks::serve, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  // WebKit then treats the pages like those of a secure origin, and the scheme accepts
  // cross-origin requests under the CORS rules.
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme.data());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme.data());
  g_signal_connect_data(web_context_, "initialize-notification-permissions",
                        G_CALLBACK(&ShellCallbacks::on_initialize_notifications), nullptr, nullptr, GConnectFlags(0));
  g_signal_connect_data(web_context_, "download-started", G_CALLBACK(&ShellCallbacks::on_download_started), this,
                        nullptr, GConnectFlags(0));
  // Runs beside the rest of the startup, so that the first window waits only for what is left of
  // it. The job uses nothing of this object.
  software_gl_probe_ = std::async(std::launch::async, [] {
    const std::string renderer = probe_gl_renderer();
    const bool software = software_gl_renderer(renderer);
    if (software)
      std::cerr << "OpenGL here is " << renderer << ", drawn on the CPU: the windows paint without compositing\n";
    return software;
  });
  loop_ = g_main_loop_new(nullptr, FALSE);
  // Comes last because the program can emit through this object from here on, and post needs the
  // members built above.
  program_.attach_windows(this);
}

ShellApp::~ShellApp() {
  // Feed tasks still winding down emit into nothing from here on, and work
  // still queued for the GTK thread is dropped.
  program_.attach_windows(nullptr);
  alive_.reset();
  // Waits for the queued pool jobs, which use this object. alive_ is already reset, so a reply
  // they post is not run.
  if (facility_pool_) facility_pool_->join();
  // Destroying a window calls back into window_destroyed, which edits the list.
  on_window_destroyed = nullptr;
  // Each round must shorten the list, or the loop would not end: destroying a widget erases its
  // entry through window_destroyed, and an entry without a widget is popped directly.
  while (!windows_.empty()) {
    GtkWidget* widget = windows_.back()->window;
    if (widget)
      gtk_widget_destroy(widget);  // erases the entry through window_destroyed
    else
      windows_.pop_back();
  }
  if (web_context_) g_object_unref(web_context_);
  if (loop_) g_main_loop_unref(loop_);
}

// The way from any thread to the GTK thread: the function runs later, from the main loop. Posts
// share one priority, so they run in the order they were queued.
void ShellApp::post(std::function<void()> fn) {
  // Checked just before the call, so work still queued when the app goes is skipped instead of
  // using a dead object.
  std::weak_ptr<bool> alive = alive_;
  auto guarded = [alive = std::move(alive), fn = std::move(fn)] {
    if (!alive.expired()) fn();
  };
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_posted, new PostedCall{std::move(guarded)}, &free_posted);
}

Result<ShellWindow*> ShellApp::create_window(const WindowOptions& options) {
  // A window only ever shows the program's own pages.
  std::string address = window_page_address(options.url);
  if (address.empty()) return fail("Windows can only show the program's own pages.");
  return make_window(options, address, nullptr);
}

Result<ShellWindow*> ShellApp::open_foreign_page_for_check(const std::string& label, const std::string& html,
                                                           const std::string& base_uri) {
  if (!self_check_) return fail("Only the desktop check opens foreign pages.");
  WindowOptions options;
  options.label = label;
  options.title = "Foreign page";
  options.width = 400;
  options.height = 300;
  // Lives on the stack; make_window uses the pointer during the call and does not keep it.
  ForeignPage page{html, base_uri};
  return make_window(options, {}, &page);
}

// Builds a window from the inside out: script and message handler, view, GTK window, hooks, page
// load. The window joins windows_ at the end, so until then neither find_window nor a signal's
// lookup finds it. The returned pointer belongs to the list and is valid until the window is
// destroyed.
Result<ShellWindow*> ShellApp::make_window(const WindowOptions& options, const std::string& address,
                                           const ForeignPage* foreign) {
  if (find_window(options.label)) return fail("a window with label `" + echo(options.label) + "` already exists");
  auto w = std::make_unique<ShellWindow>();
  w->foreign_page_for_check = foreign != nullptr;
  w->label = options.label;
  // Serials are not reused, while a label is free again once its window closes. Late work
  // therefore compares serials.
  w->serial = next_serial_++;

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  // The page learns its label before any of its scripts run.
  json label_record = {{"label", options.label}};
  // JSON text doubles as a script expression, so the label is quoted correctly: "main" gives
  // Object.freeze({"label":"main"}). Frozen and not writable, the value cannot be changed by later
  // scripts.
  std::string boot = "Object.defineProperty(window,'__VM_WINDOW__',{value:Object.freeze(" + label_record.dump() +
                     "),writable:false,configurable:false});";
  if (self_check_) boot += "window.__VM_SELF_CHECK__=true;";
  WebKitUserScript* script = webkit_user_script_new(boot.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "vmcore", nullptr);
  // The part after "::" must equal the handler name registered above, or no message would arrive.
  g_signal_connect_data(ucm, "script-message-with-reply-received::vmcore", G_CALLBACK(&ShellCallbacks::on_message),
                        new ShellCallbacks::WindowRef{this, w->serial}, &ShellCallbacks::free_ref, GConnectFlags(0));

  // The program's pages may play sound without a click first (alert tones);
  // the stand-in for a foreign page may not.
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
      "autoplay", foreign ? WEBKIT_AUTOPLAY_DENY : WEBKIT_AUTOPLAY_ALLOW, nullptr);
  // These properties can be set only at construction, so the view is made with g_object_new and
  // not configured afterwards.
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", ucm,
                                         "website-policies", policies, nullptr));
  // The view holds its own references to both objects from here on.
  g_object_unref(policies);
  g_object_unref(ucm);
  WebKitSettings* settings = webkit_web_view_get_settings(w->view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The variable counts as set even when its value is empty.
  webkit_settings_set_enable_developer_extras(settings, g_getenv("VELLAMONT_DEVTOOLS") != nullptr);
  // Composited through software GL every changed frame costs tens of milliseconds;
  // painted on the CPU the same page shows within a frame.
  if (!software_gl_) software_gl_ = software_gl_probe_.get();
  if (*software_gl_)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  g_signal_connect_data(w->view, "decide-policy", G_CALLBACK(&ShellCallbacks::on_decide_policy),
                        new ShellCallbacks::WindowRef{this, w->serial}, &ShellCallbacks::free_ref, GConnectFlags(0));
  g_signal_connect_data(w->view, "permission-request", G_CALLBACK(&ShellCallbacks::on_permission),
                        new ShellCallbacks::WindowRef{this, w->serial}, &ShellCallbacks::free_ref, GConnectFlags(0));
  g_signal_connect_data(w->view, "create", G_CALLBACK(&ShellCallbacks::on_create), nullptr, nullptr, GConnectFlags(0));
  g_signal_connect_data(w->view, "load-changed", G_CALLBACK(&ShellCallbacks::on_load_changed),
                        new ShellCallbacks::WindowRef{this, w->serial}, &ShellCallbacks::free_ref, GConnectFlags(0));

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w->window), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(w->window), static_cast<int>(options.width), static_cast<int>(options.height));
  gtk_window_set_resizable(GTK_WINDOW(w->window), options.resizable);
  gtk_window_set_decorated(GTK_WINDOW(w->window), options.decorations);
  GdkGeometry geometry{};
  int hints = 0;
  // One given limit brings the other along with a value that does not restrict: min_width 800
  // alone gives a minimum of 800x1, and a missing maximum becomes G_MAXSHORT.
  if (options.min_width || options.min_height) {
    geometry.min_width = static_cast<int>(options.min_width.value_or(1));
    geometry.min_height = static_cast<int>(options.min_height.value_or(1));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (options.max_width || options.max_height) {
    geometry.max_width = static_cast<int>(options.max_width.value_or(G_MAXSHORT));
    geometry.max_height = static_cast<int>(options.max_height.value_or(G_MAXSHORT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  // The flags tell GTK which of the geometry fields count; without them the zeros would be taken
  // as limits or the limits ignored.
  if (hints) gtk_window_set_geometry_hints(GTK_WINDOW(w->window), nullptr, &geometry, GdkWindowHints(hints));
  if (options.center) gtk_window_set_position(GTK_WINDOW(w->window), GTK_WIN_POS_CENTER);
  // A position needs both coordinates; one alone is ignored.
  if (options.x && options.y)
    gtk_window_move(GTK_WINDOW(w->window), static_cast<int>(*options.x), static_cast<int>(*options.y));
  w->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Packed at the end and set to expand, the view takes the room that a menu bar packed at the
  // start leaves.
  gtk_box_pack_end(GTK_BOX(w->box), GTK_WIDGET(w->view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(w->window), w->box);
  g_signal_connect_data(w->window, "destroy", G_CALLBACK(&ShellCallbacks::on_destroy),
                        new ShellCallbacks::WindowRef{this, w->serial}, &ShellCallbacks::free_ref, GConnectFlags(0));

  // Hooks see a complete but unlisted window whose page has not begun to load, so what they add is
  // in place before the page runs.
  for (auto& hook : on_window_created) hook(*w, options);

  if (foreign)
    webkit_web_view_load_html(w->view, foreign->html.c_str(), foreign->base_uri.c_str());
  else
    webkit_web_view_load_uri(w->view, address.c_str());
  if (options.maximized) gtk_window_maximize(GTK_WINDOW(w->window));
  if (options.fullscreen) gtk_window_fullscreen(GTK_WINDOW(w->window));
  if (options.visible) gtk_widget_show_all(w->window);

  ShellWindow* raw = w.get();
  windows_.push_back(std::move(w));
  return raw;
}

ShellWindow* ShellApp::find_window(std::string_view label) {
  for (auto& w : windows_)
    if (w->label == label) return w.get();
  return nullptr;
}

// Gives copies of the labels, so a caller can go through them while windows open or close.
std::vector<std::string> ShellApp::window_labels() const {
  std::vector<std::string> out;
  for (const auto& w : windows_) out.push_back(w->label);
  return out;
}

// Does nothing for an unknown serial. The label is copied first because erasing the entry destroys
// the window record it lives in.
void ShellApp::window_destroyed(std::uint64_t serial) {
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w->serial == serial; });
  if (it == windows_.end()) return;
  std::string label = (*it)->label;
  (*it)->window = nullptr;
  windows_.erase(it);
  drop_bodies(serial);
  // Runs after the erase, so the hook sees the list without this window.
  if (on_window_destroyed) on_window_destroyed(label);
  // Closing the last window ends the program; passing exit_code_ back in keeps a code that was set
  // earlier.
  if (windows_.empty()) request_exit(exit_code_);
}

int ShellApp::run() {
  g_main_loop_run(loop_);
  return exit_code_;
}

// Before the loop runs, this merely stores the code: nothing is quit, and a later run still
// starts.
void ShellApp::request_exit(int code) {
  exit_code_ = code;
  if (loop_ && g_main_loop_is_running(loop_)) g_main_loop_quit(loop_);
}

// Sorts the messages of a page three ways: long texts go to take_call, requests for part of a kept
// answer are served directly, and the rest is parsed here and routed. The page's address is
// checked on each message, since the view may have moved on since the window was made.
void ShellApp::handle_message(ShellWindow& window, JSCValue* message, WebKitScriptMessageReply* reply) {
  // Calls are accepted only from the program's own pages.
  if (window.foreign_page_for_check || !is_app_page(uri_of(window.view))) {
    webkit_script_message_reply_return_error_message(reply, "Calls are accepted only from the program's own pages.");
    return;
  }
  // The page sends its call as JSON text, made on the page's own thread; an
  // object (older callers) is turned into text here.
  std::string text;
  // When no text can be made of the message, it stays empty and read_call_text decides what
  // becomes of it.
  if (char* raw = jsc_value_is_string(message) ? jsc_value_to_string(message) : jsc_value_to_json(message, 0)) {
    text = raw;
    g_free(raw);
  }
  // The limit itself still counts as small: 262144 bytes are parsed here, 262145 are handed on.
  if (text.size() > kInlineBytes) return take_call(window, std::move(text), responder(window, message, reply));
  auto call = read_call_text(text);
  // Caught before route_call because its reply is a piece of finished reply text and not an Answer
  // to be wrapped again. Such calls are not reported to on_command either.
  if (call && call->value.is_object() && call->value.value("cmd", json()) == kKeptPartCommand)
    return serve_kept_part(window, call->value.value("args", json()), message, reply);
  route_call(window, std::move(call), responder(window, message, reply));
}

// Takes a call of any size. A long text is parsed on the pool so that the window keeps painting,
// then the parsed call is posted back, because routing needs the window.
void ShellApp::take_call(ShellWindow& window, std::string text, Responder respond) {
  if (text.size() <= kInlineBytes) return route_call(window, read_call_text(text), std::move(respond));
  // Carries the serials and not the window, which may be destroyed while the pool works.
  run_on_pool([this, serial = window.serial, page = window.page_serial, text = std::move(text),
               respond = std::move(respond)]() mutable {
    auto call = read_call_text(text);
    // Frees the long text before the parsed call waits its turn; clear() could keep the memory.
    std::string().swap(text);
    post([this, serial, page, call = std::move(call), respond = std::move(respond)]() mutable {
      ShellWindow* w = find_window_by_serial(serial);
      // A changed page serial means the page reloaded during parsing, so the command must not run
      // for its successor. respond is still called, since that is what releases the pending reply.
      if (!w || w->page_serial != page) return respond(fail("The window is closing."));
      route_call(*w, std::move(call), std::move(respond));
    });
  });
}

// Checks the shape of a call and picks its handler; GTK thread only. Each path must lead to one
// call of respond and no second one, because the first use frees the pending reply behind it.
void ShellApp::route_call(ShellWindow& window, Result<CallText> call, Responder respond) {
  // A call that could not be read answers why (too deeply nested, a lone surrogate, not JSON).
  if (!call) return respond(std::move(call).take_error());
  if (!call->value.is_object() || !call->value.contains("cmd") || !call->value["cmd"].is_string())
    return respond(fail("A call needs a command name."));
  std::string name = call->value["cmd"].get<std::string>();
  // Moved, not copied: the arguments can be large.
  json args = json::object();
  // Arguments that are missing or not an object are passed on as an empty object, so handlers can
  // search them without a check.
  if (auto it = call->value.find("args"); it != call->value.end() && it->is_object()) args = std::move(*it);
  std::vector<std::string> repeated = pointers_under(call->repeated_keys, "/args");
  // Told before permissions and existence are checked, so refused and unknown commands are
  // reported too.
  if (on_command) on_command(window.label, name);

  if (name.rfind("plugin:", 0) == 0) {
    // A blocking facility runs on the pool, other facilities right here. The pool handler gets the
    // window's label and not the window, which belongs to the GTK thread.
    auto blocking = blocking_facilities_.find(name);
    if (blocking == blocking_facilities_.end()) return respond(handle_facility(window, name, args));
    // This path goes past handle_facility, so the permission has to be checked here, before
    // anything is queued.
    auto allowed = context_.acl.check(name, window.label);
    if (!allowed) return respond(std::move(allowed).take_error());
    run_on_pool(
        [handler = blocking->second, label = window.label, args = std::move(args), respond = std::move(respond)] {
          Answer answer = fail("The facility call failed.");
          // An exception leaving a pool job would end the process, so it is turned into an error
          // for the page.
          try {
            answer = handler(label, args);
          } catch (const std::exception& e) {
            answer = fail(std::string("The facility call failed: ") + e.what());
          }
          respond(std::move(answer));
        });
    return;
  }
  if (!dispatcher_) return respond(fail(Dispatcher::not_found_text(name)));
  // Not handled: the dispatcher did not call the responder, so we answer.
  if (!dispatcher_->invoke_handler(CommandCall{name, std::move(args), window.label, respond, std::move(repeated)}))
    respond(fail(Dispatcher::not_found_text(name)));
}

// The pool is made on first use and without a lock, so this must be called on the GTK thread. Four
// threads are shared by long calls and blocking facilities; a fifth job waits.
void ShellApp::run_on_pool(std::function<void()> job) {
  if (!facility_pool_) facility_pool_ = std::make_unique<boost::asio::thread_pool>(4);
  boost::asio::post(*facility_pool_, std::move(job));
}

ShellWindow* ShellApp::find_window_by_serial(std::uint64_t serial) {
  for (auto& w : windows_)
    if (w->serial == serial) return w.get();
  return nullptr;
}

// Turns WebKit's reply object into a closure that may be called from another thread. Copies of the
// closure share one PendingReply, so one call in total is allowed among them. It has to be made
// while the message is still being handled.
ShellApp::Responder ShellApp::responder(ShellWindow& window, JSCValue* message, WebKitScriptMessageReply* reply) {
  auto* pending =
      new PendingReply{webkit_script_message_reply_ref(reply),
                       JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), window.serial, window.page_serial};
  // The reply's text is made where the answer is (a pool thread for most);
  // the window thread only hands it over. A reply whose window closed or
  // whose page reloaded meanwhile is dropped; one too large for a script
  // value in one piece is kept for the page to take in parts, and the reply
  // says where.
  auto hand_over = [this, pending](std::string text) {
    ShellWindow* w = find_window_by_serial(pending->window_serial);
    bool alive = w && w->page_serial == pending->page_serial;
    // A reply of 300 KiB is over the limit of 256 KiB, so keep_body stores it and its return value
    // goes to the page instead. For a page that has gone nothing is kept.
    if (alive && text.size() > kInlineBytes) text = keep_body(*w, std::move(text));
    finish_reply(pending, text, alive);
  };
  return [this, hand_over](Answer answer) {
    std::string text = reply_text(answer);
    // True while this thread is running the main loop; the reply then goes out at once. From a
    // pool thread it is posted.
    if (g_main_context_is_owner(g_main_context_default())) return hand_over(std::move(text));
    post([hand_over, text = std::move(text)]() mutable { hand_over(std::move(text)); });
  };
}

// Runs a facility directly on the GTK thread, so a slow handler would hold up the windows. The
// permission comes before the lookup: a command that is not allowed gets the refusal whether or
// not it exists.
Answer ShellApp::handle_facility(ShellWindow& window, const std::string& key, const json& args) {
  auto allowed = context_.acl.check(key, window.label);
  if (!allowed) return std::move(allowed).take_error();
  auto it = facilities_.find(key);
  if (it == facilities_.end()) return fail("The facility command " + echo(key) + " is not available in this build.");
  return it->second(*this, window, args);
}

// Ties a download to the window it came from and reports its end there. A download without a view
// matches no window and is cancelled.
void ShellApp::download_started(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  ShellWindow* window = nullptr;
  for (auto& w : windows_)
    if (w->view == view) window = w.get();
  // Only the program's own pages save files.
  if (!window || window->foreign_page_for_check || !is_app_page(uri_of(view))) {
    webkit_download_cancel(download);
    return;
  }
  auto* record = new DownloadRecord{this, alive_, window->label, {}, {}, {}, {}, false};
  // The download owns the record and deletes it when it is finalized, so the handlers below can
  // use the bare pointer.
  g_object_set_data_full(G_OBJECT(download), "vm-download", record,
                         [](gpointer p) { delete static_cast<DownloadRecord*>(p); });
  g_signal_connect(download, "decide-destination",
                   G_CALLBACK(+[](WebKitDownload* d, gchar* suggested, gpointer data) -> gboolean {
                     auto* r = static_cast<DownloadRecord*>(data);
                     r->requested = suggested ? suggested : "";
                     auto partial = start_download_file(downloads_folder(), r->requested);
                     if (!partial) {
                       // Set before the cancel, which makes WebKit emit "failed"; that handler
                       // then keeps this reason instead of the general one.
                       r->error = partial.error();
                       webkit_download_cancel(d);
                       return TRUE;
                     }
                     r->partial = *partial;
                     // The empty file holds the temporary name; the download takes its place.
                     webkit_download_set_allow_overwrite(d, TRUE);
                     // WebKit takes the destination as a file URI and not as a path.
                     gchar* uri = g_filename_to_uri(r->partial.c_str(), nullptr, nullptr);
                     webkit_download_set_destination(d, uri);
                     g_free(uri);
                     return TRUE;
                   }),
                   record);
  g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer data) {
                     auto* r = static_cast<DownloadRecord*>(data);
                     r->failed = true;
                     if (r->error.empty())
                       r->error = std::string("The download failed: ") + (error ? error->message : "unknown error");
                     // Removing the partial file is done as far as possible: the error code is
                     // ignored, and without a destination there is nothing to remove.
                     std::error_code ec;
                     if (!r->partial.empty()) std::filesystem::remove(r->partial, ec);
                   }),
                   record);
  // Emitted after "failed" too; the page learns the outcome once. A complete
  // download takes its name only now.
  g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer data) {
                     auto* r = static_cast<DownloadRecord*>(data);
                     // Failing to give the file its final name counts as a failed download, so the
                     // page is not told of a path that does not exist.
                     if (!r->failed) {
                       auto path = finish_download_file(r->partial, r->requested);
                       if (path) {
                         r->path = *path;
                       } else {
                         r->failed = true;
                         r->error = path.error();
                       }
                     }
                     // The file has its name by now, which needs no app; only the message to the
                     // page is left out when the app has gone.
                     if (r->alive.expired()) return;
                     // path and error exclude each other: a success has a path and a null error, a
                     // failure a null path and a reason.
                     nlohmann::ordered_json payload = nlohmann::ordered_json::object();
                     payload["requested"] = r->requested;
                     payload["path"] =
                         r->failed ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r->path.string());
                     payload["ok"] = !r->failed;
                     payload["error"] = r->failed ? nlohmann::ordered_json(r->error) : nlohmann::ordered_json(nullptr);
                     r->app->emit_to(r->label, kDownloadEvent, payload);
                   }),
                   record);
}

namespace {

// The script that hands one event to a page, made by the emitting thread so
// that the window thread only passes it on. JSON text is a valid script
// expression; the event name is checked by the caller.
std::string event_script(std::string_view event, const nlohmann::ordered_json& payload) {
  // The guard skips pages where __vmCore is not set up. Event "vm-menu" with payload "open" gives
  // window.__vmCore&&window.__vmCore.dispatch("vm-menu","open");
  std::string script = "window.__vmCore&&window.__vmCore.dispatch(";
  script += json(std::string(event)).dump();
  script += ',';
  // Bytes that are not valid UTF-8 are replaced, where the default would throw in the emitting
  // thread.
  script += payload.dump(-1, ' ', false, json::error_handler_t::replace);
  script += ");";
  return script;
}

}  // namespace

// May be called from any thread, as no window is touched before the posted part runs. An invalid
// name is dropped without a word.
void ShellApp::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  if (!is_valid_event_name(event)) return;
  post([this, event = std::string(event), script = event_script(event, payload)] { deliver(nullptr, event, script); });
}

void ShellApp::emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) {
  if (!is_valid_event_name(event)) return;
  // The views are copied into strings, because their text may be gone when the posted part runs.
  post([this, label = std::string(label), event = std::string(event), script = event_script(event, payload)] {
    deliver(&label, event, script);
  });
}

// A null label means all windows. Whether a page listens is decided now and not at the time of the
// emit, so a page that began listening in between still gets the event.
void ShellApp::deliver(const std::string* label, const std::string& event, const std::string& script) {
  for (auto& w : windows_) {
    if (label && w->label != *label) continue;
    if (w->listens.find(event) == w->listens.end()) continue;
    // No callback is given, so the result and any script error are ignored; -1 says the text ends
    // with a null character.
    webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace vm
