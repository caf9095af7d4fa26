// The demo house drawn through RoomViewer::RenderHouse as the scene draws a
// house map object, with the eye walking in the hall: the hall is drawn with
// its closed doors blocking the walk; coming near the bedroom door opens it
// (its swing shows the bedroom behind) and the portal walk enters the bedroom.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "dataset/demo_house.h"
#include "dataset/file_writers.h"
#include "frame/device_objects.h"
#include "frame/input_state.h"
#include "frame/shell.h"
#include "frame/texture_registry.h"
#include "platform/sys/paths.h"
#include "roomview/icon_panel.h"
#include "roomview/model_cache.h"
#include "roomview/program_launcher.h"
#include "roomview/room_object.h"
#include "roomview/room_viewer.h"
#include "tests/roomview/demo_house_scene.h"
#include "tests/world/offscreen_framework.h"
#include "world/camera.h"
#include "world/frame_clock.h"
#include "world/scene_world.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 320, kHeight = 240;

struct Rgb {
  int r = 0, g = 0, b = 0;
  int Sum() const { return r + g + b; }
};

class HouseRenderTest : public DemoHouseScene {
 protected:
  void SetUp() override {
    OpenDemoHouse("house_render", kWidth, kHeight);
  }
  void TearDown() override { CloseDemoHouse(); }

  // One house frame with the eye at (x, 1.2, z) over the house origin,
  // looking along +x, 100 ms after the last.
  void Frame(float x, float z) { DrawHouseFrame({x, 1.2f, z}, {x + 1, 1.2f, z}, 0xFFFFFFFF, 100); }

