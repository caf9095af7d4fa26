#pragma once
// Device-independent bitmaps read from .bmp files or memory: the picture as
// stored (bits per pixel, colour table, rows bottom-up at a 4-byte stride),
// and its conversion to 32-bit pixels for drawing into surfaces.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct BitmapColour {
  uint8_t blue = 0, green = 0, red = 0, reserved = 0;
};

struct Bitmap {
  int width = 0;
  int height = 0;          // rows, always positive
  int bitsPerPixel = 0;    // 1, 4, 8, 16, 24 or 32
  size_t stride = 0;       // bytes per stored row, a multiple of 4
  std::vector<BitmapColour> colourTable;   // for 8 bits or fewer
  uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;  // 16 and 32 bits
  std::vector<uint8_t> pixels;             // rows bottom-up, stride bytes apart

  // The pixel at (x, y), y counted from the top, as 0xAARRGGBB (alpha 0xFF
  // unless the picture has an alpha mask). No bounds check: callers stay inside.
  uint32_t PixelArgb(int x, int y) const;
  // The colour-table index at (x, y) for 8 bits or fewer.
  uint8_t PixelIndex(int x, int y) const;
  const uint8_t* Row(int yFromTop) const { return pixels.data() + stride * (height - 1 - yFromTop); }
};

// The largest picture side we accept.
constexpr int kMaxBitmapSide = 16384;

// Parses a .bmp image (file header included). Uncompressed 1/4/8/16/24/32-bit
// pictures and bit-field masks; top-down pictures are turned bottom-up.
// Anything malformed fails with a reason and leaves out untouched. A picture
// with a side above maxSide (what the caller can use, at most kMaxBitmapSide)
// is refused from its header; a file's header is checked before the file is
// read.
bool DecodeBitmap(const uint8_t* data, size_t size, Bitmap& out, std::string* error = nullptr,
                  int maxSide = kMaxBitmapSide);
bool LoadBitmapFile(std::string_view path, Bitmap& out, std::string* error = nullptr,
                    int maxSide = kMaxBitmapSide);
// Only the top-left corner of at most maxWidth x maxHeight pixels of a
// bitmap file, for a caller that can use no more: the rows and columns
// outside it are never read. The file must still hold the whole picture.
bool LoadBitmapFileCorner(std::string_view path, int maxWidth, int maxHeight, Bitmap& out,
                          std::string* error = nullptr);

}  // namespace plat
