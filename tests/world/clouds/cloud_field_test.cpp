// The cloud field without a device: where clouds are made and filed, how
// they drift and wrap, which are visited round the eye, and the forms a
// cloud takes with its distance.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <set>
#include <vector>

#include "frame/input_state.h"
#include "frame/settings_store.h"
#include "platform/sys/random.h"
#include "world/cell_quadtree.h"
#include "world/clouds.h"
#include "world/camera.h"
#include "world/frame_road.h"
#include "world/scene_objects.h"

namespace {

constexpr float W = 288000.0f;

class CloudFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.SetDefaults();
    gSettings = &settings_;
    MakeQuadNodeStore();
  }
  void TearDown() override {
    DeleteCloudField();
    DeleteQuadNodeStore();
    gSettings = nullptr;
  }

  // Whether the index holds the cloud under its own cell.
  static bool Filed(CloudField& f, const Cloud& c) {
    std::vector<int32_t> out(2000);
    const int n = f.index->Query(c.cellX, c.cellZ, c.cellX + 1, c.cellZ + 1, out.data(), 2000);
    return std::find(out.begin(), out.begin() + n, c.id) != out.begin() + n;
  }

  SettingsStore settings_;
};

TEST_F(CloudFieldTest, PopulatedCloudsLieInTheFieldUnderTheirCells) {
  // A seed whose draws include 32767 for an x or a z: the far edge, which
  // belongs to the next tile's start.
  uint32_t seed = 1;
  int edgeCloud = -1;
  for (; edgeCloud < 0; ++seed) {
    plat::SeedRand(seed);
    plat::Rand();  // the editor option
    for (int i = 0; i < 2000 && edgeCloud < 0; ++i) {
      const int r1 = plat::Rand(), r2 = plat::Rand(), r3 = plat::Rand();
      (void)r2;
      if (r1 == 32767 || r3 == 32767) edgeCloud = i;
    }
  }
  plat::SeedRand(seed - 1);
  CloudField f(32, 32, 9000.0f, 2000);
  f.Populate();
  // Cells hold at most three: some of the 2000 are not made, ids stay dense.
  EXPECT_GT(f.cloudCount, 1500);
  EXPECT_LT(f.cloudCount, 2000);
  for (int id = 1; id <= f.cloudCount; ++id) {
    const Cloud& c = *f.clouds[id];
    EXPECT_EQ(c.id, id);
    EXPECT_GE(c.x, 0.0f);
    EXPECT_LT(c.x, W);
    EXPECT_LE(c.z, 0.0f);
    EXPECT_GT(c.z, -W);
    EXPECT_GE(c.altitude, 4000.0f);
    EXPECT_LE(c.altitude, 9500.0f);
    EXPECT_EQ(c.cellX, CloudCellX(c.x));
    EXPECT_EQ(c.cellZ, CloudCellZ(c.z));
    EXPECT_TRUE(Filed(f, c)) << id;
    EXPECT_EQ(c.vertices[0].colour, 0xFFFFF0F0u) << "the settings' cloud colour";
  }
  for (size_t id = f.cloudCount + 1; id < f.clouds.size(); ++id) EXPECT_EQ(f.clouds[id], nullptr);
  EXPECT_GE(gEditOptionM1, 0);
  EXPECT_LE(gEditOptionM1, 7);
}

TEST_F(CloudFieldTest, MovingWrapsInsideTheFieldAndRefilesAcrossCells) {
  CloudField f(32, 32, 9000.0f, 10);
  ASSERT_EQ(f.AddCloud(W - 1.0f, 5000.0f, -8999.0f), 0);  // cell (31, 0)
  Cloud& c = *f.clouds[1];
  ASSERT_EQ(c.cellX, 31);
  // d = amount x altitude x 0.0002: one unit.
  c.Move(1.0f, *f.index);
  EXPECT_EQ(c.x, 0.0f) << "W wraps to the start, never stays at W";
  EXPECT_EQ(c.z, -8998.0f);
  EXPECT_EQ(c.cellX, 0);
  EXPECT_EQ(c.cellZ, 0);
  EXPECT_TRUE(Filed(f, c));
  int32_t out[4];
  EXPECT_EQ(f.index->Query(31, 0, 32, 1, out, 4), 0) << "gone from its old cell";

  // Far past the field in one step (a long slice at a high speed).
  c.Move(1000.0f * 300.0f, *f.index);  // d = 300000
  EXPECT_GE(c.x, 0.0f);
  EXPECT_LT(c.x, W);
  EXPECT_LE(c.z, 0.0f);
  EXPECT_GT(c.z, -W);
  EXPECT_EQ(c.cellX, CloudCellX(c.x));
  EXPECT_TRUE(Filed(f, c));

  // z runs up to 0 and wraps to the far edge's side.
  ASSERT_EQ(f.AddCloud(100.0f, 5000.0f, -0.5f), 0);
  Cloud& d = *f.clouds[2];
  d.Move(1.0f, *f.index);
  EXPECT_NEAR(d.z, 0.5f - W, 0.05f);
  EXPECT_EQ(d.cellZ, 31);
  EXPECT_TRUE(Filed(f, d));
}

