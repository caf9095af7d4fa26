// Leaf cells emitted into a block over a small synthetic terrain: which
// lists each unit square lands in, that every square is covered as its
// mode says, and what the refill makes of blend squares.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "world/scene_world.h"
#include "world/terrain_engine.h"
#include "world/terrain_leaf.h"
#include "world/vertex_grid_cache.h"

namespace {

constexpr int kGridSide = 48;
constexpr float kCellSize = 500.0f;
// The engine starts on this cell; z-cell zc is grid row -zc.
constexpr int kStartX = 24, kStartZ = -24;
constexpr uint32_t kLand = 0x1000000, kWater = 0x2000000;

uint32_t LandWord(int cls, int height) {
  return kLand | static_cast<uint32_t>(cls) << 20 | static_cast<uint32_t>(height);
}

class LeafEmit : public ::testing::Test {
 protected:
  void SetUp() override {
    grid_.assign(kGridSide * kGridSide, 0);
    for (int row = 0; row < kGridSide; ++row) {
      for (int column = 0; column < kGridSide; ++column) {
        // Uneven heights, so a vertex shows which point it came from.
        Put(column, -row, LandWord(3, 1000 + 37 * column + 11 * row));
      }
    }
    gHeightGrid = grid_.data();
    gGridColumns = kGridSide;
    gGridRows = kGridSide;
    gHeightScale = 0.5f;
    for (auto& list : gTerrainIndexLists) list.reset(new uint16_t[kTerrainIndexListCapacity]);
    vertices_.resize(kTerrainVertexCapacity + 1);
  }
  void TearDown() override {
    delete gTerrain;
    gTerrain = nullptr;
    for (auto& list : gTerrainIndexLists) list.reset();
    gHeightGrid = nullptr;
  }

  void Put(int column, int zc, uint32_t word) { grid_[static_cast<size_t>(-zc) * kGridSide + column] = word; }
  uint32_t At(int column, int zc) const { return grid_[static_cast<size_t>(-zc) * kGridSide + column]; }
  void SetClass(int column, int zc, int cls, uint32_t bits) {
    Put(column, zc, (At(column, zc) & 0xFFFF) | static_cast<uint32_t>(cls) << 20 | bits);
  }

  // Builds the engine over the grid as it stands; the leaf is its ring 0.
  TerrainLeaf& Build() {
    delete gTerrain;
    gTerrain = nullptr;
    new TerrainEngine(kCellSize, kStartX, kStartZ, 0.0f);
    return static_cast<TerrainLeaf&>(*gTerrain->rings[0]);
  }

  // A fresh block with room for `capacity` vertices.
  void StartBlock(int capacity = kTerrainVertexCapacity) {
    TerrainBlockContext& b = gBlockContext;
    std::fill(std::begin(b.vertexSlots), std::end(b.vertexSlots), uint16_t{0xFFFF});
    std::fill(std::begin(b.listCount), std::end(b.listCount), 0);
    std::fill(vertices_.begin(), vertices_.end(), BlockVertex{});
    vertices_.back().x = 12345.0f;  // a guard past the capacity
    b.listCountMax = 0;
    b.vertexCount = 0;
    b.vertices = vertices_.data();
    b.vertexCapacity = capacity;
    b.listCapacity = kTerrainIndexListCapacity;
    b.blockLevel = 0;
    b.litLevel = 0;
    b.litTexelScale = 1.0f / 64.0f;
    b.distanceTable = gDistanceTableNear;
    b.distanceTableSize = kDistanceTableSize;
    b.distanceShift = 6;
    b.device = nullptr;
    b.cellSize = kCellSize;
    b.eyeCellX = kStartX;
    b.eyeCellZ = kStartZ;
    b.eyeX = kStartX * kCellSize;
    b.eyeY = 3000.0f;
    b.eyeZ = kStartZ * kCellSize;
    b.inverseCellArea = 1.0f / (kCellSize * kCellSize);
    b.vertexHazeWeight = gTerrain ? gTerrain->vertexHazeWeight : 0.0f;
  }

  // Emits the leaf cell with corner (x, z) with the given marks.
  void Emit(TerrainLeaf& leaf, int x, int z, uint16_t marks) {
    const int i = (x - leaf.originX) >> 1, k = (z - leaf.originZ) >> 1;
    ASSERT_TRUE(leaf.InWindow(i, k));
    leaf.CellAt(i, k).flags |= marks;
    StartBlock();
    EXPECT_EQ(leaf.EmitBlock(x & -64, z & -64, x, z, 0), 0);
    EXPECT_EQ(leaf.CellAt(i, k).flags & kPatchFrameBits, 0) << "marks must be consumed";
  }

