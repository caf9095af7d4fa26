// The program's frame step for the map on a real device: the open window
// lands in the top-right corner of the frame, the rest stays as drawn.
#include <gtest/gtest.h>

#include "frame/shell.h"
#include "tests/units/groups/groups_fixture.h"
#include "tests/world/data_set_folder.h"
#include "tests/world/offscreen_framework.h"
#include "world/frame_road.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

class MapRenderTest : public GroupsTest {
 protected:
  void SetUp() override {
    GroupsTest::SetUp();
    ASSERT_TRUE(data_.Make("map_render"));
    ASSERT_TRUE(off_.Open("MapRenderTestClass", kWidth, kHeight));
    gFramework = &off_.framework;
    gTacticalMap->Init();
  }
  void TearDown() override {
    gFramework = nullptr;
    off_.Close();
    data_.Remove();
    GroupsTest::TearDown();
  }
  void Frame() {
    plat::Device3D& d = *off_.Device();
    ASSERT_EQ(d.BeginScene(), plat::kOk);
    d.Clear(0, nullptr, plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f);
    FrameContext context{&d, 0.016f, 16};
    const FrameHooks hooks = DefaultFrameHooks();
    ASSERT_NE(hooks.tacticalMap, nullptr);
    hooks.tacticalMap(context);
    ASSERT_EQ(d.EndScene(), plat::kOk);
  }

  DataSetFolder data_;
  OffscreenFramework off_;
};

TEST_F(MapRenderTest, TheOpenWindowCoversTheTopRightCorner) {
  TacticalMap& map = *gTacticalMap;
  ASSERT_EQ(map.screenWidth, static_cast<int32_t>(off_.framework.backBuffer->Width()));
  ASSERT_NE(map.windowSurface, nullptr);
  ASSERT_EQ(map.FillRect(0, 0, map.mapWidth, map.mapHeight, 32), plat::kOk);  // all blue
  Frame();
  EXPECT_EQ(off_.BackPixel(map.screenWidth - 5, 5), 0u) << "closed: nothing drawn";

  map.zoom = 0.5f;
  ASSERT_EQ(map.RestoreSurfaces(off_.framework.backBuffer.get()), plat::kOk);
  ASSERT_GT(map.windowWidth, 0);
  Frame();
  const int left = map.screenWidth - map.windowWidth;
  const uint32_t inside = off_.BackPixel(left + map.windowWidth / 2, map.windowHeight / 2);
  EXPECT_GT(inside & 0xFF, 0xC0u) << std::hex << inside;
  EXPECT_LT((inside >> 16) & 0xFF, 0x20u) << std::hex << inside;
  EXPECT_EQ(off_.BackPixel(left - 2, map.windowHeight / 2), 0u);
  EXPECT_EQ(off_.BackPixel(left + 5, map.windowHeight + 2), 0u);
}

// The frame's window is 32 bits a pixel, as is every window here: the symbol
// frames are made in that format and land on the map, the key left out.
TEST_F(MapRenderTest, GroupSymbolsShowOnTheThirtyTwoBitFrame) {
  TacticalMap& map = *gTacticalMap;
  ASSERT_EQ(off_.framework.backBuffer->Format().rgbBitCount, 32u);
  ASSERT_NE(map.symbolFrames[61][0], nullptr);
  ASSERT_EQ(map.symbolFrames[61][0]->Format().rgbBitCount, 32u);
  ASSERT_EQ(map.FillRect(0, 0, map.mapWidth, map.mapHeight, 7), plat::kOk);  // all white
  // A red tank group (row 101, set 62) at map pixel (60, 50).
  const float cell = gWorld.cellSize;
  ASSERT_EQ(gGroups->CreateGroup(1, 101, 60.5f * cell, -50.5f * cell, 0.0f, nullptr), 1);
  map.zoom = 0.5f;
  ASSERT_EQ(map.RestoreSurfaces(off_.framework.backBuffer.get()), plat::kOk);
  ASSERT_GT(map.windowWidth, 80);
  ASSERT_GT(map.windowHeight, 70);
  Frame();
  const int left = map.screenWidth - map.windowWidth;
  int red = 0, white = 0;
  for (int y = 50 - 12; y < 50 + 12; ++y)
    for (int x = 60 - 12; x < 60 + 12; ++x) {
      const uint32_t v = off_.BackPixel(left + x, y);
      const uint32_t r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
      red += r > 0x80 && g < 0x60 && b < 0x60;
      white += r > 0xF0 && g > 0xF0 && b > 0xF0;
    }
  EXPECT_GT(red, 10) << "the red tank is drawn";
  EXPECT_GT(white, 100) << "the key colour shows the map beneath";
  EXPECT_GT(off_.BackPixel(left + 20, 20) & 0xFF, 0xF0u) << "the map elsewhere";
}

}  // namespace
