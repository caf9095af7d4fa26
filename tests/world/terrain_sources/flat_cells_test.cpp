// Water, shore and class marking, and the map picture painted from the grid.
#include <memory>

#include "platform/gfx/surface.h"
#include "terrain_fixture.h"
#include "world/terrain_sources.h"

namespace {

// A 10 x 10 grid, all land at the given height code.
uint32_t* LandGrid(uint32_t code) {
  gWorld.bucketCols = gWorld.bucketRows = 1;
  uint32_t* grid = gWorld.AllocateGrids();
  for (int i = 0; i < 100; ++i) grid[i] = code | kCellLand | (3u << kCellClassShift);
  return grid;
}

}  // namespace

TEST_F(TerrainTest, WaterMarksTheShoreAboveAndLeftOfIt) {
  uint32_t* grid = LandGrid(1000);
  grid[5 + 5 * 10] = kCellLand;  // height 0
  MarkFlatCells(grid);
  EXPECT_EQ(Word(5, 5), kCellFlat | (7u << kCellClassShift));
  for (auto [c, r] : {std::pair{4, 4}, {5, 4}, {4, 5}}) {
    SCOPED_TRACE(::testing::Message() << c << "," << r);
    EXPECT_EQ(Word(c, r), 1000u | kCellFlat | (7u << kCellClassShift)) << "shore keeps its height";
  }
  for (auto [c, r] : {std::pair{6, 5}, {5, 6}, {6, 6}, {3, 3}}) {
    SCOPED_TRACE(::testing::Message() << c << "," << r);
    EXPECT_EQ(Word(c, r), 1000u | kCellLand | (3u << kCellClassShift)) << "land stays land";
  }
}

TEST_F(TerrainTest, ShoreInsideWaterSinksToTheWaterLine) {
  uint32_t* grid = LandGrid(1000);
  // Water along the top row and the first column, and right of (1, 1):
  // (1, 1) is shore with flat cells left, above and above-left, so it sinks.
  for (int i = 0; i < 10; ++i) grid[i] = grid[i * 10] = 0;
  grid[2 + 10] = 0;
  MarkFlatCells(grid);
  EXPECT_EQ(Word(1, 1), kCellFlat | (7u << kCellClassShift));
  // Water above or to the left makes no shore: only water to the right,
  // below or below-right does.
  EXPECT_EQ(Word(2, 2), 1000u | kCellLand | (3u << kCellClassShift));
  EXPECT_EQ(Word(1, 2), 1000u | kCellLand | (3u << kCellClassShift));
}

TEST_F(TerrainTest, HighGroundAlwaysGetsClassSix) {
  uint32_t* grid = LandGrid(13333);  // 1999.95 world units
  grid[3] = 13334 | kCellLand;       // 2000.1
  grid[7 + 10] = 20000 | kCellLand;  // 3000, and shore of the water below-right
  grid[8 + 20] = 0;
  MarkFlatCells(grid);
  EXPECT_EQ(Class(Word(0, 0)), 3u);
  EXPECT_EQ(Class(Word(3, 0)), 6u);
  EXPECT_EQ(Word(7, 1), 20000u | kCellFlat | (6u << kCellClassShift));
  EXPECT_EQ(Class(Word(8, 2)), 7u);
}

namespace {

std::unique_ptr<plat::Surface> MakeSurface(plat::PixelLayout layout, int w, int h) {
  plat::SurfaceDesc desc;
  desc.flags = plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
  desc.width = w;
  desc.height = h;
  desc.pixelFormat = plat::PixelFormatOf(layout);
  std::unique_ptr<plat::Surface> s;
  EXPECT_EQ(plat::Surface::Create(desc, &s), plat::kOk);
  return s;
}

uint32_t Colour(double red, double green, double blue, const plat::PixelFormat& f) {
  auto ch = [](double v, uint32_t mask) { return static_cast<uint32_t>(v * mask) & mask; };
  return ch(red, f.rMask) | ch(green, f.gMask) | ch(blue, f.bMask);
}

}  // namespace

TEST_F(TerrainTest, PaintsTheMapByHeightAndWater) {
  gWorld.bucketCols = 2;
  gWorld.bucketRows = 1;
  uint32_t* grid = gWorld.AllocateGrids();
  // Row 0: land at 0, 1000, 8000 and 12000 world units, water, a bare word.
  const uint32_t words[] = {kCellLand, 6667 | kCellLand, 53334 | kCellLand, 65535 | kCellLand,
                            kCellFlat | (7u << kCellClassShift), 500};
  for (int i = 0; i < 6; ++i) grid[i] = words[i];

  for (plat::PixelLayout layout : {plat::PixelLayout::kXrgb8888, plat::PixelLayout::kRgb565}) {
    const bool wide = layout == plat::PixelLayout::kXrgb8888;
    SCOPED_TRACE(wide ? "32-bit" : "16-bit");
    // Narrower than the grid, with a padded pitch on the 16-bit one.
    auto s = MakeSurface(layout, 15, 4);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->ColorFill(nullptr, 0x1234), plat::kOk);
    PaintMapTexture(s.get(), grid);
    const plat::PixelFormat f = s->Format();
    plat::LockedRect lr;
    ASSERT_EQ(s->Lock(nullptr, &lr), plat::kOk);
    auto px = [&](int x, int y) -> uint32_t {
      const uint8_t* row = lr.bits + y * lr.pitch;
      return wide ? reinterpret_cast<const uint32_t*>(row)[x]
                  : reinterpret_cast<const uint16_t*>(row)[x];
    };
    const double t1000 = (1000.05 - 500) / 1000.0, t8000 = (8000.1 - 6000) / 3000.0;
    EXPECT_EQ(px(0, 0), Colour(0.05, 0.65, 0.05, f));
    EXPECT_EQ(px(1, 0), Colour(0.45 + 0.4 * t1000, 0.85, 0.45 - 0.3 * t1000, f));
    EXPECT_EQ(px(2, 0), Colour(0.8 + 0.19 * t8000, 0.9 + 0.09 * t8000, 0.99, f));
    EXPECT_EQ(px(3, 0), Colour(0.99, 0.99, 0.99, f)) << "above the ramp: its top colour";
    EXPECT_EQ(px(4, 0), Colour(0.3, wide ? 0.6 : 0.7, 0.8, f));
    // A word with neither flag: ramp colour on 16 bits, untouched on 32.
    EXPECT_EQ(px(5, 0), wide ? 0x1234u : Colour(0.05 + 0.4 * 0.15, 0.65 + 0.2 * 0.15, 0.05 + 0.4 * 0.15, f));
    EXPECT_EQ(px(14, 1), wide ? 0x1234u : Colour(0.05, 0.65, 0.05, f));
    s->Unlock();
  }
}
