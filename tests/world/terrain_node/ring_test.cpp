// Ring geometry, cell filling, error propagation and recentring.
#include <set>

#include "tests/world/terrain_node/ring_fixture.h"

namespace {

bool SameCell(const PatchCell& a, const PatchCell& b) {
  return a.quadError[0] == b.quadError[0] && a.quadError[1] == b.quadError[1] &&
         a.quadError[2] == b.quadError[2] && a.quadError[3] == b.quadError[3] &&
         a.edgeErrorLowZ == b.edgeErrorLowZ && a.edgeErrorHighX == b.edgeErrorHighX &&
         a.maxError == b.maxError && a.centreHeight == b.centreHeight &&
         a.boundSize == b.boundSize && a.flags == b.flags;
}

}  // namespace

TEST_F(RingTest, ConstructionPlacesTheWindowAroundTheRoundedStartCell) {
  struct Case {
    int level, side, startX, startZ;
    int originX, originZ, halfExtent, levelMask;
  };
  const Case cases[] = {
      {1, 105, 100, 37, 100 - 104, 36 - 104, 104, -2},
      {3, 7, 21, -5, 16 - 24, -8 - 24, 24, -8},
      {7, 7, 0, 0, -384, -384, 384, -128},
      {2, 11, -1, -4, -4 - 20, -4 - 20, 20, -4},
  };
  for (const Case& c : cases) {
    TerrainNode ring(c.level, c.side, 500.0f, c.startX, c.startZ);
    SCOPED_TRACE(testing::Message() << "level " << c.level << " start " << c.startX << ","
                                    << c.startZ);
    EXPECT_EQ(ring.step, 1 << c.level);
    EXPECT_EQ(ring.halfStep, (1 << c.level) / 2);
    EXPECT_EQ(ring.halfExtent, c.halfExtent);
    EXPECT_EQ(ring.levelMask, c.levelMask);
    EXPECT_EQ(ring.originX, c.originX);
    EXPECT_EQ(ring.originZ, c.originZ);
    EXPECT_EQ(ring.scrollX, 0);
    EXPECT_EQ(ring.finer, nullptr);
    EXPECT_FLOAT_EQ(ring.patchSize, static_cast<float>(ring.step) * 500.0f);
    EXPECT_FLOAT_EQ(ring.halfPatchSize, ring.patchSize / 2);
    EXPECT_FLOAT_EQ(ring.originWorldX, static_cast<float>(c.originX) * 500.0f);
    EXPECT_FLOAT_EQ(ring.originWorldZ, static_cast<float>(c.originZ) * 500.0f);
  }
}

TEST_F(RingTest, CellAtWrapsTheWindowOntoItsStorageOnce) {
  TerrainNode ring(2, 5, 10.0f, 0, 0);
  const PatchCell* base = ring.cells.get();
  for (int sx : {0, 3, 4}) {
    for (int sz : {0, 1, 4}) {
      ring.scrollX = sx;
      ring.scrollZ = sz;
      std::set<const PatchCell*> seen;
      for (int k = 0; k < 5; ++k) {
        for (int i = 0; i < 5; ++i) {
          const PatchCell* c = &ring.CellAt(i, k);
          EXPECT_EQ(c - base, ((k + sz) % 5) * 5 + (i + sx) % 5);
          seen.insert(c);
        }
      }
      EXPECT_EQ(seen.size(), 25u) << "every window cell has its own storage";
    }
  }
}

TEST_F(RingTest, RefillComputesErrorsHeightsAndBoundsFromTheNineSamples) {
  // Level 1, side 3 around column 4: cells centred on x = 3, 5, 7, z likewise.
  TerrainNode ring(1, 3, 10.0f, 4, 4);
  ASSERT_EQ(ring.originX, 2);
  Set(3, 2, 100);     // low-z midpoint of cell (0, 0)
  Set(4, 2, 20);      // its high-x, low-z corner
  Set(4, 3, 40);      // its high-x midpoint
  Set(3, 3, 7);       // its centre
  Set(2, 3, 0, 3);    // a class change in the low-z quadrant
  ring.Refill(0, 3, 0, 3);

  const PatchCell& c = ring.CellAt(0, 0);
  EXPECT_EQ(c.edgeErrorLowZ, 90 + 1000) << "|(0 + 20) / 2 - 100| plus the class bonus";
  EXPECT_EQ(c.edgeErrorHighX, 30) << "|(20 + 0) / 2 - 40|; no class change on that side";
  EXPECT_EQ(c.maxError, 1090);
  EXPECT_EQ(c.centreHeight, 50) << "(0 + 100) / 2";
  EXPECT_EQ(c.boundSize, (100 >> 2) + 5) << "plus a quarter of the 20-unit patch";
  EXPECT_EQ(c.flags, 0);

  const PatchCell& flat = ring.CellAt(2, 2);
  EXPECT_EQ(flat.edgeErrorLowZ, 0);
  EXPECT_EQ(flat.edgeErrorHighX, 0);
  EXPECT_EQ(flat.maxError, 5) << "at least the minimum cell error";
  EXPECT_EQ(flat.boundSize, 5);

  // The diagonals count too: a centre raised on flat ground.
  Set(7, 7, 300);
  ring.Refill(2, 3, 2, 3);
  EXPECT_EQ(ring.CellAt(2, 2).maxError, 300);
  EXPECT_EQ(ring.CellAt(2, 2).edgeErrorLowZ, 0);
}