  Rgb Pixel(int x, int y) {
    const uint32_t v = off_.BackPixel(x, y);
    if (plat::BytesPerPixel(off_.framework.backBuffer->Layout()) == 2)
      return {int((v >> 11) & 31) * 255 / 31, int((v >> 5) & 63) * 255 / 63, int(v & 31) * 255 / 31};
    return {int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
  }

  RoomObject* Door1() {
    for (int i = 1; i <= gRoomViewer.objectCount; ++i)
      if (gRoomViewer.Object(i)->model == 22) return gRoomViewer.Object(i);
    return nullptr;
  }

};

TEST_F(HouseRenderTest, TheBedroomDoorOpensAsTheEyeComesNear) {
  // Far from the door (2.6 away on x): the hall alone, the door closed.
  Frame(3.4f, 2.5f);
  ASSERT_EQ(gRoomViewer.modelCount, 19);
  RoomObject* door = Door1();
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(gRoomViewer.walk.roomCount, 1);
  EXPECT_EQ(gRoomViewer.walk.rooms[0]->model, 5);
  EXPECT_EQ(door->animState, kDoorClosed);
  EXPECT_GE(gRoomViewer.drawnCount, 3);  // the hall, the door, the floor lamp
  // Walls, floor and ceiling fill the frame: only the chinks round the closed
  // door show the undrawn bedroom.
  int black = 0;
  for (int y = 0; y < kHeight; y += 8)
    for (int x = 0; x < kWidth; x += 8) black += Pixel(x, y).Sum() == 0;
  EXPECT_LT(black, 12);
  const Rgb closed = Pixel(kWidth / 2, kHeight / 2 + 10);  // the door's leaf

  // Within reach: it opens over a second and stays open.
  Frame(5.0f, 2.5f);
  EXPECT_EQ(door->animState, kDoorOpening);
  for (int i = 0; i < 12; ++i) Frame(5.0f, 2.5f);
  EXPECT_EQ(door->animState, kDoorOpen);
  // The walk goes through the open door into the bedroom, and the doorway
  // shows the bedroom, not the leaf.
  ASSERT_EQ(gRoomViewer.walk.roomCount, 2);
  EXPECT_EQ(gRoomViewer.walk.rooms[1]->model, 6);
  const Rgb open = Pixel(kWidth / 2, kHeight / 2 + 10);
  EXPECT_GT(std::abs(open.r - closed.r) + std::abs(open.g - closed.g) + std::abs(open.b - closed.b), 30);

  // Each house frame sizes the tactical map's window beside the house.
  static int32_t mapWidth = -1, mapHeight = -1;
  gSetHouseMapWindow = [](int32_t w, int32_t h) { mapWidth = w, mapHeight = h; };
  Frame(5.0f, 2.5f);
  EXPECT_EQ(mapWidth, 150);
  EXPECT_EQ(mapHeight, 150);
  gHouseMapShown = 0;
  Frame(5.0f, 2.5f);
  EXPECT_EQ(mapWidth, 0);
  gHouseMapShown = 1;
  gSetHouseMapWindow = nullptr;

  // Walking away closes it again.
  Frame(3.0f, 2.5f);
  EXPECT_EQ(door->animState, kDoorClosing);
  for (int i = 0; i < 12; ++i) Frame(3.0f, 2.5f);
  EXPECT_EQ(door->animState, kDoorClosed);
  EXPECT_EQ(gRoomViewer.walk.roomCount, 1);
}

// The icon board over the hall: the icon under the cursor is hovered; a click on it starts its program, which here
// cannot start, so the not-found panel fades in; its OK button closes it.
TEST_F(HouseRenderTest, IconBoardAndNotFoundPanel) {
  Frame(3.4f, 2.5f);  // loads the house, which turns the camera to its start pose
  ASSERT_EQ(gRoomViewer.programCount, 5);
  // The panels stand in front of the camera's angles: it looks along +x too.
  gCamera->yaw = -1.5707964f;
  gCamera->pitch = gCamera->roll = 0;
  Frame(3.4f, 2.5f);
  ASSERT_EQ(gBackBufferWidth, kWidth);
  // The cursor over cell (1, 1) of the board, which stands 6.0 away.
  const float u = std::tan(gFieldOfView / 2.0f) * 2.0f * 6.0f;
  auto point = [&](float bx, float by) {
    gInput.mouseX = static_cast<int>(kWidth / 2.0f + bx * kWidth / u);
    gInput.mouseY = static_cast<int>(kHeight / 2.0f - by * kWidth / u);
  };
  point(0.3f, 0.8f);
  const Rgb before = Pixel(gInput.mouseX, gInput.mouseY);  // the hall, no board
  gRoomViewer.panelState = 6;
  for (int i = 0; i < 30; ++i) Frame(3.4f, 2.5f);  // the icons settle
  EXPECT_EQ(gIconPanel.boardOpen, 1);
  EXPECT_EQ(gIconPanel.hoveredIcon, 6);
  const Rgb hovered = Pixel(gInput.mouseX, gInput.mouseY);  // the board covers the hall
  EXPECT_GT(std::abs(hovered.r - before.r) + std::abs(hovered.g - before.g) + std::abs(hovered.b - before.b), 30);

  // Icon 6 shows entry 5; its program cannot start.
  point(0.3f, 0.8f);
  Frame(3.4f, 2.5f);
  ASSERT_EQ(gIconPanel.ProgramOf(6), 5);
  gRoomViewer.programs[5]->commandLine = "no-such-program-here";
  gInput.leftButtonDown = 1;
  Frame(3.4f, 2.5f);
  gInput.leftButtonDown = 0;
  gInput.leftButtonReleased = 1;
  Frame(3.4f, 2.5f);
  EXPECT_EQ(gInput.leftButtonReleased, 0);
  ASSERT_EQ(gRoomViewer.panelState, 2);
  EXPECT_EQ(gRoomViewer.missingProgram, gRoomViewer.programs[5].get());
  for (int i = 0; i < 6; ++i) Frame(3.4f, 2.5f);
  EXPECT_EQ(gNotFoundPanel.fadeMs, 500);
  EXPECT_EQ(gNotFoundPanel.closing, 0);
  // OK lies 0.2 to 0.6 across and 1.4 to 1.8 down from the panel's corner.
  const float d = gNotFoundPanel.py + 4.0f, v = std::tan(gFieldOfView / 2.0f) * 2.0f * d;
  gInput.mouseX = static_cast<int>(kWidth / 2.0f + (gNotFoundPanel.px + 0.4f) * kWidth / v);
  gInput.mouseY = static_cast<int>(kHeight / 2.0f - (gNotFoundPanel.py - 1.6f) * kWidth / v);
  Frame(3.4f, 2.5f);
  EXPECT_EQ(gNotFoundPanel.hotButton, 1);
  gInput.leftButtonReleased = 1;
  Frame(3.4f, 2.5f);
  EXPECT_EQ(gNotFoundPanel.closing, 1);
  for (int i = 0; i < 8 && gRoomViewer.panelState == 2; ++i) Frame(3.4f, 2.5f);
  EXPECT_EQ(gRoomViewer.panelState, 0);
  EXPECT_EQ(gRoomViewer.missingProgram, nullptr);
}

}  // namespace
