// libFuzzer target: the .bmp reader, and every pixel of a picture it accepts
// read back (the drawing code trusts width, height and stride); then the same
// bytes as a file through the corner reader, whose pixels must be the
// whole picture's top-left corner.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gfx/bitmap_file.h"
#include "tools/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  plat::Bitmap bmp;
  std::string error;
  const bool whole = plat::DecodeBitmap(bytes.data(), bytes.size(), bmp, &error);
  uint32_t sum = 0;
  for (int y = 0; whole && y < bmp.height; ++y)
    for (int x = 0; x < bmp.width; ++x) {
      sum += bmp.PixelArgb(x, y);
      if (bmp.bitsPerPixel <= 8) sum += bmp.PixelIndex(x, y);
    }

  // The corner's size comes from the input's last byte, so that corners
  // wider, narrower, taller and shorter than the picture are all tried.
  const int cornerWidth = 1 + (size ? data[size - 1] % 40 : 0);
  const int cornerHeight = 1 + (size ? data[size - 1] / 40 % 7 : 0);
  const std::string path = fuzz::WriteInput("corner.bmp", data, size);
  plat::Bitmap corner;
  const bool cut = plat::LoadBitmapFileCorner(path, cornerWidth, cornerHeight, corner);
  if (cut != whole) std::abort();
  if (cut) {
    if (corner.width != std::min(bmp.width, cornerWidth) ||
        corner.height != std::min(bmp.height, cornerHeight))
      std::abort();
    for (int y = 0; y < corner.height; ++y)
      for (int x = 0; x < corner.width; ++x)
        if (corner.PixelArgb(x, y) != bmp.PixelArgb(x, y)) std::abort();
  }
  return sum == 1 ? 0 : 0;
}
