// Key and mouse input: the close rule's counting, the input state the scene
// reads, and the command dispatch of the menus.
#include "frame/input_state.h"

#include <cstdlib>

#include "frame/shell_local.h"
#include "player/scene_player.h"
#include "roomview/room_viewer.h"
#include "units/tactical_map.h"
#include "world/scene_world.h"

InputState gInput;

// Counted input events; DispatchInput only adds to it and acts on the close rule once it passes 1.
int gInputEventCount = 0;
// Far outside any screen, so the first mouse move never counts.
int gLastMoveX = 12000, gLastMoveY = 12000;
int gIdleCounter = 0;
// 1 is the arrow and 2 the hand, set at the end of DispatchInput.
int gCursorKind = 1;
// Toggled by Ctrl+E and Ctrl+G when the letter key is released.
int gFreeFlight = 1, gNoCollision = 0;
int gEditOptionM1 = 0, gEditOptionM2 = 0, gEditOptionM3 = 0;
// With 1 a right click may open the context menu; with 0 it hands its position to the world's
// editor fields instead.
int gRoomMode = 1;
// Optional callbacks: each is tested for null before it is called.
InputTargets gInputTargets;

namespace {

constexpr int kMoveJumpLimit = 1600;  // a jump this far along x is no user's move

// The render-rectangle point of a client position.
plat::Point RenderPoint(plat::LParam lParam) {
  plat::Point offset;
  if (gFramework) offset = FrameworkRenderOffset(gFramework);
  return plat::Point{static_cast<int32_t>(plat::LowWord(lParam)) - offset.x,
                     static_cast<int32_t>(plat::HighWord(lParam)) - offset.y};
}

// Maps a key to its held flag, or null. OnKeyDown and OnKeyUp both ask here before their own
// switches, so a key added here is set and cleared in step and never reaches those switches.
int32_t* HeldFlag(InputState& s, uint32_t vk) {
  switch (vk) {
    case plat::VK_SHIFT: return &s.shiftHeld;
    case plat::VK_CONTROL: return &s.ctrlHeld;
    case plat::VK_PRIOR: return &s.pageUpHeld;
    case plat::VK_NEXT: return &s.pageDownHeld;
    case plat::VK_END: return &s.endHeld;
    case plat::VK_HOME: return &s.homeHeld;
    case plat::VK_LEFT: return &s.leftHeld;
    case plat::VK_UP: return &s.upHeld;
    case plat::VK_RIGHT: return &s.rightHeld;
    case plat::VK_DOWN: return &s.downHeld;
    case plat::VK_INSERT: return &s.insertHeld;
    case plat::VK_DELETE: return &s.deleteHeld;
    case plat::VK_NUMPAD0 + 4: return &s.numpad4Held;
    case plat::VK_NUMPAD0 + 6: return &s.numpad6Held;
    default: return nullptr;
  }
}

// The editor option the A and S keys change for the current tool, or null.
int32_t* EditOption(int tool) {
  // Tools 0 to 9 come from the digit keys, 10 and 11 from the keypad's minus and plus. Tools 4 and
  // 6 share one height.
  switch (tool) {
    case 0: return &gEditOptionM1;
    case 4:
    case 6: return &gWorld.editHeight;
    case 5: return &gWorld.editRadius;
    case 10: return &gEditOptionM2;
    case 11: return &gEditOptionM3;
    default: return nullptr;
  }
}

void GrabFlag() {
  if (gInputTargets.grabFlag) gInputTargets.grabFlag();
}

void ReleaseFlag() {
  if (gInputTargets.releaseFlag) gInputTargets.releaseFlag();
}

// The high bit is set while the key is down. This asks the system rather than the held flags.
bool KeyboardDown(uint32_t vk) { return (plat::KeyState(vk) & 0x8000) != 0; }

}  // namespace

InputState::~InputState() = default;

