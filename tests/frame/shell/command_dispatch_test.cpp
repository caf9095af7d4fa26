// What input and commands reach beyond the input state: the music panel, unit
// selection, the right-click menu and the command table.
#include <string>
#include <vector>

#include "player/scene_player.h"
#include "platform/ui/choosers.h"
#include "platform/ui/popup_menu.h"
#include "roomview/room_viewer.h"
#include "shell_fixture.h"
#include "units/tactical_map.h"

using namespace plat;

namespace {

// Stands in for the music panel, which the music player makes once it joins
// the scene; it records what reaches it.
class PanelDouble : public SoundVisual {
 public:
  int Render(Device3D*, int, float) override { return 0; }
  int HandleMouse(WindowHandle, uint32_t message, WParam, LParam) override {
    mouse.push_back(message);
    return overPanel;
  }
  int HandleMenuCommand(WindowHandle, uint32_t message, WParam wParam, LParam) override {
    EXPECT_EQ(message, WM_COMMAND);
    commands.push_back(LowWord(wParam));
    return 0;
  }
  std::vector<uint32_t> mouse;
  std::vector<uint32_t> commands;
  int overPanel = 0;
};

class DispatchTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    gSettings->ignoreKeys = 1;
    gRoomMode = 1;
    gRoomViewer.panelState = 0;
    sceneVisual = gSoundVisual;
  }
  void TearDown() override {
    gSoundVisual = sceneVisual;  // the scene's own, which the tests stand in for
    gPlayerController = nullptr;
    SetPopupMenuTestHook(nullptr);
    if (gTacticalMap) {
      gTacticalMap->windowWidth = gTacticalMap->windowHeight = 0;
      gTacticalMap->editMode = 0;
    }
    MainWindowTest::TearDown();
  }
  // The command a WM_COMMAND posted to the window carries, or 0.
  SoundVisual* sceneVisual = nullptr;
  uint32_t PostedCommand() {
    Message m;
    if (!PeekQueueMessage(&m, window, WM_COMMAND, WM_COMMAND, PM_REMOVE)) return 0;
    return LowWord(m.wParam);
  }
};

TEST_F(DispatchTest, TheMusicPanelHearsInputAndPicksTheCursor) {
  PanelDouble panel;
  gSoundVisual = &panel;
  panel.overPanel = 1;
  Send(WM_MOUSEMOVE, 0, MakeLParam(20, 20));
  EXPECT_EQ(gCursorKind, 2);
  panel.overPanel = 0;
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(20, 20));
  EXPECT_EQ(gCursorKind, 1);
  Send(WM_KEYDOWN, 'Q');
  Send(WM_KEYUP, 'Q');  // releases go nowhere
  const std::vector<uint32_t> heard = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_KEYDOWN};
  EXPECT_EQ(panel.mouse, heard);
}

TEST_F(DispatchTest, CommandTableWithAndWithoutItsTargets) {
  PanelDouble panel;
  gSoundVisual = &panel;
  // Every routed id is a command of the menus, and none is routed twice.
  for (size_t i = 0; i < kCommandRouteCount; ++i) {
    EXPECT_NE(kCommandRoutes[i].action, nullptr);
    for (size_t j = i + 1; j < kCommandRouteCount; ++j)
      EXPECT_NE(kCommandRoutes[i].id, kCommandRoutes[j].id);
  }

  // The map's path commands, the room viewer's edit and the open-files command
  // without their targets: skipped, and every command still reaches the panel.
  const uint16_t ids[] = {kCmdMapSetPath, kCmdMapDeletePath, kCmdOpenMp3Files, kCmdEditProgramEntry,
                          40083, 40187, 12000, 41001};
  for (uint16_t id : ids) Send(WM_COMMAND, id);
  EXPECT_EQ(panel.commands, std::vector<uint32_t>(std::begin(ids), std::end(ids)));

  // Open files goes to the controller, whose chooser (cancelled here) is
  // owned by the window.
  std::vector<std::string> titles;
  SetChooserTestHook([&](const ChooserRequest& r, ChooserAnswer*) {
    titles.push_back(r.title);
    return false;
  });
  gPlayerController = CreatePlayerController(nullptr);
  ASSERT_NE(gPlayerController, nullptr);
  Send(WM_COMMAND, kCmdOpenMp3Files);
  delete gPlayerController;
  gPlayerController = nullptr;
  SetChooserTestHook(nullptr);
  EXPECT_EQ(titles, std::vector<std::string>{"Open Audio File"});
  // The accelerator commands never come here.
  panel.commands.clear();
  Send(WM_COMMAND, kCmdToggleSound);
  Send(WM_COMMAND, kCmdHelp);
  EXPECT_TRUE(panel.commands.empty());
  gHelpVisible = 0;
}

