// The tile windows: placement and hysteresis, toroidal scrolling, the lit
// build queue and its one-per-frame budget, and the texture search.
#include "tiles_fixture.h"

namespace {

constexpr int kW = 300, kH = 200;

// Every word different, so a misplaced sample shows.
std::vector<uint32_t> MakeGrid(int w, int h) {
  std::vector<uint32_t> g(static_cast<size_t>(w) * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) g[r * w + c] = static_cast<uint32_t>((c * 13 + r * 7) & 0xFFF) | (c << 16);
  return g;
}

template <typename Grid>
auto* TileAt(const Grid& g, int i, int j) {
  const int n = g.tilesPerSide;
  return g.tiles[(j + g.offsetX) % n + n * ((i + g.offsetZ) % n)].get();
}

// Every tile of the window holds the folded grid words of its own place.
void ExpectHeightWindow(const HeightTileGrid& g, const std::vector<uint32_t>& grid) {
  for (int i = 0; i < g.tilesPerSide; ++i)
    for (int j = 0; j < g.tilesPerSide; ++j) {
      const int x0 = g.originX + j * g.tileSize, z0 = g.originZ + i * g.tileSize;
      const uint32_t* s = g.SamplesAt(x0 + g.tileSize - 1, z0);
      ASSERT_NE(s, nullptr);
      ASSERT_EQ(s, TileAt(g, i, j)->samples.get());
      for (int kz = 0; kz < kTileSamplesPerSide; kz += 8)
        for (int kx = 0; kx < kTileSamplesPerSide; kx += 8) {
          const int c = FoldIndex(x0 + (1 << g.level) * kx, kW);
          const int r = FoldIndex(-(z0 + (1 << g.level) * kz), kH);
          ASSERT_EQ(s[kz * kTileSamplesPerSide + kx], grid[r * kW + c])
              << "tile " << i << "," << j << " sample " << kx << "," << kz;
        }
    }
}

TEST(HeightTiles, BeyondTheEdgesTheGridMirrors) {
  const std::vector<uint32_t> grid = MakeGrid(kW, kH);
  struct Case {
    int level, x0, z0, kx, kz, column, row;
  } cases[] = {
      {0, -1, 0, 0, 0, 1, 0},              // column -1 reads column 1
      {0, kW - 64, 0, 64, 0, kW - 1, 0},   // column W reads column W - 1
      {0, 0, 1, 0, 0, 0, 1},               // z-cell 1 is grid row 1
      {0, 0, -kH, 0, 0, 0, kH - 1},        // grid row H reads row H - 1
      {0, 0, -kH - 65, 0, 64, 0, kH - 2},  // row H + 1 reads row H - 2
      {1, -4, 0, 1, 0, 2, 0},              // two cells a sample: column -2
  };
  for (const Case& c : cases) {
    HeightTile tile(c.level);
    tile.Fill(grid.data(), kW, kH, c.x0, c.z0);
    EXPECT_EQ(tile.samples[c.kz * kTileSamplesPerSide + c.kx], grid[c.row * kW + c.column])
        << c.x0 << "," << c.z0;
  }
  HeightTile tile(0);
  tile.Fill(nullptr, 0, 0, 0, 0);  // no grid: nothing read
  EXPECT_EQ(tile.samples[0], 0u);
}

// From the centre (1000, 1000) both grids of level 0 sit at (704, 704).
TEST(HeightTiles, OneTileMovesWaitOnlyExactlyOnATileBoundary) {
  const std::vector<uint32_t> grid = MakeGrid(kW, kH);
  struct Case {
    int column, zc, originX, originZ;
  } cases[] = {
      {1024, 1000, 704, 704},  // inside the same placement
      {1088, 1000, 704, 704},  // one tile on, exactly on the boundary: held
      {1089, 1000, 768, 704},  // one cell past it: scrolls
      {960, 1000, 704, 704},   // one tile back on the boundary: held
      {961, 1000, 640, 704},
      {991, 1000, 640, 704},
      {1152, 1000, 832, 704},  // two tiles scroll even on a boundary
      {1000, 1088, 704, 704},
      {1000, 1089, 704, 768},
      {1089, 961, 768, 640},
  };
  for (const Case& c : cases) {
    HeightTileGrid g(0, 9, -100000, -100000);
    g.Update(grid.data(), kW, kH, 1000, 1000);
    ASSERT_EQ(g.originX, 704);
    g.Update(grid.data(), kW, kH, c.column, c.zc);
    EXPECT_EQ(g.originX, c.originX) << c.column << "," << c.zc;
    EXPECT_EQ(g.originZ, c.originZ) << c.column << "," << c.zc;
    ExpectHeightWindow(g, grid);
  }
}

TEST(HeightTiles, ScrollsWrapAroundAndJumpsRefill) {
  const std::vector<uint32_t> grid = MakeGrid(kW, kH);
  HeightTileCache cache(2, 9, -100000, -100000);
  // A walk of single and diagonal steps both ways, then a jump.
  const int path[][2] = {{1000, 1000}, {1100, 1030}, {1230, 1170}, {1500, 1300}, {1300, 1250},
                         {900, 800},   {860, 700},   {5000, -3000}, {5070, -3070}};
  for (const auto& p : path) {
    cache.Update(grid.data(), kW, kH, p[0], p[1]);
    for (int l = 0; l < 2; ++l) {
      const HeightTileGrid& g = *cache.grids[l];
      EXPECT_GE(g.offsetX, 0);
      EXPECT_LT(g.offsetX, 9);
      // The window is centred on the camera within a tile.
      EXPECT_LE(std::abs(g.originX + g.halfSpan - p[0]), g.tileSize + 1) << l;
      ExpectHeightWindow(g, grid);
      EXPECT_EQ(cache.TileSamples(l, p[0], p[1]), g.SamplesAt(p[0], p[1]));
    }
  }
  EXPECT_EQ(cache.TileSamples(0, 5070 + 64 * 9, -3070), nullptr);  // outside the window
  EXPECT_EQ(cache.TileSamples(2, 5070, -3070), nullptr);           // no such level
}

TEST_F(TilesTest, LitGridsWaitWithinFiveCellsOfATileEdge) {
  const std::vector<uint32_t> grid = MakeGrid(kW, kH);
  struct Case {
    int column, zc, originX, originZ;
  } cases[] = {
      {1024, 1000, 704, 704},  // one tile on, 0 cells into the tile: held
      {1028, 1000, 704, 704},  // 4 cells in: held
      {1029, 1000, 768, 704},  // 5 cells in: scrolls
      {1083, 1000, 768, 704},  // 5 cells before the next edge: scrolls
      {1084, 1000, 704, 704},  // 4 cells before it: held
      {959, 1000, 704, 704},   // one tile back, near the far edge: held
      {955, 1000, 640, 704},
      {1088, 1000, 832, 704},  // two tiles scroll whatever the position
      {1000, 1028, 704, 704},
      {1000, 1029, 704, 768},
  };
  for (const Case& c : cases) {
    LitTileGrid g(0, 9, -100000, -100000);
    g.Update(grid.data(), kW, kH, 1000, 1000);
    ASSERT_EQ(g.originX, 704);
    g.Update(grid.data(), kW, kH, c.column, c.zc);
    EXPECT_EQ(g.originX, c.originX) << c.column << "," << c.zc;
    EXPECT_EQ(g.originZ, c.originZ) << c.column << "," << c.zc;
    LitCoverage cover;
    EXPECT_EQ(g.GetCoverage(cover), 9 * 64);
    EXPECT_EQ(cover.originX, g.originX);
    EXPECT_EQ(cover.endZ, g.originZ + 9 * 64);
  }
}

// Lit caches with a template, a picture and a grid to build from.
class LitWindows : public TilesTest {
 protected:
  void SetUp() override {
    TilesTest::SetUp();
    LoadTemplate();
    MakePicture(97, 61, [](uint32_t x, uint32_t y) { return uint16_t(x * 677 + y * 1291); });
    const float spacing = 40.0f;
    LitTileCache(0, 9, 0, 0).SetSource(1, &spacing, nullptr);
    grid_ = MakeGrid(kW, kH);
  }
  void Update(LitTileCache& cache, int column, int zc) {
    cache.Update(grid_.data(), kW, kH, column, zc, gLitCoverage);
  }
  static int Built(const LitTileGrid& g) {
    int n = 0;
    for (int i = 0; i < g.tilesPerSide * g.tilesPerSide; ++i) n += g.tiles[i]->Texture() != nullptr;
    return n;
  }
  // Tile (i, j) of the window is built with the texels of its own place.
  void ExpectBuiltAt(const LitTileGrid& g, int i, int j) {
    const int x0 = g.originX + j * g.tileSize, z0 = g.originZ + i * g.tileSize;
    plat::Surface* t = g.TextureAt(x0, z0 + g.tileSize - 1);
    ASSERT_NE(t, nullptr) << "tile " << i << "," << j;
    ASSERT_EQ(t, TileAt(g, i, j)->texture);
    LitTile reference(g.level);
    ASSERT_EQ(reference.Build(grid_.data(), kW, kH, 1, x0, z0), 0);
    EXPECT_EQ(Texels(t), Texels(reference.surface.get())) << "tile " << i << "," << j;
  }
  std::vector<uint32_t> grid_;
};

TEST_F(LitWindows, JumpsRebuildEveryTileAtOnce) {
  LitTileCache cache(2, 9, -100000, -100000);
  Update(cache, 1000, 1000);  // the first update is a jump
  for (int l = 0; l < 2; ++l) {
    const LitTileGrid& g = *cache.grids[l];
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 9; ++j) ExpectBuiltAt(g, i, j);
  }
  EXPECT_EQ(gLitCoverage[0].originX, 704);
  EXPECT_EQ(gLitCoverage[0].endX, 704 + 576);
  EXPECT_EQ(gLitCoverage[1].originZ, 384);  // (1000 - 512) aligned to 128
  EXPECT_EQ(gLitCoverage[1].endZ, 384 + 1152);
  EXPECT_EQ(gLitCoverage[2].endX, 0);  // beyond the cache's levels: untouched