TEST_F(RingTest, RefillSaturatesErrorsAndResetsTheCell) {
  TerrainNode ring(1, 3, 10.0f, 4, 4);
  Set(3, 2, 65535);  // low-z midpoint of cell (0, 0) at the top of the range
  Set(2, 3, 0, 5);   // and a class change on that side
  ring.CellAt(0, 0).flags = 0xFFFF;
  ring.CellAt(0, 0).quadError[2] = 77;
  ring.Refill(0, 1, 0, 1);
  EXPECT_EQ(ring.CellAt(0, 0).edgeErrorLowZ, 65535) << "65535 + 1000 saturates, not wraps";
  EXPECT_EQ(ring.CellAt(0, 0).maxError, 65535);
  EXPECT_EQ(ring.CellAt(0, 0).flags, 0);
  EXPECT_EQ(ring.CellAt(0, 0).quadError[2], 0);
}

TEST_F(RingTest, LevelSixCellsAlwaysReportTheSplitError) {
  UseGrid(256, 256);
  auto rings = MakeRings(7, {3, 3}, 500.0f, 0, 0);
  TerrainNode& coarse = *rings[0];
  TerrainNode& six = *rings[1];
  for (int k = 0; k < six.side; ++k)
    for (int i = 0; i < six.side; ++i) EXPECT_EQ(six.CellAt(i, k).maxError, 56000);
  // The level-7 cell that holds the level-6 window gets 56000 in those quadrants.
  bool seen = false;
  for (int k = 0; k < coarse.side; ++k) {
    for (int i = 0; i < coarse.side; ++i) {
      for (uint16_t e : coarse.CellAt(i, k).quadError) {
        EXPECT_TRUE(e == 0 || e == 56000);
        seen |= e == 56000;
      }
    }
  }
  EXPECT_TRUE(seen);
}

TEST_F(RingTest, ErrorsPropagateUpEveryCoarserRing) {
  // Levels 3, 2, 1 around (20, 20); a spike at a point only the finest ring
  // samples (odd column and row: the centre of a level-1 cell).
  auto rings = MakeRings(3, {7, 11, 19}, 10.0f, 20, 20);
  TerrainNode& l3 = *rings[0];
  TerrainNode& l2 = *rings[1];
  TerrainNode& l1 = *rings[2];
  Set(21, 23, 4000);
  l1.Refill(0, l1.side, 0, l1.side);

  auto cellOf = [](TerrainNode& r, int x, int z) -> PatchCell& {
    return r.CellAt((x - r.originX) >> r.level, (z - r.originZ) >> r.level);
  };
  EXPECT_GE(cellOf(l1, 21, 23).maxError, 4000);
  const uint16_t fine = cellOf(l1, 21, 23).maxError;
  // Level 2: the cell holding (21, 23) gets it in the quadrant of that level-1 cell.
  PatchCell& c2 = cellOf(l2, 21, 23);
  const int q2 = (((23 - l2.originZ) >> 1) & 1) * 2 + (((21 - l2.originX) >> 1) & 1);
  EXPECT_EQ(c2.quadError[q2], fine);
  EXPECT_EQ(c2.maxError, fine);
  PatchCell& c3 = cellOf(l3, 21, 23);
  const int q3 = (((23 - l3.originZ) >> 2) & 1) * 2 + (((21 - l3.originX) >> 2) & 1);
  EXPECT_EQ(c3.quadError[q3], fine);
  EXPECT_EQ(c3.maxError, fine);

  // A coarse quadrant the finer ring does not hold reports 0.
  PatchCell& corner = l3.CellAt(0, 0);
  EXPECT_EQ(corner.quadError[0], 0) << "the level-2 window starts inside the level-3 border";
}

