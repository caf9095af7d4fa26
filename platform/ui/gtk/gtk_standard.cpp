// GTK forms of the message box and the standard choosers.
#include <cctype>
#include <cmath>

#include "platform/ui/gtk/gtk_local.h"

namespace plat {
namespace {

// The dialogs share one course: a GtkTerminationWatch is set up, the widget is built with
// ParentOf's window as parent, PrepareModal places it, and gtk_dialog_run blocks until there is an
// answer. Choices are read out of the chooser while it still exists; after that the widget is
// destroyed and GtkFlushEvents runs. The choosers write to the caller's output only after an
// accepting response, so a cancelled dialog leaves path, list or colour as it was. An owner that
// is not a dialog gives no GTK parent here, and GtkPlaceForOwner then receives the whole owner.
GtkWindow* ParentOf(UiOwner owner) {
  return owner.dialog ? GtkWindowOfDialog(owner.dialog) : nullptr;
}

// Takes the full owner rather than ParentOf's result, because an owner without a dialog would be
// lost in that null. Call it after the widget is built and before gtk_dialog_run.
void PrepareModal(GtkWidget* dialog, UiOwner owner) {
  GtkPlaceForOwner(GTK_WINDOW(dialog), owner);
}

// Patterns are matched ignoring case, as users of these filters expect:
// "*.mp3" becomes "*.[mM][pP]3".
std::string CaseFreePattern(const std::string& pattern) {
  std::string out;
  for (char ch : pattern) {
    // A plain char may be negative for bytes above 127, and passing that to isalpha, tolower or
    // toupper is undefined.
    unsigned char u = static_cast<unsigned char>(ch);
    if (std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else {
      out += ch;
    }
  }
  return out;
}

// Turns each filter's semicolon-separated patterns into one GtkFileFilter, added in the order of
// options.filters so that filterIndex counts from 0 in that same order.
void AddFilters(GtkFileChooser* chooser, const FileChooserOptions& options) {
  int index = 0;
  for (const FileFilter& f : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, GtkText(f.name).c_str());
    size_t start = 0;
    // "*.mp3;*.wav" has 11 characters: the first pass takes 0 to 5, the second 6 to 11, and start
    // then becomes 12 and ends the loop. With a trailing ';' the last pass finds an empty piece,
    // which is skipped below.
    while (start <= f.patterns.size()) {
      size_t end = f.patterns.find(';', start);
      if (end == std::string::npos) end = f.patterns.size();
      std::string p = f.patterns.substr(start, end - start);
      // "*.*" means every file, also those without a dot.
      if (p == "*.*") p = "*";
      if (!p.empty()) gtk_file_filter_add_pattern(filter, CaseFreePattern(p).c_str());
      start = end + 1;
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the reference
    // An index outside the list matches no pass, so no filter is selected here.
    if (index == options.filterIndex) gtk_file_chooser_set_filter(chooser, filter);
    ++index;
  }
}

}  // namespace

int GtkMessageBox(UiOwner owner, const char* text, const char* caption, uint32_t flags) {
  // Declared before the widget, so it is still alive while the dialog runs, is destroyed and the
  // events are flushed.
  GtkTerminationWatch watch;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  // The icon is a number in bits 4 to 7, not a set of flags: MB_ICONWARNING is 0x30, which
  // contains the bits of both MB_ICONERROR (0x10) and MB_ICONQUESTION (0x20). The masked value
  // must therefore be compared whole.
  switch (flags & 0xF0) {
    case MB_ICONERROR: type = GTK_MESSAGE_ERROR; break;
    case MB_ICONQUESTION: type = GTK_MESSAGE_QUESTION; break;
    case MB_ICONWARNING: type = GTK_MESSAGE_WARNING; break;
    case MB_ICONINFORMATION: type = GTK_MESSAGE_INFO; break;
    default: break;
  }
  // The text goes in as an argument of "%s", so a percent sign in it is printed and not read as a
  // format. GTK adds no buttons of its own, since those would answer with GTK's response codes.
  GtkWidget* box = gtk_message_dialog_new(ParentOf(owner), GTK_DIALOG_MODAL, type,
                                          GTK_BUTTONS_NONE, "%s", GtkText(text).c_str());
  gtk_window_set_title(GTK_WINDOW(box), GtkText(caption).c_str());
  PrepareModal(box, owner);
  bool hasCancel = false;
  // The buttons use the IDOK to IDNO values as response ids, so a pressed button needs no
  // translation. MB_OK and unknown button sets get a single OK.
  switch (flags & 0xF) {
    case MB_OKCANCEL:
      gtk_dialog_add_buttons(GTK_DIALOG(box), "OK", IDOK, "Cancel", IDCANCEL, nullptr);
      hasCancel = true;
      break;
    case MB_YESNO:
      gtk_dialog_add_buttons(GTK_DIALOG(box), "Yes", IDYES, "No", IDNO, nullptr);
      break;
    case MB_YESNOCANCEL:
      gtk_dialog_add_buttons(GTK_DIALOG(box), "Yes", IDYES, "No", IDNO, "Cancel", IDCANCEL,
                             nullptr);
      hasCancel = true;
      break;
    default:
      gtk_dialog_add_button(GTK_DIALOG(box), "OK", IDOK);
      break;
  }
  // The same function answers for a headless box, so Enter here and no display there agree:
  // MB_YESNO with MB_DEFBUTTON2 gives IDNO in both cases.
  gtk_dialog_set_default_response(GTK_DIALOG(box), DefaultMessageBoxAnswer(flags));
  int response = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  GtkFlushEvents();
  // The ids added above are positive while GTK's own responses, such as the one for a closed
  // window, are negative.
  if (response > 0) return response;
  // Closed by the window manager or Esc: Cancel where there is one, else
  // the answer that changes nothing.
  if (hasCancel) return IDCANCEL;
  return (flags & 0xF) == MB_YESNO ? IDNO : IDOK;
}

// Answers true only with a non-empty folder name stored in path.
bool GtkChooseFolder(UiOwner owner, const std::string& title, std::string* path) {
  GtkTerminationWatch watch;
  GtkWidget* dlg = gtk_file_chooser_dialog_new(
      GtkText(title).c_str(), ParentOf(owner), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
      GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
  PrepareModal(dlg, owner);
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dlg), TRUE);
  bool ok = false;
  if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
    // The name is a new string owned by this function, or null when the choice has no local file
    // name; g_free accepts both.
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg));
    if (name && *name) {
      *path = name;
      ok = true;
    }
    g_free(name);
  }
  gtk_widget_destroy(dlg);
  GtkFlushEvents();
  return ok;
}

