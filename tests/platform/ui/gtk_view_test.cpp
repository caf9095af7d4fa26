// The GTK view on a real X server (a private Xvfb): what a person does to the
// widgets reaches the dialog procedure as the model's messages, and the
// model's changes show in the widgets. Skipped where no Xvfb is installed.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/popup_menu.h"

// Starts one X server for the suite, then runs real modal dialogs, a message box and a menu
// against it. Those calls block in GTK's main loop, so each test queues its actions on a timer
// first, and the loop runs them once the window is up. Actions find widgets by type among the
// visible windows rather than through the view. Results come back through the dialog procedure,
// which reads the model or the widgets before it calls EndDialog.
extern char** environ;
using namespace plat;

namespace {

pid_t gServer = -1;

// Starts Xvfb on a display number it picks itself and points DISPLAY at it.
bool StartServer() {
  if (access("/usr/bin/Xvfb", X_OK) != 0) return false;
  int fds[2];
  if (pipe(fds) != 0) return false;
  // The server inherits the pipe's write end under the same descriptor number, so that number can
  // be passed as the argument of -displayfd.
  std::string fd = std::to_string(fds[1]);
  // -terminate: the server ends with its last client, even if this test dies.
  const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
                        "800x600x24", "-nolisten", "tcp", "-terminate", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  int rc = posix_spawn(&gServer, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end. Otherwise, if the server died before writing a number,
  // the read below would wait forever instead of seeing end of file.
  close(fds[1]);
  std::string number;
  char c;
  while (rc == 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  // An empty number means the server closed the pipe without announcing a display.
  if (rc != 0 || number.empty()) return false;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  // GTK could otherwise connect to a running Wayland session instead of the display just started.
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");  // dialogs are shown only where the program's windows are
  return HasDisplay();
}

class GtkViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = StartServer(); }
  static void TearDownTestSuite() {
    // The server may already have ended with its last client. Until waitpid reaps it the pid stays
    // taken, so the signal can't reach another process.
    if (gServer > 0) {
      kill(gServer, SIGTERM);
      waitpid(gServer, nullptr, 0);
    }
  }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "no Xvfb to show dialogs on";
  }
  static bool started_;
};
bool GtkViewTest::started_ = false;

// Runs an action once the modal loop is up.
void Later(std::function<void()> action) {
  // GLib passes only a plain pointer, so the action lives on the heap. The callback runs it,
  // deletes it and removes the timer, so it fires once.
  auto* a = new std::function<void()>(std::move(action));
  g_timeout_add(50, [](gpointer p) -> gboolean {
    auto* f = static_cast<std::function<void()>*>(p);
    (*f)();
    delete f;
    return G_SOURCE_REMOVE;
  }, a);
}

void Collect(GtkWidget* w, GType type, std::vector<GtkWidget*>* out) {
  // The check also accepts derived types: asking for GTK_TYPE_BUTTON finds check buttons as well.
  // A parent is added before its children.
  if (G_TYPE_CHECK_INSTANCE_TYPE(w, type)) out->push_back(w);
  if (GTK_IS_CONTAINER(w)) {
    GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* k = kids; k; k = k->next) Collect(GTK_WIDGET(k->data), type, out);
    // The list belongs to the caller but the widgets in it don't, so only the list is freed.
    g_list_free(kids);
  }
}

// Widgets of a type in the visible toplevel windows, in layout order.
std::vector<GtkWidget*> Find(GType type) {
  std::vector<GtkWidget*> out;
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t; t = t->next) {
    // GTK can keep hidden toplevels around, and their widgets would shift the positions that tests
    // pick with at(0).
    if (gtk_widget_get_visible(GTK_WIDGET(t->data))) Collect(GTK_WIDGET(t->data), type, &out);
  }
  g_list_free(tops);
  return out;
}

// The ids run from 100 to 104, and the strings such as "101:0" checked below spell them out.
enum { kEdit = 100, kCheck, kCombo, kList, kTrack };

