// The panels the house step draws: the drag panel keeps a dragged object on
// the floor and the cursor on it, the turn panel keeps its limits, the
// message panel fades out over its time, the ring panel draws its arc. On
// the demo house, drawn through RoomViewer::RenderHouse on a real device.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dataset/demo_house.h"
#include "dataset/file_writers.h"
#include "frame/device_objects.h"
#include "frame/input_state.h"
#include "frame/texture_registry.h"
#include "platform/sys/paths.h"
#include "roomview/model_cache.h"
#include "roomview/room_object.h"
#include "roomview/room_viewer.h"
#include "roomview/static_mesh.h"
#include "tests/roomview/demo_house_scene.h"
#include "tests/world/offscreen_framework.h"
#include "world/camera.h"
#include "world/frame_clock.h"
#include "world/scene_world.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 320, kHeight = 240;

class PanelTest : public DemoHouseScene {
 protected:
  void SetUp() override {
    OpenDemoHouse("room_panels", kWidth, kHeight);
    gInput = InputState();
  }
  void TearDown() override {
    RoomViewer& v = gRoomViewer;
    v.panelState = 0;
    v.dragging = 0;
    v.messageActive = 0;
    v.messageTexture.reset();
    gMessageElapsed = 0;
    gInput = InputState();
    CloseDemoHouse();
  }

  // One house frame with the eye at (x, 1.2, z) over the house origin,
  // looking along +z (heading 0), ms after the last.
  void Frame(float x, float z, uint32_t ms = 20) {
    gCamera->yaw = 0.0f;
    gCamera->pitch = 0.0f;
    DrawHouseFrame({x, 1.2f, z}, {x, 1.2f, z + 1}, 0xFFFFFFFF, ms);
  }

  RoomObject* FirstOfModel(int model) {
    for (int i = 1; i <= gRoomViewer.objectCount; ++i)
      if (gRoomViewer.Object(i)->model == model) return gRoomViewer.Object(i);
    return nullptr;
  }

  uint32_t Pixel(int x, int y) { return off_.BackPixel(x, y); }

};

// The hall's table (model 9): on the floor, in front of an eye at z 1.2.
constexpr int kTable = 9;
constexpr float kEyeX = 2.5f, kEyeZ = 1.2f;

