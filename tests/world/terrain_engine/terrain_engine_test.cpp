// The engine built over a small synthetic grid without a device: what the
// constructor publishes, the horizon skirt's points, recentring only on a
// cell change, and the teardown.
#include <gtest/gtest.h>

#include <vector>

#include "frame/matrix.h"
#include "world/fold_index.h"
#include "world/scene_world.h"
#include "world/terrain_engine.h"
#include "world/terrain_leaf.h"
#include "world/terrain_node.h"
#include "world/verge_shading.h"
#include "world/vertex_grid_cache.h"
#include "world/view_frustum.h"

namespace {

constexpr int kColumns = 300, kRows = 250;

// Height code of grid point (column, row): distinct along both edges.
uint32_t Code(int column, int row) { return static_cast<uint32_t>(column + 100 * (row % 50)); }

class TerrainEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    words_.resize(kColumns * kRows);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) words_[r * kColumns + c] = Code(c, r) | kCellLand;
    gHeightGrid = words_.data();
    gGridColumns = kColumns;
    gGridRows = kRows;
    gHeightScale = 0.15f;
    gFrustum = std::make_unique<ViewFrustum>();
    gFrustum->Build(320, 240, 1.0f, 0.5f, 750000.0f);
    Look(25250.0f, 7000.0f, -25250.0f);
  }
  void TearDown() override {
    DeleteTerrainEngine();
    gTerrainFanDrawer = nullptr;
    gFrustum.reset();
    gHeightGrid = nullptr;
    gGridColumns = gGridRows = 0;
  }
  static void Look(float x, float y, float z) {
    gFrustum->Update(MakeViewMatrix({x, y, z}, {x, y - 1.0f, z + 10.0f}, {0, 1, 0}, 0.0f));
  }
  static std::vector<int> RingState() {
    std::vector<int> s;
    for (int k = 0; k < gTerrain->levelCount; ++k) {
      const TerrainNode& r = *gTerrain->rings[k];
      s.insert(s.end(), {r.originX, r.originZ, r.scrollX, r.scrollZ});
    }
    const VertexGridCache& v = *gTerrain->vertexGrid;
    s.insert(s.end(), {v.originX, v.originZ, v.offsetX, v.offsetZ});
    return s;
  }

  std::vector<uint32_t> words_;
};

Vector3 gFan[kHorizonFanPoints];

}  // namespace

TEST_F(TerrainEngineTest, ConstructionPublishesRingsAndConstants) {
  MakeTerrainEngine(500.0f, 50, -50, 120.0f);
  ASSERT_NE(gTerrain, nullptr);
  const TerrainEngine& e = *gTerrain;
  ASSERT_EQ(e.levelCount, 7);
  const int sides[] = {105, 105, 67, 35, 19, 11, 7};  // level 1 first
  for (int k = 0; k < 7; ++k) {
    SCOPED_TRACE(k);
    ASSERT_NE(e.rings[k], nullptr);
    EXPECT_EQ(e.rings[k]->level, k + 1);
    EXPECT_EQ(e.rings[k]->side, sides[k]);
    EXPECT_EQ(e.rings[k]->finer, k ? e.rings[k - 1] : nullptr);
    EXPECT_EQ(e.rings[k]->coarser, k < 6 ? e.rings[k + 1] : nullptr);
  }
  EXPECT_NE(dynamic_cast<TerrainLeaf*>(e.rings[0]), nullptr);
  EXPECT_EQ(dynamic_cast<TerrainLeaf*>(e.rings[1]), nullptr);
  EXPECT_EQ(e.rings[7], nullptr);
  EXPECT_EQ(e.vertexGrid->windowWidth, 218);
  EXPECT_FLOAT_EQ(e.fogEnd, 153600.0f);
  EXPECT_FLOAT_EQ(gTerrainReach, 15360.0f);
  EXPECT_FLOAT_EQ(e.inverseCellArea, 1.0f / 250000.0f);
  EXPECT_EQ(gDetailMask, -4);
  EXPECT_FLOAT_EQ(gDetailScale, 0.25f);
  EXPECT_EQ(gCellSizeBits, 9);
  EXPECT_EQ(gHazeRampShift, 5);
  EXPECT_FLOAT_EQ(gWindowMeasure, 105 * 0.4878049f);
  EXPECT_FLOAT_EQ(gLodDistanceScale, 1.0f / (0.15f * 0.7f * 151.0f));
  EXPECT_EQ(gClassChangeBonus, 5298);  // 105 x scale x 500 x 1.6
  EXPECT_EQ(gMinCellError, 500);
  ASSERT_NE(gDistanceTableFar, nullptr);
  EXPECT_EQ(gDistanceTableFarSize, 8192u);
  EXPECT_EQ(gDistanceTableNear[2], 1);
  EXPECT_EQ(gDistanceTableMid[4095], 1013);  // sqrt(1048320) = 1023.9
  EXPECT_EQ(gHazeRamp[374], 0x7F6FAFFFu);
  // Every ring was filled: the coarsest's cells carry the grid's relief.
  EXPECT_GE(e.rings[6]->CellAt(3, 3).maxError, 500);

  DeleteTerrainEngine();
  EXPECT_EQ(gTerrain, nullptr);
  EXPECT_EQ(gDistanceTableFar, nullptr);
}

