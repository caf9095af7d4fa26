#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "world/scene_world.h"
#include "world/vertex_grid_cache.h"

namespace {

uint32_t Word(uint32_t cls, uint32_t bits = kCellLand, uint32_t height = 0) {
  return height | (cls << kCellClassShift) | bits;
}
uint32_t Flag(const VertexGridCell& c) { return c.heightWord >> 24; }
uint32_t Height(const VertexGridCell& c) { return c.heightWord & 0xFFFF; }
uint32_t Class(const VertexGridCell& c) { return (c.textureWord >> 4) & 0xF; }
uint32_t Blend(const VertexGridCell& c) { return (c.textureWord >> 8) & 0xF; }
uint32_t Shape(const VertexGridCell& c) { return (c.textureWord >> 12) & 0xF; }
uint32_t Mode(const VertexGridCell& c) { return (c.textureWord >> 16) & 0x3; }

// A height grid of its own, installed as the scene's grid for each case.
class VertexGridTest : public ::testing::Test {
 protected:
  void MakeGrid(int columns, int rows, uint32_t fill) {
    grid.assign(static_cast<size_t>(columns) * rows, fill);
    gHeightGrid = grid.data();
    gGridColumns = columns;
    gGridRows = rows;
  }
  void TearDown() override {
    gHeightGrid = nullptr;
    gGridColumns = gGridRows = 0;
  }
  // The grid word of (column, zc): grid rows run against z.
  uint32_t& At(int column, int zc) { return grid.at(static_cast<size_t>(-zc) * gGridColumns + column); }

  // Standard window: 8 x 8 centred on column 12, zc -12 of a 24 x 24 grid,
  // so local (i, j) is column 8 + j, zc -16 + i, all inside the grid.
  static constexpr int kSide = 8, kCentreX = 12, kCentreZ = -12, kOriginX = 8, kOriginZ = -16;
  uint32_t& Local(int i, int j) { return At(kOriginX + j, kOriginZ + i); }
  std::unique_ptr<VertexGridCache> MakeStandardCache() {
    auto cache = std::make_unique<VertexGridCache>(kSide, kSide, kCentreX, kCentreZ);
    EXPECT_EQ(cache->originX, kOriginX);
    EXPECT_EQ(cache->originZ, kOriginZ);
    return cache;
  }

