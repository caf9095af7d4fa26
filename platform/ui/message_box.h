#pragma once
#include <cstdint>
#include "platform/window/window.h"

namespace plat {

// Flags and answers with their classic values.
constexpr uint32_t MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
                   MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30,
                   MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;

// Shows a modal message box (GTK when a display exists) and answers the button
// pressed. Without a display the text goes to standard error and the default
// button's answer comes back, so the program never blocks headless.
int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t flags);

}  // namespace plat
