// The picture terrain: the pixel-to-height rule and the bitmap fallback.
#include <cmath>
#include <cstring>

#include "terrain_fixture.h"
#include "dataset/file_writers.h"
#include "dataset/picture.h"
#include "frame/resource_pack.h"
#include "world/terrain_sources.h"

namespace {

// A .bmp of the given depth (24 or 8 with a grey palette); pixel(x, y) is
// (blue, green, red) with y from the top. Rows are padded to 4 bytes.
template <typename Pixel>
std::vector<uint8_t> MakeBitmap(int width, int height, int bits, bool topDown, Pixel pixel) {
  const size_t stride = (static_cast<size_t>(width) * bits / 8 + 3) & ~size_t{3};
  const size_t palette = bits == 8 ? 1024 : 0;
  const size_t offset = 14 + 40 + palette;
  std::vector<uint8_t> b(offset + stride * height, 0xEE);  // padding bytes are junk
  b[0] = 'B';
  b[1] = 'M';
  PutU32(b, 2, static_cast<uint32_t>(b.size()));
  PutU32(b, 6, 0);
  PutU32(b, 10, static_cast<uint32_t>(offset));
  PutU32(b, 14, 40);
  PutU32(b, 18, static_cast<uint32_t>(width));
  PutU32(b, 22, static_cast<uint32_t>(topDown ? -height : height));
  PutU16(b, 26, 1);
  PutU16(b, 28, static_cast<uint16_t>(bits));
  PutU32(b, 30, 0);
  PutU32(b, 34, static_cast<uint32_t>(stride * height));
  PutU32(b, 38, 2835);
  PutU32(b, 42, 2835);
  PutU32(b, 46, bits == 8 ? 256 : 0);
  PutU32(b, 50, 0);
  for (size_t i = 0; i < palette / 4; ++i) PutU32(b, 54 + 4 * i, static_cast<uint32_t>(i * 0x010101));
  for (int y = 0; y < height; ++y) {
    const int stored = topDown ? y : height - 1 - y;
    uint8_t* row = b.data() + offset + stride * stored;
    for (int x = 0; x < width; ++x) {
      const auto [blue, green, red] = pixel(x, y);
      if (bits == 8) {
        row[x] = blue;  // grey palette: index = level
      } else {
        row[3 * x] = blue;
        row[3 * x + 1] = green;
        row[3 * x + 2] = red;
      }
    }
  }
  return b;
}

struct Bgr {
  uint8_t blue, green, red;
};

// The height rule worked in double precision, independently of the code.
double ExpectedHeight(double p0, double p1, double p2, int row, int column, double scale) {
  const double k = 1.1 + 0.011 * std::sin(0.3 * row + 0.2 * column);
  const double raw = (p0 / 255 + 0.3 * p1 / 255 + 0.1 * p2 / 255) * k * 1500 / scale;
  if (raw < 0.1) return 0;
  double h = raw + k / scale - 1600;
  if (h > 60000) h = 60000;
  if (h < 400) h = 0;
  return h;
}

}  // namespace

TEST(PictureHeightWord, FollowsThePixelRules) {
  gHeightScale = 0.15f;
  struct Case {
    uint8_t p0, p1, p2;
    int row, column;
    bool land;
    const char* what;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, false, "black is water at 0"},
      {0, 0, 1, 3, 7, false, "a faint pixel below 400 is water, never a low code"},
      {42, 0, 0, 0, 0, false, "h about 220 is water"},
      {50, 0, 0, 0, 0, true, "h about 560 is land"},
      {120, 200, 90, 17, 5, true, "an ordinary pixel"},
      {255, 255, 255, 249, 299, true, "white"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t w = PictureHeightWord(0x00A50000u, c.p0, c.p1, c.p2, c.row, c.column);
    const double h = ExpectedHeight(c.p0, c.p1, c.p2, c.row, c.column, 0.15);
    EXPECT_EQ(w & 0x00FF0000u, 0x00A50000u) << "upper bits kept";
    EXPECT_EQ((w & kCellLand) != 0, c.land);
    EXPECT_EQ((w & kCellFlat) != 0, !c.land);
    EXPECT_NEAR(static_cast<double>(w & kCellHeightMask), std::trunc(h), 1.0);
    if (!c.land) {
      EXPECT_EQ(w & kCellHeightMask, 0u);
    }
  }
  // The top of the range is capped at 60000 when the scale is small.
  gHeightScale = 0.02f;
  EXPECT_EQ(PictureHeightWord(0, 255, 255, 255, 0, 0) & kCellHeightMask, 60000u);
  gHeightScale = 0.15f;
}