  std::vector<uint32_t> grid;
};

struct Neighbour {
  int di, dj;
  uint32_t word;
};

TEST_F(VertexGridTest, TextureWordFromNeighbourhood) {
  struct Case {
    const char* name;
    uint32_t centre;
    uint32_t around;  // the other cells of the grid
    std::vector<Neighbour> neighbours;
    uint32_t mode, blend, cls, shape;
  };
  const Case cases[] = {
      {"uniform", Word(3), Word(3), {}, 1, 0, 3, 0},
      {"tie goes to the lower class", Word(3), Word(3),
       {{-1, -1, Word(1)}, {1, 1, Word(1)}, {-1, 1, Word(2)}, {0, 1, Word(2)}}, 2, 1, 3, 0},
      {"most frequent lower class", Word(3), Word(3),
       {{-1, 0, Word(1)}, {1, 0, Word(2)}, {1, -1, Word(2)}}, 2, 2, 3, 0},
      {"higher classes do not blend", Word(3), Word(3), {{0, -1, Word(5)}, {1, 1, Word(6)}}, 1, 0, 3, 0},
      {"class 0 is always single", Word(0), Word(2), {}, 1, 0, 0, 0},
      {"water bit alone blends, land below", Word(7, kCellFlat), Word(7, kCellFlat), {{1, 0, Word(0)}}, 2, 0, 7, 2},
      {"neither land nor water", Word(5, 0), Word(5), {{0, 1, Word(1)}}, 0, 1, 5, 0},
      {"neither land nor water, class 0", Word(0, kCellRoad), Word(0), {}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeGrid(24, 24, c.around);
    Local(4, 4) = c.centre;
    for (const Neighbour& n : c.neighbours) Local(4 + n.di, 4 + n.dj) = n.word;
    auto cache = MakeStandardCache();
    const VertexGridCell& cell = cache->CellAt(4, 4);
    EXPECT_EQ(Mode(cell), c.mode);
    EXPECT_EQ(Blend(cell), c.blend);
    EXPECT_EQ(Class(cell), c.cls);
    EXPECT_EQ(Shape(cell), c.shape);
    EXPECT_EQ(cell.textureWord & ~0x3FFF0u, 0u) << "unused bits stay clear";
    if (c.neighbours.empty() && c.centre == c.around) {
      EXPECT_EQ(Flag(cell), 0xFFu);
    }
  }
}

// A class change flags the cell and the cells that have it as their left,
// next-row or next-row-left neighbour; nothing else.
TEST_F(VertexGridTest, ClassChangeFlagsAreOneSided) {
  MakeGrid(24, 24, Word(2, kCellLand, 700));
  Local(4, 4) = Word(4, kCellLand, 900);
  auto cache = MakeStandardCache();
  for (int i = 0; i < kSide; ++i)
    for (int j = 0; j < kSide; ++j) {
      const bool flagged = (i == 4 && j == 4) || (i == 4 && j == 5) || (i == 3 && j == 4) || (i == 3 && j == 5);
      EXPECT_EQ(Flag(cache->CellAt(i, j)), flagged ? 0x05u : 0xFFu) << i << "," << j;
      EXPECT_EQ(Height(cache->CellAt(i, j)), i == 4 && j == 4 ? 900u : 700u);
      EXPECT_EQ(cache->CellAt(i, j).heightWord & 0xFF0000u, 0u);
    }
}

// One land cell in water: its eight neighbours are water blend cells, which
// spread the flag to themselves, their right and previous-row neighbours, and
// get the edge shape of the side the land lies on.
TEST_F(VertexGridTest, WaterBlendCellsSpreadFlagsAndGetShapes) {
  MakeGrid(24, 24, Word(7, kCellFlat));
  const int i0 = 4, j0 = 3;
  Local(i0, j0) = Word(0);
  auto cache = MakeStandardCache();
  for (int i = 0; i < kSide; ++i)
    for (int j = 0; j < kSide; ++j) {
      const bool flagged = i >= i0 - 2 && i <= i0 + 1 && j >= j0 - 1 && j <= j0 + 2;
      EXPECT_EQ(Flag(cache->CellAt(i, j)), flagged ? 0x05u : 0xFFu) << i << "," << j;
    }
  struct {
    int di, dj;
    uint32_t shape;
  } const expected[] = {
      {-1, -1, 6}, {-1, 0, 2}, {-1, 1, 1}, {0, -1, 12}, {0, 0, 0}, {0, 1, 4}, {1, -1, 13}, {1, 0, 10}, {1, 1, 11},
  };
  for (const auto& e : expected) {
    const VertexGridCell& cell = cache->CellAt(i0 + e.di, j0 + e.dj);
    EXPECT_EQ(Shape(cell), e.shape) << e.di << "," << e.dj;
    EXPECT_EQ(Mode(cell), e.di == 0 && e.dj == 0 ? 1u : 2u);
  }
  EXPECT_EQ(Shape(cache->CellAt(i0 + 2, j0)), 0u) << "water without land around keeps shape 0";
  EXPECT_EQ(Mode(cache->CellAt(i0 + 2, j0)), 1u);
}

TEST_F(VertexGridTest, LowBitsFifteenGiveShapeEightOnlyBetweenWaterLeftAndRight) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> water;  // neighbours of class 7
    uint32_t shape;
  };
  const Case cases[] = {
      {"water left and right", {{0, -1}, {0, 1}}, 8},
      {"water above and below", {{-1, 0}, {1, 0}}, 0},
      {"water only to the left", {{0, -1}}, 0},
      {"no water around", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeGrid(24, 24, Word(2));
    Local(4, 4) = Word(7, kCellFlat);
    for (auto [di, dj] : c.water) Local(4 + di, 4 + dj) = Word(7, kCellFlat);
    auto cache = MakeStandardCache();
    EXPECT_EQ(Mode(cache->CellAt(4, 4)), 2u);
    EXPECT_EQ(Shape(cache->CellAt(4, 4)), c.shape);
  }
}

// Water with land every third cell: blend cells everywhere, shapes only inside.
void ScatterLand(std::vector<uint32_t>& grid, int columns) {
  for (size_t k = 0; k < grid.size(); ++k) {
    const int c = static_cast<int>(k) % columns, r = static_cast<int>(k) / columns;
    grid[k] = (c % 3 == 0 && r % 3 == 1) ? Word(0) : Word(7, kCellFlat);
  }
}

TEST_F(VertexGridTest, OutermostLinesKeepShapeZero) {
  MakeGrid(24, 24, 0);
  ScatterLand(grid, 24);
  auto cache = MakeStandardCache();
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    int inner = 0;
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j) {
        const VertexGridCell& cell = cache->CellAt(i, j);
        if (i == 0 || j == 0 || i == kSide - 1 || j == kSide - 1) {
          EXPECT_EQ(Shape(cell), 0u) << i << "," << j;
        } else if (Shape(cell) != 0) {
          ++inner;
        }
      }
    EXPECT_GT(inner, 0) << "the fixture must give shapes inside";
  };
  check("built");
  for (auto [dx, dz] : {std::pair{2, 0}, {0, 3}, {-2, 0}, {0, -2}, {3, -2}}) {
    cache->Update(cache->originX + kSide / 2 + dx, cache->originZ + kSide / 2 + dz);
    check(("moved " + std::to_string(dx) + "," + std::to_string(dz)).c_str());
  }
}

