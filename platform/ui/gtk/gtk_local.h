#pragma once
// For the GTK files of platform/ui only.
#include <gtk/gtk.h>

#include <string>

#include "platform/ui/ui_local.h"

namespace plat {

// Dialog units to pixels: a little wider than the classic base units, since
// GTK's controls need more room than the templates were laid out for.
inline int DluToPixelsX(int v) { return (v * 7 + 2) / 4; }
inline int DluToPixelsY(int v) { return (v * 15 + 4) / 8; }

// The GTK window that shows a dialog (or the page's sheet), or null.
GtkWindow* GtkWindowOfDialog(DialogHandle dialog);
// Makes a new toplevel sit above its owner: the owner dialog's window, or
// above everything when the owner is a program window (the saver is topmost).
void GtkPlaceForOwner(GtkWindow* window, UiOwner owner, bool centreOnScreen = false);
// Our texts are 8-bit and may not be UTF-8, which GTK requires: valid UTF-8
// passes as it is, anything else is read as Windows-1252. Carriage returns of
// "\r\n" line ends are dropped.
std::string GtkText(const std::string& text);

// "&Open" marks an access key in our texts, GTK writes "_Open"; "&&" is a
// plain '&'. Menu texts stop at a tab (the accelerator hint is not shown).
std::string GtkMnemonicText(const std::string& text);

// A button pressed on a program window leaves the pointer held by that
// window's connection to the display until the button comes up: let go of it,
// so that a menu opened by the press can take the pointer (and the keyboard).
void ReleasePointerHeldBy(WindowHandle owner);

// Lets GTK finish destroying windows so they vanish from the screen at once,
// and makes sure the display server has carried out what GTK asked (a menu's
// released grab among it).
void GtkFlushEvents();

// While one of our GTK windows runs its loop, nothing reads the queue that the
// video library's own signal handlers post to, so a request to terminate
// (SIGTERM, or SIGINT from a terminal) would go unheard until the window
// closed. For the life of this object (the outermost one, if nested) such a
// signal ends the process as it would with no handler; the handlers found are
// put back afterwards.
class GtkTerminationWatch {
 public:
  GtkTerminationWatch();
  ~GtkTerminationWatch();
  GtkTerminationWatch(const GtkTerminationWatch&) = delete;
  GtkTerminationWatch& operator=(const GtkTerminationWatch&) = delete;
};

}  // namespace plat
