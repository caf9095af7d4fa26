// Message boxes: GTK when a display exists; headless the text goes to
// standard error and the default button answers.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/ui/message_box.h"
#include "platform/ui/ui_local.h"

namespace plat {
namespace {

// Both public box functions wrap their owner in a UiOwner and meet in Show, which tries the test
// hook, then GTK, then standard error with the default answer. The hook is shared state, and
// installing one also makes HasDisplay answer false.
MessageBoxTestHook gMessageBoxHook;

int Show(UiOwner owner, const char* text, const char* caption, uint32_t flags) {
  // Building a std::string from a null pointer is undefined, so null texts become empty ones
  // before any route is taken.
  if (!text) text = "";
  if (!caption) caption = "";
  ModalUiScope modal;
  if (gMessageBoxHook) {
    // A copy, since the hook may replace or remove gMessageBoxHook while it runs.
    MessageBoxTestHook hook = gMessageBoxHook;
    return hook(text, caption, flags);
  }
  if (HasDisplay()) return GtkMessageBox(owner, text, caption, flags);
  // "\r\n" line ends of the program's texts print as plain line ends.
  std::string line = std::string(caption) + ": " + text;
  line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
  std::fprintf(stderr, "%s\n", line.c_str());
  return DefaultMessageBoxAnswer(flags);
}

}  // namespace

int DefaultMessageBoxAnswer(uint32_t flags) {
  // Answers by button position. Unused positions repeat the last button, so MB_YESNO with
  // MB_DEFBUTTON3 still gives IDNO, a button the box has.
  int buttons[3] = {IDOK, IDOK, IDOK};
  switch (flags & 0xF) {
    case MB_OKCANCEL: buttons[1] = buttons[2] = IDCANCEL; break;
    case MB_YESNO: buttons[0] = IDYES; buttons[1] = buttons[2] = IDNO; break;
    case MB_YESNOCANCEL: buttons[0] = IDYES; buttons[1] = IDNO; buttons[2] = IDCANCEL; break;
    default: break;
  }
  if (flags & MB_DEFBUTTON3) return buttons[2];
  if (flags & MB_DEFBUTTON2) return buttons[1];
  return buttons[0];
}

int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t flags) {
  return Show(UiOwner(owner), text, caption, flags);
}

int ShowDialogMessageBox(DialogObject* owner, const char* text, const char* caption,
                         uint32_t flags) {
  return Show(UiOwner(owner), text, caption, flags);
}

void SetMessageBoxTestHook(MessageBoxTestHook hook) {
  // The test for null must come before the move empties hook.
  SetHeadlessHookInstalled(kHookMessageBox, hook != nullptr);
  gMessageBoxHook = std::move(hook);
}

}  // namespace plat
