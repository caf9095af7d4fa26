// Terrain sources: the .tem reader, the picture terrain and the .dem window.
#include "world/terrain_sources.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "frame/image_decode.h"
#include "frame/resource_pack.h"
#include "platform/gfx/bitmap_file.h"
#include "platform/sys/byte_reader.h"
#include "platform/sys/paths.h"
#include "world/scene_world.h"

namespace {

// Turns a terrain file, a picture or a raster window into the height grid, whose words hold a
// height code in the low 16 bits and flags above it. A .tem file is read twice, first for its
// header so the grid can be allocated, then for its codes; a picture is likewise loaded first and
// applied once the grid exists. Grid size, cell size and height scale pass between the steps
// through gWorld and gHeightScale. The raster reader relies on the grid size and the scale already
// set there.
constexpr size_t kTemMaxFileBytes = kTemHeaderSize + kTemRecordSize * kTemMaxRecords +
                                    kTemBlockSize +
                                    2ull * kTerrainMaxSide * kTerrainMaxSide;

int Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return -1;
}

bool SaneScale(float v) { return std::isfinite(v) && v > 0.0f && v < 1.0e6f; }

}  // namespace

// All checks come before the first store to the globals or the grid, which is what lets a failed
// call leave them unchanged.
int ReadTemFile(uint32_t* grid, const char* path, int headerOnly, std::string* error) {
  if (!path) return Fail(error, "no terrain file name");
  std::vector<uint8_t> file;
  if (!plat::ReadWholeFile(path, file, kTemMaxFileBytes))
    return Fail(error, std::string(path) + ": missing, unreadable or too large");

  plat::ByteReader in(file.data(), file.size());
  uint32_t recordCount = 0;
  float cellSize = 0.0f, heightScale = 0.0f;
  int32_t width = 0, height = 0;
  // The seeks are absolute: the record count is at byte 8, the two scales at 20 and 24, and the
  // size at 48 and 52, inside the first map record, which starts at byte 40.
  bool ok = in.Seek(8) && in.ReadU32(recordCount) && in.Seek(20) && in.ReadF32(cellSize) &&
            in.ReadF32(heightScale) && in.Seek(kTemHeaderSize + 8) && in.ReadI32(width) &&
            in.ReadI32(height);
  if (!ok) return Fail(error, std::string(path) + ": header cut short");
  if (recordCount < 1 || recordCount > kTemMaxRecords)
    return Fail(error, std::string(path) + ": bad map record count");
  if (!SaneScale(cellSize) || !SaneScale(heightScale))
    return Fail(error, std::string(path) + ": bad cell size or height scale");
  if (width < 10 || height < 10 || width > kTerrainMaxSide || height > kTerrainMaxSide)
    return Fail(error, std::string(path) + ": terrain size out of range");
  // With one record the codes start at 40 + 16 + 8000 = byte 8056.
  const size_t dataStart = kTemHeaderSize + kTemRecordSize * recordCount + kTemBlockSize;
  const size_t dataBytes = 2ull * static_cast<size_t>(width) * static_cast<size_t>(height);
  if (file.size() < dataStart + dataBytes)
    return Fail(error, std::string(path) + ": height codes cut short");

  // Buckets are 10 points wide and a remainder is dropped: width 1007 gives 100 buckets, and the
  // last 7 codes of each stored row are skipped.
  const int32_t cols = width / 10;
  const int32_t rows = height / 10;
  if (headerOnly) {
    gWorld.cellSize = cellSize;
    gHeightScale = heightScale;
    gWorld.bucketCols = cols;
    gWorld.bucketRows = rows;
    return 0;
  }
  // The second call fills the grid the first one sized; a file that changed
  // in between would not fit it.
  if (!grid) return Fail(error, "no height grid");
  if (cols != gWorld.bucketCols || rows != gWorld.bucketRows ||
      gWorld.cellsPerBucketX != 10 || gWorld.cellsPerBucketZ != 10)
    return Fail(error, std::string(path) + ": size differs from the allocated grid");

  gWorld.cellSize = cellSize;
  gHeightScale = heightScale;
  const int W = cols * 10, H = rows * 10;
  // Stored rows are width codes long; the first one is the grid's last row.
  for (int stored = 0; stored < H; ++stored) {
    // The stride is the file's width, not W, since the two differ when width is no multiple of 10.
    const uint8_t* src = file.data() + dataStart + 2ull * stored * width;
    uint32_t* dst = grid + static_cast<size_t>(H - 1 - stored) * W;
    for (int c = 0; c < W; ++c)
      dst[c] = (static_cast<uint32_t>(src[2 * c]) | static_cast<uint32_t>(src[2 * c + 1]) << 8) +
               kCellLand;
  }
  return 0;
}

