// The analyser's mouse: the grip's hit test, dragging and zooming, the popup
// menu on a right click, and the menu's commands.
#include <cmath>
#include <limits>

#include "frame/input_state.h"
#include "frame/render_framework.h"
#include "frame/shell.h"
#include "player/spectrum_visual.h"

namespace {

// Truncates toward zero; values beyond 32 bits (a view moved very far off)
// saturate instead of being undefined.
int64_t Truncate(float v) {
  // NaN is the only value unequal to itself.
  if (!(v == v)) return 0;
  // A double holds both 32-bit limits exactly; a float cannot hold 2147483647.
  const double d = v;
  if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int64_t>(d);
}

}  // namespace

plat::MenuHandle LoadPlayerPopupMenu() {
  return plat::CreateMenuFromTemplate({{0,
                                        "mp3player",
                                        {{kCmdPlayerPrevious, "Previous", {}},
                                         {kCmdPlayerPlay, "Play", {}},
                                         {kCmdPlayerPause, "Pause", {}},
                                         {kCmdPlayerStop, "Stop", {}},
                                         {kCmdPlayerNext, "Next", {}},
                                         {kCmdPlayerOpenFiles, "Open Files", {}}}}});
}

// Lays two zones side by side over the feet of the first two left bars, in pixels from the view's
// centre, and tests the mouse against them. A running drag counts as a hit wherever the mouse is,
// so a quick move cannot lose the grip.
bool SpectrumVisual::HitTest() {
  if (!spectrumEnabled || !controller) return false;
  if (dragMode != 0) return true;
  const float s = PixelsPerUnit();
  const float pitch = barsWidth / static_cast<float>(bandCount);
  const int64_t gx = Truncate(s * offsetX);
  // With 10 pixels a unit, offsetX -15 and a pitch of 1.25, gx is -150, hx -175, w 12 and g -144,
  // so the zones cover -156 to -145 and -168 to -157.
  const int64_t hx = Truncate(s * (offsetX - 2.0f * pitch));
  const int64_t yw = Truncate(s * (wobble + offsetY));
  int64_t b = Truncate((scaleY - 3.0f) * 16.0f);
  const int64_t w = (gx - hx) / 2;  // one pitch in pixels
  const int64_t g = gx + w / 2;
  const int64_t t = w < 10 ? 10 : w;
  // A scaleY of 2 gives -16, which moves the zones 16 pixels down; from 3 upward there is no
  // shift.
  b = b < -50 ? -50 : b > 0 ? 0 : b;
  const int64_t base = 5 - yw - b;
  const int64_t mx = int64_t{gInput.mouseX} - viewWidth / 2;
  const int64_t my = int64_t{gInput.mouseY} - viewHeight / 2;
  int hit = -1;
  if (base - 55 < my && my < base) {
    for (int k = 0; k < 2 && hit < 0; ++k)
      if (g - (k + 1) * t <= mx && mx < g - k * t) hit = k;
  }
  // The -1 left by ShowPopupMenu becomes 0 here, so the first full test after the menu shows no
  // hover even on a hit.
  hoverState = hoverState < 0 ? 0 : hit + 1;
  return hit >= 0;
}

// The codes are the panel's button answers; HandleMenuCommand maps its commands to the same
// numbers.
void SpectrumVisual::RunPlayerCommand(int code, plat::WindowHandle window) {
  if (!controller) return;
  switch (code) {
    case 1: controller->Previous(); break;
    case 2: controller->Play(); break;
    case 3: controller->Pause(); break;
    case 4: controller->Stop(); break;
    case 5: controller->Next(); break;
    case 6: controller->OpenFiles(gFramework ? gFramework->window : window); break;
    default: break;
  }
}