TEST_F(CloudFieldTest, AFailedRefilingKeepsTheCloudUnderItsOldCell) {
  CloudField f(32, 32, 9000.0f, 10);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(f.AddCloud(4500.0f + i, 5000.0f, -4500.0f), 0);  // cell (0, 0)
  EXPECT_EQ(f.AddCloud(8999.0f, 5000.0f, -4500.0f), 1) << "(0, 0) is full: no cloud is made";
  EXPECT_EQ(f.cloudCount, 3);
  ASSERT_EQ(f.AddCloud(9500.0f, 5000.0f, -4500.0f), 0);  // cell (1, 0): id 4
  // Three clouds in (1, 0) fill it; the one in (0, 0) cannot drift over.
  ASSERT_EQ(f.AddCloud(9600.0f, 5000.0f, -4500.0f), 0);
  ASSERT_EQ(f.AddCloud(9700.0f, 5000.0f, -4500.0f), 0);
  Cloud& c = *f.clouds[3];
  c.Move(4498.0f, *f.index);  // d = 4498: x = 9000, cell (1, 0)
  EXPECT_EQ(c.cellX, 0);
  EXPECT_TRUE(Filed(f, c));
  EXPECT_EQ(CloudCellX(c.x), 1) << "the position moves on";
  int x = -1, z = -1;
  EXPECT_EQ(f.GetItemCell(&x, &z, 3), 0);
  EXPECT_EQ(x, 0) << "the index is told where the cloud is filed";
  EXPECT_EQ(f.GetItemCell(&x, &z, 9), 1);
}

struct BandCase {
  float distance;  // from the eye, +0.1 inside the cloud's own measure
  uint32_t vertices, indices;
  float heightFactor;  // of the altitude
  int standingAlpha, flatAlpha;  // -1: left as it was
};

TEST_F(CloudFieldTest, ACloudTakesItsFormFromItsDistance) {
  const BandCase cases[] = {
      {4999.0f, 4, 12, 1.0f, -1, -1},
      {5000.5f, 8, 18, 1.0f, 0, -1},
      {7500.0f, 8, 18, 1.0f, 127, -1},
      {9999.0f, 8, 18, 1.0f, 254, -1},
      {20000.0f, 8, 18, 160000.0f / 170000.1f, -1, -1},
      {35000.0f, 8, 18, 160000.0f / 185000.1f, -1, 127},
      {25000.0f, 8, 18, 160000.0f / 175000.1f, -1, 127},  // keeps the earlier alpha
      {39999.0f, 8, 18, 160000.0f / 190000.0f, -1, 0},
      {50000.0f, 4, 6, 0.8f, -1, -1},
  };
  Cloud c(1, 100000.0f, 6000.0f, -50000.0f, 11, 5, 0xFFFFFFFF);
  for (const BandCase& b : cases) {
    SCOPED_TRACE(b.distance);
    const uint32_t standingBefore = c.standingQuad()[0].colour >> 24;
    const uint32_t flatBefore = c.flatQuad()[0].colour >> 24;
    // The eye on the line of +z from the cloud, so it stands across x.
    c.Draw(nullptr, c.x, c.z - (b.distance - 0.1f), 0.0f, 0.0f);
    EXPECT_EQ(c.drawnFlag, 1);
    EXPECT_EQ(c.drawnVertexCount, b.vertices);
    EXPECT_EQ(c.drawnIndexCount, b.indices);
    EXPECT_NEAR(c.drawnHeight, 6000.0f * b.heightFactor, 0.5f);
    EXPECT_EQ(c.standingQuad()[3].colour >> 24, b.standingAlpha < 0 ? standingBefore : uint32_t(b.standingAlpha));
    EXPECT_EQ(c.flatQuad()[2].colour >> 24, b.flatAlpha < 0 ? flatBefore : uint32_t(b.flatAlpha));
    // The standing quad lies across the line of sight (along x here).
    EXPECT_NEAR(std::fabs(c.standingQuad()[0].x), 5500.0f, 1.0f);
    EXPECT_NEAR(c.standingQuad()[0].z, 0.0f, 50.0f);
    EXPECT_EQ(c.standingQuad()[1].x, -c.standingQuad()[0].x);
    EXPECT_EQ(c.standingQuad()[2].y, -2000.0f);
  }
}

