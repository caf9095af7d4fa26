// The main window's procedure: the close path, display changes, painting and
// the private messages between the window and its framework.
#include <algorithm>

#include "frame/input_state.h"
#include "frame/shell_local.h"
#include "world/scene_world.h"

namespace {

// Picks the messages in which a wParam of 9 would mean Tab. WM_COMMAND is among them, so a command
// with id 9 is dropped as well.
bool IsKeyOrCommand(uint32_t message) {
  switch (message) {
    case plat::WM_KEYDOWN:
    case plat::WM_KEYUP:
    case plat::WM_CHAR:
    case plat::WM_SYSKEYDOWN:
    case plat::WM_SYSKEYUP:
    case plat::WM_SYSCHAR:
    case plat::WM_COMMAND: return true;
    default: return false;
  }
}

// The one place where the window is torn down. The other close requests in this file send WM_CLOSE
// and so end up here, behind the password guard.
void ClosePath(plat::WindowHandle window) {
  // Raised before the guard is asked; while it is set, WM_SIZE goes to the default procedure and
  // not to the framework.
  gCloseRequested = 1;
  PasswordGuard guard;
  if (!guard.MayClose(window)) return;  // refused: the saver keeps running
  // The world goes first, while the framework still exists.
  if (gWorld.IsLive()) gWorld.Release();
  if (RenderFramework* framework = AttachedFramework(window)) FrameworkDestroy(framework);
  // Cleared before the window is destroyed, so that messages sent during destruction do not find a
  // pointer to the destroyed framework.
  plat::SetWindowUserData(window, 0);
  plat::DestroyProgramWindow(window);
}

void DisplayChanged(plat::WindowHandle window, plat::WParam wParam) {
  if (gWorld.IsLive()) {
    // The password guard decides, as for any other close request.
    plat::SendWindowMessage(window, plat::WM_CLOSE, 0, 0);
    // SendWindowMessage returns only after ClosePath has run, so the framework may already be gone
    // and must not be used here.
    return;
  }
  RenderFramework* framework = AttachedFramework(window);
  if (!framework) return;
  // The request flag is up only while this function works; the rebuild itself needs both the
  // matching wParam and this window in the foreground.
  FrameworkSetRebuildRequested(framework, true);
  plat::Rect viewport;
  FrameworkViewportRect(framework, &viewport);
  if (wParam == kDisplayChangeRebuild && plat::ForegroundWindow() == window)
    FrameworkRebuildForDisplayChange(framework);
  FrameworkSetRebuildRequested(framework, false);
}

// Answering 1 tells the system that the background is done, so it paints nothing under the
// rendered picture. Without a framework the answer is 0.
plat::LResult EraseBackground(plat::WindowHandle window, plat::WParam wParam,
                              plat::LParam lParam) {
  RenderFramework* framework = AttachedFramework(window);
  if (!framework) return 0;
  if (FrameworkFullyCreated(framework)) {
    plat::Rect client = plat::GetClientArea(window);
    plat::Rect view;
    if (FrameworkViewportRect(framework, &view) >= 0) {
      // The overlap of client and render area. A client of 800 by 600 with a view from y 75 to 525
      // gives a cut equal to the view: it intersects but is not whole, so the default erase runs.
      plat::Rect cut{std::max(client.left, view.left), std::max(client.top, view.top),
                     std::min(client.right, view.right), std::min(client.bottom, view.bottom)};
      bool intersects = cut.left < cut.right && cut.top < cut.bottom;
      bool whole = cut.left == client.left && cut.top == client.top &&
                   cut.right == client.right && cut.bottom == client.bottom;
      // Bars beside a cut render area are painted black by the class background.
      if (intersects && !whole)
        return plat::DefaultWindowProc(window, plat::WM_ERASEBKGND, wParam, lParam);
    }
  }
  return 1;
}

}  // namespace