// Beyond the grid's edges heights mirror at the edge, texture fields come from
// one cell further in.
TEST_F(VertexGridTest, FoldsHeightsPlainAndClassesInset) {
  const int columns = 10, rows = 8;
  MakeGrid(columns, rows, 0);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) At(c, -r) = Word((c * 3 + r) % 7, kCellLand, 100 * c + r);
  auto height = [](int c, int r) { return 100u * c + r; };
  auto cls = [](int c, int r) { return static_cast<uint32_t>((c * 3 + r) % 7); };
  struct Case {
    int column, zc;
    int heightColumn, heightRow, classColumn, classRow;
  };
  const Case cases[] = {
      {-1, 0, 1, 0, 0, 0},   {-2, 0, 2, 0, 1, 0},  {0, 1, 0, 1, 0, 0},  {-1, 2, 1, 2, 0, 1},
      {10, 0, 9, 0, 8, 0},   {11, 0, 8, 0, 7, 0},  {3, -8, 3, 7, 3, 6}, {10, -8, 9, 7, 8, 6},
      {4, -3, 4, 3, 4, 3},
  };
  std::vector<int> seen(std::size(cases));
  for (auto [cx, cz] : {std::pair{0, 0}, {10, 0}, {3, -8}, {10, -8}, {4, -3}}) {
    VertexGridCache cache(6, 6, cx, cz);
    for (size_t k = 0; k < std::size(cases); ++k) {
      const Case& c = cases[k];
      const VertexGridCell* cell = cache.CellAtGrid(c.column, c.zc);
      if (!cell) continue;
      ++seen[k];
      SCOPED_TRACE(testing::Message() << "column " << c.column << " zc " << c.zc);
      EXPECT_EQ(Height(*cell), height(c.heightColumn, c.heightRow));
      EXPECT_EQ(Class(*cell), cls(c.classColumn, c.classRow));
    }
  }
  for (size_t k = 0; k < seen.size(); ++k) EXPECT_GT(seen[k], 0) << "case " << k << " lies in no window";
}