  Update(cache, 1000 + 10 * 64, 1000);  // ten tiles at level 0, five at level 1
  const LitTileGrid& g = *cache.grids[0];
  EXPECT_EQ(g.queueCount, 0);
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j) ExpectBuiltAt(g, i, j);
  EXPECT_EQ(cache.grids[1]->queueCount, 45);
  EXPECT_EQ(Built(*cache.grids[1]), 81 - 45);

  // No budget left in the frame: a jump still builds the whole window.
  LitTileGrid alone(0, 9, 0, 0);
  gLitBuildBudget = 0;
  alone.Update(grid_.data(), kW, kH, 3000, -2000);
  EXPECT_EQ(Built(alone), 81);
  EXPECT_EQ(gLitBuildBudget, 0);

  // A jump while the picture is gone leaves every moved tile unbuilt rather
  // than showing the texels of its old place.
  map_->pictureSurface.reset();
  Update(cache, 5000, 5000);
  EXPECT_EQ(Built(*cache.grids[0]), 0);
  EXPECT_EQ(Built(*cache.grids[1]), 0);
  for (int start = 0; start < 2; ++start) {
    int level = start;
    EXPECT_EQ(cache.FindTexture(&level, 5000, 5000), nullptr);
  }
}

TEST_F(LitWindows, PendingTilesAreBuiltBeforeTheNextScroll) {
  LitTileCache cache(1, 9, -100000, -100000);
  const LitTileGrid& g = *cache.grids[0];
  Update(cache, 1000, 1000);
  Update(cache, 1064, 1000);  // one tile on: the new column waits in the queue
  EXPECT_EQ(g.originX, 768);
  ASSERT_EQ(g.queueCount, 9);
  EXPECT_EQ(Built(g), 72);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(g.TextureAt(g.originX + 8 * 64, g.originZ + i * 64), nullptr);
  Update(cache, 1064, 1000);  // one build a frame
  EXPECT_EQ(g.queueCount, 8);
  EXPECT_EQ(Built(g), 73);
  Update(cache, 1128, 1000);  // the next scroll finishes the column first
  EXPECT_EQ(g.originX, 832);
  EXPECT_EQ(g.queueCount, 9);
  for (int i = 0; i < 9; ++i) {
    ExpectBuiltAt(g, i, 7);
    EXPECT_EQ(g.TextureAt(g.originX + 8 * 64, g.originZ + i * 64), nullptr);
  }
  // A diagonal scroll queues a row and a column; the corner tile twice.
  Update(cache, 1064, 1064);
  EXPECT_EQ(g.queueCount, 18);
  for (int frame = 0; frame < 17; ++frame) Update(cache, 1064, 1064);
  EXPECT_EQ(g.queueCount, 0);
  EXPECT_EQ(Built(g), 81);
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j) ExpectBuiltAt(g, i, j);
}

