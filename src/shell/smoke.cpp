/*
 * Drives the running program through a chain of checks from inside its own windows and leaves a
 * JSON report with screenshots. Page-load and command hooks start the chain. After that, a check
 * runs a script in a page, judges the JSON it returns in a callback and starts the next check from
 * there, so a failure stops the chain. Windows that load on their own schedule are joined in
 * through waiting flags. The checks share one heap object holding the report and those flags, and
 * the first call to finish settles the exit code.
 */
#include "shell/smoke.h"

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <set>

#include "lib/call_text.h"
#include "shell/shell_app.h"

namespace vm {

using nlohmann::json;

namespace {

// Must exceed the page-side polls together: up to 5 s for the cache hook, 5 s per download and 10
// s for trades make 25 s before any other work.
constexpr guint kOverallLimitMs = 60000;
// Opening the window, running its script and recognising its load event all go by this one label.
constexpr const char* kForeignLabel = "foreign-check";

// Page-side helpers of the checks: a bridge call that answers the parsed
// reply, and the state an audio context reaches without a click.
constexpr const char* kAudioState =
    "const audioState = async () => { const ac = new AudioContext();"
    " const state = await Promise.race([ac.resume().then(() => ac.state),"
    " new Promise((r) => setTimeout(() => r(ac.state), 700))]); ac.close(); return state; };";
// Each script runs as its own function body, so a script that uses this must include it again. A
// reply that is not JSON rejects the promise and ends the run through eval's failure path.
constexpr const char* kCall =
    "const call = (cmd, args) => window.webkit.messageHandlers.vmcore.postMessage({cmd, args}).then(JSON.parse);";

// Timers, hooks and page callbacks hold a raw pointer to this object, so it must never be freed or
// moved while the program runs.
struct SmokeCheck {
  ShellApp* app = nullptr;
  std::filesystem::path dir;
  json report = json::object();
  // Set by the command hook, while main_loaded comes from the page-load hook; the two may arrive
  // in either order.
  bool ping_seen = false;
  bool main_loaded = false;
  bool started = false;
  // Latched by the first finish, which makes later results and the overall timer harmless.
  bool done = false;

  // Ends the run once; later calls do nothing. Code 0 means passed, 1 a check found something
  // wrong, 2 a window was missing or a script or snapshot failed, and 3 the time limit ran out.
  void finish(int code, const std::string& error = {}) {
    if (done) return;
    done = true;
    if (!error.empty()) report["error"] = error;
    report["ok"] = code == 0;
    // The temporary stream closes at the end of this statement, so the report is written out
    // before the exit is requested.
    std::ofstream(dir / "report.json") << report.dump(2) << "\n";
    std::cerr << "smoke check " << (code == 0 ? "passed" : "failed: " + error) << "\n";
    app->request_exit(code);
  }

  // Evaluates a script in a window and hands its JSON-text result on.
  void eval(const std::string& label, const std::string& script, std::function<void(json)> then) {
    // A missing window ends the run here and the callback is never called, so no later check
    // starts.
    ShellWindow* w = app->find_window(label);
    if (!w) return finish(2, "window " + label + " is missing");
    struct Ctx {
      SmokeCheck* self;
      std::function<void(json)> then;
    };
    // On the heap because this function returns before the script has finished; the completion
    // callback takes ownership back.
    auto* ctx = new Ctx{this, std::move(then)};
    // The body of an async function: promises are awaited, the result is a JSON text.
    webkit_web_view_call_async_javascript_function(
        w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          // Owning the context from the first line frees it on the failure path and on the normal
          // one alike.
          std::unique_ptr<Ctx> c(static_cast<Ctx*>(data));
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          // No value means that the script threw or that a promise it awaited was rejected.
          if (!value) {
            std::string msg = error ? error->message : "script failed";
            if (error) g_error_free(error);
            return c->self->finish(2, "script failed: " + msg);
          }
          char* text = jsc_value_to_string(value);
          // Parsing without exceptions turns text that is not JSON, such as "undefined" from a
          // script that returns nothing, into a discarded value, for which is_object() and
          // is_array() are false.
          json parsed = json::parse(text ? text : "null", nullptr, false);
          g_free(text);
          g_object_unref(value);
          c->then(std::move(parsed));
        },
        ctx);
  }

