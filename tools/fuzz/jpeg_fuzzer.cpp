// libFuzzer target: the JPEG decoder over a memory block, as the lookup chain
// feeds it, and over a file, as the terrain and the map picture read it. A
// picture it accepts must fill the buffer it promises.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frame/image_decode.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

void CheckDecoded(const std::vector<uint8_t>& out, int width, int height) {
  const size_t row = ((size_t(width) * 3 + 1) & ~size_t(1));
  if (width <= 0 || height <= 0 || out.size() < row * size_t(height)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  std::vector<uint8_t> out;
  int width = 0, height = 0;
  JpegMemoryBlock block;
  block.data = bytes.data();
  block.size = static_cast<uint32_t>(bytes.size());
  if (DecodeJpeg(block, out, width, height) == 0) CheckDecoded(out, width, height);

  const std::string path = fuzz::WriteInput("picture.jpg", data, size);
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    out.clear();
    if (DecodeJpeg(f, out, width, height) == 0) CheckDecoded(out, width, height);
    std::fclose(f);
  }
  return 0;
}