void SpectrumVisual::ShowPopupMenu(plat::WindowHandle window, plat::LParam lParam) {
  hoverState = -1;
  plat::MenuHandle menu = LoadPlayerPopupMenu();
  if (!menu) return;
  if (buttonsShown)
    plat::AppendMenuItem(menu, kCmdHidePlayerButtons, "Hide Player Buttons");
  else
    plat::AppendMenuItem(menu, kCmdShowPlayerButtons, "Display Player Buttons");
  const plat::Point at = plat::ClientToScreen(
      window, plat::Point{plat::LowWord(lParam), plat::HighWord(lParam)});
  // The early return lies before this call, so it and the matching call below are made together or
  // not at all.
  PauseRendering(0);
  // The choice comes back to the window as a command.
  plat::TrackPopupMenu(menu, at.x, at.y, window);
  PauseRendering(1);
  plat::DestroyMenu(menu);
}

int SpectrumVisual::HandleMouse(plat::WindowHandle window, uint32_t message, plat::WParam wParam,
                                plat::LParam lParam) {
  if (!controller) return 0;
  // During a drag the panel is passed over, so crossing a button neither presses it nor interrupts
  // the drag.
  if (dragMode == 0 && buttonsShown) {
    // A click on a command button plays; anything else the panel took ends here.
    const int answer = panel->HandleMouse(window, message, wParam, lParam);
    if (answer >= 1 && answer <= 6) RunPlayerCommand(answer, window);
    if (answer != kPanelMissed) return 1;
  }
  if (!HitTest()) return 0;
  switch (message) {
    case plat::WM_MOUSEMOVE: {
      const int32_t dx = gInput.mouseDeltaX, dy = gInput.mouseDeltaY;
      if (dx != 0 || dy != 0) mouseMoved = true;
      const float s = PixelsPerUnit();
      // Pixels become view units so that the row keeps up with the mouse: 20 pixels at 10 per unit
      // move it by 2. A scale of 0 moves nothing.
      const float dxu = s > 0.0f ? static_cast<float>(dx) / s : 0.0f;
      const float dyu = s > 0.0f ? static_cast<float>(dy) / s : 0.0f;
      switch (dragMode) {
        case 1:
          offsetX += dxu;
          // Screen y grows downward, view y upward.
          offsetY -= dyu;
          break;
        case 2:
          // Sideways motion changes the bars' height and vertical motion the distance, upward
          // moving the row away. The extents depend on the distance, so they are renewed before
          // the clamp below.
          scaleY -= 0.1f * dxu;
          distance -= dyu;
          if (distance < kSpectrumNearestDistance) distance = kSpectrumNearestDistance;
          UpdateExtents();
          break;
        case 3: rotationZ -= 0.01f * dyu; break;
        case 4: rotationX -= 0.01f * dyu; break;
        case 5: scaleY -= 0.1f * dyu; break;
        default: break;
      }
      ClampOffsets();
      break;
    }
    case plat::WM_LBUTTONDOWN:
      mouseMoved = false;
      if (hoverState >= 0) dragMode = 1;
      break;
    case plat::WM_LBUTTONUP: dragMode = 0; break;
    case plat::WM_RBUTTONDOWN:
      mouseMoved = false;
      if (hoverState >= 0) dragMode = 2;
      break;
    case plat::WM_RBUTTONUP:
      // Cleared before the menu opens, so the row is not dragged while it is up. Movement since
      // the press means the button was used to zoom, and then no menu appears.
      dragMode = 0;
      if (!mouseMoved) ShowPopupMenu(window, lParam);
      break;
    default: break;
  }
  return 1;
}

// Answers 0 even for a command it has run.
int SpectrumVisual::HandleMenuCommand(plat::WindowHandle window, uint32_t, plat::WParam wParam,
                                      plat::LParam) {
  if (!controller) return 0;
  switch (plat::LowWord(wParam)) {
    case kCmdPlayerPrevious: RunPlayerCommand(1, window); break;
    case kCmdPlayerPlay: RunPlayerCommand(2, window); break;
    case kCmdPlayerPause: RunPlayerCommand(3, window); break;
    case kCmdPlayerStop: RunPlayerCommand(4, window); break;
    case kCmdPlayerNext: RunPlayerCommand(5, window); break;
    case kCmdPlayerOpenFiles: RunPlayerCommand(6, window); break;
    case kCmdShowPlayerButtons: buttonsShown = 1; break;
    case kCmdHidePlayerButtons: buttonsShown = 0; break;
    default: break;
  }
  return 0;
}