  // Saves the visible part of the page, without the window around it, as the label plus ".png". It
  // works asynchronously: the next step belongs in the callback, which runs after the file is
  // written and listed, and is skipped on failure.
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
          // Only the file name goes into the report, since the pictures lie beside it.
          c->self->report["screenshots"].push_back(file.filename().string());
          c->then();
        },
        ctx);
  }

  // The whole window as the screen shows it, menu bar included.
  void window_shot(const std::string& label) {
    // Works at once, without a callback, and is best effort: a missing window or a failed capture
    // leaves the picture out and does not fail the run.
    ShellWindow* w = app->find_window(label);
    if (!w || !w->window) return;
    GdkWindow* gw = gtk_widget_get_window(w->window);
    if (!gw) return;
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gw, 0, 0, gdk_window_get_width(gw), gdk_window_get_height(gw));
    if (!shot) return;
    // The suffix keeps this apart from the page snapshot of the same label: "main" gives
    // main-window.png here and main.png there.
    auto file = dir / (label + "-window.png");
    if (gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr))
      report["screenshots"].push_back(file.filename().string());
    // The pixbuf belongs to the caller, so it is released whether or not saving worked.
    g_object_unref(shot);
  }

  // Called after each page load and each command, and starts the chain when both signs are in. If
  // the page loads first, ping_seen is still false and nothing happens until the ping arrives. The
  // started flag keeps later loads and pings from running the chain again.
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

  // Reads the answer from the rendered page, so bridge, core and front end must all have worked.
  // The window label is only recorded, not judged.
  void check_main() {
    eval("main",
         "return JSON.stringify({answer:(document.querySelector('[data-testid=core-answer]')||{}).textContent||null,"
         "label:(window.__VM_WINDOW__||{}).label||null})",
         [this](json r) {
           // The result is stored before it is judged, so the report of a failed run still shows
           // what the page returned.
           report["main"] = r;
           if (r.value("answer", json()) != "TolvaneProfile core online")
             return finish(1, "the main page did not show the core's ping answer");
           // The window picture is complete when this returns; the snapshot after it carries the
           // chain on.
           window_shot("main");
           snapshot("main", [this] { check_database(); });
         });
  }

  // The page opens the cache database and reads its tables through the bridge;
  // any other database address is refused.
  void check_database() {
    // The query names the four tables and sorts them, so the answer can be compared with a fixed
    // list as it stands.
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
           // Stays empty when the select was refused, which then fails the comparison below.
           std::vector<std::string> names;
           if (r.is_object() && r["tables"].value("ok", false))
             for (const auto& row : r["tables"]["value"]) names.push_back(row.value("name", std::string()));
           if (!r.is_object() || !r["load"].value("ok", false))
             return finish(1, "the page could not load the database");
           if (names != std::vector<std::string>{"bars", "day_summary", "meta", "vap"})
             return finish(1, "the cache tables are not all there");
           // The default is true here, unlike above: a reply without "ok" counts as an opened
           // database and fails the check.
           if (r["other"].value("ok", true)) return finish(1, "another database address was opened");
           check_cache_round_trip();
         });
  }

  // The page's history cache writes bars through the SQL facility and reads them back.
  void check_cache_round_trip() {
    // The hook may appear after the page has loaded, so the script polls for it 100 times at 50
    // ms, 5 s in all. A page without hooks answers with an error of its own, which ends up in the
    // failure message.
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
    // The stored text carries the monotonic clock, so that a value left in local storage by an
    // earlier run does not pass for this one. The reply and the value read back return together.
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
           // Must be set before the second check can be scheduled, because that check compares
           // against it.
           expected_shared_ = r.value("stored", std::string());
           // The new page may finish loading before or after this reply arrives. The flag and the
           // direct call below cover the first case, the page-load hook the second.
           waiting_second_ = true;
           maybe_check_second();
         });
  }

  // Runs the second check once the reply is in and the page has loaded, whichever comes last.
  // Clearing waiting_second_ keeps a reload of that window from scheduling the check again.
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
           // Two empty strings would compare equal, so an empty expected value fails as well.
           if (r.value("shared", std::string()) != expected_shared_ || expected_shared_.empty())
             return finish(1, "the two windows do not share local storage");
           window_shot("chart-2");
           snapshot("chart-2", [this] { check_bridge_guards(); });
         });
  }

  // The main page can go nowhere but the program's own pages, opens no
  // window by itself, is refused what the program does not have, and may
  // play sound and show notifications without asking.
  void check_bridge_guards() {
    // window.open answers null when it is refused. Setting location.href only begins a navigation,
    // so the script waits 500 ms before it compares addresses.
    eval("main",
         std::string(kCall) + kAudioState +
             "const out = {};"
             "out.open = window.open('http://127.0.0.1:9/') === null ? 'refused' : 'opened';"
             "const before = location.href;"
             "location.href = 'http://127.0.0.1:9/';"
             "await new Promise((r) => setTimeout(r, 500));"
             "out.stayed = location.href === before;"
             "out.foreignWindow = await call('plugin:webview|create_webview_window',"
             " {options: {label: 'chart-9', url: 'http://127.0.0.1:9/', title: 'x', width: 400, height: 300}});"
             "out.unknownFacility = await call('plugin:menu|append', {});"
             "out.notification = typeof Notification === 'undefined' ? 'none' : Notification.permission;"
             "out.audio = await audioState();"
             "return JSON.stringify(out);",
         [this](json r) {
           report["guards"] = r;
           if (!r.is_object()) return finish(1, "the guard check gave no result");
           // The defaults used here and below fail the check, so a field missing from the result
           // is never taken as a pass.
           if (r.value("open", "") != "refused") return finish(1, "window.open was not refused");
           if (!r.value("stayed", false)) return finish(1, "the page could navigate away");
           // The refusal is compared word for word, here and in the next test; rewording either
           // sentence in the program means changing it here too.
           if (r["foreignWindow"].value("error", "") != "Windows can only show the program's own pages.")
             return finish(1, "a window with a foreign page was not refused");
           if (r["unknownFacility"].value("error", "") != "Command plugin:menu|append not allowed by ACL")
             return finish(1, "a facility command the program does not have was not refused");
           if (r.value("notification", "") != "granted") return finish(1, "the page has no notification permission");
           // The helper gives the context 700 ms to resume and otherwise reports the state it is
           // in then.
           if (r.value("audio", "") != "running") return finish(1, "the page may not play sound without a click");
           check_call_limits();
         });
  }

  // Arguments nested as deep as a call may go are answered; one level more,
  // and text with a lone surrogate, are refused with their sentences.
  void check_call_limits() {
    // The argument object counts as the first level and the loop adds the rest, arrays and objects
    // in turn: nested(3) builds {a: {k: [1]}}. The doubled backslash leaves the escape for
    // JavaScript to read, which makes the lone surrogate.
    eval("main",
         "const send = (args) => window.webkit.messageHandlers.vmcore.postMessage({cmd: 'ping', args})"
         "  .then(JSON.parse);"
         "const nested = (levels) => { let v = 1;"
         "  for (let i = 1; i < levels; i++) v = i % 2 ? [v] : {k: v}; return {a: v}; };"
         "return JSON.stringify({atLimit: await send(nested(" +
             std::to_string(kMaxArgumentNesting) + ")), pastLimit: await send(nested(" +
             std::to_string(kMaxArgumentNesting + 1) +
             ")), deep: await send(nested(20000)), surrogate: await send({s: '\\ud800'})});",
         [this](json r) {
           report["callLimits"] = r;
           if (!r.is_object()) return finish(1, "the call-limit check gave no result");
           // The nested call is still a ping, so acceptance shows as the ordinary ping answer.
           if (r["atLimit"].value("value", "") != "TolvaneProfile core online")
             return finish(1, "a call nested as deep as allowed was not answered");
           // Built from the same constant as the test arguments, so a changed limit moves both
           // together.
           const std::string deep = "The call's arguments are nested more than " + std::to_string(kMaxArgumentNesting) +
                                    " levels deep, which no command takes.";
           if (r["pastLimit"].value("error", "") != deep || r["deep"].value("error", "") != deep)
             return finish(1, "a call nested too deep was not refused");
           // Only this phrase is looked for, so the rest of the sentence may change freely.
           if (r["surrogate"].value("error", "").find("unpaired UTF-16 surrogate") == std::string::npos)
             return finish(1, "a call with a lone surrogate was not refused as such");
           check_foreign_page();
         });
  }

  // A page from elsewhere, shown in a window of its own: every call to the
  // core is refused, and it gets neither sound nor notifications.
  void check_foreign_page() {
    // Set before the window is opened, so a load event that comes early is not ignored.
    waiting_foreign_ = true;
    auto opened = app->open_foreign_page_for_check(
        kForeignLabel, "<!doctype html><html><body><p>Not one of ours.</p></body></html>", "http://foreign.invalid/");
    if (!opened) return finish(1, "the foreign page could not be opened: " + opened.error());
  }

  // Continues the check from the page-load hook. The flag lets one load through, so a second load
  // of that window does not repeat the script.
  void foreign_page_loaded() {
    if (!waiting_foreign_) return;
    waiting_foreign_ = false;
    // Uses postMessage directly because a refusal here is a rejected promise, not a reply with an
    // error field. The wrapper turns the rejection into its message, and a call that went through
    // into 'answered'.
    eval(kForeignLabel,
         std::string(kAudioState) +
             "const refused = async (message) => {"
             "  try { await window.webkit.messageHandlers.vmcore.postMessage(message); return 'answered'; }"
             "  catch (e) { return String((e && e.message) || e); } };"
             "const out = {};"
             "out.ping = await refused({cmd: 'ping'});"
             "out.listen = await refused({cmd: 'plugin:event|listen', args: {event: 'vm-menu'}});"
             "out.notification = typeof Notification === 'undefined' ? 'none' : Notification.permission;"
             "out.audio = await audioState();"
             "return JSON.stringify(out);",
         [this](json r) {
           report["foreign"] = r;
           const std::string refused = "Calls are accepted only from the program's own pages.";
           if (!r.is_object() || r.value("ping", "") != refused || r.value("listen", "") != refused)
             return finish(1, "a foreign page could call the core");
           // Tested for the forbidden state alone: a page without the Notification interface
           // reports 'none' and passes.
           if (r.value("notification", "") == "granted") return finish(1, "a foreign page has notification permission");
           if (r.value("audio", "") == "running") return finish(1, "a foreign page may play sound without a click");
           // Looked up afresh by label, since the window may have gone while the script ran.
           if (ShellWindow* w = app->find_window(kForeignLabel)) gtk_widget_destroy(w->window);
           check_download();
         });
  }

  // Two downloads from the page under one name: both land in the Downloads
  // folder, neither over the file that is already there, and the page is
  // told each path.
  void check_download() {
    // Wraps the page's dispatch function to collect download messages, still passes them on, and
    // puts the old function back at the end. Listening starts before the first click so that no
    // message is missed. Each save waits up to 5 s for one more message, which keeps the two
    // downloads in order.
    eval("main",
         std::string(kCall) +
             "const seen = [];"
             "const core = window.__vmCore;"
             "const previous = core.dispatch;"
             "core.dispatch = (name, payload) => { if (name === 'vm-download') seen.push(payload);"
             " return previous && previous(name, payload); };"
             "await call('plugin:event|listen', {event: 'vm-download'});"
             "const save = async (href) => { const a = document.createElement('a'); a.href = href;"
             " a.download = 'vellamont-check.json'; document.body.appendChild(a); a.click(); a.remove();"
             " const n = seen.length; for (let i = 0; i < 100 && seen.length === n; i++)"
             " await new Promise((r) => setTimeout(r, 50)); };"
             "await save(URL.createObjectURL(new Blob(['{\"from\":\"blob\"}'], {type: 'application/json'})));"
             "await save('data:application/json,%7B%22from%22%3A%22data%22%7D');"
             "core.dispatch = previous;"
             "await call('plugin:event|unlisten', {event: 'vm-download'});"
             "return JSON.stringify(seen);",
         [this](json r) {
           report["downloads"] = r;
           if (!r.is_array() || r.size() != 2) return finish(1, "the page was not told about both downloads");
           // This is null when no Downloads folder is configured; the folder test below then fails
           // the run.
           const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
           // In the order of the two saves. The data address is percent-encoded:
           // %7B%22from%22%3A%22data%22%7D decodes to {"from":"data"}.
           const std::string expected[] = {"{\"from\":\"blob\"}", "{\"from\":\"data\"}"};
           std::set<std::string> paths;
           for (std::size_t i = 0; i < 2; ++i) {
             const json& d = r[i];
             if (!d.value("ok", false)) return finish(1, "a download failed: " + d.value("error", std::string()));
             std::filesystem::path path = d.value("path", std::string());
             if (!folder || path.parent_path() != folder) return finish(1, "a download is not in the Downloads folder");
             // The plain name belongs to the file that was there first, so both downloads must
             // have been given another one.
             if (path.filename() == "vellamont-check.json") return finish(1, "a download took a name already there");
             std::ifstream in(path);
             // Stream-buffer iterators read the bytes as they are, without skipping white space,
             // so the comparison is exact.
             std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
             if (text != expected[i]) return finish(1, "a download was saved with the wrong content");
             paths.insert(path.string());
           }
           // Equal paths collapse in the set: two downloads to one file would leave a size of 1.
           if (paths.size() != 2) return finish(1, "two downloads were saved under one name");
           check_live_feeds();
         });
  }

  // With the local fakes (VELLAMONT_SMOKE_TWS_PORT and the settings overlay):
  // a Databento live session and IB bar and price streams run while the
  // program exits, which must still end promptly (the script times it).
  void check_live_feeds() {
    const char* tws_port = g_getenv("VELLAMONT_SMOKE_TWS_PORT");
    // Without a port the live feeds are left out and the run passes at this point.
    if (!tws_port || !*tws_port) return finish(0);
    // The port goes through atoi, so only a number can enter the script. The listener is in place
    // before the session starts, so the first trades are not missed; the script then waits up to
    // 200 times 50 ms, 10 s, for a batch.
    eval("main",
         std::string(kCall) + "const tws = " + std::to_string(std::atoi(tws_port)) +
             ";"
             "const seen = [];"
             "const core = window.__vmCore;"
             "const previous = core.dispatch;"
             "core.dispatch = (name, payload) => { if (name === 'vm-db-trades') seen.push(payload);"
             " return previous && previous(name, payload); };"
             "await call('plugin:event|listen', {event: 'vm-db-trades'});"
             "const out = {};"
             "out.db = await call('db_live_start', {key: 'db-89s9vCvwDDKPdQJ5Pb30Fyj9mNUM6', dataset: 'GLBX.MDP3',"
             " symbol: 'ESZ6', storeKey: 'ES:202612', generation: 1, owner: 'main'});"
             "out.ib = await call('ib_direct_connect', {host: '127.0.0.1', port: tws, clientId: 7});"
             "const contract = {symbol: 'ES', exchange: 'CME', contractMonth: '202612'};"
             "out.bars = await call('ib_bars', {...contract, days: 1, sinceMs: 0});"
             "out.ticks = await call('ib_ticks', contract);"
             "for (let i = 0; i < 200 && seen.length === 0; i++) await new Promise((r) => setTimeout(r, 50));"
             "out.batches = seen.length;"
             "return JSON.stringify(out);",
         [this](json r) {
           report["liveFeeds"] = r;
           if (!r.is_object()) return finish(1, "the live feeds gave no result");
           // The report keys double as names in the message, so a failure tells which of the four
           // calls was refused.
           for (const char* key : {"db", "ib", "bars", "ticks"})
             if (!r[key].value("ok", false)) return finish(1, std::string("the live feed call ") + key + " failed");
           if (r.value("batches", 0) < 1) return finish(1, "no Databento trades reached the page");
           // Passes with the streams still open. Stopping them first would take away the load
           // under which the exit is timed.
           finish(0);
         });
  }

  // The text as the main window read it back, which the second window must also see.
  std::string expected_shared_;
  bool waiting_second_ = false;
  // Set by the page-load hook and never cleared, so a load that comes before the open reply is
  // remembered.
  bool second_loaded_ = false;
  bool waiting_foreign_ = false;
};

}  // namespace

