// Visibility and refinement marks: frustum classes, distance rounding,
// border edges, neighbour edges and forced splits.
#include <cmath>
#include <random>

#include "tests/world/terrain_node/ring_fixture.h"

namespace {

// Rough hills: every cell carries some error, more where it is steep.
void Hills(std::vector<uint32_t>& grid, int columns, int rows, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(0, 400);
  for (int z = 0; z < rows; ++z)
    for (int x = 0; x < columns; ++x) {
      double h = 300 + 200 * std::sin(x * 0.21) * std::cos(z * 0.17) + noise(rng) / 4;
      grid[static_cast<size_t>(z) * columns + x] =
          static_cast<uint32_t>(h) | static_cast<uint32_t>((x / 9 + z / 13) % 8) << 20;
    }
}

// Neighbouring cells of one ring agree on every shared edge, and no border
// cell splits the ring's outline.
void ExpectConsistentEdges(TerrainNode& r) {
  SCOPED_TRACE(testing::Message() << "level " << r.level);
  for (int k = 0; k < r.side; ++k) {
    for (int i = 0; i < r.side; ++i) {
      const uint16_t f = r.CellAt(i, k).flags;
      if (k == 0) {
        EXPECT_FALSE(f & kPatchEdgeLowZ) << i;
      }
      if (i == 0) {
        EXPECT_FALSE(f & kPatchEdgeLowX) << k;
      }
      if (k == r.side - 1) {
        EXPECT_FALSE(f & kPatchEdgeHighZ) << i;
      }
      if (i == r.side - 1) {
        EXPECT_FALSE(f & kPatchEdgeHighX) << k;
      }
      if (k + 1 < r.side) {
        EXPECT_EQ(!!(f & kPatchEdgeHighZ), !!(r.CellAt(i, k + 1).flags & kPatchEdgeLowZ))
            << i << "," << k;
      }
      if (i + 1 < r.side) {
        EXPECT_EQ(!!(f & kPatchEdgeHighX), !!(r.CellAt(i + 1, k).flags & kPatchEdgeLowX))
            << i << "," << k;
      }
    }
  }
}

}  // namespace

TEST_F(RingTest, RoundedDistanceDropsOnePatchScalesRoundsAndClamps) {
  TerrainNode ring(1, 3, 10.0f, 0, 0);  // patch size 20
  gLodDistanceScale = 0.5f;
  struct Case {
    float distance;
    uint16_t expected;
  };
  const Case cases[] = {{0, 0},       {19.9f, 0},       {20, 0},         {23.1f, 2},
                        {24.9f, 2},   {25.1f, 3},       {1e6f, 65535},   {1e30f, 65535},
                        {INFINITY, 65535}, {NAN, 65535}};
  for (const Case& c : cases) EXPECT_EQ(ring.RoundedDistance(c.distance), c.expected) << c.distance;
}

TEST_F(RingTest, QuadrantsSplitOnlyWhenTheirErrorExceedsTheDistance) {
  // One level-2 ring over a level-1 ring; the camera above the centre cell
  // looking down, so d is the eye height less one patch, scaled.
  auto rings = MakeRings(2, {3, 3}, 10.0f, 8, 8);
  TerrainNode& coarse = *rings[0];
  TerrainNode& fine = *rings[1];
  Look({90, 240, 90}, {90, 0, 200});
  gLodDistanceScale = 1.0f;
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) coarse.CellAt(i, k) = PatchCell{};
  PatchCell& centre = coarse.CellAt(1, 1);  // square [8, 12) x [8, 12), centre (100, 100) world
  const float distance = std::sqrt(10.0f * 10.0f + 240.0f * 240.0f + 10.0f * 10.0f);
  const uint16_t d = static_cast<uint16_t>(std::lround(distance - coarse.patchSize));
  centre.quadError[0] = static_cast<uint16_t>(d + 1);
  centre.quadError[1] = d;
  centre.edgeErrorHighX = static_cast<uint16_t>(d + 1);
  centre.boundSize = 1;
  coarse.MarkVisible(8, 8, kPatchCrossing);
  EXPECT_TRUE(centre.flags & kPatchSplitQ0);
  EXPECT_FALSE(centre.flags & kPatchSplitQ1) << "equal is not more";
  EXPECT_TRUE(centre.flags & kPatchEdgeHighX);
  EXPECT_TRUE(centre.flags & kPatchVisited);
  EXPECT_TRUE(centre.flags & (kPatchInside | kPatchCrossing));
  EXPECT_TRUE(fine.CellAt((8 - fine.originX) >> 1, (8 - fine.originZ) >> 1).flags & kPatchVisited)
      << "the split quadrant's finer cell is marked";
  EXPECT_TRUE(coarse.CellAt(2, 1).flags & kPatchEdgeLowX) << "the neighbour meets the split edge";
}