int InputState::OnKeyDown(plat::WindowHandle, uint32_t vk, plat::LParam) {
  if (int32_t* held = HeldFlag(*this, vk)) {
    *held = 1;
    return 0;
  }
  switch (vk) {
    case plat::VK_F3: f3Held = 1; break;
    case plat::VK_F4: f4Held = 1; break;
    case plat::VK_F9:
      if (gTacticalMap) gTacticalMap->CycleCameraPreset();
      break;
    case 'M':
      mHeld = 1;
      mReleased = 0;
      break;
    case 'A':
      // A held key repeats its key-down message, so the option keeps stepping until the key is
      // released.
      if (int32_t* option = EditOption(editTool)) ++*option;
      break;
    case 'S':
      if (int32_t* option = EditOption(editTool)) --*option;
      break;
    default: break;
  }
  return 0;
}

int InputState::OnKeyUp(plat::WindowHandle, uint32_t vk, plat::LParam) {
  // Tested before anything else, because the letter's release must find Ctrl still held; letting
  // go of Ctrl first does nothing.
  if (ctrlHeld) {
    if (vk == 'E') gFreeFlight = gFreeFlight ? 0 : 1;
    if (vk == 'G') gNoCollision = gNoCollision ? 0 : 1;
  }
  if (vk >= '0' && vk <= '9') {
    editTool = static_cast<int32_t>(vk - '0');
    return 0;
  }
  if (int32_t* held = HeldFlag(*this, vk)) {
    *held = 0;
    return 0;
  }
  switch (vk) {
    case plat::VK_SUBTRACT: editTool = 10; break;
    case plat::VK_ADD: editTool = 11; break;
    case 'C':
      if (gTacticalMap) gTacticalMap->CentreOnCamera();
      break;
    // Switches between 0 and 1; a negative value climbs by one per press, so -1 becomes 0.
    case 'F': chaseMode = chaseMode > 0 ? 0 : chaseMode + 1; break;
    case 'M':
      mReleased = 1;
      mHeld = 0;
      break;
    case plat::VK_F3:
      f3Released = 1;
      f3Held = 0;
      break;
    case plat::VK_F4:
      f4Released = 1;
      f4Held = 0;
      break;
    default: break;
  }
  return 0;
}

void InputState::OnLeftButtonDown(plat::WindowHandle, plat::WParam, plat::LParam lParam) {
  GrabFlag();
  plat::Point p = RenderPoint(lParam);
  // The click arrays hold one position per event: 0 left press, 1 left release, 2 right press, 3
  // right release.
  mouseX = clickX[0] = p.x;
  mouseY = clickY[0] = p.y;
  leftButtonReleased = 0;
  leftButtonDown = 1;
}

void InputState::OnLeftButtonUp(plat::WindowHandle, plat::WParam, plat::LParam lParam) {
  ReleaseFlag();
  plat::ClipCursorTo(nullptr);
  plat::Point p = RenderPoint(lParam);
  mouseX = clickX[1] = p.x;
  mouseY = clickY[1] = p.y;
  leftButtonDown = 0;
  leftButtonReleased = 1;
  // Leaves only after the button flags are updated, so the scene still sees the release. The
  // corner covers x 1 to 59 and y 1 to 19.
  if (p.x > 0 && p.x < 60 && p.y > 0 && p.y < 20) return;  // the top-left corner selects nothing
  // The request is set first, and a plain click then resolves it at once, at the position of the
  // press rather than of the release.
  gWorld.selectedCount = kPickRequest;
  // With Ctrl or Shift down the pick request stays for the scene.
  if (!KeyboardDown(plat::VK_CONTROL) && !KeyboardDown(plat::VK_SHIFT))
    gWorld.SelectUnitsAt(clickX[0], clickY[0]);
}

void InputState::OnRightButtonDown(plat::WindowHandle window, plat::WParam, plat::LParam lParam) {
  GrabFlag();
  plat::Point p = RenderPoint(lParam);
  mouseX = p.x;
  mouseY = p.y;
  // The inside test and the menu need raw client coordinates, while the stored positions are
  // relative to the render rectangle.
  int x = plat::LowWord(lParam), y = plat::HighWord(lParam);
  plat::Rect client = plat::GetClientArea(window);
  bool inside = x >= client.left && x < client.right && y >= client.top && y < client.bottom;
  if (inside && gRoomMode == 1 && gRoomViewer.panelState == 0) ShowContextMenu(window, x, y);
  // Set only after ShowContextMenu has returned, so the press is not reported while the menu is
  // open.
  rightButtonDown = 1;
  rightButtonReleased = 0;
  clickX[2] = p.x;
  clickY[2] = p.y;
  if (gRoomMode == 0) {
    gWorld.editMouseX = p.x;
    gWorld.editMouseY = p.y;
  }
}

