/*
 * Builds JPEG, bitmap and package files as byte vectors in memory and puts such vectors on disk.
 * Numbers go out low byte first through Put16 and Put32, whatever the byte order of the machine.
 * Both bitmap encoders start from BitmapHeaders and then append exactly the colour table and
 * padded rows that the headers announced. The quantising encoder only chooses a palette and
 * indices and leaves the file layout to EncodeBitmap8. WriteBytes alone touches the disk and
 * reports failure.
 */
#include "dataset/file_writers.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>

extern "C" {
#include <jpeglib.h>
}

namespace dataset {
namespace {

void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> BitmapHeaders(int width, int height, int bits, uint32_t colours) {
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and are stored as
  // 16. The encoders must pad to this same stride.
  size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
  // The pixels start after both headers and 4 bytes for each colour: 54 without a table, 1078 with
  // 256 colours.
  uint32_t offset = 14 + 40 + colours * 4;
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  Put32(b, static_cast<uint32_t>(offset + stride * height));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(width));
  Put32(b, static_cast<uint32_t>(height));  // positive: rows stored bottom up
  Put16(b, 1);
  Put16(b, static_cast<uint16_t>(bits));
  Put32(b, 0);
  Put32(b, static_cast<uint32_t>(stride * height));
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, colours);
  Put32(b, 0);
  return b;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const Picture& pic, int quality) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error manager has to be in place before jpeg_create_compress, which already reports
  // through it.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 libjpeg allocates the memory and grows it as needed; the caller
  // then owns it.
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(pic.width);
  c.image_height = static_cast<JDIMENSION>(pic.height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first. The quality comes after,
  // or the defaults would replace its tables.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // The cast only satisfies the library's non-const row type; compression reads the row. Each
    // write advances next_scanline, which ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(&pic.rgb[size_t(c.next_scanline) * pic.width * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  // mem and size are final only after jpeg_finish_compress has flushed the output, so the copy
  // waits until here.
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  // Destroying the compressor does not release the memory destination's buffer.
  free(mem);
  return out;
}

std::vector<uint8_t> EncodeBitmap8(int width, int height, const std::vector<uint32_t>& palette,
                                   const std::vector<uint8_t>& indices) {
  std::vector<uint8_t> b = BitmapHeaders(width, height, 8, static_cast<uint32_t>(palette.size()));
  // Low byte first, 0xRRGGBB comes out as blue, green, red and a zero byte, the order of a
  // bitmap's colour table.
  for (uint32_t c : palette) Put32(b, c & 0xFFFFFF);
  size_t stride = (size_t(width) + 3) & ~size_t(3);
  for (int y = height - 1; y >= 0; --y) {
    size_t start = b.size();
    b.insert(b.end(), indices.begin() + size_t(y) * width, indices.begin() + size_t(y + 1) * width);
    // Fills the row with zeros up to the stride, counted from the row's own start.
    b.resize(start + stride, 0);
  }
  return b;
}

std::vector<uint8_t> EncodeBitmap24(const Picture& pic) {
  std::vector<uint8_t> b = BitmapHeaders(pic.width, pic.height, 24, 0);
  size_t stride = ((size_t(pic.width) * 3) + 3) & ~size_t(3);
  for (int y = pic.height - 1; y >= 0; --y) {
    size_t start = b.size();
    for (int x = 0; x < pic.width; ++x) {
      const uint8_t* p = &pic.rgb[(size_t(y) * pic.width + x) * 3];
      b.push_back(p[2]);
      b.push_back(p[1]);
      b.push_back(p[0]);
    }
    b.resize(start + stride, 0);
  }
  return b;
}

std::vector<uint8_t> EncodeBitmap8Quantised(const Picture& pic, const std::vector<uint32_t>& reserved) {
  std::vector<uint32_t> palette = reserved;
  // 6 x 7 x 6 makes 252 colours, which leaves room for four reserved ones in a table of 256.
  const int levels[3] = {6, 7, 6};
  size_t cubeStart = palette.size();
  for (int r = 0; r < levels[0]; ++r)
    for (int g = 0; g < levels[1]; ++g)
      for (int b = 0; b < levels[2]; ++b) {
        uint32_t rr = r * 255 / (levels[0] - 1), gg = g * 255 / (levels[1] - 1),
                 bb = b * 255 / (levels[2] - 1);
        palette.push_back((rr << 16) | (gg << 8) | bb);
      }
  palette.resize(std::min<size_t>(palette.size(), 256));
  std::vector<uint8_t> idx(size_t(pic.width) * pic.height);
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) {
      const uint8_t* p = &pic.rgb[(size_t(y) * pic.width + x) * 3];
      uint32_t c = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
      int chosen = -1;
      // Only an exact match takes a reserved entry; if a colour is reserved twice, the later index
      // wins.
      for (size_t i = 0; i < reserved.size(); ++i)
        if (reserved[i] == c) chosen = static_cast<int>(i);
      if (chosen < 0) {
        // Adding 127 rounds to the nearest level: a red of 100 gives (500 + 127) / 255 = 2, which
        // the palette stores as 102.
        int r = (p[0] * (levels[0] - 1) + 127) / 255, g = (p[1] * (levels[1] - 1) + 127) / 255,
            b = (p[2] * (levels[2] - 1) + 127) / 255;
        // Follows the nesting of the palette loops, blue running fastest. With one reserved
        // colour, levels 2, 3, 1 give 1 + (2 * 7 + 3) * 6 + 1 = 104.
        chosen = static_cast<int>(cubeStart + (r * levels[1] + g) * levels[2] + b);
      }
      idx[size_t(y) * pic.width + x] = static_cast<uint8_t>(chosen);
    }
  return EncodeBitmap8(pic.width, pic.height, palette, idx);
}

std::vector<uint8_t> BuildResourcePack(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
  constexpr uint32_t kMagic = 0x075BCD15;
  // Three 32-bit header fields, then 24 bytes per entry: a 16-byte name, an offset and a size.
  // With two entries the data starts at 60.
  size_t dirEnd = 12 + 24 * entries.size();
  size_t total = dirEnd;
  for (auto& e : entries) total += e.second.size();
  std::vector<uint8_t> out;
  out.reserve(total);
  Put32(out, kMagic);
  Put32(out, static_cast<uint32_t>(total));
  Put32(out, static_cast<uint32_t>(entries.size()));
  size_t at = dirEnd;
  for (auto& e : entries) {
    char name[16] = {};
    // Shorter names are padded with zeros, longer ones are cut, and a name of 16 characters has no
    // terminator.
    memcpy(name, e.first.data(), std::min<size_t>(16, e.first.size()));
    out.insert(out.end(), name, name + 16);
    Put32(out, static_cast<uint32_t>(at));
    Put32(out, static_cast<uint32_t>(e.second.size()));
    at += e.second.size();
  }
  for (auto& e : entries) out.insert(out.end(), e.second.begin(), e.second.end());
  return out;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  // Writing beside the target and renaming at the end keeps a half-written file from appearing
  // under the real name.
  std::string tmp = path + ".tmp";
  FILE* f = fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the expression so the file is closed even after a short write, and an
  // error in flushing the buffer still counts.
  ok = (fclose(f) == 0) && ok;
  if (ok) ok = rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) remove(tmp.c_str());
  return ok;
}

}  // namespace dataset
