#include "shell/smoke.h"

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include "shell/shell_app.h"

namespace vm {

using nlohmann::json;

namespace {

constexpr guint kOverallLimitMs = 60000;

struct SmokeCheck {
  ShellApp* app = nullptr;
  std::filesystem::path dir;
  json report = json::object();
  bool ping_seen = false;
  bool main_loaded = false;
  bool started = false;
  bool done = false;

  void finish(int code, const std::string& error = {}) {
    if (done) return;
    done = true;
    if (!error.empty()) report["error"] = error;
    report["ok"] = code == 0;
    std::ofstream(dir / "report.json") << report.dump(2) << "\n";
    std::cerr << "smoke check " << (code == 0 ? "passed" : "failed: " + error) << "\n";
    app->request_exit(code);
  }

  // Evaluates a script in a window and hands its JSON-text result on.
  void eval(const std::string& label, const std::string& script, std::function<void(json)> then) {
    ShellWindow* w = app->find_window(label);
    if (!w) return finish(2, "window " + label + " is missing");
    struct Ctx {
      SmokeCheck* self;
      std::function<void(json)> then;
    };
    auto* ctx = new Ctx{this, std::move(then)};
    // The body of an async function: promises are awaited, the result is a JSON text.
    webkit_web_view_call_async_javascript_function(
        w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Ctx> c(static_cast<Ctx*>(data));
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (!value) {
            std::string msg = error ? error->message : "script failed";
            if (error) g_error_free(error);
            return c->self->finish(2, "script failed: " + msg);
          }
          char* text = jsc_value_to_string(value);
          json parsed = json::parse(text ? text : "null", nullptr, false);
          g_free(text);
          g_object_unref(value);
          c->then(std::move(parsed));
        },
        ctx);
  }

  void snapshot(const std::string& label, std::function<void()> then) {
    ShellWindow* w = app->find_window(label);
    if (!w) return finish(2, "window " + label + " is missing");
    struct Ctx {
      SmokeCheck* self;
      std::string label;
      std::function<void()> then;
    };
    auto* ctx = new Ctx{this, label, std::move(then)};
    webkit_web_view_get_snapshot(
        w->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Ctx> c(static_cast<Ctx*>(data));
          GError* error = nullptr;
          cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (!surface) {
            std::string msg = error ? error->message : "snapshot failed";
            if (error) g_error_free(error);
            return c->self->finish(2, "snapshot failed: " + msg);
          }
          auto file = c->self->dir / (c->label + ".png");
          cairo_surface_write_to_png(surface, file.c_str());
          cairo_surface_destroy(surface);
          c->self->report["screenshots"].push_back(file.filename().string());
          c->then();
        },
        ctx);
  }