TEST_F(CloudFieldTest, TheWindowReachesIntoUpToFourTilesOfTheRepeatedField) {
  CloudField f(32, 32, 9000.0f, 10);
  // One cloud in the middle of each quarter of the field.
  const int cells[4][2] = {{25, 25}, {5, 5}, {25, 5}, {5, 25}};
  for (auto& cell : cells)
    ASSERT_EQ(f.AddCloud(cell[0] * 9000.0f + 4500.0f, 5000.0f, -(cell[1] * 9000.0f + 4500.0f)), 0);
  f.SetSpeed(0.0f);
  for (int id = 1; id <= 4; ++id) f.clouds[id]->drawnHeight = 0.0f;
  // Near the field's corner: the window starts 12 cells back, in the tiles
  // before it on both axes.
  const float eyeX = 1000.0f, eyeZ = -1000.0f;
  f.Draw(nullptr, eyeX, eyeZ, 0.016f);
  for (int id = 1; id <= 4; ++id) {
    const Cloud& c = *f.clouds[id];
    SCOPED_TRACE(id);
    // Drawn in the copy of the field nearest the eye: within 12 cells.
    const float wx = c.x + (c.cellX >= 20 ? -W : 0.0f);
    const float wz = c.z + (c.cellZ >= 20 ? W : 0.0f);
    EXPECT_NEAR(c.drawnHeight, 5000.0f * 160000.0f / (std::hypot(wx - eyeX, wz - eyeZ) + 0.1f + 150000.0f), 1.0f);
  }
  // Mid-field the window is one rectangle; the far corner is outside it.
  for (int id = 1; id <= 4; ++id) f.clouds[id]->drawnHeight = 0.0f;
  f.Draw(nullptr, 12 * 9000.0f + 10.0f, -12 * 9000.0f - 10.0f, 0.016f);
  EXPECT_EQ(f.clouds[1]->drawnHeight, 0.0f) << "root square 24..31 lies outside 0..23";
  EXPECT_GT(f.clouds[2]->drawnHeight, 0.0f);
}

TEST_F(CloudFieldTest, EveryCloudOfAFullWindowIsVisited) {
  // Three clouds in each of the 24 x 24 window's cells: more than a
  // thousand ids from one query.
  CloudField f(32, 32, 9000.0f, 2000);
  for (int cz = 0; cz < 24; ++cz)
    for (int cx = 0; cx < 24; ++cx)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(f.AddCloud(cx * 9000.0f + 1000.0f + 100.0f * k, 5000.0f, -(cz * 9000.0f + 1000.0f)), 0);
  ASSERT_EQ(f.cloudCount, 1728);
  f.SetSpeed(0.0f);
  f.Draw(nullptr, 12 * 9000.0f, -12 * 9000.0f, 0.016f);
  int drawn = 0, flagged = 0;
  for (int id = 1; id <= f.cloudCount; ++id) {
    drawn += f.clouds[id]->drawnHeight > 0.0f;
    flagged += f.clouds[id]->drawnFlag;
  }
  EXPECT_EQ(drawn, 1728);
  EXPECT_EQ(flagged, 1728 - 100) << "the round-robin cleared the first slice's flags";
}

