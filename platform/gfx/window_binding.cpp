// The drawing layer's use of program windows, apart so that code working on
// backend windows directly does not pull in the window layer.
#include "platform/gfx/display_driver.h"
#include "platform/window/native_window.h"

namespace plat {

HResult DisplayDriver::SetCooperativeLevel(WindowHandle window, uint32_t flags) {
  if (!IsWindowAlive(window)) return DDERR_INVALIDPARAMS;
  return BindWindow(NativeWindowOf(window), window, flags);
}

}  // namespace plat
