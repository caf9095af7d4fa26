// .tem terrain files: the generated default terrain, damaged files, and the
// .dem raster window.
#include <cmath>
#include <cstring>
#include <limits>

#include "dataset/generate.h"
#include "frame/resource_pack.h"
#include "terrain_fixture.h"
#include "world/terrain_sources.h"

namespace {

// A .tem file of width x height codes; code (column, stored row) = row * 1000 + column.
std::vector<uint8_t> MakeTem(int width, int height, uint32_t records = 1, float cell = 500.0f,
                             float scale = 0.15f) {
  // The buffer starts zeroed, so any field not written below reads as 0. The 2ull factor makes the
  // size of the codes a 64-bit product.
  std::vector<uint8_t> b(kTemHeaderSize + kTemRecordSize * records + kTemBlockSize +
                         2ull * width * height);
  PutU32(b, 8, records);
  PutU32(b, 12, 1);
  PutU32(b, 16, 1);
  uint32_t bits;
  // The float's bit pattern is copied as it is, so a NaN or negative value reaches the file
  // unchanged.
  std::memcpy(&bits, &cell, 4);
  PutU32(b, 20, bits);
  std::memcpy(&bits, &scale, 4);
  PutU32(b, 24, bits);
  PutU32(b, kTemHeaderSize + 8, static_cast<uint32_t>(width));
  PutU32(b, kTemHeaderSize + 12, static_cast<uint32_t>(height));
  const size_t data = kTemHeaderSize + kTemRecordSize * records + kTemBlockSize;
  // While width stays at or below 1000 and the code fits 16 bits, each code names its own place:
  // 19003 is stored row 19, column 3.
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) PutU16(b, data + 2ull * (r * width + c), r * 1000 + c);
  return b;
}

}  // namespace

TEST_F(TerrainTest, ReadsTheGeneratedDefaultTerrainAndPicture) {
  std::string error;
  dataset::GenerateDataSet(folder_.string(), &error);
  ASSERT_TRUE(error.empty()) << error;

  // Both values differ from those in the file, so the checks after the call show that they were
  // really replaced.
  gWorld.cellSize = 40.0f;
  gHeightScale = 1.0f;
  // The reader runs twice: with a null grid and 1 it takes only the geometry and scales, then
  // AllocateGrids sizes the grid from them, and the call with 0 fills it.
  ASSERT_EQ(ReadTemFile(nullptr, "tem\\Default2.tem", 1, &error), 0) << error;
  EXPECT_EQ(gWorld.bucketCols, 30);
  EXPECT_EQ(gWorld.bucketRows, 25);
  EXPECT_FLOAT_EQ(gWorld.cellSize, 500.0f);
  EXPECT_FLOAT_EQ(gHeightScale, 0.15f);

  uint32_t* grid = gWorld.AllocateGrids();
  ASSERT_EQ(ReadTemFile(grid, "tem\\Default2.tem", 0, &error), 0) << error;
  std::vector<uint8_t> file;
  ASSERT_TRUE(plat::ReadWholeFile("tem/Default2.tem", file, 1 << 20));
  // 300 x 250 codes of two bytes make 150000 bytes; the other 8056 are the header, one record and
  // the block ahead of the codes.
  ASSERT_EQ(file.size(), 158056u);
  const size_t data = kTemHeaderSize + kTemRecordSize + kTemBlockSize;
  auto code = [&](int column, int storedRow) {
    const size_t at = data + 2ull * (storedRow * 300 + column);
    return static_cast<uint32_t>(file[at] | file[at + 1] << 8);
  };
  uint32_t highest = 0;
  // Stored rows run opposite to grid rows: grid row r comes from stored row 249 - r, so row 100
  // pairs with 149. Both edges and one inner row are compared.
  for (int c = 0; c < 300; ++c) {
    EXPECT_EQ(Word(c, 249), code(c, 0) + kCellLand) << c;
    EXPECT_EQ(Word(c, 0), code(c, 249) + kCellLand) << c;
    EXPECT_EQ(Word(c, 100), code(c, 149) + kCellLand) << c;
    highest = std::max(highest, code(c, 149));
  }
  EXPECT_GT(highest, 0u) << "the default terrain is not flat";

  // The picture terrain from the package (no mapinfo0.jpg file beside it).
  ResourcePack* saved = gResourcePack;
  ResourcePack pack("no-such-program", nullptr, 0);
  gResourcePack = &pack;
  PictureTerrain picture;
  const bool loaded = LoadPictureTerrain(picture);
  // The global must be restored before the assertion, which returns on failure and would leave it
  // pointing at the local pack.
  gResourcePack = saved;
  ASSERT_TRUE(loaded);
  EXPECT_EQ(picture.width, 300);
  EXPECT_EQ(picture.height, 250);
  EXPECT_EQ(gWorld.bucketCols, 30);
  EXPECT_EQ(gWorld.bucketRows, 25);
  // Copied now because ApplyPictureTerrain empties picture.pixels, and the brightness search below
  // still needs them.
  const std::vector<uint8_t> pixels = picture.pixels;
  grid = gWorld.AllocateGrids();
  ApplyPictureTerrain(picture, grid);
  EXPECT_FLOAT_EQ(gWorld.cellSize, 400.0f);
  EXPECT_TRUE(picture.pixels.empty());
  // Brightness is height: the brightest pixel is land and stands highest.
  size_t brightest = 0;
  // Compares the first byte of each three-byte pixel; on a tie the earlier pixel stays.
  for (size_t i = 0; i < 300u * 250u; ++i)
    if (pixels[3 * i] > pixels[3 * brightest]) brightest = i;
  // Index i is row * 300 + column, and unlike the .tem codes the picture's rows are not flipped.
  const uint32_t top = Word(brightest % 300, brightest / 300);
  EXPECT_TRUE(top & kCellLand);
  int land = 0, water = 0;
  for (int r = 0; r < 250; ++r)
    for (int c = 0; c < 300; ++c) {
      const uint32_t w = Word(c, r);
      EXPECT_LE(Height(w), Height(top));
      EXPECT_TRUE(Height(w) == 0 || Height(w) >= 400) << c << "," << r;
      (w & kCellLand) ? ++land : ++water;
    }
  EXPECT_GT(land, 0);
  EXPECT_GT(water, 0);
}

