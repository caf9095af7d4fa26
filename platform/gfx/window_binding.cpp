// The drawing layer's use of program windows, apart so that code working on
// backend windows directly does not pull in the window layer.
#include <SDL2/SDL.h>

#include "platform/gfx/display_driver.h"
#include "platform/gfx/window_queries.h"
#include "platform/window/native_window.h"

namespace plat {

HResult DisplayDriver::SetCooperativeLevel(WindowHandle window, uint32_t flags) {
  if (!IsWindowAlive(window)) return DDERR_INVALIDPARAMS;
  return BindWindow(NativeWindowOf(window), window, flags);
}

Point ClientOriginOnScreen(WindowHandle window) {
  Point p;
  if (SDL_Window* w = NativeWindowOf(window)) SDL_GetWindowPosition(w, &p.x, &p.y);
  return p;
}

bool HasInputFocus(WindowHandle window) {
  SDL_Window* w = NativeWindowOf(window);
  return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

}  // namespace plat