TEST_F(VertexGridTest, SmallMovesKeepTheWindowAndJumpsRebuildIt) {
  MakeGrid(30, 30, 0);
  std::mt19937 rng(7);
  for (uint32_t& w : grid) w = Word(rng() % 8, rng() % 2 ? kCellLand : kCellFlat, rng() % 4000);
  VertexGridCache cache(10, 10, 15, -15);
  const std::vector<VertexGridCell> before(cache.cells.get(), cache.cells.get() + 100);
  for (auto [dx, dz] : {std::pair{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 0}, {0, -1}}) {
    cache.Update(15 + dx, -15 + dz);
    EXPECT_EQ(cache.originX, 10);
    EXPECT_EQ(cache.originZ, -20);
    EXPECT_EQ(cache.offsetX, 0);
    EXPECT_EQ(cache.offsetZ, 0);
    for (int k = 0; k < 100; ++k) {
      EXPECT_EQ(cache.cells[k].heightWord, before[k].heightWord);
      EXPECT_EQ(cache.cells[k].textureWord, before[k].textureWord);
    }
  }
  // 10 + 1 cells in total: more than the window, so it is rebuilt from the start.
  cache.Update(25, -14);
  EXPECT_EQ(cache.originX, 20);
  EXPECT_EQ(cache.originZ, -19);
  EXPECT_EQ(cache.offsetX, 0);
  EXPECT_EQ(cache.offsetZ, 0);
  VertexGridCache fresh(10, 10, 25, -14);
  for (int k = 0; k < 100; ++k) {
    EXPECT_EQ(cache.cells[k].heightWord, fresh.cells[k].heightWord);
    EXPECT_EQ(cache.cells[k].textureWord, fresh.cells[k].textureWord);
  }
}

// Whatever path of recentring led to a window, it holds exactly what a window
// built at that place from scratch holds.
TEST_F(VertexGridTest, RandomWalkMatchesAFreshWindow) {
  struct Size {
    int w, h;
  };
  for (Size size : {Size{16, 16}, Size{9, 9}, Size{12, 8}}) {
    SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
    const int columns = 37, rows = 29;
    MakeGrid(columns, rows, 0);
    std::mt19937 rng(1234 + size.w);
    // Patches of one class (mostly water) with single specks of other
    // classes: flags stay 0xFF away from the borders, so a wrong flag shows.
    std::vector<uint32_t> patch((columns / 4 + 1) * (rows / 4 + 1));
    for (uint32_t& p : patch) p = rng() % 3 ? 7 : rng() % 7;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        uint32_t cls = patch[(r / 4) * (columns / 4 + 1) + c / 4];
        if (rng() % 12 == 0) cls = rng() % 8;
        const uint32_t bits = rng() % 25 == 0 ? 0 : (cls == 7 ? kCellFlat : kCellLand);
        At(c, -r) = Word(cls, bits, rng() % 65536);
      }
    int column = 5, zc = -5;
    VertexGridCache cache(size.w, size.h, column, zc);
    for (int step = 0; step < 400; ++step) {
      const uint32_t kind = rng() % 20;
      auto range = [&](int n) { return static_cast<int>(rng() % (2 * n + 1)) - n; };
      if (kind < 12) {
        column += range(3), zc += range(3);
      } else if (kind < 18) {
        column += range(size.w), zc += range(size.h);
      } else {
        column += range(150), zc += range(150);
      }
      cache.Update(column, zc);
      ASSERT_GE(cache.offsetX, 0);
      ASSERT_LT(cache.offsetX, size.w);
      ASSERT_GE(cache.offsetZ, 0);
      ASSERT_LT(cache.offsetZ, size.h);
      VertexGridCache fresh(size.w, size.h, cache.originX + size.w / 2, cache.originZ + size.h / 2);
      ASSERT_EQ(fresh.originX, cache.originX);
      ASSERT_EQ(fresh.originZ, cache.originZ);
      for (int i = 0; i < size.h; ++i)
        for (int j = 0; j < size.w; ++j) {
          const VertexGridCell &a = cache.CellAt(i, j), &b = fresh.CellAt(i, j);
          ASSERT_EQ(a.heightWord, b.heightWord) << "step " << step << " cell " << i << "," << j;
          ASSERT_EQ(a.textureWord, b.textureWord) << "step " << step << " cell " << i << "," << j;
        }
    }
  }
}