TEST_F(PanelTest, DraggingSlidesTheObjectAlongTheFloorUnderTheCursor) {
  Frame(kEyeX, kEyeZ);
  RoomViewer& v = gRoomViewer;
  RoomObject* table = FirstOfModel(kTable);
  ASSERT_NE(table, nullptr);
  const float half = v.modelTable[kTable]->boundsMax.y;
  table->flags |= kObjectDraggable;
  const Vector3 start = table->position;
  ASSERT_NEAR(start.y - half, 0.0f, 1e-3);  // standing on the hall's floor

  v.panelState = 3;
  v.dragTarget = table;
  gInput.leftButtonDown = 1;
  gInput.mouseX = 160, gInput.mouseY = 120;
  Frame(kEyeX, kEyeZ);
  // The first frame only takes hold; the cursor goes to the object's origin.
  EXPECT_EQ(v.dragging, 1);
  EXPECT_EQ(v.panelState, 3);
  EXPECT_FLOAT_EQ(table->position.x, start.x);
  const float heldX = v.lastMouseX, heldY = v.lastMouseY;
  EXPECT_NEAR(heldX, kWidth / 2.0f, 2.0f);  // straight ahead of the eye
  EXPECT_GT(heldY, kHeight / 2.0f);         // below the eye's height
  EXPECT_EQ(gInput.mouseX, static_cast<int>(heldX));
  EXPECT_EQ(gInput.mouseY, static_cast<int>(heldY));
  // Held still, it stays.
  Frame(kEyeX, kEyeZ);
  EXPECT_FLOAT_EQ(table->position.x, start.x);
  EXPECT_FLOAT_EQ(table->position.z, start.z);

  // A hundred pixels right with the heading 0: one unit along x, on the floor.
  gInput.mouseX = static_cast<int>(heldX) + 100;
  gInput.mouseY = static_cast<int>(heldY);
  Frame(kEyeX, kEyeZ);
  EXPECT_NEAR(table->position.x, start.x + 1.0f, 1e-4);
  EXPECT_NEAR(table->position.z, start.z, 1e-4);
  EXPECT_NEAR(table->position.y, start.y, 1e-4);
  // The cursor follows the object to its new place on the screen.
  EXPECT_GT(v.lastMouseX, heldX + 20.0f);

  // Sunk into the floor, it is lifted back onto it while held.
  table->position.y -= 0.3f;
  const Vector3 sunk = table->position;
  for (int i = 0; i < 15; ++i) Frame(kEyeX, kEyeZ);
  EXPECT_NEAR(table->position.y - half, 0.0f, 0.01f);
  EXPECT_NEAR(table->position.x, sunk.x, 1e-4);  // no drift while the mouse rests
  EXPECT_NEAR(table->position.z, sunk.z, 1e-4);

  // Dragged so far that its origin leaves the window: the move is taken back.
  const Vector3 before = table->position;
  gInput.mouseX += 3000;
  Frame(kEyeX, kEyeZ);
  EXPECT_FLOAT_EQ(table->position.x, before.x);
  EXPECT_FLOAT_EQ(table->position.z, before.z);

  // The release's click ends the panel.
  gInput.leftButtonDown = 0;
  gInput.leftButtonReleased = 1;
  Frame(kEyeX, kEyeZ);
  EXPECT_EQ(v.panelState, 0);
  EXPECT_EQ(v.dragging, 0);
  EXPECT_EQ(gInput.leftButtonReleased, 1);  // left for the mouse step
}

TEST_F(PanelTest, DrawnRectanglesPickWhatIsOnScreenAndTheSelectionShowsItsLine) {
  Frame(kEyeX, kEyeZ);
  RoomViewer& v = gRoomViewer;
  RoomObject* table = FirstOfModel(kTable);
  ASSERT_NE(table, nullptr);
  // The table's rectangle holds the screen point of its origin.
  off_.Device()->SetTransform(plat::D3DTRANSFORMSTATE_PROJECTION,
                              MakePerspective(v.eyeHeight * 0.1f, 50.0f, gFieldOfView));
  table->SetDragTransform(off_.Device());
  int sx = 0, sy = 0;
  v.ProjectToScreen(off_.Device(), 0, 0, 0, &sx, &sy);
  Frame(kEyeX, kEyeZ);
  int found = -1;
  for (int i = 0; i < v.drawnCount; ++i)
    if (v.drawnObjects[static_cast<size_t>(i)] == table) found = i;
  ASSERT_GE(found, 0);
  const auto& r = v.drawnRects[static_cast<size_t>(found)];
  EXPECT_LT(r[0], sx);
  EXPECT_GT(r[2], sx);
  EXPECT_LT(r[1], sy);
  EXPECT_GT(r[3], sy);
  // Editor tool 2 and a click there select it; the next frame prints its line.
  gInput.editTool = 2;
  gInput.clickX[0] = gInput.clickX[1] = sx;
  gInput.clickY[0] = gInput.clickY[1] = sy;
  gInput.leftButtonReleased = 1;
  gRoomMode = 1;
  v.UpdateMouse();
  ASSERT_GE(v.candidateCount, 1);
  EXPECT_EQ(v.SelectedObject(), table);
  gFrameTimer.debugText[0] = '\0';
  Frame(kEyeX, kEyeZ);
  char expected[64];
  std::snprintf(expected, sizeof expected, "Sel type=0009 anim=0000 x=%.2f", table->position.x);
  EXPECT_EQ(std::string(gFrameTimer.debugText.get()).rfind(expected, 0), 0u) << gFrameTimer.debugText.get();
  v.candidateCount = 0;
}