DialogTemplate Sample() {
  DialogTemplate t;
  t.caption = "Sample";
  t.width = 200;
  t.height = 160;
  t.controls = {
      {kEdit, ControlKind::kEdit, 5, 5, 100, 12, "", kCtlDigitsOnly},
      {kCheck, ControlKind::kCheckBox, 5, 20, 100, 10, "Check", kCtlAutoCheck},
      {kCombo, ControlKind::kComboBox, 5, 35, 100, 60, "", 0},
      {kList, ControlKind::kListBox, 5, 55, 100, 60, "", kCtlMultiSelect},
      {kTrack, ControlKind::kTrackbar, 5, 120, 100, 12, "", kCtlAutoTicks},
      {IDOK, ControlKind::kPushButton, 110, 140, 40, 14, "OK", kCtlDefaultButton},
  };
  return t;
}

TEST_F(GtkViewTest, WidgetActionsReachTheDialogProcedure) {
  std::vector<std::string> heard;
  std::string atOk;
  auto proc = [&](DialogHandle d, uint32_t msg, WParam w, LParam) -> intptr_t {
    if (msg == WM_INITDIALOG) {
      for (const char* s : {"zero", "one", "two"}) {
        AddListItem(d, kCombo, s);
        AddListItem(d, kList, s);
      }
      SetTrackbarRange(d, kTrack, 0, 200);
      // Queued while WM_INITDIALOG is handled, so it runs about 50 ms later, when the loop is
      // turning and the widgets exist.
      Later([] {
        gtk_entry_set_text(GTK_ENTRY(Find(GTK_TYPE_ENTRY).at(0)), "4x2");
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Find(GTK_TYPE_CHECK_BUTTON).at(0)), TRUE);
        gtk_combo_box_set_active(GTK_COMBO_BOX(Find(GTK_TYPE_COMBO_BOX).at(0)), 2);
        GtkTreeSelection* sel =
            gtk_tree_view_get_selection(GTK_TREE_VIEW(Find(GTK_TYPE_TREE_VIEW).at(0)));
        // The -1 ends the list of indices. Selecting a path doesn't take it over, so both paths
        // are freed afterwards.
        GtkTreePath* p0 = gtk_tree_path_new_from_indices(0, -1);
        GtkTreePath* p2 = gtk_tree_path_new_from_indices(2, -1);
        gtk_tree_selection_select_path(sel, p0);
        gtk_tree_selection_select_path(sel, p2);
        gtk_tree_path_free(p0);
        gtk_tree_path_free(p2);
        gtk_range_set_value(GTK_RANGE(Find(GTK_TYPE_SCALE).at(0)), 150);
        // The check box is found here too because it is a kind of button, so OK is picked by its
        // label.
        for (GtkWidget* b : Find(GTK_TYPE_BUTTON)) {
          const char* label = gtk_button_get_label(GTK_BUTTON(b));
          if (label && std::string(label) == "OK") gtk_button_clicked(GTK_BUTTON(b));
        }
      });
      return 1;
    }
    if (msg == WM_COMMAND) {
      // Each command is kept as "id:code", so a click on the check box, whose code is 0, becomes
      // "101:0".
      heard.push_back(std::to_string(LowWord(w)) + ":" + std::to_string(HighWord(w)));
      if (LowWord(w) == IDOK) {
        std::string rows;
        for (int r : GetListSelectedItems(d, kList)) rows += std::to_string(r);
        // Joins the model's state before the dialog ends, in the order edit, check, combo, rows,
        // trackbar. Rows 0 and 2 are written together as "02".
        atOk = GetDialogItemText(d, kEdit) + "|" + std::to_string(IsDialogButtonChecked(d, kCheck)) +
               "|" + GetDialogItemText(d, kCombo) + "|" + rows + "|" +
               std::to_string(GetTrackbarPos(d, kTrack));
        EndDialog(d, 9);
      }
    }
    return 0;
  };
  EXPECT_EQ(RunModalDialog(nullptr, Sample(), proc), 9);
  // The digits-only edit refused the letter; every change was announced.
  EXPECT_EQ(atOk, "42|1|two|02|150");
  // Looks only for presence, so the order of notifications and any repeats don't matter.
  auto saw = [&](const std::string& s) {
    return std::find(heard.begin(), heard.end(), s) != heard.end();
  };
  EXPECT_TRUE(saw("100:" + std::to_string(EN_CHANGE)));
  EXPECT_TRUE(saw("101:0"));
  EXPECT_TRUE(saw("102:" + std::to_string(CBN_SELENDOK)));
  EXPECT_TRUE(saw("103:" + std::to_string(LBN_SELCHANGE)));
  EXPECT_TRUE(Find(GTK_TYPE_WINDOW).empty());  // the dialog's window is gone
  EXPECT_FALSE(IsModalUiActive());
}

