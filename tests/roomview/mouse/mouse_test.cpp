// The viewer's mouse step as the frame runs it, with no house: it consumes
// the click and (while the button is held) the move, and the editor's mode
// switch sets the room mode; selection and the drag edit over drawn objects.
#include <gtest/gtest.h>

#include "frame/input_state.h"
#include "roomview/room_object.h"
#include "roomview/room_viewer.h"
#include "world/frame_road.h"
#include "world/scene_world.h"

namespace {

class MouseStep : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {gRoomMode, gWorld.editRadius, gWorld.editHeight, gEditOptionM1};
    gInput = InputState();
  }
  void TearDown() override {
    gRoomMode = saved_[0], gWorld.editRadius = saved_[1], gWorld.editHeight = saved_[2];
    gEditOptionM1 = saved_[3];
    gInput = InputState();
    gRoomViewer.drawnObjects.clear();
    gRoomViewer.drawnRects.clear();
    gRoomViewer.candidates.clear();
    gRoomViewer.candidateCount = 0;
    gRoomViewer.hovered = nullptr;
    gRoomViewer.brushMode = 1;
  }
  // The step the program's frame runs.
  static void Step() {
    FrameContext f;
    const FrameHooks hooks = DefaultFrameHooks();
    ASSERT_NE(hooks.roomMouse, nullptr);
    hooks.roomMouse(f);
  }
  std::array<int, 4> saved_{};
};

TEST_F(MouseStep, WithoutAHouseItConsumesClicksAndSwitchesModes) {
  gRoomMode = 1;
  gInput.leftButtonReleased = 1;
  Step();
  EXPECT_EQ(gInput.leftButtonReleased, 0);
  EXPECT_EQ(gRoomViewer.hovered, nullptr);
  // Held and moved: the move is taken, nothing else happens this frame.
  gInput.leftButtonDown = 1;
  gInput.mouseMoved = 1;
  gInput.leftButtonReleased = 1;
  Step();
  EXPECT_EQ(gInput.mouseMoved, 0);
  EXPECT_EQ(gInput.leftButtonReleased, 1);
  // Right button, tool 0, option h 4, option r 2: animation edit, kept after release.
  gInput = InputState();
  gInput.rightButtonDown = 1;
  gWorld.editHeight = 4, gWorld.editRadius = 2;
  Step();
  EXPECT_EQ(gRoomMode, 2);
  EXPECT_EQ(gRoomViewer.brushMode, 2);
  gInput.rightButtonDown = 0;
  gWorld.editRadius = 0;
  Step();
  EXPECT_EQ(gRoomMode, 2);
  // With a panel open nothing is touched.
  gRoomViewer.panelState = 1;
  gInput.leftButtonReleased = 1;
  Step();
  EXPECT_EQ(gInput.leftButtonReleased, 1);
  gRoomViewer.panelState = 0;
}

TEST_F(MouseStep, HoverSelectionAndTheDragEdit) {
  RoomObject link, chair, tiny;
  link.model = kObjectProgramLink;
  chair.model = 12;
  tiny.model = kObjectPlain;
  gRoomViewer.drawnObjects = {&chair, &link, &tiny};
  gRoomViewer.drawnRects = {{0, 0, 100, 100}, {40, 40, 60, 60}, {200, 200, 202, 202}};
  gRoomMode = 1;
  // Only special kinds hover: the link, not the chair around it.
  gInput.mouseX = gInput.mouseY = 50;
  Step();
  EXPECT_EQ(gRoomViewer.hovered, &link);
  // A rectangle two pixels wide shrinks to nothing.
  gInput.mouseX = gInput.mouseY = 201;
  Step();
  EXPECT_EQ(gRoomViewer.hovered, nullptr);
  // Tool 2 selects by the press point, not the release point.
  gInput.editTool = 2;
  gInput.clickX[0] = gInput.clickY[0] = 10;  // press over the chair only
  gInput.clickX[1] = gInput.clickY[1] = 50;
  gInput.leftButtonReleased = 1;
  gInput.mouseX = gInput.mouseY = 300;
  Step();
  ASSERT_EQ(gRoomViewer.candidateCount, 1);
  EXPECT_EQ(gRoomViewer.candidates[0], &chair);
  // Drag edit, option m1 = 1: fifty pixels right move it 0.5 along x.
  gRoomMode = 3;
  gInput.editTool = 0;
  gEditOptionM1 = 1;
  gInput.leftButtonDown = 1;
  gInput.mouseX = 100;
  Step();
  gInput.mouseX = 150;
  Step();
  EXPECT_FLOAT_EQ(chair.position.x, 0.5f);
}

}  // namespace
