// Leaf cells emitted into a block over a small synthetic terrain: which
// lists each unit square lands in, that every square is covered as its
// mode says, and what the refill makes of blend squares.
#include "tests/world/terrain_leaf/leaf_fixture.h"

namespace {

TEST_F(LeafEmit, ASquareWithNeitherLandNorWaterIsLeftOutEvenWithNoEdgesMarked) {
  // q1's corner LH is (X, Z), the cell's centre point.
  Put(kCellX + 1, kCellZ + 1, At(kCellX + 1, kCellZ + 1) & ~(kLand | kWater));
  TerrainLeaf& leaf = Build();
  ASSERT_EQ(gTerrain->vertexGrid->CellAtGrid(kCellX + 1, kCellZ + 1)->textureWord >> 16, 0u);
  Emit(leaf, kCellX, kCellZ, 0);  // no edge bits: the midpoints come on demand
  EXPECT_EQ(UsedLists(), std::vector<int>{18});
  for (int q = 0; q < 4; ++q) {
    const auto cover = Coverage(18, kSquareX[q], kSquareZ[q]);
    EXPECT_EQ(cover, std::make_pair(q == 1 ? 0 : 1, q == 1 ? 0 : 1)) << "square q" << q;
  }
}

TEST_F(LeafEmit, ARoadSquareIsLeftOutOnlyWhereThisFramesStripsCoverItWhole) {
  // q1's corner LH carries the road flag and has lost its land bit: the
  // square is grid cell (21, 25), x 21..22 and z -26..-25 cells.
  Put(kCellX + 1, kCellZ + 1, (At(kCellX + 1, kCellZ + 1) & ~kLand) | kCellRoad);
  const int column = kCellX + 1, row = -(kCellZ + 1);
  const float s = kCellSize, x0 = column * s, x1 = x0 + s, z0 = -(row + 1) * s, z1 = z0 + s;
  struct Case {
    const char* what;
    int triangles;  // of the three below
    bool leftOut;
  } cases[] = {
      {"no strip covers it", 0, false},
      {"a strip covers half of it", 1, false},
      {"strips cover it whole", 2, true},
      {"strips cover the cell beside it", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gWorld.stripCover.Reset(column - 5, row - 5, 10, 10, s);
    if (c.triangles == 3) {
      gWorld.stripCover.AddTriangle(x1, z0, x1 + s, z0, x1 + s, z1);
      gWorld.stripCover.AddTriangle(x1, z0, x1, z1, x1 + s, z1);
    } else {
      if (c.triangles >= 1) gWorld.stripCover.AddTriangle(x0, z0, x1, z0, x1, z1);
      if (c.triangles >= 2) gWorld.stripCover.AddTriangle(x0, z0, x0, z1, x1, z1);
    }
    TerrainLeaf& leaf = Build();
    Emit(leaf, kCellX, kCellZ, 0);
    EXPECT_EQ(Coverage(18, kSquareX[1], kSquareZ[1]), std::make_pair(c.leftOut ? 0 : 1, c.leftOut ? 0 : 1));
    for (int q : {0, 2, 3}) EXPECT_EQ(Coverage(18, kSquareX[q], kSquareZ[q]), std::make_pair(1, 1)) << q;
  }
  gWorld.stripCover.Reset(0, 0, 0, 0, s);
}

TEST_F(LeafEmit, APlainBlendPutsTheSameTrianglesInTheLowerAndTheBlendedList) {
  // A class-1 point left of q0's and q2's corners LH makes both blend class 3
  // over class 1; q1 and q3 stay plain class 3.
  SetClass(kCellX - 1, kCellZ + 1, 1, kLand);
  TerrainLeaf& leaf = Build();
  Emit(leaf, kCellX, kCellZ, 0);
  EXPECT_EQ((std::vector<int>{6, 18, 19}), UsedLists());
  ASSERT_EQ(gBlockContext.listCount[6], gBlockContext.listCount[19]);
  EXPECT_TRUE(std::equal(&gTerrainIndexLists[6][0],
                         &gTerrainIndexLists[6][gBlockContext.listCount[6]],
                         &gTerrainIndexLists[19][0]));
  for (int q = 0; q < 4; ++q) {
    const bool blend = q == 0 || q == 2;
    EXPECT_EQ(Coverage(6, kSquareX[q], kSquareZ[q]), std::make_pair(blend ? 1 : 0, blend ? 1 : 0));
    EXPECT_EQ(Coverage(19, kSquareX[q], kSquareZ[q]), std::make_pair(blend ? 1 : 0, blend ? 1 : 0));
    EXPECT_EQ(Coverage(18, kSquareX[q], kSquareZ[q]), std::make_pair(blend ? 0 : 1, blend ? 0 : 1));
  }
}

TEST_F(LeafEmit, OnTheWindowBorderEverySquareIsAPlainFan) {
  // A checkerboard of classes 2 and 3: every class-3 point blends.
  for (int row = 0; row < kGridSide; ++row) {
    for (int column = 0; column < kGridSide; ++column) {
      SetClass(column, -row, 2 + ((column + row) & 1), kLand);
    }
  }
  TerrainLeaf& leaf = Build();
  // An inner cell blends ...
  Emit(leaf, kCellX, kCellZ, 0);
  EXPECT_GT(gBlockContext.listCount[19], 0);
  // ... a cell on the low-x border draws fans only, each square once.
  const int x = leaf.originX, z = leaf.originZ + 2 * 20;
  ASSERT_NE(leaf.CellAt(0, 20).flags & kPatchBlend, 0);
  Emit(leaf, x, z, 0);
  std::vector<Tri> all;
  for (int n : UsedLists()) {
    EXPECT_EQ(n % 6, 0) << "list " << n << " on the border";
    for (const Tri& t : List(n)) all.push_back(t);
  }
  // Each sample of the cell's four squares lies in exactly one triangle.
  for (int a = 0; a < 16; ++a) {
    for (int c = 0; c < 16; ++c) {
      const float sx = x + (a + 0.37f) / 8, sz = z + (c + 0.61f) / 8;
      int count = 0;
      for (const Tri& t : all) count += Inside(t, sx, sz);
      EXPECT_EQ(count, 1) << "at (" << sx << ", " << sz << ")";
    }
  }
}

// Water (class 7 with the water bit) against class-0 land along a row: the
// water squares on the shore are cut at half z.
struct ShoreCase {
  const char* name;
  int waterFrom, waterTo;    // z-cells of water (inclusive)
  int upperList, lowerList;  // lists of the upper and lower halves of a cut square
  bool flip;
  int keyDz;                 // z offset of K from the square's corner LL
};

void PrintTo(const ShoreCase& c, std::ostream* os) { *os << c.name; }

class LeafShore : public LeafEmit, public ::testing::WithParamInterface<ShoreCase> {};

TEST_P(LeafShore, WaterSquaresOnTheShoreAreCutWithAnOverlay) {
  const ShoreCase& c = GetParam();
  Shore(c.waterFrom, c.waterTo);
  TerrainLeaf& leaf = Build();
  // q0 and q1 take their corner LH from row Z = kCellZ + 1.
  const auto info =
      DecodeLeafSquare(gTerrain->vertexGrid->CellAtGrid(kCellX, kCellZ + 1)->textureWord);
  ASSERT_EQ(info.mode, 2);
  ASSERT_EQ(info.shape, 2);
  ASSERT_EQ(info.flip, c.flip);
  Emit(leaf, kCellX, kCellZ, kPatchEdgeLowZ | kPatchEdgeLowX | kPatchEdgeHighX | kPatchEdgeHighZ);

  for (int q = 0; q < 2; ++q) {
    const int sx = kSquareX[q], sz = kSquareZ[q];
    EXPECT_EQ(Coverage(48, sx, sz), std::make_pair(1, 1)) << "overlay over q" << q;
    // Upper and lower halves: each list covers its half once, the other none.
    auto half = [&](int n, float z0) {
      int lo = 1 << 30, hi = 0;
      for (int a = 0; a < 8; ++a) {
        for (int b = 0; b < 4; ++b) {
          const float x = sx + (a + 0.37f) / 8, z = sz + z0 + (b + 0.61f) / 8;
          int count = 0;
          for (const Tri& t : List(n)) count += Inside(t, x, z);
          lo = std::min(lo, count);
          hi = std::max(hi, count);
        }
      }
      return std::make_pair(lo, hi);
    };
    EXPECT_EQ(half(c.upperList, 0.5f), std::make_pair(1, 1)) << "q" << q;
    EXPECT_EQ(half(c.upperList, 0.0f), std::make_pair(0, 0)) << "q" << q;
    EXPECT_EQ(half(c.lowerList, 0.0f), std::make_pair(1, 1)) << "q" << q;
    EXPECT_EQ(half(c.lowerList, 0.5f), std::make_pair(0, 0)) << "q" << q;
  }

  // The new midpoints: x, z and the texture pairs are the averages of their
  // edge, height and colours those of K with full alpha. A midpoint's square
  // is the one its overlay triangles lie in.
  auto vertexAt = [&](float gx, float gz) -> const BlockVertex* {
    for (int w = 0; w < gBlockContext.vertexCount; ++w) {
      if (vertices_[w].x == gx * kCellSize && vertices_[w].z == gz * kCellSize)
        return &vertices_[w];
    }
    return nullptr;
  };
  int found = 0;
  for (int v = 0; v < gBlockContext.vertexCount; ++v) {
    const BlockVertex& n = vertices_[v];
    const float gx = n.x / kCellSize, gz = n.z / kCellSize;
    if (gz == std::floor(gz)) continue;
    ++found;
    float sx = -1;
    for (int at = 0; at < gBlockContext.listCount[48]; at += 3) {
      const uint16_t* t = &gTerrainIndexLists[48][at];
      if (t[0] != v && t[1] != v && t[2] != v) continue;
      sx =
          std::floor((vertices_[t[0]].x + vertices_[t[1]].x + vertices_[t[2]].x) / (3 * kCellSize));
    }
    const float sz = std::floor(gz);
    ASSERT_GE(sx, 0.0f) << "a new point without an overlay triangle";
    const BlockVertex* key = vertexAt(sx, sz + c.keyDz);
    const BlockVertex* low = vertexAt(gx, sz);
    const BlockVertex* high = vertexAt(gx, sz + 1);
    ASSERT_TRUE(key && low && high);
    EXPECT_EQ(n.y, key->y);
    EXPECT_EQ(n.specular, key->specular);
    EXPECT_EQ(n.diffuse, key->diffuse | 0xFF000000u);
    EXPECT_FLOAT_EQ(n.tu1, (low->tu1 + high->tu1) / 2);
    EXPECT_FLOAT_EQ(n.tv1, (low->tv1 + high->tv1) / 2);
    EXPECT_FLOAT_EQ(n.tu2, (low->tu2 + high->tu2) / 2);
    EXPECT_FLOAT_EQ(n.tv2, (low->tv2 + high->tv2) / 2);
  }
  EXPECT_EQ(found, 4) << "two new points in each of the two cut squares";
  EXPECT_EQ(gBlockContext.vertexCount, 9 + 4);
}

INSTANTIATE_TEST_SUITE_P(HalfZ, LeafShore,
                         ::testing::Values(
                             // Land above the water row: the upper half takes the land texture.
                             ShoreCase{"LandAbove", -47, kCellZ + 1, 46, 42, false, 0},
                             // Land below: the flip swaps the sides (the lower half is land) and K
                             // moves to the corner LH.
                             ShoreCase{"LandBelow", kCellZ + 1, 0, 42, 46, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LeafEmit, RefillCountsBlendSquaresAsSaturatedErrors) {
  SetClass(kCellX - 1, kCellZ + 1, 1, kLand);
  TerrainLeaf& leaf = Build();
  const int i = (kCellX - leaf.originX) >> 1, k = (kCellZ - leaf.originZ) >> 1;
  const uint16_t expected = static_cast<uint16_t>(std::min(4 * gClassChangeBonus, 65535));
  PatchCell& cell = leaf.CellAt(i, k);
  EXPECT_NE(cell.flags & kPatchBlend, 0);
  EXPECT_EQ(cell.quadError[0], expected);
  EXPECT_EQ(cell.quadError[1], 0);
  EXPECT_EQ(cell.quadError[2], expected);
  EXPECT_EQ(cell.quadError[3], 0);
  EXPECT_GE(cell.maxError, expected);
  // The error reaches the coarser ring's cell above it.
  TerrainNode& up = *leaf.coarser;
  const int ui = (kCellX - up.originX) >> 2, uk = (kCellZ - up.originZ) >> 2;
  EXPECT_GE(up.CellAt(ui, uk).maxError, expected);

  // A bonus whose four-fold no longer fits 16 bits saturates.
  gClassChangeBonus = 30000;
  leaf.Refill(i, i + 1, k, k + 1);
  EXPECT_EQ(leaf.CellAt(i, k).quadError[0], 65535);
  EXPECT_EQ(leaf.CellAt(i, k).maxError, 65535);
  EXPECT_EQ(leaf.CellAt(i + 1, k).flags & kPatchBlend, 0);
}

TEST_F(LeafEmit, ACellThatDoesNotFitTheVertexBufferIsSkippedWhole) {
  SetClass(kCellX - 1, kCellZ + 1, 1, kLand);
  TerrainLeaf& leaf = Build();
  const int i = (kCellX - leaf.originX) >> 1, k = (kCellZ - leaf.originZ) >> 1;
  leaf.CellAt(i, k).flags |= kPatchEdgeLowZ;
  StartBlock(8);
  EXPECT_EQ(leaf.EmitBlock(kCellX & -64, kCellZ & -64, kCellX, kCellZ, 0), 0);
  EXPECT_EQ(gBlockContext.vertexCount, 0);
  EXPECT_TRUE(UsedLists().empty());
  EXPECT_EQ(vertices_[8].x, 0.0f);
  EXPECT_EQ(leaf.CellAt(i, k).flags & kPatchFrameBits, 0);
}

}  // namespace

namespace {

TEST_F(LeafEmit, AWaterChannelOneRowWideIsDrawnAsAPlainBlend) {
  // Water only along the row of q0's and q1's corners LH: class 7 lies just
  // to their left and right, which no cut fits; they blend over the land.
  Shore(kCellZ + 1, kCellZ + 1);
  TerrainLeaf& leaf = Build();
  const auto info =
      DecodeLeafSquare(gTerrain->vertexGrid->CellAtGrid(kCellX, kCellZ + 1)->textureWord);
  ASSERT_EQ(info.mode, 2);
  ASSERT_EQ(info.shape, 0);
  ASSERT_TRUE(info.flip);
  Emit(leaf, kCellX, kCellZ, 0);
  EXPECT_EQ((std::vector<int>{0, 43}), UsedLists());
  // The lower class gets the same two triangles a square, before the fans.
  ASSERT_EQ(gBlockContext.listCount[43], 2 * 2 * 3);
  EXPECT_TRUE(std::equal(&gTerrainIndexLists[43][0], &gTerrainIndexLists[43][12],
                         &gTerrainIndexLists[0][0]));
  for (int q = 0; q < 4; ++q) {
    const bool blend = q < 2;
    EXPECT_EQ(Coverage(43, kSquareX[q], kSquareZ[q]), std::make_pair(blend ? 1 : 0, blend ? 1 : 0));
    EXPECT_EQ(Coverage(0, kSquareX[q], kSquareZ[q]), std::make_pair(1, 1)) << "q" << q;
  }
}

}  // namespace