TEST_F(TerrainEngineTest, UpdateRecentresOnlyWhenTheEyeChangesCell) {
  MakeTerrainEngine(500.0f, 50, -50, 0.0f);
  // The start cell is where the rings already stand: nothing moves.
  Look(25250.0f, 7100.0f, -24750.0f);  // column 50, z-cell -50
  const std::vector<int> start = RingState();
  gTerrain->Update();
  EXPECT_EQ(RingState(), start);
  EXPECT_EQ(gTerrain->eyeCellY, 14);

  Look(25499.0f, 3000.0f, -24501.0f);
  gTerrain->Update();
  EXPECT_EQ(RingState(), start) << "same cell";

  Look(26250.0f, 7000.0f, -24750.0f);  // column 52
  gTerrain->Update();
  EXPECT_EQ(gTerrain->eyeCellX, 52);
  EXPECT_EQ(gTerrain->vertexGrid->originX, start[start.size() - 4] + 2);
  EXPECT_EQ(gTerrain->rings[0]->originX, start[0] + 2) << "the leaf scrolls one patch cell";
  EXPECT_EQ(gTerrain->rings[5]->originX, start[20]) << "the coarsest ring stays";

  // Half a cell below zero is column -1.
  Look(-250.0f, 7000.0f, -24750.0f);
  gTerrain->Update();
  EXPECT_EQ(gTerrain->eyeCellX, -1);
}

TEST_F(TerrainEngineTest, HazeWeightsFollowTheEyeHeight) {
  MakeTerrainEngine(500.0f, 50, -50, 120.0f);
  Look(25250.0f, 100.0f, -24750.0f);
  gTerrain->Update();
  // d = (10000 - 100) x 0.0001 = 0.99; w x 0.4878049 = 51.2195
  EXPECT_EQ(gTerrain->fanHazeWeight, 492);
  EXPECT_NEAR(gTerrain->vertexHazeWeight, 0.99f * 16320.0f / 51.219515f, 0.01f);
  Look(25250.0f, 30000.0f, -24750.0f);  // high up: d stays at 0.8
  gTerrain->Update();
  EXPECT_EQ(gTerrain->fanHazeWeight, 398);
}

// What strips and their verges are hazed with: nothing before the engine
// exists; then, on the ground, more with distance from the eye up to the
// ramp's cap, the diffuse darkened and the haze colour added by the same
// factor as the terrain's own vertices.
TEST_F(TerrainEngineTest, PointsAwayFromTheTerrainAreHazedLikeIt) {
  uint32_t diffuse = 0xFF8040C0u, specular = 0x12345678u;
  HazeLikeTheGround(30000.0f, 0.0f, -30000.0f, &diffuse, &specular);
  EXPECT_EQ(diffuse, 0xFF8040C0u);
  EXPECT_EQ(specular, 0u);

  MakeTerrainEngine(500.0f, 50, -50, 120.0f);
  Look(25250.0f, 100.0f, -24750.0f);
  gTerrain->Update();
  uint32_t ramp = 0, previous = 0;
  for (float away : {0.0f, 2000.0f, 8000.0f, 20000.0f, 60000.0f, 200000.0f}) {
    SCOPED_TRACE(away);
    const uint32_t f = TerrainHazeAt(25250.0f + away, 0.0f, -24750.0f, &ramp);
    EXPECT_GE(f, previous);
    EXPECT_LE(f, ramp >> 24) << "capped by the ramp";
    EXPECT_EQ(ramp, gHazeRamp[0]);
    previous = f;
    diffuse = 0xFF8040C0u;
    HazeLikeTheGround(25250.0f + away, 0.0f, -24750.0f, &diffuse, &specular);
    uint32_t grey = 0, want = 0;
    PackHaze(f, ramp, 0xFF, &grey, &want);
    EXPECT_EQ(specular, want);
    EXPECT_EQ(diffuse, 0xFF000000u | (0x80 * (255 - f) / 255) << 16 | (0x40 * (255 - f) / 255) << 8 |
                           (0xC0 * (255 - f) / 255));
  }
  EXPECT_EQ(TerrainHazeAt(25250.0f, 100.0f, -24750.0f, &ramp), 0u) << "none at the eye";
  EXPECT_EQ(previous, gHazeRamp[0] >> 24) << "far away the haze is full";
}

TEST_F(TerrainEngineTest, HorizonFanWalksTheCoarsestBorder) {
  MakeTerrainEngine(500.0f, 50, -50, 0.0f);
  gTerrainFanDrawer = [](plat::Device3D*, const Vector3* points) {
    for (int i = 0; i < kHorizonFanPoints; ++i) gFan[i] = points[i];
  };
  const float ex = 25250.0f, ez = -24750.0f;
  Look(ex, 7000.0f, ez);
  gTerrain->DrawHorizonFan(nullptr);
  // Level 6, side 7, step 64: origin ((50 & -64) - 192, (-50 & -64) - 192).
  const TerrainNode& ring = *gTerrain->rings[5];
  ASSERT_EQ(ring.originX, -192);
  ASSERT_EQ(ring.originZ, -256);
  const auto expect = [&](int i, int column, int zCell) {
    SCOPED_TRACE(i);
    const int h = static_cast<int>(Code(FoldIndex(column, kColumns), FoldIndex(-zCell, kRows)));
    EXPECT_FLOAT_EQ(gFan[i].x, column * 500.0f - ex);
    EXPECT_FLOAT_EQ(gFan[i].y, h * 0.15f);
    EXPECT_FLOAT_EQ(gFan[i].z, zCell * 500.0f - ez);
  };
  // Right edge up the z-cells, far edge leftward, left edge back, near edge rightward.
  expect(0, 256, -256);
  expect(7, 256, 192);
  expect(8, 192, 192);
  expect(13, -128, 192);
  expect(14, -192, 192);
  expect(21, -192, -256);
  expect(22, -128, -256);
  expect(27, 192, -256);
}
