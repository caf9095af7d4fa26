#pragma once
// The input the scene reads every frame, and the close rule: the second counted
// input event asks the window to close.
#include <cstdint>

#include "platform/ui/popup_menu.h"
#include "platform/window/window.h"

class InputState {
 public:
  InputState() = default;
  virtual ~InputState();

  int OnKeyDown(plat::WindowHandle window, uint32_t virtualKey, plat::LParam lParam);
  int OnKeyUp(plat::WindowHandle window, uint32_t virtualKey, plat::LParam lParam);
  void OnLeftButtonDown(plat::WindowHandle window, plat::WParam wParam, plat::LParam lParam);
  void OnLeftButtonUp(plat::WindowHandle window, plat::WParam wParam, plat::LParam lParam);
  void OnRightButtonDown(plat::WindowHandle window, plat::WParam wParam, plat::LParam lParam);

  int32_t editTool = 0;
  int32_t chaseMode = 1;
  int32_t shiftHeld = 0, insertHeld = 0, deleteHeld = 0, homeHeld = 0, endHeld = 0,
          leftHeld = 0, rightHeld = 0, numpad4Held = 0, numpad6Held = 0, ctrlHeld = 0,
          upHeld = 0, downHeld = 0, pageUpHeld = 0, pageDownHeld = 0;
  int32_t leftButtonDown = 0;
  int32_t leftButtonReleased = 0;
  int32_t rightButtonDown = 0;
  int32_t rightButtonReleased = 0;
  // Last left press, left release, right press, right release.
  int32_t clickX[4] = {};
  int32_t clickY[4] = {};
  int32_t mouseX = 0, mouseY = 0;
  int32_t mouseMoved = 0;
  int32_t mouseDeltaX = 0, mouseDeltaY = 0;
  int32_t f4Held = 0, f4Released = 0, f3Held = 0, f3Released = 0, mHeld = 0, mReleased = 0;
};

extern InputState gInput;

extern int gInputEventCount;
extern int gLastMoveX, gLastMoveY;
extern int gIdleCounter;
extern int gCursorKind;
extern int gFreeFlight, gNoCollision;
extern int gEditOptionM1, gEditOptionM2, gEditOptionM3;
extern int gRoomMode;

// What the dispatcher reaches in parts built apart from it. The part that owns
// a target fills its entries when the target exists and clears them when it is
// gone; a null entry, or a target whose object does not exist, skips the step.
struct InputTargets {
  // FlagBanner::Grab and FlagBanner::Release of gFlag (button press / release).
  void (*grabFlag)() = nullptr;
  void (*releaseFlag)() = nullptr;
  // RoomViewer::EditProgramEntry (command 10001).
  void (*editProgramEntry)() = nullptr;
  // RoomViewer::HandleCommand: the room menu's other commands; 1 when the id
  // was one of them.
  int (*roomCommand)(plat::WindowHandle window, uint16_t id) = nullptr;
};
extern InputTargets gInputTargets;

// One menu command and what it does; the action gets the window.
struct CommandRoute {
  uint16_t id;
  void (*action)(plat::WindowHandle window);
};
// The commands DispatchCommand acts on besides the tactical map's (every
// other id only goes on to the music panel and the default window procedure).
extern const CommandRoute kCommandRoutes[];
extern const size_t kCommandRouteCount;

// Menu commands of the music panel and the room viewer (the tactical map's
// own are in units/tactical_map.h).
constexpr uint16_t kCmdOpenMp3Files = 40077;
constexpr uint16_t kCmdEditProgramEntry = 10001;

// The program's menu "PopupMenujb" (the tactical map's right-click menu): a
// new menu the caller destroys.
plat::MenuHandle LoadMapPopupMenu();

// Key and mouse messages of the main window; answers 1, or 0 for a key release.
plat::LResult DispatchInput(plat::WindowHandle window, uint32_t message, plat::WParam wParam,
                            plat::LParam lParam);
// Menu commands the window procedure does not handle itself.
plat::LResult DispatchCommand(plat::WindowHandle window, plat::WParam wParam, plat::LParam lParam);
void ShowContextMenu(plat::WindowHandle window, int clientX, int clientY);
// The room viewer's right-click menu, or null.
plat::MenuHandle BuildRoomMenu(plat::WindowHandle window);