// ---------------------------------------------------------------- picture terrain

namespace {

bool PictureFits(int width, int height) {
  return width > 0 && height > 0 && width <= kTerrainMaxSide && height <= kTerrainMaxSide;
}

bool TakeRgb(std::vector<uint8_t>& pixels, int width, int height, PictureTerrain& out) {
  const size_t rowBytes = 3ull * width;
  // PictureFits goes first: it rejects negative sizes, for which rowBytes would have wrapped to a
  // huge value. The pixels are moved only after both tests, so a refusal leaves out untouched for
  // the next source.
  if (!PictureFits(width, height) || pixels.size() < rowBytes * height) return false;
  out.pixels = std::move(pixels);
  out.width = width;
  out.height = height;
  out.rowBytes = rowBytes;
  return true;
}

bool LoadJpegFile(PictureTerrain& out) {
  FILE* f = plat::OpenFile("mapinfo0.jpg", "rb");
  if (!f) return false;
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  // A picture larger than a terrain can be is refused from its header.
  const int rc = DecodeJpeg(f, pixels, w, h, kTerrainMaxSide);
  std::fclose(f);
  return rc == 0 && TakeRgb(pixels, w, h, out);
}

// The lookup chain past its same-name file step: LoadJpegFile has decoded
// that file already, and a picture is decoded once.
bool LoadJpegNamed(PictureTerrain& out) {
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  return LoadPackagedImageRgb(EnsureResourcePack(), "mapinfo0.jpg", pixels, w, h,
                              kTerrainMaxSide) == 0 &&
         TakeRgb(pixels, w, h, out);
}

// The bitmap fallback keeps its bytes blue first, as the bitmap stores them,
// but rows are taken top down and through the bitmap's own depth and stride,
// so padded, bottom-up and non-24-bit pictures read right.
bool LoadBitmapPicture(PictureTerrain& out) {
  plat::Bitmap bmp;
  std::string why;
  if (!plat::LoadBitmapFile("mapinfo0.bmp", bmp, &why, kTerrainMaxSide)) {
    // A missing bitmap stays silent; only one that exists but was refused is reported.
    if (plat::FileExists("mapinfo0.bmp"))
      std::fprintf(stderr, "mapinfo0.bmp: terrain picture refused: %s\n", why.c_str());
    return false;
  }
  std::vector<uint8_t> pixels(3ull * bmp.width * bmp.height);
  uint8_t* p = pixels.data();
  for (int y = 0; y < bmp.height; ++y)
    for (int x = 0; x < bmp.width; ++x) {
      const uint32_t argb = bmp.PixelArgb(x, y);
      *p++ = static_cast<uint8_t>(argb);
      *p++ = static_cast<uint8_t>(argb >> 8);
      *p++ = static_cast<uint8_t>(argb >> 16);
    }
  return TakeRgb(pixels, bmp.width, bmp.height, out);
}

}  // namespace

bool LoadPictureTerrain(PictureTerrain& picture) {
  picture = PictureTerrain{};
  if (!LoadJpegFile(picture) && !LoadJpegNamed(picture) && !LoadBitmapPicture(picture))
    return false;
  // Rounding up keeps the edge pixels: a width of 1001 gives 101 buckets, at 10 points each 1010
  // columns, of which the last 9 receive no pixel.
  gWorld.bucketCols = (picture.width + 9) / 10;
  gWorld.bucketRows = (picture.height + 9) / 10;
  return true;
}

