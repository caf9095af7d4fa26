// libFuzzer target: the 32-bit TGA reader, which takes a texture's name and
// reads the same-name .tga file.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frame/image_decode.h"
#include "tools/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteInput("texture.tga", data, size);
  std::vector<uint8_t> out;
  int width = 0, height = 0;
  if (LoadTga("texture.bmp", out, width, height) == 0 &&
      (width <= 0 || height <= 0 || out.size() != size_t(width) * height * 4))
    std::abort();
  return 0;
}