TEST_F(GtkViewTest, ModelChangesShowAndTheCloseBoxAsksForCancel) {
  bool shownChecked = false;
  std::string shownText;
  auto proc = [&](DialogHandle d, uint32_t msg, WParam w, LParam) -> intptr_t {
    if (msg == WM_INITDIALOG) {
      // The handle is captured by value because this call has returned by the time the timer
      // fires. The close is queued from inside, so it comes after the changes.
      Later([d] {
        // The procedure changes controls while the dialog shows.
        CheckDialogButton(d, kCheck, BST_CHECKED);
        SetDialogItemText(d, kEdit, "123");
        Later([] {
          GtkWidget* win = GTK_WIDGET(Find(GTK_TYPE_WINDOW).at(0));
          GdkEvent* e = gdk_event_new(GDK_DELETE);
          // Freeing the event releases its window, so the event needs a reference of its own.
          e->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(win)));
          // Feeds the event through GTK's normal dispatch, so the window reacts as it would to a
          // click on its close box.
          gtk_main_do_event(e);
          gdk_event_free(e);
        });
      });
      return 1;
    }
    if (msg == WM_COMMAND && LowWord(w) == IDCANCEL) {
      // Reads the widgets, not the model, and does so before EndDialog while the window still
      // exists.
      shownChecked =
          gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Find(GTK_TYPE_CHECK_BUTTON).at(0)));
      shownText = gtk_entry_get_text(GTK_ENTRY(Find(GTK_TYPE_ENTRY).at(0)));
      EndDialog(d, 3);
    }
    return 0;
  };
  EXPECT_EQ(RunModalDialog(nullptr, Sample(), proc), 3);
  EXPECT_TRUE(shownChecked);
  EXPECT_EQ(shownText, "123");
}

TEST_F(GtkViewTest, MessageBoxAndMenuAnswerWhatWasPressed) {
  // Queued before ShowMessageBox, which doesn't return until it has an answer.
  Later([] {
    GtkWidget* box = Find(GTK_TYPE_MESSAGE_DIALOG).at(0);
    gtk_dialog_response(GTK_DIALOG(box), IDNO);
  });
  EXPECT_EQ(ShowMessageBox(nullptr, "Replace?", "Save", MB_YESNOCANCEL), IDNO);

  MenuHandle menu = CreateMenuFromTemplate({{40083, "&Play", {}}, {0, "", {}}, {40085, "Stop", {}}});
  Later([] {
    for (GtkWidget* item : Find(GTK_TYPE_MENU_ITEM)) {
      const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
      if (label && std::string(label) == "Stop") {
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        // Activating an item from code only emits its signal. The menu has to be deactivated as
        // well, so that it closes as after a real click.
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(gtk_widget_get_parent(item)));
      }
    }
  });
  EXPECT_EQ(TrackPopupMenu(menu, 100, 100, nullptr, true), 40085u);
  DestroyMenu(menu);
}

