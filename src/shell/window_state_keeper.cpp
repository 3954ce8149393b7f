/*
 * Connects windows to a table of saved states keyed by label. Installing loads the table once and
 * adds a hook that applies a matching record to a new window, then listens for its changes. Each
 * change updates the table in memory and leaves the disk write to a short timer, while closing a
 * window or saving all of them writes at once. One process-wide keeper holds the table and the
 * timer.
 */
#include "shell/window_state_keeper.h"

#include <iostream>

#include "lib/window_state.h"
#include "shell/shell_app.h"

namespace vm {

namespace {

constexpr guint kSaveDelayMs = 400;

struct Keeper {
  ShellApp* app = nullptr;
  WindowStates states;
  // Id of the waiting save timer; 0 means that no save is due.
  guint pending = 0;

  void capture(ShellWindow& w) {
    // An unrealized widget has no GdkWindow to ask for its state, so its record stays as it was.
    if (!w.window || !gtk_widget_get_realized(w.window)) return;
    WindowStateRecord& r = states[w.label];
    GdkWindowState flags = gdk_window_get_state(gtk_widget_get_window(w.window));
    r.maximized = flags & GDK_WINDOW_STATE_MAXIMIZED;
    r.fullscreen = flags & GDK_WINDOW_STATE_FULLSCREEN;
    r.visible = gtk_widget_get_visible(w.window);
    r.decorated = gtk_window_get_decorated(GTK_WINDOW(w.window));
    // The normal geometry is kept while maximized or full screen, so that
    // leaving those states later returns to it.
    if (!r.maximized && !r.fullscreen) {
      gtk_window_get_position(GTK_WINDOW(w.window), &r.x, &r.y);
      gtk_window_get_size(GTK_WINDOW(w.window), &r.width, &r.height);
    }
  }

  void save_now() {
    if (pending) {
      g_source_remove(pending);
      pending = 0;
    }
    auto st = save_window_states(app->config_dir(), states);
    if (!st) std::cerr << st.error() << "\n";
  }

  // The first change starts the timer and later ones do not restart it: changes at 0, 100 and 350
  // ms give one write at about 400 ms, holding the newest state.
  void schedule() {
    if (pending) return;
    pending = g_timeout_add(
        kSaveDelayMs,
        [](gpointer data) -> gboolean {
          auto* k = static_cast<Keeper*>(data);
          // Cleared first, so that save_now does not remove the very source that is running.
          k->pending = 0;
          k->save_now();
          return G_SOURCE_REMOVE;
        },
        this);
  }
};

Keeper* g_keeper = nullptr;

// Signal data names the window by serial rather than by pointer, so a late event for a window that
// is gone finds nothing, even if another window has taken its label.
struct Ref {
  Keeper* keeper;
  std::uint64_t serial;
};

ShellWindow* lookup(Ref* ref) {
  for (const auto& label : ref->keeper->app->window_labels()) {
    ShellWindow* w = ref->keeper->app->find_window(label);
    if (w && w->serial == ref->serial) return w;
  }
  return nullptr;
}

gboolean on_changed(GtkWidget*, GdkEvent*, gpointer data) {
  auto* ref = static_cast<Ref*>(data);
  if (ShellWindow* w = lookup(ref)) {
    ref->keeper->capture(*w);
    ref->keeper->schedule();
  }
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* ref = static_cast<Ref*>(data);
  if (ShellWindow* w = lookup(ref)) {
    ref->keeper->capture(*w);
    ref->keeper->save_now();
  }
  // FALSE lets the close go on; the handler only records.
  return FALSE;
}

void free_ref(gpointer data, GClosure*) { delete static_cast<Ref*>(data); }

}  // namespace

void install_window_state_keeper(ShellApp& app) {
  auto* keeper = new Keeper{&app, {}, 0};  // lives as long as the process
  g_keeper = keeper;
  auto loaded = load_window_states(app.config_dir());
  if (loaded)
    keeper->states = std::move(*loaded);
  else
    std::cerr << loaded.error() << " Starting from the configured window sizes.\n";

  app.on_window_created.push_back([keeper](ShellWindow& w, const WindowOptions&) {
    auto it = keeper->states.find(w.label);
    if (it != keeper->states.end()) {
      WindowStateRecord r = restorable(it->second);
      GtkWindow* win = GTK_WINDOW(w.window);
      gtk_window_set_default_size(win, r.width, r.height);
      gtk_window_move(win, r.x, r.y);
      gtk_window_set_decorated(win, r.decorated);
      if (r.maximized) gtk_window_maximize(win);
      if (r.fullscreen) gtk_window_fullscreen(win);
    }
    for (const char* signal : {"configure-event", "window-state-event"})
      g_signal_connect_data(w.window, signal, G_CALLBACK(&on_changed), new Ref{keeper, w.serial}, &free_ref,
                            GConnectFlags(0));
    g_signal_connect_data(w.window, "delete-event", G_CALLBACK(&on_delete), new Ref{keeper, w.serial}, &free_ref,
                          GConnectFlags(0));
  });
}

void save_all_window_states(ShellApp& app) {
  if (!g_keeper) return;
  for (const auto& label : app.window_labels())
    if (ShellWindow* w = app.find_window(label)) g_keeper->capture(*w);
  g_keeper->save_now();
}

}  // namespace vm