// Handles one input message: the close rule first, then the input state, then the music panel. A
// key release returns straight from its handler and so skips the music panel and the cursor
// choice.
plat::LResult DispatchInput(plat::WindowHandle window, uint32_t message, plat::WParam wParam,
                            plat::LParam lParam) {
  if (gHelpVisible) SetSettingsIgnoreKeys();

  bool counts = true;
  if (message == plat::WM_MOUSEMOVE) {
    int x = plat::LowWord(lParam), y = plat::HighWord(lParam);
    int dx = std::abs(x - gLastMoveX), dy = std::abs(y - gLastMoveY);
    gLastMoveX = x;
    gLastMoveY = y;
    // From (100, 100), a move to (101, 101) is ignored as jitter and one to (102, 100) counts. The
    // last position is updated either way, so a drift of one pixel per message never counts.
    counts = dx < kMoveJumpLimit && (dx > 1 || dy > 1);
  }
  if (counts) {
    gIdleCounter = 0;
    ++gInputEventCount;
  }
  // The first counted event is tolerated and the second asks the window to close, unless the
  // settings ignore keys. The close message is handled before the send returns, so the window must
  // be checked before going on; if it survived, the input is processed normally.
  if (gInputEventCount > 1 && !SettingsIgnoreKeys()) {
    plat::SendWindowMessage(window, plat::WM_CLOSE, 0, 0);
    if (!plat::IsWindowAlive(window)) return 1;  // closed: the scene is gone
  }

  switch (message) {
    case plat::WM_KEYDOWN:
      gInput.OnKeyDown(window, static_cast<uint32_t>(wParam), lParam);
      break;
    case plat::WM_KEYUP:
      return gInput.OnKeyUp(window, static_cast<uint32_t>(wParam), lParam);
    case plat::WM_MOUSEMOVE: {
      plat::Point p = RenderPoint(lParam);
      // The differences must be taken before mouseX and mouseY are overwritten. They cover this
      // one message and do not add up over several.
      gInput.mouseDeltaX = p.x - gInput.mouseX;
      gInput.mouseDeltaY = p.y - gInput.mouseY;
      gInput.mouseX = p.x;
      gInput.mouseY = p.y;
      gInput.mouseMoved = 1;
      gWorld.editMouseX = p.x;
      gWorld.editMouseY = p.y;
      break;
    }
    case plat::WM_LBUTTONDOWN: gInput.OnLeftButtonDown(window, wParam, lParam); break;
    case plat::WM_LBUTTONUP: gInput.OnLeftButtonUp(window, wParam, lParam); break;
    case plat::WM_RBUTTONDOWN: gInput.OnRightButtonDown(window, wParam, lParam); break;
    case plat::WM_RBUTTONUP: {
      ReleaseFlag();
      plat::Point p = RenderPoint(lParam);
      gInput.mouseX = gInput.clickX[3] = p.x;
      gInput.mouseY = gInput.clickY[3] = p.y;
      gInput.rightButtonDown = 0;
      gInput.rightButtonReleased = 1;
      gWorld.editMouseX = p.x;
      gWorld.editMouseY = p.y;
      // Left for the world to pick up, together with the position just stored.
      gWorld.editClickPending = 1;
      break;
    }
    default: break;
  }
  // The music panel answers whether the pointer is over it: the hand, else the arrow.
  gCursorKind = gSoundVisual && gSoundVisual->HandleMouse(window, message, wParam, lParam) ? 2 : 1;
  return 1;
}

plat::MenuHandle BuildRoomMenu(plat::WindowHandle) {
  // The room viewer has nothing loaded, and the program carries no room menu.
  return nullptr;
}

