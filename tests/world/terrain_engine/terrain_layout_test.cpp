// The ring layout, tables and haze ramp the terrain engine derives from the
// cell size and view range; no device needed.
#include <gtest/gtest.h>

#include <vector>

#include "world/terrain_engine.h"
#include "world/terrain_local.h"

namespace {

struct LayoutCase {
  float cellSize, viewRange;
  int w0, levels, window;
  std::vector<int> sides;  // coarsest first
  int vertexWindow;        // 0: not checked
  int heightLevels, litLevels;
  uint32_t farTableSize;
  int detailPeriod;
};

}  // namespace

TEST(TerrainLayout, FollowsTheCellSizeAndViewRange) {
  const LayoutCase cases[] = {
      {500, 120, 151, 7, 105, {7, 11, 19, 35, 67, 105, 105}, 218, 2, 2, 8192, 4},
      {500, 0, 101, 6, 71, {7, 11, 19, 35, 67, 71}, 150, 1, 1, 8192, 4},
      // 2^7 x 500 x 9.8 = 627200 stays inside the far plane.
      {500, 200, 191, 8, 133, {7, 11, 19, 35, 67, 131, 133, 133}, 274, 3, 3, 8192, 4},
      {40, 120, 151, 9, 151, {7, 11, 19, 35, 67, 131, 151, 151, 151}, 310, 4, 4, 8192, 32},
      {40, 200, 191, 11, 191, {7, 11, 19, 35, 67, 131, 191, 191, 191, 191, 191}, 0, 6, 5, 172032, 32},
      // 200 itself is the coarse rule's first cell size but not yet narrowed.
      {200, 100, 141, 7, 141, {7, 11, 19, 35, 67, 131, 141}, 0, 2, 2, 8192, 4},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cellSize << " / " << c.viewRange);
    const TerrainLayout t = ComputeTerrainLayout(c.cellSize, c.viewRange);
    EXPECT_EQ(t.w0, c.w0);
    ASSERT_EQ(t.levelCount, c.levels);
    EXPECT_EQ(t.windowWidth, c.window);
    EXPECT_EQ(std::vector<int>(t.sides, t.sides + t.levelCount), c.sides);
    if (c.vertexWindow) {
      EXPECT_EQ(t.vertexWindow, c.vertexWindow);
    }
    EXPECT_EQ(t.heightLevels, c.heightLevels);
    EXPECT_EQ(t.litLevels, c.litLevels);
    EXPECT_EQ(t.farTableSize, c.farTableSize);
    EXPECT_EQ(t.detailPeriod, c.detailPeriod);
  }
}

TEST(TerrainLayout, FogEndAndReach) {
  const TerrainLayout a = ComputeTerrainLayout(500, 120);
  EXPECT_FLOAT_EQ(a.fogEnd, 153600.0f);
  EXPECT_FLOAT_EQ(a.reach, 15360.0f);
  const TerrainLayout b = ComputeTerrainLayout(500, 200);
  EXPECT_FLOAT_EQ(b.fogEnd, 307200.0f);
  EXPECT_FLOAT_EQ(b.reach, 20000.0f) << "a tenth of the fog end, capped";
}

TEST(TerrainLayout, LevelCountStaysWithinTheRingTable) {
  // Huge cells would leave fewer than six rings under the far-plane rule:
  // the drawing needs six, so six it is.
  for (float cell : {2391.0f, 2400.0f, 5000.0f, 1e6f}) {
    const TerrainLayout t = ComputeTerrainLayout(cell, 200);
    EXPECT_EQ(t.levelCount, 6) << cell;
    EXPECT_EQ(t.sides[5], 131) << cell;
  }
  EXPECT_EQ(ComputeTerrainLayout(2391.0f, 0).levelCount, 6);
  // Tiny cells with a view range beyond the settings' would ask for more
  // rings than there are.
  const TerrainLayout deep = ComputeTerrainLayout(1.0f, 2000.0f);
  EXPECT_EQ(deep.levelCount, kTerrainMaxLevels);
  EXPECT_EQ(deep.farTableSize, 40960u * 1024u + 8192u);
  EXPECT_EQ(deep.heightLevels, 1);
}

TEST(TerrainLayout, HazeRampSegments) {
  EXPECT_EQ(HazeRampEntry(0), 0xDF8FBFFFu);
  EXPECT_EQ(HazeRampEntry(374), 0x7F6FAFFFu);
  EXPECT_EQ(HazeRampEntry(499), 0xCF9FCFFFu);
  EXPECT_EQ(HazeRampEntry(749), 0x2F5F9FFFu);
  // Each channel is truncated after the step is added, so a falling channel
  // drops at once: 223 - 96/374 -> 222.
  EXPECT_EQ(HazeRampEntry(1), 0xDE8EBEFFu);
  EXPECT_EQ(HazeRampEntry(kHazeRampSize - 1), 0x0F5F6FFFu);
  // Out-of-range indices are held to the ends.
  EXPECT_EQ(HazeRampEntry(-5), HazeRampEntry(0));
  EXPECT_EQ(HazeRampEntry(kHazeRampSize + 100), HazeRampEntry(kHazeRampSize - 1));
}

TEST(TerrainLayout, EyeCells) {
  EXPECT_EQ(TerrainEyeCell(-250.0f, 500.0f), -1) << "half a cell below zero is column -1";
  EXPECT_EQ(TerrainEyeCell(250.0f, 500.0f), 0);
  EXPECT_EQ(TerrainEyeCell(1250.0f, 500.0f), 2);
  EXPECT_EQ(TerrainEyeCell(-1250.0f, 500.0f), -3);
  EXPECT_EQ(TerrainEyeCell(1e30f, 500.0f), INT32_MAX);
  EXPECT_EQ(TerrainEyeCell(-1e30f, 500.0f), INT32_MIN);
}

TEST(TerrainLayout, DistanceTables) {
  std::vector<uint16_t> t(4096);
  FillDistanceTable(t.data(), 4096, 64.0);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], 0) << "roots below 10 give 0";
  EXPECT_EQ(t[2], 1);   // sqrt(128) = 11.3
  EXPECT_EQ(t[4095], 501);  // sqrt(262080) = 511.9
  std::vector<uint16_t> far(172032);
  FillDistanceTable(far.data(), 172032, 1024.0);
  EXPECT_EQ(far[172031], 13262);  // sqrt(176159744) = 13272.5
}