// Brightness becomes a height code, with the first byte weighing most and a small sine ripple over
// row and column. For a 255, 255, 255 pixel at row 0, column 0 and scale 0.15, raw is 1.4 * 1.1 *
// 1500 / 0.15 = 15400, and 15400 + 7.33 - 1600 gives code 13807.
uint32_t PictureHeightWord(uint32_t oldWord, uint8_t p0, uint8_t p1, uint8_t p2, int row,
                           int column) {
  const float scale = gHeightScale;
  const float k = 1.1f + 0.011f * std::sin(0.3f * row + 0.2f * column);
  const float raw =
      (p0 / 255.0f + 0.3f * (p1 / 255.0f) + 0.1f * (p2 / 255.0f)) * k * 1500.0f / scale;
  float h = 0.0f;
  if (raw >= 0.1f) {
    h = raw + k / scale - 1600.0f;
    // The cap keeps the code inside 16 bits, clear of the flags, and codes under 400 drop to zero.
    // At row 0, column 0 and scale 0.15 with the other bytes zero, p0 = 46 gives about 391 and
    // becomes 0, while 47 gives 434.
    if (h > 60000.0f) h = 60000.0f;
    if (h < 400.0f) h = 0.0f;
  }
  const uint32_t flag = h < 200.0f ? kCellFlat : kCellLand;
  return (oldWord & 0xFFFF0000u) | static_cast<uint32_t>(h) | flag;
}

void ApplyPictureTerrain(PictureTerrain& picture, uint32_t* grid) {
  if (grid && !picture.pixels.empty() && SaneScale(gHeightScale)) {
    gWorld.cellSize = kPictureCellSize;
    const int W = gWorld.GridColumns();
    // Rounded-up buckets can make the grid larger than the picture; the words beyond it keep their
    // values.
    const int rows = std::min(picture.height, gWorld.GridRows());
    const int cols = std::min(picture.width, W);
    for (int r = 0; r < rows; ++r) {
      const uint8_t* src = picture.pixels.data() + r * picture.rowBytes;
      uint32_t* dst = grid + static_cast<size_t>(r) * W;
      for (int c = 0; c < cols; ++c, src += 3)
        dst[c] = PictureHeightWord(dst[c], src[0], src[1], src[2], r, c);
    }
  }
  picture = PictureTerrain{};
}

// ---------------------------------------------------------------- .dem window

int ReadDemWindow(uint32_t* grid, const char* path, int firstColumn, int firstRow) {
  constexpr int kDemColumns = 4800, kDemRows = 6000;
  constexpr size_t kRowBytes = 2 * kDemColumns;
  constexpr size_t kChunkRows = 10;
  if (!grid || !path || firstColumn < 0 || firstRow < 0 || firstColumn >= kDemColumns ||
      !SaneScale(gHeightScale))
    return -1;
  FILE* f = plat::OpenFile(path, "rb");
  if (!f) return -1;
  gWorld.cellSize = 500.0f;
  const int W = gWorld.GridColumns(), H = gWorld.GridRows();
  // The window is cut at the raster's edge: with firstColumn 4700 and a 200-column grid, 100
  // columns are filled and the rest keep their old words.
  const int lastColumn = std::min(firstColumn + W, kDemColumns);
  const int lastRow = std::min(firstRow + H, kDemRows);
  std::vector<uint8_t> chunk(kRowBytes * kChunkRows);
  int rc = 0;
  if (std::fseek(f, static_cast<long>(firstRow * kRowBytes), SEEK_SET) != 0) rc = -1;
  for (int row = firstRow; rc == 0 && row < lastRow; row += kChunkRows) {
    const size_t want = std::min<size_t>(kChunkRows, lastRow - row);
    const size_t got = std::fread(chunk.data(), kRowBytes, want, f);
    for (size_t i = 0; i < got; ++i) {
      uint32_t* dst = grid + static_cast<size_t>(row - firstRow + i) * W;
      const uint8_t* src = chunk.data() + i * kRowBytes;
      for (int c = firstColumn; c < lastColumn; ++c) {
        // The high byte comes first: 0x01 0xF4 is 500, and at scale 0.15 it gives code 3333.
        // Negative samples count as 0 and are marked flat.
        int sample = static_cast<int16_t>(src[2 * c] << 8 | src[2 * c + 1]);
        if (sample < 0) sample = 0;
        // A code above 16 bits would spill into the flag bits.
        const float code = std::min(std::trunc(sample / gHeightScale), 65535.0f);
        const uint32_t value = static_cast<uint32_t>(code);
        dst[c - firstColumn] = value + (value < 1 ? kCellFlat : kCellLand);
      }
    }
    if (got < want) break;  // a short raster: the rows it has
  }
  std::fclose(f);
  return rc;
}