  // The whole window as the screen shows it, menu bar included.
  void window_shot(const std::string& label) {
    ShellWindow* w = app->find_window(label);
    if (!w || !w->window) return;
    GdkWindow* gw = gtk_widget_get_window(w->window);
    if (!gw) return;
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gw, 0, 0, gdk_window_get_width(gw), gdk_window_get_height(gw));
    if (!shot) return;
    auto file = dir / (label + "-window.png");
    if (gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr))
      report["screenshots"].push_back(file.filename().string());
    g_object_unref(shot);
  }

  void maybe_start() {
    if (started || !ping_seen || !main_loaded) return;
    started = true;
    // Give React a moment to render the answer.
    g_timeout_add(
        800,
        [](gpointer data) -> gboolean {
          static_cast<SmokeCheck*>(data)->check_main();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void check_main() {
    eval("main",
         "return JSON.stringify({answer:(document.querySelector('[data-testid=core-answer]')||{}).textContent||null,"
         "label:(window.__VM_WINDOW__||{}).label||null})",
         [this](json r) {
           report["main"] = r;
           if (r.value("answer", json()) != "TolvaneProfile core online")
             return finish(1, "the main page did not show the core's ping answer");
           window_shot("main");
           snapshot("main", [this] { check_database(); });
         });
  }

  // The page opens the cache database and reads its tables through the bridge;
  // any other database address is refused.
  void check_database() {
    eval("main",
         "const call = (cmd, args) => window.webkit.messageHandlers.vmcore.postMessage({cmd, args}).then(JSON.parse);"
         "const db = 'sqlite:vellamont-history.db';"
         "const load = await call('plugin:sql|load', {db});"
         "const tables = await call('plugin:sql|select', {db, values: [],"
         " query: \"SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('bars','day_summary','vap','meta')"
         " ORDER BY name\"});"
         "const other = await call('plugin:sql|load', {db: 'sqlite:/tmp/elsewhere.db'});"
         "return JSON.stringify({load, tables, other});",
         [this](json r) {
           report["database"] = r;
           std::vector<std::string> names;
           if (r.is_object() && r["tables"].value("ok", false))
             for (const auto& row : r["tables"]["value"]) names.push_back(row.value("name", std::string()));
           if (!r.is_object() || !r["load"].value("ok", false))
             return finish(1, "the page could not load the database");
           if (names != std::vector<std::string>{"bars", "day_summary", "meta", "vap"})
             return finish(1, "the cache tables are not all there");
           if (r["other"].value("ok", true)) return finish(1, "another database address was opened");
           check_cache_round_trip();
         });
  }

  // The page's history cache writes bars through the SQL facility and reads them back.
  void check_cache_round_trip() {
    eval("main",
         "for (let i = 0; i < 100 && !(window.__vmChecks && window.__vmChecks.cacheRoundTrip); i++)"
         "  await new Promise((r) => setTimeout(r, 50));"
         "if (!window.__vmChecks) return JSON.stringify({ok: false, error: 'the page has no check hooks'});"
         "return JSON.stringify(await window.__vmChecks.cacheRoundTrip());",
         [this](json r) {
           report["cacheRoundTrip"] = r;
           if (!r.is_object() || !r.value("ok", false))
             return finish(
                 1, "the history cache round trip failed: " + (r.is_object() ? r.value("error", std::string()) : ""));
           open_second_window();
         });
  }

  // A second window opened through the facility, as the front end does it,
  // must see what the first one stored.
  void open_second_window() {
    eval("main",
         "localStorage.setItem('vm:smoke-check', 'shared-" + std::to_string(g_get_monotonic_time()) +
             "');"
             "const r = await window.webkit.messageHandlers.vmcore.postMessage({cmd: "
             "'plugin:webview|create_webview_window',"
             " args: {options: {label: 'chart-2', url: 'index.html', title: 'Vellamont', width: 800, height: 600,"
             " resizable: true}}});"
             "return JSON.stringify({reply: JSON.parse(r), stored: localStorage.getItem('vm:smoke-check')});",
         [this](json r) {
           report["open"] = r;
           if (!r.is_object() || r["reply"].value("ok", false) != true)
             return finish(1, "the second window could not be opened");
           expected_shared_ = r.value("stored", std::string());
           waiting_second_ = true;
           maybe_check_second();
         });
  }

  void maybe_check_second() {
    if (!waiting_second_ || !second_loaded_) return;
    waiting_second_ = false;
    g_timeout_add(
        800,
        [](gpointer data) -> gboolean {
          static_cast<SmokeCheck*>(data)->check_second();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void check_second() {
    eval("chart-2",
         "return JSON.stringify({label: window.__VM_WINDOW__.label, shared: localStorage.getItem('vm:smoke-check'),"
         " answer: (document.querySelector('[data-testid=core-answer]')||{}).textContent||null})",
         [this](json r) {
           report["second"] = r;
           if (r.value("label", std::string()) != "chart-2") return finish(1, "the second window has the wrong label");
           if (r.value("shared", std::string()) != expected_shared_ || expected_shared_.empty())
             return finish(1, "the two windows do not share local storage");
           window_shot("chart-2");
           snapshot("chart-2", [this] { finish(0); });
         });
  }

  std::string expected_shared_;
  bool waiting_second_ = false;
  bool second_loaded_ = false;
};

}  // namespace

bool install_smoke_check(ShellApp& app) {
  const char* dir = g_getenv("VELLAMONT_SMOKE_DIR");
  if (!dir || !*dir) return false;
  auto* check = new SmokeCheck;  // lives until the process exits
  app.enable_self_check();
  check->app = &app;
  check->dir = dir;
  std::filesystem::create_directories(check->dir);
  check->report["screenshots"] = json::array();
  auto previous_loaded = app.on_page_loaded;
  app.on_page_loaded = [check, previous_loaded](ShellWindow& w) {
    if (previous_loaded) previous_loaded(w);
    if (w.label == "main") check->main_loaded = true;
    if (w.label == "chart-2") {
      check->second_loaded_ = true;
      check->maybe_check_second();
    }
    check->maybe_start();
  };
  auto previous_command = app.on_command;
  app.on_command = [check, previous_command](const std::string& label, const std::string& command) {
    if (previous_command) previous_command(label, command);
    if (label == "main" && command == "ping") check->ping_seen = true;
    check->report["commands"].push_back(label + ":" + command);
    check->maybe_start();
  };
  g_timeout_add(
      kOverallLimitMs,
      [](gpointer data) -> gboolean {
        static_cast<SmokeCheck*>(data)->finish(3, "timed out waiting for the page");
        return G_SOURCE_REMOVE;
      },
      check);
  return true;
}

}  // namespace vm