TEST_F(DispatchTest, ALeftReleaseSelectsTheUnitsUnderThePress) {
  gWorld.shownUnitCount = 2;
  gWorld.drawnRects[0] = {100, 100, 200, 180};
  gWorld.drawnRects[1] = {400, 300, 410, 310};  // narrow: a 20-pixel box round its centre
  struct Case {
    int downX, downY, upX, upY;
    int32_t selected;
  } cases[] = {
      {150, 140, 500, 400, 1},   // where the press was counts, not the release
      {111, 140, 150, 140, 1},   // inside the 10 % margin
      {109, 140, 150, 140, 0},   // in the margin
      {413, 305, 500, 400, 1},   // the narrow unit's box reaches past its rectangle
      {420, 305, 500, 400, 0},
      {300, 250, 300, 250, 0},   // nothing there: the pick is answered with none
  };
  for (const Case& c : cases) {
    gWorld.selectedCount = -1;
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(c.downX, c.downY));
    Send(WM_LBUTTONUP, 0, MakeLParam(c.upX, c.upY));
    EXPECT_EQ(gWorld.selectedCount, c.selected) << c.downX << "," << c.downY;
  }
  gWorld.shownUnitCount = 0;
}

TEST_F(DispatchTest, RightClickMenuOnTheTacticalMapOnly) {
  ASSERT_NE(gTacticalMap, nullptr);
  gTacticalMap->screenWidth = 640;
  gTacticalMap->screenHeight = 480;
  gTacticalMap->windowWidth = 160;  // the map: x 480..639, y 0..119
  gTacticalMap->windowHeight = 120;
  std::vector<std::string> shown;
  uint32_t pick = 0;
  SetPopupMenuTestHook([&](MenuHandle menu) {
    std::string items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
      items += (GetMenuItemId(menu, i) ? GetMenuItemText(menu, i) : std::string("-")) + "|";
    shown.push_back(items);
    return pick;
  });
  struct Case {
    int x, y, editMode, roomMode, panelState;
    bool menu;
  } cases[] = {
      {600, 50, 0, 1, 0, true},   {481, 0, 0, 1, 0, true},   {639, 119, 0, 1, 0, true},
      {480, 50, 0, 1, 0, false},  {600, 120, 0, 1, 0, false}, {100, 300, 0, 1, 0, false},
      {600, 50, 2, 1, 0, false},  // a map in a click mode has no menu
      {600, 50, 0, 0, 0, false},  // the hidden editor's mode
      {600, 50, 0, 1, 1, false},  // the room viewer shows its panel
  };
  for (const Case& c : cases) {
    shown.clear();
    gTacticalMap->editMode = c.editMode;
    gRoomMode = c.roomMode;
    gRoomViewer.panelState = c.panelState;
    Send(WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(c.x, c.y));
    Send(WM_RBUTTONUP, 0, MakeLParam(c.x, c.y));
    ASSERT_EQ(shown.size(), c.menu ? 1u : 0u) << c.x << "," << c.y;
    if (c.menu) {
      EXPECT_EQ(shown[0], "-|Set path|Delete path|-|OpenMp3Files|");
    }
    EXPECT_EQ(gInput.clickX[2], c.x);
  }
  // The chosen item comes back as a command once the menu is gone.
  gTacticalMap->editMode = 0;
  gRoomMode = 1;
  gRoomViewer.panelState = 0;
  while (PostedCommand()) {
  }
  pick = kCmdMapDeletePath;
  Send(WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(600, 50));
  EXPECT_EQ(PostedCommand(), kCmdMapDeletePath);
  pick = 0;  // dismissed
  Send(WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(600, 50));
  EXPECT_EQ(PostedCommand(), 0u);
}

TEST_F(DispatchTest, NothingIsForwardedOnceTheCloseWasGranted) {
  gSettings->ignoreKeys = 0;
  // The scene's teardown deletes the panel; its record outlives it.
  struct CountingPanel : PanelDouble {
    explicit CountingPanel(int* heard) : heard_(heard) {}
    int HandleMouse(WindowHandle, uint32_t, WParam, LParam) override { return ++*heard_, 0; }
    int* heard_;
  };
  int heard = 0;
  gSoundVisual = new CountingPanel(&heard);
  Send(WM_KEYDOWN, 'Q');
  EXPECT_TRUE(IsWindowAlive(window));
  EXPECT_EQ(heard, 1);
  gWorld.selectedCount = 5;
  Send(WM_LBUTTONUP, 0, MakeLParam(300, 300));  // the second event closes
  EXPECT_FALSE(IsWindowAlive(window));
  EXPECT_FALSE(gWorld.IsLive());
  EXPECT_EQ(gSoundVisual, nullptr);
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(gInput.leftButtonReleased, 0);
}

}  // namespace
