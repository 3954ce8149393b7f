/*
 * Builds one GTK menu bar per window from the app_menu table and keeps the check marks of all bars
 * equal. Activations arrive in on_activate, which runs predefined entries on the window they came
 * from and sends the others as a vm-menu event to the window that menu_target picks. MenuState
 * ties the copies of a check item together through SharedCheck, and the same SharedCheck objects
 * are handed to the managed ViewMenuItems. Items remember their window by serial, so a window that
 * has gone is simply not found.
 */
#include "shell/menu.h"

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "lib/app_menu.h"
#include "lib/view_menu.h"
#include "shell/shell_app.h"

namespace vm {

namespace {

// One check item of the View menu: the same mark in every window's menu bar.
// Marks set by sync_view_menu do not count as activations.
class SharedCheck : public CheckItem {
 public:
  explicit SharedCheck(bool checked) : checked_(checked) {}

  // Changes the mark from the program's side: the new value is stored first, then pushed to the
  // copies with their handlers blocked, so no vm-menu event follows.
  Status set_checked(bool checked) override {
    checked_ = checked;
    apply_all();
    return ok_status();
  }

  // The weak pointer must point into the stored list element, not at the parameter, because GTK
  // clears that very field when the item is destroyed. The new copy takes the present mark at
  // once, so a window opened later starts out in step.
  void add(GtkCheckMenuItem* item, gulong handler) {
    widgets_.push_back({item, handler});
    g_object_add_weak_pointer(G_OBJECT(item), reinterpret_cast<gpointer*>(&widgets_.back().item));
    apply(widgets_.back());
  }

  // A click toggled one copy: the others follow without firing.
  void clicked(GtkCheckMenuItem* source) {
    // GTK flips the item before this handler runs, so the active state read here is already the
    // new one.
    checked_ = gtk_check_menu_item_get_active(source);
    apply_all();
  }

  bool checked() const { return checked_; }

 private:
  struct Widget {
    GtkCheckMenuItem* item;
    gulong handler;
  };

  // Setting a differing mark makes GTK emit "activate". The handler is blocked around it,
  // otherwise one click would come back through on_activate once per window.
  void apply(Widget& w) {
    if (!w.item) return;
    g_signal_handler_block(w.item, w.handler);
    gtk_check_menu_item_set_active(w.item, checked_);
    g_signal_handler_unblock(w.item, w.handler);
  }

  void apply_all() {
    // Items of closed windows have been set to null by their weak pointers and are dropped here.
    widgets_.remove_if([](const Widget& w) { return !w.item; });
    for (auto& w : widgets_) apply(w);
  }