TEST_F(LitWindows, OneBuildPerFrameOverAllLevelsFinestFirst) {
  LitTileCache cache(2, 9, -100000, -100000);
  Update(cache, 1000, 1000);
  Update(cache, 1100, 1000);  // two tiles at level 0, one at level 1
  ASSERT_EQ(cache.grids[0]->queueCount, 18);
  ASSERT_EQ(cache.grids[1]->queueCount, 9);
  int fine = Built(*cache.grids[0]), coarse = Built(*cache.grids[1]);
  EXPECT_EQ(fine, 63);
  EXPECT_EQ(coarse, 72);
  for (int frame = 0; frame < 30; ++frame) {
    Update(cache, 1100, 1000);
    const int nowFine = Built(*cache.grids[0]), nowCoarse = Built(*cache.grids[1]);
    if (frame < 18) {
      EXPECT_EQ(nowFine, fine + 1) << frame;
      EXPECT_EQ(nowCoarse, coarse) << frame;
    } else if (frame < 27) {
      EXPECT_EQ(nowFine, 81) << frame;
      EXPECT_EQ(nowCoarse, coarse + 1) << frame;
    } else {
      EXPECT_EQ(nowCoarse, 81) << frame;
    }
    fine = nowFine, coarse = nowCoarse;
  }
  EXPECT_EQ(cache.grids[1]->queueCount, 0);
}

