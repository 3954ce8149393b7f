/*
 * Prepares the application once its windows exist and offers pages the process, web-view and
 * window facilities. setup_hook builds the menu and then fits the main window to its monitor. The
 * facility handlers run on the GTK thread; exit, restart and close are posted instead of done in
 * place, so the calling page gets its reply first.
 */
#include "shell/setup.h"

#include "lib/window_fit.h"
#include "shell/menu.h"
#include "shell/shell_app.h"

namespace vm {

using nlohmann::json;

namespace {

// Shrinks `main` into its monitor's working box and centres it, when it does
// not fit. Every failure leaves the window as it is.
void fit_main_window(ShellApp& app) {
  ShellWindow* main = app.find_window("main");
  if (!main || !main->window) return;
  // The GdkWindow, needed to find the monitor, exists only once the widget is realized, which can
  // be before it is shown.
  gtk_widget_realize(main->window);
  GdkWindow* gdk_window = gtk_widget_get_window(main->window);
  if (!gdk_window) return;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk_window), gdk_window);
  if (!monitor) return;
  GdkRectangle geometry;  // logical pixels
  gdk_monitor_get_geometry(monitor, &geometry);
  int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk_window, &frame);
  // GDK reports logical pixels, while the fit takes device pixels plus the scale: a 1920x1080
  // monitor at scale 2 is passed as 3840x2160.
  FitInput in{double(geometry.width) * scale, double(geometry.height) * scale, double(scale),
              double(frame.width) * scale, double(frame.height) * scale};
  auto size = fit_main_window_size(in);
  if (!size) return;
  int width = static_cast<int>(size->width), height = static_cast<int>(size->height);
  gtk_window_resize(GTK_WINDOW(main->window), width, height);
  // The result is used as logical pixels. On a monitor 1280 wide that starts at x 1920, a width of
  // 1000 gives 1920 + 140 = 2060. The max keeps a larger window from starting left of or above the
  // monitor.
  gtk_window_move(GTK_WINDOW(main->window), geometry.x + std::max(0, (geometry.width - width) / 2),
                  geometry.y + std::max(0, (geometry.height - height) / 2));
}

json webview_record(const ShellWindow& w) { return {{"label", w.label}, {"windowLabel", w.label}}; }

}  // namespace

Status setup_hook(ShellApp& app) {
  auto menu = build_app_menu(app);
  if (!menu) return menu;
  // The fit reports nothing, so only the menu can make the setup fail.
  fit_main_window(app);
  return ok_status();
}

void register_window_facilities(ShellApp& app) {
  app.add_facility("plugin:process|exit", [](ShellApp& a, ShellWindow&, const json& args) -> Answer {
    int code = 0;
    // A missing or non-integer code counts as 0.
    if (auto it = args.find("code"); it != args.end() && it->is_number_integer()) code = it->get<int>();
    a.post([&a, code] { a.request_exit(code); });
    return json(nullptr);
  });
  app.add_facility("plugin:process|restart", [](ShellApp& a, ShellWindow&, const json&) -> Answer {
    a.post([&a] { a.request_restart(); });
    return json(nullptr);
  });
  app.add_facility("plugin:webview|create_webview_window", [](ShellApp& a, ShellWindow&, const json& args) -> Answer {
    // The options may be nested under "options" or be the arguments themselves. A label inside
    // them wins over one beside them.
    json record = args.contains("options") ? args["options"] : args;
    if (record.is_object() && !record.contains("label") && args.contains("label")) record["label"] = args["label"];
    auto options = parse_window_options(record);
    if (!options) return std::move(options).take_error();
    auto created = a.create_window(*options);
    if (!created) return std::move(created).take_error();
    return webview_record(**created);
  });
  app.add_facility("plugin:webview|get_all_webviews", [](ShellApp& a, ShellWindow&, const json&) -> Answer {
    json out = json::array();
    for (const auto& label : a.window_labels())
      if (ShellWindow* w = a.find_window(label)) out.push_back(webview_record(*w));
    return out;
  });
  app.add_facility("plugin:window|get_all_windows",
                   [](ShellApp& a, ShellWindow&, const json&) -> Answer { return json(a.window_labels()); });
  app.add_facility("plugin:window|close", [](ShellApp& a, ShellWindow& caller, const json& args) -> Answer {
    std::string label = caller.label;
    if (auto it = args.find("label"); it != args.end() && it->is_string()) label = it->get<std::string>();
    // The label is looked up when the posted work runs, so a window that closed meanwhile is
    // passed over.
    a.post([&a, label] {
      if (ShellWindow* w = a.find_window(label)) gtk_window_close(GTK_WINDOW(w->window));
    });
    return json(nullptr);
  });
}

}  // namespace vm
