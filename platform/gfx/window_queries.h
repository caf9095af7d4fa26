#pragma once
// What the drawing code needs to know about a program window.
#include "platform/window/window.h"

namespace plat {

// Where the window's client area starts on the screen.
Point ClientOriginOnScreen(WindowHandle window);
// True while the window has the keyboard focus (it is the foreground window).
bool HasInputFocus(WindowHandle window);

}  // namespace plat
