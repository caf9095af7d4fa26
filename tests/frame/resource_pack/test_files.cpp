/*
 * Builds binary fixtures for tests: package images, JPEG pictures and empty scratch folders. The
 * makers return byte vectors, which WriteFile can put into a folder from FreshFolder. Nothing is
 * kept between calls except what lies on disk.
 */
#include "test_files.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "frame/resource_pack.h"

extern "C" {
#include <jpeglib.h>
}

namespace testfiles {

// Writes v low byte first, so 0x01020304 becomes 04 03 02 01; b must already reach to at + 4.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> MakePackage(const std::vector<std::pair<std::string, std::string>>& files) {
  // Two files of 3 and 5 bytes put the directory end at 12 + 48 = 60, the data at 60 and 63, and
  // the total at 68.
  size_t dirEnd = 12 + 24 * files.size();
  size_t total = dirEnd;
  for (auto& f : files) total += f.second.size();
  std::vector<uint8_t> img(total, 0);
  PutU32(img, 0, kResourcePackMagic);
  PutU32(img, 4, static_cast<uint32_t>(total));
  PutU32(img, 8, static_cast<uint32_t>(files.size()));
  size_t at = dirEnd;
  for (size_t i = 0; i < files.size(); ++i) {
    size_t e = 12 + 24 * i;
    // Names are cut at 16 bytes, and shorter ones keep the zeros behind them.
    memcpy(&img[e], files[i].first.data(), std::min<size_t>(16, files[i].first.size()));
    PutU32(img, e + 16, static_cast<uint32_t>(at));
    PutU32(img, e + 20, static_cast<uint32_t>(files[i].second.size()));
    memcpy(&img[at], files[i].second.data(), files[i].second.size());
    at += files[i].second.size();
  }
  return img;
}

std::string FreshFolder(const std::string& name) {
  const char* bin = getenv("SKY_BINARY_DIR");
  std::filesystem::path p = std::filesystem::path(bin ? bin : "/tmp") / "test-scratch" / name;
  // Clears what an earlier run left, so two callers must not share a name.
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p.string();
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

std::vector<uint8_t> MakeJpeg(int w, int h, int components) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = components;
  c.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(w * components);
  while (c.next_scanline < c.image_height) {
    int y = c.next_scanline;
    for (int x = 0; x < w; ++x) {
      if (components == 3) {
        // With w = 5 the columns get 0, 63, 127, 191 and 255; w must be at least 2.
        row[x * 3] = static_cast<uint8_t>(x * 255 / (w - 1));
        row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / (h - 1));
        row[x * 3 + 2] = 64;
      } else {
        row[x] = static_cast<uint8_t>(x * 255 / (w - 1));
      }
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // libjpeg allocated mem, and size is final only after the finish call, so the copy sits between
  // that call and free.
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  free(mem);
  return out;
}

}  // namespace testfiles