// One chooser for opening and saving; save selects the action, the button label and the options
// that apply.
bool GtkChooseFiles(UiOwner owner, const FileChooserOptions& options, bool save,
                    std::vector<std::string>* paths) {
  GtkTerminationWatch watch;
  GtkWidget* dlg = gtk_file_chooser_dialog_new(
      GtkText(options.title).c_str(), ParentOf(owner),
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dlg);
  PrepareModal(dlg, owner);
  AddFilters(chooser, options);
  if (!options.initialFolder.empty()) {
    gtk_file_chooser_set_current_folder(chooser, options.initialFolder.c_str());
  }
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!options.initialName.empty()) {
      gtk_file_chooser_set_current_name(chooser, options.initialName.c_str());
    }
  } else {
    gtk_file_chooser_set_select_multiple(chooser, options.multiSelect);
  }
  bool ok = false;
  if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
    // Cleared only once the dialog was accepted, so Cancel keeps the caller's earlier list.
    paths->clear();
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* n = names; n; n = n->next) {
      paths->push_back(static_cast<const char*>(n->data));
    }
    // The list and its strings belong to this function; push_back has already copied the text.
    g_slist_free_full(names, g_free);
    if (save && !paths->empty() && !options.defaultExtension.empty() &&
        options.defaultExtension.find_first_of("*?") == std::string::npos) {
      std::string& p = (*paths)[0];
      size_t slash = p.find_last_of('/');
      // The search for a dot starts at the last slash, so a dot in a folder name does not count as
      // an extension: "/music/v1.0/song" is seen as having none, "/music/song.ogg" as having one.
      if (p.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) {
        p += "." + options.defaultExtension;
      }
    }
    ok = !paths->empty();
  }
  gtk_widget_destroy(dlg);
  GtkFlushEvents();
  return ok;
}

// The colour is both the starting value and the result.
bool GtkChooseColour(UiOwner owner, RgbColour* colour) {
  GtkTerminationWatch watch;
  GtkWidget* dlg = gtk_color_chooser_dialog_new("Color", ParentOf(owner));
  PrepareModal(dlg, owner);
  GtkColorChooser* chooser = GTK_COLOR_CHOOSER(dlg);
  // RgbColour is filled from three channels below, so an alpha choice would be lost.
  gtk_color_chooser_set_use_alpha(chooser, FALSE);
  GdkRGBA rgba{colour->red / 255.0, colour->green / 255.0, colour->blue / 255.0, 1.0};
  gtk_color_chooser_set_rgba(chooser, &rgba);
  g_object_set(dlg, "show-editor", TRUE, nullptr);  // open at the full editor
  bool ok = false;
  // The colour dialog brings its own buttons, which answer GTK_RESPONSE_OK, unlike the
  // GTK_RESPONSE_ACCEPT given to the file choosers.
  if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_OK) {
    gtk_color_chooser_get_rgba(chooser, &rgba);
    auto byte = [](double v) {
      // Rounding keeps an untouched channel stable: 128 goes in as 128 / 255.0, and a result a
      // hair under 128 would be cut to 127 by a plain cast. The clamp guards the narrowing to a
      // byte: 1.02 gives 260 and becomes 255.
      long b = std::lround(v * 255.0);
      return static_cast<uint8_t>(b < 0 ? 0 : b > 255 ? 255 : b);
    };
    colour->red = byte(rgba.red);
    colour->green = byte(rgba.green);
    colour->blue = byte(rgba.blue);
    ok = true;
  }
  gtk_widget_destroy(dlg);
  GtkFlushEvents();
  return ok;
}

}  // namespace plat