plat::MenuHandle LoadMapPopupMenu() {
  // The entries sit inside one top-level item because ShowContextMenu opens submenu 0 of whatever
  // menu it gets.
  return plat::CreateMenuFromTemplate({{0,
                                        "PopupMenujb",
                                        {{0, "", {}},
                                         {kCmdMapSetPath, "Set path", {}},
                                         {kCmdMapDeletePath, "Delete path", {}},
                                         {0, "", {}},
                                         {kCmdOpenMp3Files, "OpenMp3Files", {}}}}});
}

namespace {

// The tactical map covers the frame's top-right corner while it is shown; in
// one of its click modes it has no menu.
bool OnTacticalMap(plat::Point p) {
  const TacticalMap* map = gTacticalMap;
  // The point must be relative to the render rectangle, as ShowContextMenu passes it.
  return map && map->menu && map->editMode == kMapSelect && map->WindowContains(p.x, p.y);
}

void OpenMp3Files(plat::WindowHandle window) {
  if (gPlayerController) gPlayerController->OpenFiles(window);
}

void EditProgramEntry(plat::WindowHandle) {
  // The two PauseRendering calls form a pair around the callback; a return between them would skip
  // the second.
  PauseRendering(0);
  if (gInputTargets.editProgramEntry) gInputTargets.editProgramEntry();
  PauseRendering(1);
}

}  // namespace

// 40082..40087, 40187 and 40188 belong to the music panel, which hears every command.
const CommandRoute kCommandRoutes[] = {
    {kCmdOpenMp3Files, OpenMp3Files},
    {kCmdEditProgramEntry, EditProgramEntry},
};
// Computed from the table, so it follows when a route is added.
const size_t kCommandRouteCount = sizeof(kCommandRoutes) / sizeof(kCommandRoutes[0]);

// Shows the menu for a click and posts the choice. The same point is used in three forms: relative
// to the render rectangle for the map test, in client coordinates as given, and in screen
// coordinates for the popup.
void ShowContextMenu(plat::WindowHandle window, int clientX, int clientY) {
  plat::Point offset;
  if (gFramework) offset = FrameworkRenderOffset(gFramework);
  const plat::Point p{clientX - offset.x, clientY - offset.y};
  // The map keeps its menu; a room menu is built for this click.
  const bool onMap = OnTacticalMap(p);
  plat::MenuHandle menu = onMap ? gTacticalMap->menu : BuildRoomMenu(window);
  plat::Point screen = plat::ClientToScreen(window, plat::Point{clientX, clientY});
  PauseRendering(0);
  // Stays 0 when there is no menu or nothing is picked, and then no command is posted.
  uint32_t chosen = 0;
  if (menu) {
    if (plat::MenuHandle popup = plat::GetSubMenu(menu, 0))
      chosen = plat::TrackPopupMenu(popup, screen.x, screen.y, window, true);
    // Only a room menu built for this click is destroyed; the map goes on using its own.
    if (!onMap) plat::DestroyMenu(menu);
  }
  PauseRendering(1);
  // The choice arrives as a command once the menu is gone.
  if (chosen) plat::PostWindowMessage(window, plat::WM_COMMAND, chosen, 0);
}

// Offers the command to the tactical map, then the route table, then the room callback, and stops
// at the first that takes it. The music panel and the default window procedure get it in every
// case.
plat::LResult DispatchCommand(plat::WindowHandle window, plat::WParam wParam, plat::LParam lParam) {
  const uint16_t id = plat::LowWord(wParam);
  // The tactical map's: its menu's, the target and the group placement commands.
  const bool mapCommand = gTacticalMap && gTacticalMap->HandleCommand(id);
  bool routed = mapCommand;
  for (const CommandRoute& route : kCommandRoutes) {
    // Skips the table when the map has taken the command, and ends the search after a match.
    if (routed) break;
    if (route.id == id) {
      route.action(window);
      routed = true;
    }
  }
  if (!routed && gInputTargets.roomCommand) gInputTargets.roomCommand(window, id);
  if (gSoundVisual) gSoundVisual->HandleMenuCommand(window, plat::WM_COMMAND, wParam, lParam);
  return plat::DefaultWindowProc(window, plat::WM_COMMAND, wParam, lParam);
}
