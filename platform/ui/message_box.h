#pragma once
#include <cstdint>
#include <functional>
#include "platform/window/window.h"

namespace plat {

// Flags and answers with their classic values.
constexpr uint32_t MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
                   MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30,
                   MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200;
constexpr int IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;

// Shows a modal message box (GTK when a display exists) and answers the button
// pressed. Without a display the text goes to standard error and the default
// button's answer comes back, so the program never blocks headless.
int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t flags);

// The same, owned by a dialog of the dialog layer (platform/ui/dialog.h).
struct DialogObject;
int ShowDialogMessageBox(DialogObject* owner, const char* text, const char* caption, uint32_t flags);

// The answer a box with these flags gives when nobody can press a button: its
// default button (the first, or the one MB_DEFBUTTON2/3 names).
int DefaultMessageBoxAnswer(uint32_t flags);

// Tests: sees every box instead of the person and answers it; nullptr removes it.
using MessageBoxTestHook = std::function<int(const char* text, const char* caption, uint32_t flags)>;
void SetMessageBoxTestHook(MessageBoxTestHook hook);

}  // namespace plat