TEST_F(CloudFieldTest, TheRoundRobinDriftsTheOthersWithTheirSliceTime) {
  // 250 clouds, one a cell, in the eight columns the window leaves out.
  CloudField f(32, 32, 9000.0f, 250);
  std::vector<float> x0(251);
  for (int i = 0; i < 250; ++i) {
    ASSERT_EQ(f.AddCloud((24 + i % 8) * 9000.0f + 100.0f, 5000.0f, -((i / 8) * 9000.0f + 100.0f)), 0) << i;
    x0[i + 1] = f.clouds[i + 1]->x;
  }
  f.SetSpeed(1.0f);
  const float eyeX = 12 * 9000.0f + 10.0f, eyeZ = -10.0f;  // the window: columns 0..23
  const float unit = 5000.0f * 0.0002f;                      // drift of one second
  f.Draw(nullptr, eyeX, eyeZ, 0.5f);  // slice 1: ids 1..100 with its 0.5 s
  EXPECT_EQ(f.slice, 1);
  EXPECT_FLOAT_EQ(f.clouds[1]->x, x0[1] + 0.5f * unit);
  EXPECT_FLOAT_EQ(f.clouds[100]->x, x0[100] + 0.5f * unit);
  EXPECT_EQ(f.clouds[101]->x, x0[101]) << "not yet";
  f.Draw(nullptr, eyeX, eyeZ, 0.5f);  // slice 2: ids 101..200 with 1 s
  EXPECT_FLOAT_EQ(f.clouds[101]->x, x0[101] + 1.0f * unit);
  f.Draw(nullptr, eyeX, eyeZ, 0.5f);  // slice 0: 201..250 with 1.5 s, then the cursor restarts
  EXPECT_FLOAT_EQ(f.clouds[201]->x, x0[201] + 1.5f * unit);
  EXPECT_EQ(f.cursor, 0);
  for (int id = 1; id <= 250; ++id) EXPECT_EQ(f.clouds[id]->drawnHeight, 0.0f) << "none in the window";

  // A cloud drawn this frame only has its flag cleared by the round-robin.
  f.clouds[1]->drawnFlag = 1;
  const float before = f.clouds[1]->x;
  f.Draw(nullptr, eyeX, eyeZ, 0.5f);
  EXPECT_EQ(f.clouds[1]->drawnFlag, 0);
  EXPECT_EQ(f.clouds[1]->x, before);
  EXPECT_FLOAT_EQ(f.clouds[2]->x, x0[2] + 2.0f * unit);
}

TEST_F(CloudFieldTest, TheSceneMakesTheFieldAndTheFrameDrawsIt) {
  const SceneObjectHooks defaults;
  ASSERT_NE(defaults.makeQuadNodeStore, nullptr);
  ASSERT_NE(defaults.makeClouds, nullptr);
  ASSERT_NE(defaults.deleteClouds, nullptr);
  ASSERT_NE(defaults.deleteQuadNodeStore, nullptr);
  defaults.makeClouds(120, 50.0f);
  ASSERT_NE(gClouds, nullptr);
  EXPECT_GT(gClouds->cloudCount, 100);
  EXPECT_EQ(gClouds->speed, 50.0f);
  EXPECT_LT(gQuadNodeStore->pool.FreeCount(), 5000);

  // The frame's own cloud step draws round the camera.
  gCamera = std::make_unique<Camera>();
  gCamera->eye = {gClouds->clouds[1]->x, 1000.0f, gClouds->clouds[1]->z};
  const FrameHooks frame = DefaultFrameHooks();
  ASSERT_NE(frame.clouds, nullptr);
  FrameContext context{nullptr, 0.016f, 16};
  gClouds->clouds[1]->drawnHeight = 0.0f;
  frame.clouds(context);
  EXPECT_GT(gClouds->clouds[1]->drawnHeight, 0.0f);
  gCamera.reset();

  defaults.deleteClouds();
  EXPECT_EQ(gClouds, nullptr);
  EXPECT_EQ(gQuadNodeStore->pool.FreeCount(), 5000) << "the field's blocks went back";
  defaults.deleteQuadNodeStore();
  EXPECT_EQ(gQuadNodeStore, nullptr);
}

TEST_F(CloudFieldTest, NoCloudsMeansNothingButTheTexture) {
  CloudField f(32, 32, 9000.0f, 0);
  f.Populate();
  EXPECT_EQ(f.cloudCount, 0);
  f.Draw(nullptr, 0.0f, 0.0f, 0.016f);
  EXPECT_EQ(f.slice, 0);
}

}  // namespace
