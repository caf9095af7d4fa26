// libFuzzer target: the .bmp reader, and every pixel of a picture it accepts
// read back (the drawing code trusts width, height and stride).
#include <cstdint>
#include <vector>

#include "platform/gfx/bitmap_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  plat::Bitmap bmp;
  std::string error;
  if (!plat::DecodeBitmap(bytes.data(), bytes.size(), bmp, &error)) return 0;
  uint32_t sum = 0;
  for (int y = 0; y < bmp.height; ++y)
    for (int x = 0; x < bmp.width; ++x) {
      sum += bmp.PixelArgb(x, y);
      if (bmp.bitsPerPixel <= 8) sum += bmp.PixelIndex(x, y);
    }
  return sum == 1 ? 0 : 0;
}