// Scrolls of exactly w - 1 columns (or h - 1 rows) whose offset comes to rest
// at 0: the widened strip must stop at the window's first line instead of
// reading the line before it.
TEST_F(VertexGridTest, ScrollsOfAllButOneLineMatchAFreshWindow) {
  struct Case {
    const char* name;
    int w, h;
    bool alongX;  // the long scroll runs along x (else along z)
    int sign;     // its direction
    int other;    // the other axis moves 0 or +-1 at the same time
  };
  const Case cases[] = {
      {"+x, z 0", 8, 8, true, 1, 0},   {"+x, z +1", 8, 8, true, 1, 1},
      {"+x, z -1", 8, 8, true, 1, -1}, {"-x, z 0", 8, 8, true, -1, 0},
      {"-x, z +1", 8, 8, true, -1, 1}, {"-x, z -1", 8, 8, true, -1, -1},
      {"+z, x 0", 8, 8, false, 1, 0},  {"+z, x +1", 8, 8, false, 1, 1},
      {"+z, x -1", 8, 8, false, 1, -1}, {"-z, x 0", 8, 8, false, -1, 0},
      {"-z, x +1", 8, 8, false, -1, 1}, {"-z, x -1", 8, 8, false, -1, -1},
      {"+x on 12 x 8", 12, 8, true, 1, 1}, {"-z on 12 x 8", 12, 8, false, -1, -1},
  };
  const int columns = 41, rows = 37;
  MakeGrid(columns, rows, 0);
  std::mt19937 rng(77);
  // Water with land specks: plenty of blend cells with shapes on every line.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const uint32_t cls = rng() % 3 ? 7 : rng() % 7;
      At(c, -r) = Word(cls, cls == 7 ? kCellFlat : kCellLand, rng() % 65536);
    }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = c.alongX ? c.w : c.h;
    const int step = c.sign * (n - 1);
    int column = 20, zc = -18;
    VertexGridCache cache(c.w, c.h, column, zc);
    // A first scroll the other way leaves the offset where the second one
    // brings it back to 0.
    (c.alongX ? column : zc) -= step;
    cache.Update(column, zc);
    (c.alongX ? column : zc) += step;
    (c.alongX ? zc : column) += c.other;
    cache.Update(column, zc);
    EXPECT_EQ(c.alongX ? cache.offsetX : cache.offsetZ, 0);
    VertexGridCache fresh(c.w, c.h, cache.originX + c.w / 2, cache.originZ + c.h / 2);
    ASSERT_EQ(fresh.originX, cache.originX);
    ASSERT_EQ(fresh.originZ, cache.originZ);
    for (int i = 0; i < c.h; ++i)
      for (int j = 0; j < c.w; ++j) {
        const VertexGridCell &a = cache.CellAt(i, j), &b = fresh.CellAt(i, j);
        ASSERT_EQ(a.heightWord, b.heightWord) << "cell " << i << "," << j;
        ASSERT_EQ(a.textureWord, b.textureWord) << "cell " << i << "," << j;
      }
  }
}

TEST_F(VertexGridTest, BadSizesAreRefusedAndAMissingGridReadsAsZero) {
  EXPECT_THROW(VertexGridCache(0, 8, 0, 0), std::invalid_argument);
  EXPECT_THROW(VertexGridCache(8, -1, 0, 0), std::invalid_argument);
  VertexGridCache cache(4, 4, 0, 0);  // no grid installed
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(Height(cache.cells[k]), 0u);
    EXPECT_EQ(Mode(cache.cells[k]), 0u);
  }
  cache.Update(9, 9);
}

}  // namespace