plat::LResult MainWindowProc(plat::WindowHandle window, uint32_t message, plat::WParam wParam,
                             plat::LParam lParam) {
  // Tab reaches the program only through key-state polling. Mouse messages keep
  // their wParam 9 (left button with Ctrl): Ctrl+click must arrive.
  if (wParam == plat::VK_TAB && IsKeyOrCommand(message)) return 0;

  switch (message) {
    case plat::WM_CREATE: return 0;
    case plat::WM_DESTROY:
      plat::PostQuit(0);
      return 0;
    case plat::WM_MOVE:
      if (RenderFramework* framework = AttachedFramework(window)) {
        // The position words are signed, since a window can lie left of or above the primary
        // screen: 0xFF38 must become -200, not 65336. The sizes in WM_SIZE need no such cast.
        if (FrameworkMove(framework, static_cast<int16_t>(plat::LowWord(lParam)),
                          static_cast<int16_t>(plat::HighWord(lParam))) >= 0)
          FrameworkRender(framework);
      }
      return 0;
    case plat::WM_SIZE:
      if (gCloseRequested) return plat::DefaultWindowProc(window, message, wParam, lParam);
      if (RenderFramework* framework = AttachedFramework(window)) {
        if (FrameworkResize(framework, plat::LowWord(lParam), plat::HighWord(lParam)) >= 0)
          FrameworkRender(framework);
      }
      return 0;
    case plat::WM_ACTIVATE:
      gWindowActive = plat::LowWord(wParam) != 0 ? 1 : 0;
      return plat::DefaultWindowProc(window, message, wParam, lParam);
    case plat::WM_PAINT: {
      // Begin and End must both run, with or without a framework; otherwise the area stays invalid
      // and WM_PAINT keeps coming.
      plat::PaintContext paint = plat::BeginWindowPaint(window);
      if (RenderFramework* framework = AttachedFramework(window)) FrameworkRender(framework);
      else PaintWithoutDevice(window, paint);
      plat::EndWindowPaint(window, paint);
      return 0;
    }
    case plat::WM_CLOSE:
      ClosePath(window);
      return 0;
    case plat::WM_ERASEBKGND: return EraseBackground(window, wParam, lParam);
    case plat::WM_ACTIVATEAPP:
      // A zero wParam means that another program is being activated, which counts as a request to
      // close.
      if (!wParam) {
        plat::SendWindowMessage(window, plat::WM_CLOSE, 0, 0);
        return 0;
      }
      return plat::DefaultWindowProc(window, message, wParam, lParam);
    case plat::WM_GETMINMAXINFO:
      if (AttachedFramework(window) && lParam) {
        // The smallest client area is 128 by 128; AdjustWindowArea adds the borders, because the
        // tracking size is that of the whole window.
        plat::Rect area{0, 0, 128, 128};
        plat::AdjustWindowArea(&area, plat::WindowStyle(window), false,
                               plat::WindowExStyle(window));
        auto* info = reinterpret_cast<plat::MinMaxInfo*>(lParam);
        info->minTrackSize = plat::Point{area.Width(), area.Height()};
      }
      return 0;
    case plat::WM_DISPLAYCHANGE:
      DisplayChanged(window, wParam);
      return 0;
    case plat::WM_KEYDOWN:
    case plat::WM_KEYUP:
    case plat::WM_MOUSEMOVE:
    case plat::WM_LBUTTONDOWN:
    case plat::WM_LBUTTONUP:
    case plat::WM_RBUTTONDOWN:
    case plat::WM_RBUTTONUP: return DispatchInput(window, message, wParam, lParam);
    case plat::WM_SYSKEYDOWN:
    case plat::WM_SYSKEYUP:
      // Alt combinations and F10 arrive as system keys and ask for a close instead of opening the
      // window menu.
      plat::SendWindowMessage(window, plat::WM_CLOSE, 0, 0);
      return 0;
    case plat::WM_COMMAND:
      switch (plat::LowWord(wParam)) {
        case kCmdClose:
          plat::SendWindowMessage(window, plat::WM_CLOSE, 0, 0);
          // Returns at once because the window may no longer exist; the other commands go on to
          // the default procedure.
          return 0;
        case kCmdHelp: gHelpVisible = !gHelpVisible; break;
        case kCmdToggleSound: ToggleSoundSetting(); break;
        default: DispatchCommand(window, wParam, lParam); break;
      }
      return plat::DefaultWindowProc(window, message, wParam, lParam);
    case plat::WM_SYSCOMMAND:
      // The system uses the low four bits of wParam itself, so they are masked off before
      // comparing: 0xF142 is compared as 0xF140.
      switch (wParam & 0xFFF0) {
        case plat::SC_NEXTWINDOW:
        case plat::SC_PREVWINDOW:
        case plat::SC_SCREENSAVE: return 0;
        default: return plat::DefaultWindowProc(window, message, wParam, lParam);
      }
    case kMsgFrameworkReady: {
      RenderFramework* framework = AttachedFramework(window);
      return framework && FrameworkFullyCreated(framework) ? 1 : 0;
    }
    case kMsgGetFramework: return reinterpret_cast<plat::LResult>(AttachedFramework(window));
    case kMsgGetBackBuffer: {
      RenderFramework* framework = AttachedFramework(window);
      return framework ? reinterpret_cast<plat::LResult>(FrameworkBackBuffer(framework)) : 0;
    }
    case kMsgAttachFramework: {
      auto* framework = reinterpret_cast<RenderFramework*>(lParam);
      // A framework that is not fully created is ignored. The answer is 0 in both cases, so the
      // sender cannot tell from it whether the framework was attached.
      if (framework && FrameworkFullyCreated(framework))
        plat::SetWindowUserData(window, reinterpret_cast<intptr_t>(framework));
      return 0;
    }
    case kMsgDetachFramework:
      // Only forgets the pointer; the framework itself is not destroyed.
      plat::SetWindowUserData(window, 0);
      return 0;
    case 3026:
    case kMsgFrameworkRebuilt:
    case 3028: return 0;
    default: return plat::DefaultWindowProc(window, message, wParam, lParam);
  }
}

// A zero argument pauses and any other resumes; without an attached framework nothing happens. The
// result is 0 in every case.
int PauseRendering(int resume) {
  if (!AttachedFramework(gMainWindow)) return 0;
  if (!resume) {
    PauseAllSounds();
    // Causes a WM_PAINT, so the window is drawn once more after the pause begins.
    plat::InvalidateWindow(gMainWindow, nullptr, false);
  } else {
    ResumeAllSounds();
    FrameworkReapplyPalette(AttachedFramework(gMainWindow));
  }
  return 0;
}

void PaintWithoutDevice(plat::WindowHandle window, const plat::PaintContext&) {
  plat::Rect client = plat::GetClientArea(window);
  // Reaches one pixel beyond the client area on the right and bottom: 640 by 480 is filled as 641
  // by 481.
  plat::FillWindowArea(window, plat::Rect{0, 0, client.right + 1, client.bottom + 1}, 0xFF000000u);
}

void LoadCursorsAndDisplayCaps() {
  // Slots other than 1 and 2 stay null, so code that picks a cursor by index must expect that.
  for (auto& c : gCursors) c = nullptr;
  gCursors[1] = plat::LoadArrowCursor();
  gCursors[2] = plat::LoadHandCursor();
  gWindowActive = 1;
  if (gFramework) FrameworkReadDisplayCaps(gFramework);
}