TEST_F(PanelTest, TheEndOfADragExtendsAHighlightedObjectsLife) {
  Frame(kEyeX, kEyeZ);
  RoomViewer& v = gRoomViewer;
  RoomObject* table = FirstOfModel(kTable);
  ASSERT_NE(table, nullptr);
  struct Case {
    uint32_t flags;
    int32_t expiry, after;
  };
  for (const Case& c : {Case{0x05, 20000, 30000}, Case{0x01000005, 20000, 0},
                        Case{0x80000005u, 20000, 0}, Case{0x04, 20000, 20000}}) {
    table->flags = c.flags;
    table->expiry = c.expiry;
    v.panelState = 3;
    v.dragTarget = table;
    gInput.leftButtonDown = 0;
    gInput.leftButtonReleased = 1;
    Frame(kEyeX, kEyeZ, 0);
    EXPECT_EQ(v.panelState, 0);
    EXPECT_EQ(table->expiry, c.after) << std::hex << c.flags;
  }
  // Without flag 0x04 while walking, or without an object, it closes at once.
  table->flags = 0;
  v.panelState = 3;
  EXPECT_EQ(v.DragObject(table, off_.Device()), 1);
  EXPECT_EQ(v.panelState, 0);
  v.panelState = 3;
  EXPECT_EQ(v.DragObject(nullptr, off_.Device()), 1);
  EXPECT_EQ(v.panelState, 0);
}