  struct Tri {
    float x[3], z[3];
  };
  // The triangles of list n in grid units.
  std::vector<Tri> List(int n) const {
    std::vector<Tri> out;
    const TerrainBlockContext& b = gBlockContext;
    for (int at = 0; at + 2 < b.listCount[n]; at += 3) {
      Tri t;
      for (int c = 0; c < 3; ++c) {
        const uint16_t v = gTerrainIndexLists[n][at + c];
        EXPECT_LT(v, b.vertexCount) << "list " << n << " names a vertex never written";
        t.x[c] = vertices_[v].x / kCellSize;
        t.z[c] = vertices_[v].z / kCellSize;
      }
      out.push_back(t);
    }
    return out;
  }
  static bool Inside(const Tri& t, float x, float z) {
    float e[3];
    for (int c = 0; c < 3; ++c) {
      const int d = (c + 1) % 3;
      e[c] = (t.x[d] - t.x[c]) * (z - t.z[c]) - (t.z[d] - t.z[c]) * (x - t.x[c]);
    }
    return (e[0] < 0 && e[1] < 0 && e[2] < 0) || (e[0] > 0 && e[1] > 0 && e[2] > 0);
  }
  // How often list n covers sample points of the unit square with corner
  // (sx, sz): the smallest and largest count over the samples.
  std::pair<int, int> Coverage(int n, int sx, int sz) const {
    const auto tris = List(n);
    int lo = 1 << 30, hi = 0;
    for (int a = 0; a < 8; ++a) {
      for (int c = 0; c < 8; ++c) {
        const float x = sx + (a + 0.37f) / 8, z = sz + (c + 0.61f) / 8;
        int count = 0;
        for (const Tri& t : tris) count += Inside(t, x, z);
        lo = std::min(lo, count);
        hi = std::max(hi, count);
      }
    }
    return {lo, hi};
  }
  std::vector<int> UsedLists() const {
    std::vector<int> used;
    for (int n = 0; n < kBlockListCount; ++n) {
      if (gBlockContext.listCount[n] > 0) used.push_back(n);
    }
    return used;
  }

  std::vector<uint32_t> grid_;
  std::vector<BlockVertex> vertices_;
};

// The leaf cell used by most cases: interior of the leaf window.
constexpr int kCellX = 20, kCellZ = -26;
// Its squares q0..q3 by their corner LL.
constexpr int kSquareX[4] = {kCellX, kCellX + 1, kCellX, kCellX + 1};
constexpr int kSquareZ[4] = {kCellZ, kCellZ, kCellZ + 1, kCellZ + 1};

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

TEST_F(LeafEmit, APlainBlendPutsTheSameTrianglesInTheLowerAndTheBlendedList) {
  // A class-1 point left of q0's and q2's corners LH makes both blend class 3
  // over class 1; q1 and q3 stay plain class 3.
  SetClass(kCellX - 1, kCellZ + 1, 1, kLand);
  TerrainLeaf& leaf = Build();
  Emit(leaf, kCellX, kCellZ, 0);
  EXPECT_EQ((std::vector<int>{6, 18, 19}), UsedLists());
  ASSERT_EQ(gBlockContext.listCount[6], gBlockContext.listCount[19]);
  EXPECT_TRUE(std::equal(&gTerrainIndexLists[6][0], &gTerrainIndexLists[6][gBlockContext.listCount[6]],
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
  for (int row = 0; row < kGridSide; ++row) {
    for (int column = 0; column < kGridSide; ++column) {
      const int zc = -row;
      const bool water = zc >= c.waterFrom && zc <= c.waterTo;
      SetClass(column, zc, water ? 7 : 0, water ? kWater : kLand);
    }
  }
  TerrainLeaf& leaf = Build();
  // q0 and q1 take their corner LH from row Z = kCellZ + 1.
  const auto info = DecodeLeafSquare(gTerrain->vertexGrid->CellAtGrid(kCellX, kCellZ + 1)->textureWord);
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
      if (vertices_[w].x == gx * kCellSize && vertices_[w].z == gz * kCellSize) return &vertices_[w];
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
      sx = std::floor((vertices_[t[0]].x + vertices_[t[1]].x + vertices_[t[2]].x) / (3 * kCellSize));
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

INSTANTIATE_TEST_SUITE_P(
    HalfZ, LeafShore,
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
  for (int row = 0; row < kGridSide; ++row) {
    for (int column = 0; column < kGridSide; ++column) {
      const bool water = -row == kCellZ + 1;
      SetClass(column, -row, water ? 7 : 0, water ? kWater : kLand);
    }
  }
  TerrainLeaf& leaf = Build();
  const auto info = DecodeLeafSquare(gTerrain->vertexGrid->CellAtGrid(kCellX, kCellZ + 1)->textureWord);
  ASSERT_EQ(info.mode, 2);
  ASSERT_EQ(info.shape, 0);
  ASSERT_TRUE(info.flip);
  Emit(leaf, kCellX, kCellZ, 0);
  EXPECT_EQ((std::vector<int>{0, 43}), UsedLists());
  // The lower class gets the same two triangles a square, before the fans.
  ASSERT_EQ(gBlockContext.listCount[43], 2 * 2 * 3);
  EXPECT_TRUE(std::equal(&gTerrainIndexLists[43][0], &gTerrainIndexLists[43][12], &gTerrainIndexLists[0][0]));
  for (int q = 0; q < 4; ++q) {
    const bool blend = q < 2;
    EXPECT_EQ(Coverage(43, kSquareX[q], kSquareZ[q]), std::make_pair(blend ? 1 : 0, blend ? 1 : 0));
    EXPECT_EQ(Coverage(0, kSquareX[q], kSquareZ[q]), std::make_pair(1, 1)) << "q" << q;
  }
}

}  // namespace
