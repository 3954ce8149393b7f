// The reference of the desktop-frame benchmark's start: a bare WebKitGTK window
// (GTK, one web view with the library's defaults, no program around it) loading a
// page that paints a canvas in its first animation frame. Prints, as one JSON
// line, the time from this process's start to that painted frame and to the
// page's start, measured as the desktop check measures the program's.
//
// Given a URL instead, it opens that page (a benchmark page built as files, which
// posts its results to `window.webkit.messageHandlers.bare`) and prints what the
// page posts: a benchmark measured in WebKitGTK with the library's defaults. Given
// the engine's own page of its graphics (webkit://gpu), it prints that page's text:
// whether the canvas is accelerated and on which GL renderer.
//
//   bench/desktop-frame/run.sh   (runs it beside the program by turns, and with the letters page)
//   bench_bare_page [url | webkit://gpu]

#include <gtk/gtk.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Epoch milliseconds at which this process started (/proc/self/stat), as the check reads it.
double process_start_epoch_ms() {
  double now_ms = static_cast<double>(g_get_real_time()) / 1000.0;
  std::ifstream stat("/proc/self/stat");
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  if (close == std::string::npos) return now_ms;
  std::istringstream rest(line.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22 && rest >> field; ++i) {
  }
  struct timespec boot {};
  long ticks = sysconf(_SC_CLK_TCK);
  if (field.empty() || ticks <= 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return now_ms;
  double started_after_boot_ms = std::stod(field) * 1000.0 / static_cast<double>(ticks);
  double boot_now_ms = static_cast<double>(boot.tv_sec) * 1000.0 + static_cast<double>(boot.tv_nsec) / 1e6;
  return now_ms - (boot_now_ms - started_after_boot_ms);
}

// A canvas filled and lettered in the first animation frame; after it the page
// times a small change (a short text in a corner, twelve times, each made in an
// animation frame) to the next animation frame, the engine's own cost of showing a
// changed page, and reports it with the wall-clock time of the paint and the page's start.
constexpr const char* kPage = R"HTML(<!doctype html>
<html><body style="margin:0;background:#000">
<canvas id="c" width="1200" height="700"></canvas>
<div id="d" style="position:fixed;left:0;top:0;font-size:10px;color:#888">0</div>
<script>
const raf = () => new Promise((r) => requestAnimationFrame(r));
requestAnimationFrame(async () => {
  const ctx = document.getElementById("c").getContext("2d");
  ctx.fillStyle = "#101820";
  ctx.fillRect(0, 0, 1200, 700);
  ctx.fillStyle = "#e8b04b";
  ctx.font = "14px monospace";
  for (let i = 0; i < 40; i++) ctx.fillText("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 20, 20 + i * 16);
  const painted = Date.now();
  await raf();
  const d = document.getElementById("d"), change = [];
  for (let i = 0; i < 12; i++) {
    await raf();
    d.textContent = String(i);
    const t = performance.now();
    await raf();
    change.push(performance.now() - t);
  }
  change.sort((a, b) => a - b);
  window.webkit.messageHandlers.bare.postMessage(
    JSON.stringify({painted, pageStart: performance.timeOrigin, changeMs: change[6]}));
});
</script></body></html>)HTML";

struct Run {
  double started_ms = 0;
  /** A page of its own was given: its message is printed as it is. */
  bool verbatim = false;
  int status = 1;
};

// The engine's own page, once loaded and given a second to fill in: its text, printed.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_timeout_add(
      1000,
      [](gpointer v) -> gboolean {
        webkit_web_view_evaluate_javascript(
            WEBKIT_WEB_VIEW(v), "document.body.innerText", -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              auto* run = static_cast<Run*>(data);
              GError* error = nullptr;
              JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
              if (value) {
                char* text = jsc_value_to_string(value);
                std::printf("%s\n", text ? text : "");
                g_free(text);
                g_object_unref(value);
                run->status = 0;
              } else {
                std::fprintf(stderr, "the page's text could not be read: %s\n", error ? error->message : "");
                if (error) g_error_free(error);
              }
              gtk_main_quit();
            },
            g_object_get_data(G_OBJECT(v), "run"));
        return G_SOURCE_REMOVE;
      },
      view);
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* run = static_cast<Run*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  // {"painted":…,"pageStart":…,"changeMs":…} → the two times after the process's start,
  // and the median of a change to the next frame.
  double painted = 0, page = 0;
  std::string s = text ? text : "";
  g_free(text);
  if (run->verbatim) {
    std::printf("%s\n", s.c_str());
    std::fflush(stdout);
    run->status = 0;
    gtk_main_quit();
    return;
  }
  auto number_after = [&](const std::string& key) {
    auto at = s.find("\"" + key + "\":");
    return at == std::string::npos ? 0.0 : std::stod(s.substr(at + key.size() + 3));
  };
  painted = number_after("painted");
  page = number_after("pageStart");
  std::printf("{\"firstPaintMs\": %.0f, \"pageStartedMs\": %.0f, \"pageToPaintMs\": %.0f, \"changeToFrameMs\": %.0f}\n",
              painted - run->started_ms, page - run->started_ms, painted - page, number_after("changeMs"));
  std::fflush(stdout);
  run->status = 0;
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  Run run;
  run.started_ms = process_start_epoch_ms();
  gtk_init(&argc, &argv);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(ucm, "bare");
  g_signal_connect(ucm, "script-message-received::bare", G_CALLBACK(on_message), &run);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(ucm);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1600, 900);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  run.verbatim = argc > 1;
  bool engine_page = run.verbatim && g_str_has_prefix(argv[1], "webkit://");
  if (engine_page) {
    g_object_set_data(G_OBJECT(view), "run", &run);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  } else if (run.verbatim) {
    // A page built as files loads its module scripts from file: URLs.
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, TRUE);
  }
  if (run.verbatim)
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  else
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  // A hang guard, not a goal (a benchmark page on a loaded machine takes minutes).
  g_timeout_add(
      run.verbatim ? 1800000 : 60000,
      [](gpointer) -> gboolean {
        std::fprintf(stderr, "the bare page did not report its paint\n");
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
  return run.status;
}
