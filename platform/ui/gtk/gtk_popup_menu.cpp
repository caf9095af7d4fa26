// GTK form of the popup menu: built from the model, shown at a screen point,
// run in a loop of its own until it is dismissed.
#include <gdk/gdkx.h>

#include "platform/ui/gtk/gtk_local.h"

namespace plat {
namespace {

struct MenuRun {
  GMainLoop* loop = nullptr;
  uint32_t chosen = 0;
};

void OnActivate(GtkMenuItem* item, gpointer data) {
  auto* run = static_cast<MenuRun*>(data);
  run->chosen = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "sky-command"));
}

void OnDeactivate(GtkMenuShell*, gpointer data) {
  auto* run = static_cast<MenuRun*>(data);
  if (g_main_loop_is_running(run->loop)) g_main_loop_quit(run->loop);
}

GtkWidget* Build(MenuHandle menu, MenuRun* run) {
  GtkWidget* shell = gtk_menu_new();
  for (const MenuEntry& e : menu->entries) {
    GtkWidget* item = nullptr;
    if (e.subMenu) {
      item = gtk_menu_item_new_with_mnemonic(GtkMnemonicText(e.text).c_str());
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), Build(e.subMenu, run));
    } else if (e.id == 0) {
      item = gtk_separator_menu_item_new();
    } else {
      item = gtk_menu_item_new_with_mnemonic(GtkMnemonicText(e.text).c_str());
      g_object_set_data(G_OBJECT(item), "sky-command", GUINT_TO_POINTER(e.id));
      g_signal_connect(item, "activate", G_CALLBACK(OnActivate), run);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
  }
  return shell;
}

// The press's own time is not known here; the server's time now comes just
// after it. GTK keeps a menu up when the button comes up soon after it opened
// (a click), and takes a later release off any item as "never mind".
guint32 ServerTimeNow(GtkWidget* shell) {
  GtkWidget* top = gtk_widget_get_toplevel(shell);
  if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(top))) return GDK_CURRENT_TIME;
  gtk_widget_realize(top);
  GdkWindow* window = gtk_widget_get_window(top);
  return window ? gdk_x11_get_server_time(window) : GDK_CURRENT_TIME;
}

}  // namespace

uint32_t GtkTrackPopupMenu(MenuHandle menu, int32_t screenX, int32_t screenY, WindowHandle owner) {
  GtkTerminationWatch watch;
  ReleasePointerHeldBy(owner);
  MenuRun run;
  run.loop = g_main_loop_new(nullptr, FALSE);
  GtkWidget* shell = Build(menu, &run);
  g_object_ref_sink(shell);
  g_signal_connect(shell, "deactivate", G_CALLBACK(OnDeactivate), &run);
  gtk_widget_show_all(shell);
  GdkRectangle at{screenX, screenY, 1, 1};
  GdkWindow* root = gdk_get_default_root_window();
  // The right click that opened the menu went to the saver's window, not to
  // GTK: give GTK a stand-in so that it can take the pointer.
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  trigger->button.window = GDK_WINDOW(g_object_ref(root));
  trigger->button.button = 3;
  trigger->button.time = ServerTimeNow(shell);
  trigger->button.x_root = screenX;
  trigger->button.y_root = screenY;
  gdk_event_set_device(trigger, gdk_seat_get_pointer(gdk_display_get_default_seat(
                                    gdk_window_get_display(root))));
  gtk_menu_popup_at_rect(GTK_MENU(shell), root, &at, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
  // A menu that could not take the pointer is not shown and never deactivates.
  if (gtk_widget_get_visible(shell)) g_main_loop_run(run.loop);
  gtk_widget_destroy(shell);
  g_object_unref(shell);
  g_main_loop_unref(run.loop);
  GtkFlushEvents();
  return run.chosen;
}

}  // namespace plat
