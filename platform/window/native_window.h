#pragma once
// For the rest of the platform layer only: the backend window under a handle.
#include "platform/window/window.h"

struct SDL_Window;

namespace plat {

// The SDL window of a program window (created with OpenGL support), or null.
SDL_Window* NativeWindowOf(WindowHandle window);

}  // namespace plat