// A window whose first paint never comes (its paints held from the moment it
// is mapped, until it is unmapped, as a lost configure notice holds them) is
// mapped again by the view, and then shows its controls on the display.
TEST_F(GtkViewTest, AWindowWhoseFirstPaintNeverCameIsMappedAgainAndPaints) {
  // Shared by the hook, the unmap handler and the timer through plain pointers to this local, so
  // the hook is removed before the test returns.
  struct Held {
    GdkWindow* window = nullptr;
    int maps = 0;
    bool frozen = false;
  } held;
  guint mapSignal = g_signal_lookup("map", GTK_TYPE_WIDGET);
  // An emission hook sees the map signal of every widget, including windows the view has yet to
  // create. The title then singles out the dialog.
  gulong hook = g_signal_add_emission_hook(
      mapSignal, 0,
      [](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
        auto* h = static_cast<Held*>(data);
        GtkWidget* w = GTK_WIDGET(g_value_get_object(&values[0]));
        if (!GTK_IS_WINDOW(w) || std::string(gtk_window_get_title(GTK_WINDOW(w)) ?: "") != "Sample")
          return TRUE;
        // Only the first map is held. The second must be free to paint, or the remedy couldn't be
        // seen.
        if (++h->maps == 1) {
          // Realizing makes sure there is a GdkWindow to freeze.
          gtk_widget_realize(w);
          h->window = gtk_widget_get_window(w);
          gdk_window_freeze_updates(h->window);
          g_signal_connect(w, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                             auto* held = static_cast<Held*>(data);
                             // Freezes are counted, so each needs one thaw. The flag stops a later
                             // unmap from thawing again.
                             if (held->frozen) gdk_window_thaw_updates(held->window);
                             held->frozen = false;
                           }),
                           h);
          h->frozen = true;
        }
        // TRUE keeps the hook installed, which it must be to count the second map.
        return TRUE;
      },
      &held, nullptr);
  // Stays at -1 if no picture could be taken, which fails the brightness check.
  double mean = -1;
  auto proc = [&](DialogHandle d, uint32_t msg, WParam, LParam) -> intptr_t {
    if (msg != WM_INITDIALOG) return 0;
    // Two seconds leave the view time to notice the missing paint and map the window again before
    // the picture is taken.
    g_timeout_add(2000, [](gpointer p) -> gboolean {
      auto* ctx = static_cast<std::pair<DialogHandle, std::pair<Held*, double*>>*>(p);
      GdkWindow* win = ctx->second.first->window;
      int w = gdk_window_get_width(win), h = gdk_window_get_height(win);
      GdkPixbuf* shot = gdk_pixbuf_get_from_window(win, 0, 0, w, h);
      if (shot) {
        const guchar* px = gdk_pixbuf_get_pixels(shot);
        // Rows may be padded and pixels may have a fourth channel, so addresses use the stride and
        // channel count while only the three colours are summed. The mean runs from 0 for black to
        // 1 for white; a uniform 204 gives 0.8.
        int stride = gdk_pixbuf_get_rowstride(shot), n = gdk_pixbuf_get_n_channels(shot);
        double sum = 0;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) sum += px[y * stride + x * n + c];
        *ctx->second.second = sum / (255.0 * 3 * w * h);
        g_object_unref(shot);
      }
      // Ends the dialog even without a picture, so the modal run can't hang.
      EndDialog(ctx->first, 1);
      delete ctx;
      return G_SOURCE_REMOVE;
    }, new std::pair<DialogHandle, std::pair<Held*, double*>>(d, {&held, &mean}));
    return 1;
  };
  EXPECT_EQ(RunModalDialog(nullptr, Sample(), proc), 1);
  g_signal_remove_emission_hook(mapSignal, hook);
  // One held map and one repeat: a view that kept on remapping would fail here too.
  EXPECT_EQ(held.maps, 2);
  // The face colour of a painted dialog is light; an unpainted window is black.
  EXPECT_GT(mean, 0.5);
}

}  // namespace