TEST_F(RingTest, CellsOutsideTheFrustumKeepOnlyTheOutsideMark) {
  UseGrid(128, 128);
  Hills(grid_, 128, 128, 1);
  auto rings = MakeRings(4, {7, 11, 19, 35}, 10.0f, 40, 40);
  gLodDistanceScale = 1e-6f;  // every error wins: refine everything visible
  Look({400, 2000, 400}, {400, 100000, 5000});  // nearly straight up: the ground is out of view
  rings[0]->MarkAll();
  for (int k = 0; k < 7; ++k)
    for (int i = 0; i < 7; ++i) EXPECT_EQ(rings[0]->CellAt(i, k).flags, kPatchOutside | kPatchVisited);
  for (size_t j = 1; j < rings.size(); ++j)
    for (int n = 0; n < rings[j]->side * rings[j]->side; ++n)
      EXPECT_EQ(rings[j]->cells[n].flags, 0) << "children of outside cells stay unmarked";

  // Looking along +x from the middle: cells behind are outside and split nothing of their own.
  Look({400, 2000, 400}, {5000, 0, 400});
  for (auto& r : rings)
    for (int n = 0; n < r->side * r->side; ++n) r->cells[n].flags = 0;
  rings[0]->MarkAll();
  for (auto& r : rings) ExpectConsistentEdges(*r);
  int outside = 0;
  for (int k = 0; k < 7; ++k) {
    for (int i = 0; i < 7; ++i) {
      const uint16_t f = rings[0]->CellAt(i, k).flags;
      if (!(f & kPatchOutside)) continue;
      ++outside;
      EXPECT_FALSE(f & (kPatchInside | kPatchCrossing));
    }
  }
  EXPECT_GT(outside, 0);

  // From far off and high up the whole window is in view: every edge is
  // split except those on each ring's outline.
  Look({400, 6000, -6000}, {400, 0, 400});
  for (auto& r : rings)
    for (int n = 0; n < r->side * r->side; ++n) r->cells[n].flags = 0;
  rings[0]->MarkAll();
  for (auto& r : rings) ExpectConsistentEdges(*r);
  EXPECT_EQ(rings[0]->CellAt(3, 0).flags & 0x00F0, kPatchEdgeLowX | kPatchEdgeHighZ | kPatchEdgeHighX);
  EXPECT_EQ(rings[0]->CellAt(6, 3).flags & 0x00F0, kPatchEdgeLowZ | kPatchEdgeLowX | kPatchEdgeHighZ);
}

TEST_F(RingTest, ForceSplitHandsTheQuadrantToTheFinerRingWithItsEdges) {
  auto rings = MakeRings(3, {7, 11}, 10.0f, 40, 40);
  TerrainNode& coarse = *rings[0];  // origin 16, cells of 8
  struct Case {
    int x, z;
    uint16_t split, edges;
  };
  // Points inside coarse cell (3, 3) = [40, 48) x [40, 48).
  const Case cases[] = {{41, 42, kPatchSplitQ0, kPatchEdgeLowZ | kPatchEdgeLowX},
                        {45, 40, kPatchSplitQ1, kPatchEdgeLowZ | kPatchEdgeHighX},
                        {40, 47, kPatchSplitQ2, kPatchEdgeLowX | kPatchEdgeHighZ},
                        {47, 44, kPatchSplitQ3, kPatchEdgeHighZ | kPatchEdgeHighX}};
  for (const Case& c : cases) {
    for (int n = 0; n < 49; ++n) coarse.cells[n].flags = 0;
    coarse.ForceSplit(c.x, c.z);
    const uint16_t f = coarse.CellAt(3, 3).flags;
    EXPECT_EQ(f & 0x00FF, c.split | c.edges) << c.x << "," << c.z;
    EXPECT_EQ(!!(coarse.CellAt(3, 2).flags & kPatchEdgeHighZ), !!(c.edges & kPatchEdgeLowZ));
    EXPECT_EQ(!!(coarse.CellAt(2, 3).flags & kPatchEdgeHighX), !!(c.edges & kPatchEdgeLowX));
    EXPECT_EQ(!!(coarse.CellAt(3, 4).flags & kPatchEdgeLowZ), !!(c.edges & kPatchEdgeHighZ));
    EXPECT_EQ(!!(coarse.CellAt(4, 3).flags & kPatchEdgeLowX), !!(c.edges & kPatchEdgeHighX));
  }
  // On the border the outer edge is not split.
  for (int n = 0; n < 49; ++n) coarse.cells[n].flags = 0;
  coarse.ForceSplit(17, 17);
  EXPECT_EQ(coarse.CellAt(0, 0).flags & 0x00FF, kPatchSplitQ0);
}

TEST_F(RingTest, MarkingKeepsEdgesConsistentForRandomEyes) {
  UseGrid(256, 256);
  Hills(grid_, 256, 256, 7);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(-3000.0f, 3000.0f), height(100.0f, 9000.0f),
      turn(0.0f, 6.2831853f);
  for (int trial = 0; trial < 12; ++trial) {
    const float ex = pos(rng), ez = pos(rng), ey = height(rng), a = turn(rng);
    const int cx = static_cast<int>(std::floor(ex / 20.0f)), cz = static_cast<int>(std::floor(ez / 20.0f));
    auto rings = MakeRings(5, {7, 11, 19, 35, 67}, 20.0f, cx, cz);
    gLodDistanceScale = 1.0f / (0.7f * 3.0f * (1 + trial % 4));
    Look({ex, ey, ez}, {ex + 1000 * std::cos(a), ey - 300.0f * (trial % 3), ez + 1000 * std::sin(a)});
    rings[0]->MarkAll();
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    for (auto& r : rings) ExpectConsistentEdges(*r);
    // A finer cell that shows an edge split is drawn by the finer ring: its
    // coarse parent hands that quadrant over.
    for (size_t j = 1; j < rings.size(); ++j) {
      TerrainNode& fine = *rings[j];
      TerrainNode& parent = *rings[j - 1];
      for (int k = 0; k < fine.side; ++k) {
        for (int i = 0; i < fine.side; ++i) {
          if (!(fine.CellAt(i, k).flags & 0x00F0)) continue;
          const int x = fine.originX + i * fine.step, z = fine.originZ + k * fine.step;
          const int pi = (x - parent.originX) >> parent.level, pk = (z - parent.originZ) >> parent.level;
          const int q = (((z - parent.originZ) >> fine.level) & 1) * 2 + (((x - parent.originX) >> fine.level) & 1);
          EXPECT_TRUE(parent.CellAt(pi, pk).flags & (1 << q))
              << "level " << fine.level << " cell " << i << "," << k;
        }
      }
    }
  }
}