TEST_F(LitWindows, FindTextureSearchesTowardCoarserLevels) {
  LitTileCache cache(2, 9, -100000, -100000);
  Update(cache, 1000, 1000);
  Update(cache, 1100, 1000);
  // Level 0 covers x 832..1407 with 1280..1407 unbuilt; level 1 covers
  // 512..1663 with 1536..1663 unbuilt.
  const LitTileGrid& fine = *cache.grids[0];
  const LitTileGrid& coarse = *cache.grids[1];
  struct Case {
    int level, column, zc;
    plat::Surface* expected;
    int answeredBy;
  } cases[] = {
      {0, 1000, 1000, fine.TextureAt(1000, 1000), 0},
      {0, 1300, 1000, coarse.TextureAt(1300, 1000), 1},   // fine tile still queued
      {5, 1000, 1000, coarse.TextureAt(1000, 1000), 1},   // above the count: the coarsest
      {0, 1600, 1000, nullptr, 1},                        // nothing built there
      {0, -5000, 1000, coarse.TextureAt(512, 1000), 1},   // far outside: the nearest tile
      {-3, 1000, 1000, fine.TextureAt(1000, 1000), 0},
  };
  for (const Case& c : cases) {
    int level = c.level;
    EXPECT_EQ(cache.FindTexture(&level, c.column, c.zc), c.expected) << c.level << " " << c.column;
    EXPECT_EQ(level, c.answeredBy) << c.level << " " << c.column;
  }
  EXPECT_NE(cases[0].expected, nullptr);
  EXPECT_NE(cases[1].expected, nullptr);
  EXPECT_NE(cases[0].expected, cases[2].expected);
}

}  // namespace
