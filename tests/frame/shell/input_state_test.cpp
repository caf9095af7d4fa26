// The input state the scene reads: held keys, editor keys, the mouse and clicks.
#include "shell_fixture.h"

using namespace plat;

namespace {

class InputStateTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // Must come after the base SetUp, which sets it to 0.
    gSettings->ignoreKeys = 1;  // the state, not the close rule, is under test here
  }
  void Press(uint32_t vk) { Send(WM_KEYDOWN, vk); }
  void Release(uint32_t vk) { Send(WM_KEYUP, vk); }
  void Tap(uint32_t vk) {
    Press(vk);
    Release(vk);
  }
};

// The flag is a pointer to member, so that one loop can check a different field of gInput for each
// key.
struct HeldCase {
  uint32_t vk;
  int32_t InputState::*flag;
};

TEST_F(InputStateTest, HeldFlagsFollowTheirKeys) {
  const HeldCase cases[] = {
      {VK_SHIFT, &InputState::shiftHeld},        {VK_INSERT, &InputState::insertHeld},
      {VK_DELETE, &InputState::deleteHeld},      {VK_HOME, &InputState::homeHeld},
      {VK_END, &InputState::endHeld},            {VK_LEFT, &InputState::leftHeld},
      {VK_RIGHT, &InputState::rightHeld},        {VK_NUMPAD0 + 4, &InputState::numpad4Held},
      {VK_NUMPAD0 + 6, &InputState::numpad6Held}, {VK_CONTROL, &InputState::ctrlHeld},
      {VK_UP, &InputState::upHeld},              {VK_DOWN, &InputState::downHeld},
      {VK_PRIOR, &InputState::pageUpHeld},       {VK_NEXT, &InputState::pageDownHeld},
      {VK_F3, &InputState::f3Held},              {VK_F4, &InputState::f4Held},
      {'M', &InputState::mHeld},
  };
  for (const auto& c : cases) {
    Press(c.vk);
    EXPECT_EQ(gInput.*c.flag, 1) << c.vk;
    Release(c.vk);
    EXPECT_EQ(gInput.*c.flag, 0) << c.vk;
  }
  // The released flags outlast the release itself: F3's is still set after F4 and M were pressed
  // and released. A new press of the key clears its flag, as M shows below.
  EXPECT_EQ(gInput.f3Released, 1);
  EXPECT_EQ(gInput.f4Released, 1);
  EXPECT_EQ(gInput.mReleased, 1);
  Press('M');
  EXPECT_EQ(gInput.mReleased, 0);
  // Key releases answer 0, everything else 1.
  EXPECT_EQ(Send(WM_KEYUP, 'M'), 0);
  EXPECT_EQ(Send(WM_KEYDOWN, 'Z'), 1);
}

TEST_F(InputStateTest, EditorToolsAndTheirOptions) {
  const struct {
    uint32_t vk;
    int32_t tool;
  } tools[] = {{'0', 0}, {'5', 5}, {'9', 9}, {VK_SUBTRACT, 10}, {VK_ADD, 11}, {'1', 1}};
  // Digits choose the tool of the same number, numpad minus chooses 10 and numpad plus 11. The
  // last row goes back from 11 to 1.
  for (const auto& t : tools) {
    Tap(t.vk);
    EXPECT_EQ(gInput.editTool, t.tool);
  }

  Tap('4');
  // The scene outlives a single test and SetUp does not reset these values, so the test compares
  // with what it finds.
  int32_t height = gWorld.editHeight;
  Tap('A');
  Tap('A');
  Tap('S');
  // Under tool 4, A raises the height and S lowers it: two up and one down leave +1.
  EXPECT_EQ(gWorld.editHeight, height + 1);
  Tap('5');
  int32_t radius = gWorld.editRadius;
  Press('A');
  Press('A');  // auto-repeat acts each time
  EXPECT_EQ(gWorld.editRadius, radius + 2);
  // The same two keys now act on another value, because the chosen tool decides what A and S
  // change.
  Tap(VK_ADD);
  int32_t m3 = gEditOptionM3;
  Tap('S');
  EXPECT_EQ(gEditOptionM3, m3 - 1);
  Tap('2');  // a tool without an option
  int32_t m1 = gEditOptionM1;
  Tap('A');
  EXPECT_EQ(gEditOptionM1, m1);
  // The radius was last changed under tool 5; it must not move when A is pressed under a tool
  // without an option.
  EXPECT_EQ(gWorld.editRadius, radius + 2);
}