// Returns false and changes nothing when the variable is unset or empty. Call it before the main
// page loads and sends its ping: a sign that comes before the hooks are in place is not seen, and
// the run would then wait for the time limit.
bool install_smoke_check(ShellApp& app) {
  const char* dir = g_getenv("VELLAMONT_SMOKE_DIR");
  if (!dir || !*dir) return false;
  auto* check = new SmokeCheck;  // lives until the process exits
  app.enable_self_check();
  check->app = &app;
  check->dir = dir;
  // Neither the report stream nor the picture writers create folders, so the folder must exist
  // first.
  std::filesystem::create_directories(check->dir);
  // Set up front so that the report holds an array even when the run ends before the first
  // picture.
  check->report["screenshots"] = json::array();
  // The handler already installed is kept and called first, so the check adds to the program's
  // behaviour without replacing it.
  auto previous_loaded = app.on_page_loaded;
  app.on_page_loaded = [check, previous_loaded](ShellWindow& w) {
    if (previous_loaded) previous_loaded(w);
    if (w.label == "main") check->main_loaded = true;
    if (w.label == "chart-2") {
      // The flag comes before the call, which would otherwise return without scheduling anything.
      check->second_loaded_ = true;
      check->maybe_check_second();
    }
    if (w.label == kForeignLabel) check->foreign_page_loaded();
    check->maybe_start();
  };
  auto previous_command = app.on_command;
  app.on_command = [check, previous_command](const std::string& label, const std::string& command) {
    if (previous_command) previous_command(label, command);
    if (label == "main" && command == "ping") check->ping_seen = true;
    // Logs commands from all windows as label and name, such as "main:ping"; the first push turns
    // the missing entry into an array.
    check->report["commands"].push_back(label + ":" + command);
    check->maybe_start();
  };
  // This timer is not cancelled when the checks end; if it still fires after that, finish returns
  // at once.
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
