// Starting GTK on the display (once, never without one) and the small
// styling that lets template geometry fit GTK's controls (our dialogs only).
#include <SDL.h>
#include <SDL_syswm.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <signal.h>

#include "platform/ui/gtk/gtk_local.h"
#include "platform/window/native_window.h"

namespace plat {
namespace {

const char kCompactCss[] =
    ".sky-dialog button { padding: 0 6px; min-height: 0; min-width: 0; }"
    ".sky-dialog entry { padding: 0 4px; min-height: 0; }"
    ".sky-dialog combobox button { padding: 0 4px; min-height: 0; }"
    ".sky-dialog checkbutton, .sky-dialog radiobutton { padding: 0; min-height: 0; }"
    ".sky-dialog scale { padding: 0 4px; min-height: 0; }"
    ".sky-dialog frame > label { padding: 0 2px; }"
    // The templates were laid out for a small dialog font.
    ".sky-dialog, .sky-dialog * { font-size: 9pt; }";

// Makes a dialog the X11 transient of a program window, so that the window
// manager keeps it above that (full-screen, top-most) window.
void StackAboveProgramWindow(GtkWindow* window, WindowHandle owner) {
  SDL_Window* sdl = owner ? NativeWindowOf(owner) : nullptr;
  if (!sdl) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (!GDK_IS_X11_DISPLAY(display)) return;
  GdkWindow* foreign =
      gdk_x11_window_foreign_new_for_display(display, static_cast<Window>(info.info.x11.window));
  if (!foreign) return;
  gtk_widget_realize(GTK_WIDGET(window));
  gdk_window_set_transient_for(gtk_widget_get_window(GTK_WIDGET(window)), foreign);
  g_object_unref(foreign);
}

// Once on screen, a dialog takes the keyboard: the saver's window held it, and
// the password must be typed into the dialog.
gboolean TakeFocusWhenMapped(GtkWidget* widget, GdkEvent*, gpointer) {
  gtk_window_present_with_time(GTK_WINDOW(widget), GDK_CURRENT_TIME);
  return FALSE;
}

// A dialog must show its controls as soon as it is on screen. On a display
// without a window manager a dialog opened from another one was seen to stay
// black until it was mapped a second time (its first paint never came), so
// each mapped window asks for a paint, and one that has not painted a moment
// later is mapped once more.
const char kPaintedKey[] = "sky-painted";
const char kRemappedKey[] = "sky-remapped";
const char kPaintWatchKey[] = "sky-paint-watch";
constexpr guint kPaintWaitMs = 500;

gboolean NotePainted(GtkWidget* widget, cairo_t*, gpointer) {
  g_object_set_data(G_OBJECT(widget), kPaintedKey, GINT_TO_POINTER(1));
  return FALSE;
}

void RemoveSource(gpointer id) { g_source_remove(GPOINTER_TO_UINT(id)); }

gboolean MapAgainIfUnpainted(gpointer data) {
  GtkWidget* widget = GTK_WIDGET(data);
  // This source ends here: the window no longer needs to remove it.
  g_object_steal_data(G_OBJECT(widget), kPaintWatchKey);
  if (!g_object_get_data(G_OBJECT(widget), kPaintedKey) && gtk_widget_get_mapped(widget) &&
      !g_object_get_data(G_OBJECT(widget), kRemappedKey)) {
    g_object_set_data(G_OBJECT(widget), kRemappedKey, GINT_TO_POINTER(1));
    gtk_widget_hide(widget);
    gtk_widget_show(widget);
  }
  return G_SOURCE_REMOVE;
}

gboolean PaintWhenMapped(GtkWidget* widget, GdkEvent*, gpointer) {
  gtk_widget_queue_draw(widget);
  if (!g_object_get_data(G_OBJECT(widget), kPaintedKey) &&
      !g_object_get_data(G_OBJECT(widget), kPaintWatchKey)) {
    guint id = g_timeout_add(kPaintWaitMs, MapAgainIfUnpainted, widget);
    g_object_set_data_full(G_OBJECT(widget), kPaintWatchKey, GUINT_TO_POINTER(id), RemoveSource);
  }
  return FALSE;
}

// The signals a terminal or the session sends to end a program.
struct WatchedSignal {
  int number;
  struct sigaction saved;
  guint source;
};
WatchedSignal gWatchedSignals[] = {{SIGTERM, {}, 0}, {SIGINT, {}, 0}};
int gTerminationWatchDepth = 0;

gboolean EndAsIfUnhandled(gpointer data) {
  const int number = GPOINTER_TO_INT(data);
  signal(number, SIG_DFL);
  raise(number);
  return G_SOURCE_REMOVE;
}

}  // namespace

bool GtkStartOnDisplay() {
  static int started = -1;
  if (started < 0) {
    // GTK would switch the whole process to the user's locale; number
    // formatting and parsing elsewhere rely on the C locale.
    gtk_disable_setlocale();
    started = gtk_init_check(nullptr, nullptr) ? 1 : 0;
    if (started) {
      GtkCssProvider* css = gtk_css_provider_new();
      gtk_css_provider_load_from_data(css, kCompactCss, -1, nullptr);
      gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                                GTK_STYLE_PROVIDER(css),
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      g_object_unref(css);
    }
  }
  return started == 1;
}

void ReleasePointerHeldBy(WindowHandle owner) {
  SDL_Window* sdl = owner ? NativeWindowOf(owner) : nullptr;
  if (!sdl) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return;
  XUngrabPointer(info.info.x11.display, CurrentTime);
  XFlush(info.info.x11.display);
}

void GtkPlaceForOwner(GtkWindow* window, UiOwner owner, bool centreOnScreen) {
  GtkWindow* parent = owner.dialog ? GtkWindowOfDialog(owner.dialog) : nullptr;
  if (parent) {
    gtk_window_set_transient_for(window, parent);
    gtk_window_set_destroy_with_parent(window, TRUE);
    gtk_window_set_position(window, centreOnScreen ? GTK_WIN_POS_CENTER
                                                   : GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    // Over the full-screen saver window, or on its own: keep it in view.
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    StackAboveProgramWindow(window, owner.window);
  }
  gtk_window_set_modal(window, TRUE);
  g_signal_connect(window, "map-event", G_CALLBACK(TakeFocusWhenMapped), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(PaintWhenMapped), nullptr);
  g_signal_connect(window, "draw", G_CALLBACK(NotePainted), nullptr);
}

GtkTerminationWatch::GtkTerminationWatch() {
  if (gTerminationWatchDepth++ > 0) return;
  for (WatchedSignal& w : gWatchedSignals) {
    if (sigaction(w.number, nullptr, &w.saved) != 0) continue;
    // A signal the program was started to ignore stays ignored.
    if (!(w.saved.sa_flags & SA_SIGINFO) && w.saved.sa_handler == SIG_IGN) continue;
    w.source = g_unix_signal_add(w.number, EndAsIfUnhandled, GINT_TO_POINTER(w.number));
  }
}

GtkTerminationWatch::~GtkTerminationWatch() {
  if (--gTerminationWatchDepth > 0) return;
  for (WatchedSignal& w : gWatchedSignals) {
    if (!w.source) continue;
    g_source_remove(w.source);
    w.source = 0;
    sigaction(w.number, &w.saved, nullptr);
  }
}

std::string GtkText(const std::string& text) {
  std::string plain;
  plain.reserve(text.size());
  for (char ch : text) {
    if (ch != '\r' && ch != '\0') plain += ch;
  }
  if (g_utf8_validate(plain.data(), static_cast<gssize>(plain.size()), nullptr)) return plain;
  gsize written = 0;
  gchar* converted = g_convert_with_fallback(plain.data(), static_cast<gssize>(plain.size()),
                                             "UTF-8", "WINDOWS-1252", "?", nullptr, &written,
                                             nullptr);
  if (!converted) {
    // Not even that: keep the ASCII and mark the rest.
    for (char& ch : plain) {
      if (static_cast<unsigned char>(ch) >= 0x80) ch = '?';
    }
    return plain;
  }
  std::string out(converted, written);
  g_free(converted);
  return out;
}

std::string GtkMnemonicText(const std::string& text) {
  std::string out;
  for (size_t k = 0; k < text.size(); ++k) {
    char ch = text[k];
    if (ch == '_') out += "__";
    else if (ch == '&' && k + 1 < text.size() && text[k + 1] == '&') { out += '&'; ++k; }
    else if (ch == '&') out += '_';
    else if (ch == '\t') break;
    else out += ch;
  }
  return GtkText(out);
}

void GtkFlushEvents() {
  // Requests wait in the connection's buffer until something flushes it, and
  // nothing runs GTK between our dialogs: a grab a menu released would stay
  // with the display server and take the next keys. Send them all and wait
  // until the server has carried them out.
  gdk_display_sync(gdk_display_get_default());
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

}  // namespace plat
