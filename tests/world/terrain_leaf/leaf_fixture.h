#pragma once
// Leaf cells over a small synthetic terrain with a real engine: a grid that
// cases shape, the engine built over it, and a block to emit into.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "world/scene_world.h"
#include "world/terrain_engine.h"
#include "world/terrain_leaf.h"
#include "world/vertex_grid_cache.h"

constexpr int kGridSide = 48;
constexpr float kCellSize = 500.0f;
// The engine starts on this cell; z-cell zc is grid row -zc.
constexpr int kStartX = 24, kStartZ = -24;
constexpr uint32_t kLand = 0x1000000, kWater = 0x2000000;

inline uint32_t LandWord(int cls, int height) {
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
    gBlockContext.vertices = nullptr;
    gHeightGrid = nullptr;
  }

  void Put(int column, int zc, uint32_t word) {
    grid_[static_cast<size_t>(-zc) * kGridSide + column] = word;
  }
  uint32_t At(int column, int zc) const {
    return grid_[static_cast<size_t>(-zc) * kGridSide + column];
  }
  void SetClass(int column, int zc, int cls, uint32_t bits) {
    Put(column, zc, (At(column, zc) & 0xFFFF) | static_cast<uint32_t>(cls) << 20 | bits);
  }

  // Water (class 7 with the water bit) on z-cells waterFrom..waterTo,
  // class-0 land elsewhere.
  void Shore(int waterFrom, int waterTo) {
    for (int row = 0; row < kGridSide; ++row) {
      for (int column = 0; column < kGridSide; ++column) {
        const bool water = -row >= waterFrom && -row <= waterTo;
        SetClass(column, -row, water ? 7 : 0, water ? kWater : kLand);
      }
    }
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