TEST_F(RingTest, GatherChildErrorsGivesZeroOutsideTheWindow) {
  TerrainNode ring(1, 3, 10.0f, 4, 4);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) ring.CellAt(i, k).maxError = static_cast<uint16_t>(10 * k + i + 1);
  PatchCell target{};
  ring.GatherChildErrors(ring.originX + 2 * 2, ring.originZ + 1 * 2, target);
  EXPECT_EQ(target.quadError[0], 13);
  EXPECT_EQ(target.quadError[1], 0) << "column 3 is outside";
  EXPECT_EQ(target.quadError[2], 23);
  EXPECT_EQ(target.quadError[3], 0);
  ring.GatherChildErrors(ring.originX - 2, ring.originZ - 2, target);
  EXPECT_EQ(target.quadError[0], 0);
  EXPECT_EQ(target.quadError[3], 1);
}

TEST_F(RingTest, RecentreScrollsOrRefillsToWhatAFreshRingHolds) {
  // A varied grid so that every cell differs.
  for (int z = 0; z < 64; ++z)
    for (int x = 0; x < 64; ++x)
      grid_[static_cast<size_t>(z) * 64 + x] = static_cast<uint32_t>((x * 37 + z * 101) % 997) |
                                               static_cast<uint32_t>((x / 5 + z / 7) % 8) << 20;
  struct Move {
    int cx, cz;          // new eye cell
    int scrollX, scrollZ;  // offsets afterwards
    const char* what;
  };
  // Level 2, side 7, started at (40, 40): origin (28, 28). Each move starts from the last.
  const Move moves[] = {
      {41, 43, 0, 0, "inside the same level-2 cell: nothing moves"},
      {44, 40, 1, 0, "one patch cell in x"},
      {44, 32, 1, 5, "two patch cells back in z"},
      {72, 32, 1, 5, "exactly side cells in x: the scroll path refills every column"},
      {88, 48, 0, 0, "(4, 4) patch cells: 8 > 7 takes the full refill"},
      {60, 48, 0, 0, "seven back in x"},
      {-20, -30, 0, 0, "a jump across the grid's mirror edge"},
  };
  TerrainNode ring(2, 7, 10.0f, 40, 40);
  ring.Refill(0, 7, 0, 7);
  ring.scrollX = 0;
  for (const Move& m : moves) {
    SCOPED_TRACE(m.what);
    ring.Recentre(m.cx, m.cz);
    EXPECT_EQ(ring.scrollX, m.scrollX);
    EXPECT_EQ(ring.scrollZ, m.scrollZ);
    TerrainNode fresh(2, 7, 10.0f, m.cx, m.cz);
    fresh.Refill(0, 7, 0, 7);
    EXPECT_EQ(ring.originX, fresh.originX);
    EXPECT_EQ(ring.originZ, fresh.originZ);
    EXPECT_FLOAT_EQ(ring.originWorldX, fresh.originWorldX);
    EXPECT_FLOAT_EQ(ring.originWorldZ, fresh.originWorldZ);
    for (int k = 0; k < 7; ++k)
      for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(SameCell(ring.CellAt(i, k), fresh.CellAt(i, k))) << i << "," << k;
  }
}

TEST_F(RingTest, RecentreLeavesUntouchedCellsAloneAndCoarseRingsMoveRarely) {
  auto rings = MakeRings(3, {7, 11}, 10.0f, 40, 40);
  TerrainNode& coarse = *rings[0];
  TerrainNode& fine = *rings[1];
  coarse.CellAt(3, 3).flags = kPatchVisited;  // survives where nothing is refilled
  const int coarseOrigin = coarse.originX, fineOrigin = fine.originX;
  ASSERT_EQ(coarseOrigin, 16);
  ASSERT_EQ(fineOrigin, 20);
  // 40 -> 44: the level-2 cell changes, the level-3 cell (multiple of 8) does not.
  coarse.Recentre(44, 40);
  fine.Recentre(44, 40);
  EXPECT_EQ(coarse.originX, coarseOrigin);
  EXPECT_EQ(coarse.CellAt(3, 3).flags, kPatchVisited);
  EXPECT_EQ(fine.originX, fineOrigin + 4);
  // The finer ring's entering column [64, 68) is the low-x half of coarse
  // column 6: its errors reached those quadrants.
  int held = 0;
  for (int k = 0; k < 7; ++k) {
    PatchCell expected{};
    fine.GatherChildErrors(coarse.originX + 6 * 8, coarse.originZ + k * 8, expected);
    EXPECT_EQ(coarse.CellAt(6, k).quadError[0], expected.quadError[0]) << k;
    EXPECT_EQ(coarse.CellAt(6, k).quadError[2], expected.quadError[2]) << k;
    held += expected.quadError[0] != 0;
  }
  EXPECT_GT(held, 0);
}
