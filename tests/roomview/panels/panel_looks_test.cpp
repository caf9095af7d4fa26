// How the panels over the house look, on pixels read back from a real
// (hidden-display) device, lit as the scene lights a house (grey ambient
// light, its lights dark): the icon board's cells in their own colours with
// the hovered one apart, and the not-found panel's text white enough to read.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/device_objects.h"
#include "frame/input_state.h"
#include "frame/shell.h"
#include "roomview/icon_panel.h"
#include "roomview/room_viewer.h"
#include "tests/roomview/demo_house_scene.h"
#include "tests/world/offscreen_framework.h"
#include "world/camera.h"
#include "world/frame_clock.h"
#include "world/scene_world.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr float kEyeX = 2.5f, kEyeZ = 1.2f;

struct Rgb {
  int r = 0, g = 0, b = 0;
};

class PanelLooksTest : public DemoHouseScene {
 protected:
  void SetUp() override {
    OpenDemoHouse("panel_looks", kWidth, kHeight);
    gInput = InputState();
    gInput.mouseX = 2, gInput.mouseY = 2;  // over nothing
  }
  void TearDown() override {
    RoomViewer& v = gRoomViewer;
    v.panelState = 0;
    v.missingProgram = nullptr;
    gIconPanel.boardOpen = 0;
    gInput = InputState();
    CloseDemoHouse();
  }

  // One house frame with the eye at (kEyeX, 1.2, kEyeZ) looking along +z,
  // under the light the map-object pass gives a house.
  void Frame(uint32_t ms = 20) {
    gFrameTimer.now += ms;
    gCamera->yaw = gCamera->pitch = 0.0f;
    DrawHouseFrame({kEyeX, 1.2f, kEyeZ}, {kEyeX, 1.2f, kEyeZ + 1}, 0x6E6E6E6E, ms);
  }

  Rgb Pixel(int x, int y) {
    const uint32_t v = off_.BackPixel(x, y);
    if (plat::BytesPerPixel(off_.framework.backBuffer->Layout()) == 2)  // 565
      return {int((v >> 11) & 31) * 255 / 31, int((v >> 5) & 63) * 255 / 63, int(v & 31) * 255 / 31};
    return {int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
  }

  // The screen point of a point on a plane d in front of the eye, in the
  // units the panels map the mouse with.
  void ToScreen(float x, float y, float d, int* sx, int* sy) {
    const float scale = static_cast<float>(gBackBufferWidth) / (2.0f * d * std::tan(gFieldOfView / 2.0f));
    *sx = static_cast<int>(std::lround(gBackBufferWidth / 2.0f + x * scale));
    *sy = static_cast<int>(std::lround(gBackBufferHeight / 2.0f - y * scale));
  }
};

TEST_F(PanelLooksTest, BoardCellsShowTheirOwnColoursAndTheHoveredCellStandsOut) {
  Frame();  // the house loads
  ASSERT_EQ(gBackBufferWidth, kWidth);
  IconPanel& b = gIconPanel;
  for (int32_t& p : b.programIndex) p = 0;  // blank cards: the cells show through
  gRoomViewer.panelState = 6;
  Frame();  // the board opens
  ASSERT_EQ(b.boardOpen, 1);
  // Every icon settled in its cell.
  for (int i = b.pageBase; i < b.pageBase + kIconCellsPerPage; ++i) {
    b.offsetX[i] = b.cellX[i] * kIconCellPitch;
    b.offsetY[i] = b.cellY[i] * kIconCellPitch;
    b.offsetZ[i] = 0;
  }
  const float distance = b.scrollY + 5.5f;
  auto cellCentre = [&](int cx, int cy, int* sx, int* sy) {
    ToScreen(b.scrollX + kIconCellPitch * cx + 0.25f, b.scrollY + kIconCellPitch * cy - 0.25f, distance, sx,
             sy);
  };
  int px, py, qx, qy;
  cellCentre(1, 1, &px, &py);  // a program cell
  cellCentre(4, 1, &qx, &qy);  // a page cell (the link column)
  ASSERT_EQ(b.pageLink[b.cellIcon[b.pageBase + 5 * 1 + 1]], 0);
  ASSERT_NE(b.pageLink[b.cellIcon[b.pageBase + 5 * 4 + 1]], 0);
  Frame();
  ASSERT_EQ(b.hoveredIcon, -1);
  const Rgb program = Pixel(px, py), page = Pixel(qx, qy);
  SCOPED_TRACE(testing::Message() << "program " << program.r << "," << program.g << "," << program.b
                                  << " page " << page.r << "," << page.g << "," << page.b);
  EXPECT_GT(program.b, 180);  // blue
  EXPECT_LT(program.r + program.g, program.b);
  EXPECT_GT(page.r, page.b + 60);  // red
  EXPECT_GT(page.r, page.g + 60);

  // The mouse over the program cell: the same pixels turn pink.
  gInput.mouseX = px, gInput.mouseY = py;
  Frame();
  ASSERT_EQ(b.hoveredIcon, b.cellIcon[b.pageBase + 5 * 1 + 1]);
  const Rgb hot = Pixel(px, py);
  SCOPED_TRACE(testing::Message() << "hovered " << hot.r << "," << hot.g << "," << hot.b);
  EXPECT_GT(hot.r, 180);
  EXPECT_GT(hot.r, hot.g + 50);
  EXPECT_GT(hot.r, hot.b + 40);
  EXPECT_LT(hot.b, program.b - 40);
}

TEST_F(PanelLooksTest, TheNotFoundPanelsTextIsWhite) {
  Frame();
  RoomViewer& v = gRoomViewer;
  ASSERT_NE(v.Program(1), nullptr);
  gInput.mouseX = kWidth / 2, gInput.mouseY = kHeight / 2;
  Frame();
  // The panel's place, 2 x 2 at its distance from (-0.5, 0.5) down and right.
  int x0, y0, x1, y1;
  ToScreen(-0.5f, 0.5f, 4.5f, &x0, &y0);
  ToScreen(1.5f, -1.5f, 4.5f, &x1, &y1);
  auto brightPixels = [&] {
    int n = 0;
    for (int y = y0 + 1; y < y1; ++y)
      for (int x = x0 + 1; x < x1; ++x) {
        const Rgb p = Pixel(x, y);
        n += std::min({p.r, p.g, p.b}) >= 170;
      }
    return n;
  };
  const int before = brightPixels();
  v.missingProgram = v.Program(1);
  v.panelState = 2;
  for (int i = 0; i < 30; ++i) Frame(20);  // faded in
  ASSERT_EQ(v.panelState, 2);
  // The title, the command line and the two buttons: some hundreds of
  // near-white pixels where the room showed few.
  EXPECT_GT(brightPixels(), before + 150) << "before " << before;
}

}  // namespace