TEST_F(TerrainTest, BitmapFallbackReadsPaddedRowsTopDownAtAnyDepth) {
  // No mapinfo0.jpg anywhere: an empty package, no file.
  ResourcePack* saved = gResourcePack;
  ResourcePack empty("no-such-program", nullptr, 0);
  gResourcePack = &empty;
  // 301 pixels a row: 903 bytes stored at a 904-byte stride.
  auto pixel = [](int x, int y) { return Bgr{static_cast<uint8_t>(x % 200 + 55), 10, static_cast<uint8_t>(y * 20)}; };
  struct Case {
    const char* what;
    int width, height, bits;
    bool topDown;
  };
  const Case cases[] = {
      {"24-bit bottom-up, 301 wide", 301, 12, 24, false},
      {"24-bit top-down", 37, 11, 24, true},
      {"8-bit grey palette", 23, 9, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gWorld.bucketCols = 30;
    gWorld.bucketRows = 25;
    gWorld.cellSize = 40.0f;
    WriteFile("mapinfo0.bmp", MakeBitmap(c.width, c.height, c.bits, c.topDown, pixel));
    PictureTerrain picture;
    ASSERT_TRUE(LoadPictureTerrain(picture));
    EXPECT_EQ(gWorld.bucketCols, (c.width + 9) / 10);
    EXPECT_EQ(gWorld.bucketRows, (c.height + 9) / 10);
    uint32_t* grid = gWorld.AllocateGrids();
    ApplyPictureTerrain(picture, grid);
    EXPECT_FLOAT_EQ(gWorld.cellSize, 400.0f);
    for (int r = 0; r < c.height; ++r)
      for (int x = 0; x < c.width; ++x) {
        Bgr p = pixel(x, r);
        if (c.bits == 8) p.green = p.red = p.blue;
        // Blue first, as the bitmap stores its bytes; picture row r is grid row r.
        const double h = ExpectedHeight(p.blue, p.green, p.red, r, x, 0.15);
        ASSERT_NEAR(Height(Word(x, r)), std::trunc(h), 1.0) << x << "," << r;
      }
    if (c.width == 301) {
      MarkFlatCells(grid);
      for (int r = 0; r < gWorld.GridRows(); ++r)
        for (int x = 301; x < 310; ++x) {
          const uint32_t w = Word(x, r);
          ASSERT_EQ(Height(w), 0u);
          ASSERT_TRUE(w & kCellFlat);
          ASSERT_EQ(Class(w), 7u);
        }
    }
    gWorld.FreeGrids();
  }

  // What cannot be read is refused and the geometry stays.
  gWorld.bucketCols = 30;
  gWorld.bucketRows = 25;
  gWorld.cellSize = 40.0f;
  std::vector<uint8_t> broken = MakeBitmap(8, 8, 24, false, pixel);
  broken.resize(broken.size() - 40);
  WriteFile("mapinfo0.bmp", broken);
  PictureTerrain picture;
  EXPECT_FALSE(LoadPictureTerrain(picture));
  WriteFile("mapinfo0.jpg", {0xFF, 0xD8, 0xFF, 0x00, 0x01});  // not a JPEG past its marker
  EXPECT_FALSE(LoadPictureTerrain(picture));
  EXPECT_EQ(gWorld.bucketCols, 30);
  EXPECT_EQ(gWorld.bucketRows, 25);
  EXPECT_FLOAT_EQ(gWorld.cellSize, 40.0f);
  gResourcePack = saved;
}

// A few hundred bytes of JPEG whose header claims 16384 x 16384: the terrain
// refuses it from the header (no 0.8 GB decode), does not decode the same
// file a second time through the lookup chain, and takes the package's picture.
TEST_F(TerrainTest, OversizedJpegIsRefusedFromItsHeaderAndReadOnce) {
  dataset::Picture small(20, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) small.Set(x, y, {0.8f, 0.5f, 0.2f});
  const std::vector<uint8_t> good = dataset::EncodeJpeg(small);
  std::vector<uint8_t> huge = good;
  size_t sof = 0;
  for (size_t i = 2; i + 8 < huge.size() && !sof; ++i)
    if (huge[i] == 0xFF && (huge[i + 1] == 0xC0 || huge[i + 1] == 0xC2)) sof = i;
  ASSERT_NE(sof, 0u);
  huge[sof + 5] = 0x40, huge[sof + 6] = 0x00;  // height 16384
  huge[sof + 7] = 0x40, huge[sof + 8] = 0x00;  // width 16384
  ASSERT_LT(huge.size(), 1000u);
  WriteFile("mapinfo0.jpg", huge);

  // A package image holding a good "Mapinfo0.jpg".
  std::vector<uint8_t> pack(12 + 24, 0);
  PutU32(pack, 0, kResourcePackMagic);
  PutU32(pack, 8, 1);
  std::memcpy(&pack[12], "Mapinfo0.jpg", 12);
  PutU32(pack, 12 + 16, static_cast<uint32_t>(pack.size()));
  PutU32(pack, 12 + 20, static_cast<uint32_t>(good.size()));
  pack.insert(pack.end(), good.begin(), good.end());
  PutU32(pack, 4, static_cast<uint32_t>(pack.size()));
  ResourcePack* saved = gResourcePack;
  ResourcePack image(nullptr, pack.data(), pack.size());
  gResourcePack = &image;

  testing::internal::CaptureStderr();
  PictureTerrain picture;
  const bool loaded = LoadPictureTerrain(picture);
  const std::string said = testing::internal::GetCapturedStderr();
  gResourcePack = saved;
  ASSERT_TRUE(loaded);
  EXPECT_EQ(picture.width, 20);
  EXPECT_EQ(picture.height, 10);
  size_t refusals = 0;
  for (size_t at = said.find("16384x16384 refused"); at != std::string::npos;
       at = said.find("16384x16384 refused", at + 1))
    ++refusals;
  EXPECT_EQ(refusals, 1u) << said;
}