  bool checked_;
  // A list keeps the elements in place, so the weak pointers into it stay valid.
  std::list<Widget> widgets_;
};

struct MenuState {
  ShellApp* app = nullptr;
  std::map<std::string, std::shared_ptr<SharedCheck>, std::less<>> checks;
};

// One is allocated per menu item and freed with its signal handler. It names the window by serial,
// as the window may be gone when the item is looked at.
struct ItemRef {
  MenuState* state;
  const MenuItem* entry;
  std::uint64_t window_serial;
};

// Collects label and active state of the present windows and leaves the choice to menu_target, so
// one activation reaches one label and not all pages.
void send_menu_event(MenuState& state, std::string_view id) {
  std::vector<WindowFocus> focus;
  for (const auto& label : state.app->window_labels()) {
    ShellWindow* w = state.app->find_window(label);
    focus.push_back({label, w && w->window && gtk_window_is_active(GTK_WINDOW(w->window))});
  }
  std::string target = menu_target(focus);
  state.app->emit_to(target, "vm-menu", std::string(id));
}

// Null when the window has closed; run_predefined then skips the entries that act on a window,
// while quit still works.
ShellWindow* window_of(ItemRef* ref) {
  for (const auto& label : ref->state->app->window_labels()) {
    ShellWindow* w = ref->state->app->find_window(label);
    if (w && w->serial == ref->window_serial) return w;
  }
  return nullptr;
}

void run_predefined(ItemRef* ref) {
  ShellWindow* w = window_of(ref);
  switch (ref->entry->predefined) {
    case Predefined::quit:
      ref->state->app->request_exit(0);
      return;
    case Predefined::close_window:
      if (w) gtk_window_close(GTK_WINDOW(w->window));
      return;
    case Predefined::cut:
      if (w) webkit_web_view_execute_editing_command(w->view, WEBKIT_EDITING_COMMAND_CUT);
      return;
    case Predefined::copy:
      if (w) webkit_web_view_execute_editing_command(w->view, WEBKIT_EDITING_COMMAND_COPY);
      return;
    case Predefined::paste:
      if (w) webkit_web_view_execute_editing_command(w->view, WEBKIT_EDITING_COMMAND_PASTE);
      return;
    case Predefined::select_all:
      if (w) webkit_web_view_execute_editing_command(w->view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      return;
    case Predefined::minimize:
      if (w) gtk_window_iconify(GTK_WINDOW(w->window));
      return;
    case Predefined::maximize:
      if (!w) return;
      if (gtk_window_is_maximized(GTK_WINDOW(w->window)))
        gtk_window_unmaximize(GTK_WINDOW(w->window));
      else
        gtk_window_maximize(GTK_WINDOW(w->window));
      return;
    case Predefined::none:
      return;
  }
}

void on_activate(GtkMenuItem* item, gpointer data) {
  auto* ref = static_cast<ItemRef*>(data);
  const MenuItem& entry = *ref->entry;
  if (entry.kind == MenuItemKind::predefined) return run_predefined(ref);
  if (entry.kind == MenuItemKind::check) {
    // The shared mark is updated before the event is sent, so whoever handles the event reads the
    // new state.
    auto it = ref->state->checks.find(entry.id);
    if (it != ref->state->checks.end()) it->second->clicked(GTK_CHECK_MENU_ITEM(item));
  }
  send_menu_event(*ref->state, entry.id);
}

void free_ref(gpointer data, GClosure*) { delete static_cast<ItemRef*>(data); }

// A notation that cannot be parsed, or a key name GDK does not know, leaves the item without a
// shortcut but still usable by mouse.
void add_accelerator(GtkWidget* item, GtkAccelGroup* group, std::string_view notation) {
  auto accel = parse_accelerator(notation);
  if (!accel) return;
  guint key = gdk_keyval_from_name(accel->key.c_str());
  if (key == GDK_KEY_VoidSymbol || key == 0) return;
  int mods =
      (accel->control ? GDK_CONTROL_MASK : 0) | (accel->shift ? GDK_SHIFT_MASK : 0) | (accel->alt ? GDK_MOD1_MASK : 0);
  gtk_widget_add_accelerator(item, "activate", group, key, GdkModifierType(mods), GTK_ACCEL_VISIBLE);
}

// Needs window.window and window.box to exist already. The bar is packed at the start of the box
// and the web view at its end, so the bar comes out on top whichever was added first.
void attach_menu_bar(MenuState& state, ShellWindow& window) {
  GtkWidget* bar = gtk_menu_bar_new();
  GtkAccelGroup* accels = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window.window), accels);
  for (const auto& sub : app_menu()) {
    GtkWidget* top = gtk_menu_item_new_with_label(std::string(sub.text).c_str());
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), accels);
    for (const auto& entry : sub.items) {
      GtkWidget* item = nullptr;
      std::string text(entry.text);
      switch (entry.kind) {
        case MenuItemKind::separator:
          item = gtk_separator_menu_item_new();
          break;
        case MenuItemKind::check:
          item = gtk_check_menu_item_new_with_label(text.c_str());
          break;
        case MenuItemKind::predefined:
          item = gtk_menu_item_new_with_mnemonic(text.c_str());
          break;
        case MenuItemKind::item:
          item = gtk_menu_item_new_with_label(text.c_str());
          break;
      }
      if (entry.kind != MenuItemKind::separator) {
        // The ItemRef points at the entry and the state themselves, so both the menu table and the
        // MenuState must outlive the bar.
        gulong handler = g_signal_connect_data(item, "activate", G_CALLBACK(&on_activate),
                                               new ItemRef{&state, &entry, window.serial}, &free_ref, GConnectFlags(0));
        if (entry.kind == MenuItemKind::check)
          state.checks.at(std::string(entry.id))->add(GTK_CHECK_MENU_ITEM(item), handler);
        if (!entry.accelerator.empty()) add_accelerator(item, accels, entry.accelerator);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  // The window holds the group by now, so the creating reference can go.
  g_object_unref(accels);
  gtk_box_pack_start(GTK_BOX(window.box), bar, FALSE, FALSE, 0);
  // A window that is already visible does not show children added later by itself.
  gtk_widget_show_all(bar);
}

}  // namespace

Status build_app_menu(ShellApp& app) {
  auto* state = new MenuState{&app, {}};  // lives as long as the process
  auto items = std::make_shared<ViewMenuItems>();
  std::size_t i = 0;
  for (const auto& sub : app_menu())
    for (const auto& entry : sub.items)
      if (entry.kind == MenuItemKind::check)
        state->checks[std::string(entry.id)] = std::make_shared<SharedCheck>(entry.initially_checked);
  // The slots of ViewMenuItems follow the order of view_check_ids, not that of the menu table. An
  // id without a check entry stops the build.
  for (auto id : view_check_ids()) {
    auto it = state->checks.find(id);
    if (it == state->checks.end()) return fail("The View menu has no item " + std::string(id) + ".");
    items->items[i++] = it->second;
  }
  for (const auto& label : app.window_labels())
    if (ShellWindow* w = app.find_window(label)) attach_menu_bar(*state, *w);
  // make_window calls this before the new window is in the list, so the hook uses the window it is
  // given and does not look it up.
  app.on_window_created.push_back([state](ShellWindow& w, const WindowOptions&) { attach_menu_bar(*state, w); });
  if (!app.states().manage(items)) return fail("The menu was already built.");
  return ok_status();
}

}  // namespace vm