TEST_F(TerrainTest, ReadsRowsBottomUpAndIgnoresTheExtraRecords) {
  // Three records, and a width that is no multiple of 10: rows keep their
  // stored length, the grid takes the first 20 codes of each.
  WriteFile("t.tem", MakeTem(25, 20, 3, 250.0f, 0.5f));
  ASSERT_EQ(ReadTemFile(nullptr, "t.tem", 1), 0);
  EXPECT_EQ(gWorld.bucketCols, 2);
  EXPECT_EQ(gWorld.bucketRows, 2);
  uint32_t* grid = gWorld.AllocateGrids();
  ASSERT_EQ(ReadTemFile(grid, "t.tem", 0), 0);
  EXPECT_FLOAT_EQ(gWorld.cellSize, 250.0f);
  EXPECT_FLOAT_EQ(gHeightScale, 0.5f);
  // Grid cell (3, 0) must hold 19003. Stepping 20 codes a row instead of the stored 25 would shift
  // each further row by five codes.
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 20; ++c)
      ASSERT_EQ(Word(c, r), (19 - r) * 1000u + c + kCellLand) << c << "," << r;
}

// The test sets no geometry itself, so the 30, 25, 40 and 0.15 expected after each refusal are the
// values it started with.
TEST_F(TerrainTest, RefusesDamagedTemFilesAndChangesNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> shortHeader(30, 0);
  std::vector<uint8_t> cut = MakeTem(20, 10);
  cut.pop_back();
  std::vector<uint8_t> negative = MakeTem(20, 10);
  PutU32(negative, kTemHeaderSize + 8, 0xFFFFFFF6u);  // width -10
  std::vector<uint8_t> huge = MakeTem(20, 10);
  // 100000 x 10 codes would need 2000000 bytes, while the file holds 400 bytes of codes.
  PutU32(huge, kTemHeaderSize + 8, 100000);
  std::vector<uint8_t> manyRecords = MakeTem(20, 10);
  PutU32(manyRecords, 8, 0x40000000u);
  const Case cases[] = {
      {"empty file", {}},
      {"header cut short", shortHeader},
      {"no map record", MakeTem(20, 10, 0)},
      {"too many records", manyRecords},
      {"zero cell size", MakeTem(20, 10, 1, 0.0f)},
      {"NaN height scale", MakeTem(20, 10, 1, 500.0f, nan)},
      {"negative height scale", MakeTem(20, 10, 1, 500.0f, -0.15f)},
      {"zero width", MakeTem(0, 10)},
      {"width below one bucket", MakeTem(9, 10)},
      {"negative width", negative},
      {"huge width", huge},
      {"height codes cut short", cut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("bad.tem", c.bytes);
    std::string error;
    EXPECT_EQ(ReadTemFile(nullptr, "bad.tem", 1, &error), -1);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(gWorld.bucketCols, 30);
    EXPECT_EQ(gWorld.bucketRows, 25);
    EXPECT_FLOAT_EQ(gWorld.cellSize, 40.0f);
    EXPECT_FLOAT_EQ(gHeightScale, 0.15f);
  }
  EXPECT_EQ(ReadTemFile(nullptr, "tem\\missing.tem", 1), -1);
  EXPECT_EQ(gWorld.bucketCols, 30);
}

TEST_F(TerrainTest, RefusesAFileThatNoLongerFitsTheGrid) {
  WriteFile("t.tem", MakeTem(20, 20));
  ASSERT_EQ(ReadTemFile(nullptr, "t.tem", 1), 0);
  uint32_t* grid = gWorld.AllocateGrids();
  // The file grows to 30 columns between the two calls while the grid still has 400 cells. The
  // fill must refuse it before writing anything, which the zero check confirms.
  WriteFile("t.tem", MakeTem(30, 20));
  EXPECT_EQ(ReadTemFile(grid, "t.tem", 0), -1);
  for (int i = 0; i < 400; ++i) ASSERT_EQ(grid[i], 0u);
}

TEST_F(TerrainTest, ReadsADemWindow) {
  // 12 rows of 4800 big-endian samples: row r, column c holds r * 10 + (c % 10),
  // with a few special samples in the window.
  std::vector<uint8_t> dem(12 * 9600);
  // Stores the high byte first; -500 is 0xFE0C and becomes FE, 0C.
  auto put = [&](int c, int r, int16_t v) {
    dem[r * 9600 + 2 * c] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    dem[r * 9600 + 2 * c + 1] = static_cast<uint8_t>(v);
  };
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 4800; ++c) put(c, r, static_cast<int16_t>(r * 10 + c % 10));
  // With the window starting at (4795, 3), these two samples land in grid cells (1, 0) and (2, 0).
  put(4796, 3, -500);
  put(4797, 3, 32767);
  WriteFile("tile.dem", dem);
  gWorld.bucketCols = gWorld.bucketRows = 1;
  uint32_t* grid = gWorld.AllocateGrids();
  // A marker value, so cells the reader leaves alone can be told from cells it writes.
  std::fill(grid, grid + 100, 0xABCDu);
  gHeightScale = 0.25f;

  ASSERT_EQ(ReadDemWindow(grid, "tile.dem", 4795, 3), 0);
  EXPECT_FLOAT_EQ(gWorld.cellSize, 500.0f);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c) {
      SCOPED_TRACE(::testing::Message() << c << "," << r);
      const uint32_t w = Word(c, r);
      // Columns 4795 to 4799 give five cells across, and rows 3 to 11 give nine down.
      if (c >= 5 || r >= 9) {  // past the raster's last column or row
        EXPECT_EQ(w, 0xABCDu);
      } else if (c == 1 && r == 0) {
        EXPECT_EQ(w, kCellFlat);
      } else if (c == 2 && r == 0) {
        // 32767 / 0.25 is 131068, beyond the 16-bit height code.
        EXPECT_EQ(w, 0xFFFFu + kCellLand) << "clamped, never into the flag bits";
      } else {
        // A scale of 0.25 makes four codes per unit: cell (0, 0) reads sample 35 and gets code
        // 140.
        const uint32_t code = 4 * ((r + 3) * 10 + (4795 + c) % 10);
        EXPECT_EQ(w, code + kCellLand);
      }
    }
  EXPECT_EQ(ReadDemWindow(grid, "missing.dem", 0, 0), -1);
  EXPECT_EQ(ReadDemWindow(grid, "tile.dem", -1, 0), -1);
}