TEST_F(InputStateTest, ChaseToggleAndCtrlToggles) {
  gInput.chaseMode = 1;
  Tap('F');
  EXPECT_EQ(gInput.chaseMode, 0);
  Tap('F');
  EXPECT_EQ(gInput.chaseMode, 1);

  // SetUp does not reset these two, so each check is made against the value found here.
  int freeFlight = gFreeFlight, noCollision = gNoCollision;
  Press(VK_CONTROL);
  Tap('E');
  EXPECT_EQ(gFreeFlight, !freeFlight);
  Tap('G');
  Tap('G');
  EXPECT_EQ(gNoCollision, noCollision);
  // The toggle acts when the key is released while Ctrl is still held. This press, made with Ctrl
  // down, changes nothing by itself.
  Press('E');
  Release(VK_CONTROL);  // Ctrl released first: the E release does nothing
  Release('E');
  EXPECT_EQ(gFreeFlight, !freeFlight);
}

TEST_F(InputStateTest, MouseMovesClicksAndTheCursorKind) {
  Send(WM_MOUSEMOVE, 0, MakeLParam(100, 50));
  Send(WM_MOUSEMOVE, 0, MakeLParam(110, 45));
  EXPECT_EQ(gInput.mouseX, 110);
  EXPECT_EQ(gInput.mouseY, 45);
  // Deltas are taken from the previous move: 110 - 100 is 10 and 45 - 50 is -5.
  EXPECT_EQ(gInput.mouseDeltaX, 10);
  EXPECT_EQ(gInput.mouseDeltaY, -5);
  EXPECT_EQ(gInput.mouseMoved, 1);
  EXPECT_EQ(gWorld.editMouseX, 110);

  // A mark that shows whether a pick took place: it stays 3 when none is made and becomes 0 when a
  // pick finds nothing.
  gWorld.selectedCount = 3;
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(30, 10));
  EXPECT_EQ(gInput.leftButtonDown, 1);
  // The click slots are 0 for the left press, 1 for the left release, 2 for the right press and 3
  // for the right release.
  EXPECT_EQ(gInput.clickX[0], 30);
  Send(WM_LBUTTONUP, 0, MakeLParam(30, 10));  // the top-left corner selects nothing
  EXPECT_EQ(gInput.leftButtonDown, 0);
  EXPECT_EQ(gInput.leftButtonReleased, 1);
  EXPECT_EQ(gInput.clickY[1], 10);
  EXPECT_EQ(gWorld.selectedCount, 3);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(300, 200));
  EXPECT_EQ(gInput.leftButtonReleased, 0);
  Send(WM_LBUTTONUP, 0, MakeLParam(301, 202));
  EXPECT_EQ(gWorld.selectedCount, 0);  // the pick is answered at once: nothing drawn there

  // Cleared by hand, so that the 1 checked below must come from this right click.
  gWorld.editClickPending = 0;
  Send(WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(40, 41));
  EXPECT_EQ(gInput.rightButtonDown, 1);
  EXPECT_EQ(gInput.clickX[2], 40);
  Send(WM_RBUTTONUP, 0, MakeLParam(42, 43));
  EXPECT_EQ(gInput.rightButtonDown, 0);
  EXPECT_EQ(gInput.rightButtonReleased, 1);
  EXPECT_EQ(gInput.clickX[3], 42);
  EXPECT_EQ(gInput.clickY[3], 43);
  EXPECT_EQ(gWorld.editClickPending, 1);

  // Key releases leave the cursor alone; everything else picks the arrow without a panel.
  gCursorKind = 7;
  Release('Q');
  EXPECT_EQ(gCursorKind, 7);
  Press('Q');
  EXPECT_EQ(gCursorKind, 1);
}

TEST_F(InputStateTest, TabNeverReachesTheInputState) {
  gInput.editTool = 3;
  int before = gInputEventCount;
  // A key press that reaches the input state answers 1, as 'Z' does in the first test, so the 0
  // shows that Tab was stopped earlier.
  EXPECT_EQ(Send(WM_KEYDOWN, VK_TAB), 0);
  EXPECT_EQ(Send(WM_KEYUP, VK_TAB), 0);
  EXPECT_EQ(gInputEventCount, before);
}

}  // namespace