TEST_F(PanelTest, TurningKeepsItsLimits) {
  Frame(kEyeX, kEyeZ);
  RoomViewer& v = gRoomViewer;
  RoomObject* table = FirstOfModel(kTable);
  ASSERT_NE(table, nullptr);
  table->flags |= kObjectDraggable;
  struct Case {
    int32_t programIndex;
    float scaleX;
    int dx, dy;  // mouse pixels per frame
    float x, z;  // rotation about x and z after ten frames
  };
  const Case cases[] = {
      // A linked object tilts about z only, within 0.02 to 1.5.
      {1, 1.0f, 500, -1000, 0.0f, 1.5f},
      {1, 1.0f, 0, 1000, 0.0f, 0.02f},
      // Any other tilts about x up to its scale x and back to -0.9, about z freely.
      {0, 0.5f, 100, 0, 0.5f, 0.0f},
      {0, 1.0f, -100, 100, -0.9f, -10.0f},
      {0, 2.0f, 10, 0, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    table->rotation[1] = table->rotation[2] = 0.0f;
    table->programIndex = c.programIndex;
    table->scale.x = c.scaleX;
    v.panelState = 4;
    v.hovered = table;
    v.dragging = 0;
    gInput = InputState();
    gInput.leftButtonDown = 1;
    for (int i = 0; i <= 10; ++i) {
      gInput.mouseX = 100 + i * c.dx, gInput.mouseY = 100 + i * c.dy;
      ASSERT_EQ(v.TurnObject(table, off_.Device()), 0);
    }
    EXPECT_NEAR(table->rotation[1], c.x, 1e-4) << c.dx << "," << c.dy;
    EXPECT_NEAR(table->rotation[2], c.z, 1e-4) << c.dx << "," << c.dy;
    EXPECT_EQ(v.panelState, 4);
    // A click closes it.
    gInput.leftButtonDown = 0;
    gInput.leftButtonReleased = 1;
    EXPECT_EQ(v.TurnObject(table, off_.Device()), 0);
    EXPECT_EQ(v.panelState, 0);
    EXPECT_EQ(v.dragging, 0);
  }
  // An object that cannot be turned closes the panel at once with the arrow.
  table->flags &= ~kObjectDraggable;
  v.panelState = 4;
  gCursorKind = 2;
  EXPECT_EQ(v.TurnObject(table, off_.Device()), 1);
  EXPECT_EQ(v.panelState, 0);
  EXPECT_EQ(gCursorKind, 1);
}

TEST_F(PanelTest, TheMessageFadesOutOverItsTimeAndLetsGoOfItsPicture) {
  Frame(kEyeX, kEyeZ);
  RoomViewer& v = gRoomViewer;
  plat::Device3D& d = *off_.Device();
  EXPECT_EQ(v.DrawMessagePanel(&d), 1);  // inactive
  plat::SurfaceDesc desc;
  desc.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
  desc.caps = plat::DDSCAPS_TEXTURE;
  desc.width = desc.height = 8;
  desc.pixelFormat = plat::PixelFormatOf(plat::PixelLayout::kRgb565);
  ASSERT_EQ(plat::Surface::Create(desc, &v.messageTexture), plat::kOk);
  v.messageTexture->ColorFill(nullptr, 0xFFFFu);
  v.messageActive = 1;
  v.messageDuration = 1000;
  // The first frame counts at most 50 ms.
  gFrameTimer.deltaMs = 300;
  ASSERT_EQ(d.BeginScene(), plat::kOk);
  EXPECT_EQ(v.DrawMessagePanel(&d), 0);
  ASSERT_EQ(d.EndScene(), plat::kOk);
  EXPECT_EQ(gMessageElapsed, 50);
  // The panel shows in the frame, brighter at the start than near the end.
  auto brightness = [&] {
    Frame(kEyeX, kEyeZ, 0);
    uint32_t sum = 0;
    for (int x = 0; x < kWidth; x += 16) {
      const uint32_t p = Pixel(x, kHeight / 2);
      sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    }
    return sum;
  };
  v.messageActive = 0;
  const uint32_t without = brightness();
  v.messageActive = 1;
  const uint32_t early = brightness();
  gMessageElapsed = 900;
  const uint32_t late = brightness();
  EXPECT_GT(early, without);
  EXPECT_GT(early, late);
  // Past its time it closes and releases its picture.
  gFrameTimer.deltaMs = 200;
  ASSERT_EQ(d.BeginScene(), plat::kOk);
  EXPECT_EQ(v.DrawMessagePanel(&d), 1);
  ASSERT_EQ(d.EndScene(), plat::kOk);
  EXPECT_EQ(v.messageActive, 0);
  EXPECT_EQ(gMessageElapsed, 0);
  EXPECT_EQ(v.messageTexture, nullptr);
}

TEST_F(PanelTest, TheRingDrawsItsArcByTheMouse) {
  RoomViewer& v = gRoomViewer;
  auto shot = [&] {
    Frame(kEyeX, kEyeZ);
    plat::Surface& back = *off_.framework.backBuffer;
    const uint32_t bytes = plat::BytesPerPixel(back.Layout());
    plat::LockedRect lr;
    EXPECT_EQ(back.Lock(nullptr, &lr), plat::kOk);
    std::vector<uint32_t> p;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        uint32_t v = 0;
        std::memcpy(&v, lr.bits + y * lr.pitch + x * static_cast<int>(bytes), bytes);
        p.push_back(v);
      }
    back.Unlock();
    return p;
  };
  // Pixels that differ from the frame without the ring, left and right of
  // the centre.
  auto changed = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int* left) {
    int n = 0;
    *left = 0;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) ++n, *left += static_cast<int>(i % kWidth) < kWidth / 2;
    return n;
  };
  v.panelState = 0;
  const auto none = shot();
  v.panelState = 8;
  v.ringAngle = 0.2f;
  v.ringTurn = 0.3f;
  gInput.mouseX = kWidth / 8, gInput.mouseY = kHeight / 2;
  const auto ring = shot();
  EXPECT_EQ(gCursorKind, 0);
  int left = 0;
  const int n = changed(none, ring, &left);
  EXPECT_GT(n, 5);
  EXPECT_EQ(left, n);  // all of it by the mouse, left of the centre
  // A straight arc (angle 0) has no centre: nothing is drawn, nothing breaks.
  v.ringAngle = 0.0f;
  EXPECT_EQ(changed(none, shot(), &left), 0);
}

}  // namespace
