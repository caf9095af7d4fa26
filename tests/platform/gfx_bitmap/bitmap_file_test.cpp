/*
 * Builds bitmap files byte by byte in memory and checks that the decoder returns the intended
 * pixels or refuses the file. Colour defines the picture, MakeBmp encodes it at a given depth and
 * row order, and Expected says what survives that encoding. Malformed input is made by cutting or
 * patching one good file. The last test sends the same bytes through disk and an external tool, so
 * that an error shared by encoder and decoder would still show.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/gfx/bitmap_file.h"

namespace {

// Low byte first, as bitmap files store their numbers.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8);
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A test picture: colour of (x, y) from the top, as 0xRRGGBB.
uint32_t Colour(int x, int y) {
  static const uint32_t kPalette[16] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                        0x00FFFF, 0xFF00FF, 0x808080, 0x800000, 0x008000, 0x000080,
                                        0x808000, 0x008080, 0x800080, 0xC0C0C0};
  // Steps of 3 modulo 16 do not repeat within 16 pixels, so a 13-pixel row has no colour twice and
  // a shifted pixel shows. Example: (1, 0) gives entry 3, green.
  return kPalette[(x * 3 + y * 5) % 16];
}

// Writes a bitmap of w x h in the given depth; palette depths index Colour's
// table (1 bit keeps black and white).
std::vector<uint8_t> MakeBmp(int w, int h, int bits, bool topDown) {
  // Rows are rounded up to whole 32-bit words. 13 pixels at 24 bits are 312 bits, or 39 bytes,
  // stored in 40.
  size_t stride = ((size_t(w) * bits + 31) / 32) * 4;
  // Even at 8 bits only 16 entries are written, so the header's colour count has to say so; a
  // reader assuming 256 would expect a longer table.
  int colours = bits <= 8 ? (bits == 1 ? 2 : 16) : 0;
  std::vector<uint8_t> b;
  uint32_t offset = 14 + 40 + colours * 4;
  b.push_back('B');
  b.push_back('M');
  Put32(b, static_cast<uint32_t>(offset + stride * h));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, w);
  // A negative height marks rows stored from the top down.
  Put32(b, topDown ? static_cast<uint32_t>(-h) : static_cast<uint32_t>(h));
  Put16(b, 1);
  Put16(b, static_cast<uint16_t>(bits));
  Put32(b, 0);
  Put32(b, static_cast<uint32_t>(stride * h));
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, colours);
  Put32(b, 0);
  static const uint32_t kTable[16] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                      0x00FFFF, 0xFF00FF, 0x808080, 0x800000, 0x008000, 0x000080,
                                      0x808000, 0x008080, 0x800080, 0xC0C0C0};
  // Low byte first turns 0xRRGGBB into blue, green, red, zero, the order of a palette entry.
  for (int i = 0; i < colours; ++i) Put32(b, kTable[i]);
  // Finds the palette index of a pixel's colour. At 1 bit only the index's lowest bit is kept, so
  // red (2) becomes 0 and green (3) becomes 1.
  auto indexOf = [&](int x, int y) {
    uint32_t c = Colour(x, y);
    for (int i = 0; i < 16; ++i)
      if (kTable[i] == c) return bits == 1 ? i & 1 : i;
    return 0;
  };
  for (int r = 0; r < h; ++r) {
    // r counts rows in the file, y rows in the picture. Bottom-up with h = 7, file row 0 holds
    // picture row 6.
    int y = topDown ? r : h - 1 - r;
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < w; ++x) {
      uint32_t c = Colour(x, y);
      switch (bits) {
        // The leftmost pixel sits in the highest bit: x = 9 lands in byte 1, bit 6.
        case 1: row[x >> 3] |= static_cast<uint8_t>(indexOf(x, y) << (7 - (x & 7))); break;
        // Even columns take the high half of the byte, odd ones the low half.
        case 4: row[x >> 1] |= static_cast<uint8_t>(indexOf(x, y) << ((x & 1) ? 0 : 4)); break;
        case 8: row[x] = static_cast<uint8_t>(indexOf(x, y)); break;
        case 24:
          row[x * 3] = c & 0xFF;
          row[x * 3 + 1] = (c >> 8) & 0xFF;
          row[x * 3 + 2] = (c >> 16) & 0xFF;
          break;
        // The fourth byte stays zero, so only the low 24 bits of a decoded pixel are comparable
        // with Colour.
        case 32:
          row[x * 4] = c & 0xFF;
          row[x * 4 + 1] = (c >> 8) & 0xFF;
          row[x * 4 + 2] = (c >> 16) & 0xFF;
          break;
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

uint32_t Expected(int bits, int x, int y) {
  uint32_t c = Colour(x, y);
  if (bits == 1) {
    // Only black and white survive: odd table indices are white.
    static const uint32_t kTable[16] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                        0x00FFFF, 0xFF00FF, 0x808080, 0x800000, 0x008000, 0x000080,
                                        0x808000, 0x008080, 0x800080, 0xC0C0C0};
    for (int i = 0; i < 16; ++i)
      if (kTable[i] == c) return (i & 1) ? 0xFFFFFF : 0x000000;
  }
  return c;
}

// Creates the folder if needed; one that already exists is no error.
std::string ScratchFile(const std::string& name) {
  const char* bin = getenv("SKY_BINARY_DIR");
  std::filesystem::path dir = std::filesystem::path(bin ? bin : "/tmp") / "test-scratch" / "bitmaps";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

}  // namespace

TEST(BitmapFile, DecodesEveryDepthBothRowOrdersWithPadding) {
  for (int bits : {1, 4, 8, 24, 32}) {
    for (bool topDown : {false, true}) {
      // 13 wide: every depth needs row padding.
      auto bytes = MakeBmp(13, 7, bits, topDown);
      plat::Bitmap bmp;
      std::string err;
      ASSERT_TRUE(plat::DecodeBitmap(bytes.data(), bytes.size(), bmp, &err)) << bits << " " << err;
      EXPECT_EQ(bmp.width, 13);
      EXPECT_EQ(bmp.height, 7);
      EXPECT_EQ(bmp.bitsPerPixel, bits);
      EXPECT_EQ(bmp.stride % 4, 0u);
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
          ASSERT_EQ(bmp.PixelArgb(x, y) & 0xFFFFFF, Expected(bits, x, y))
              << "bits " << bits << " topDown " << topDown << " at " << x << "," << y;
    }
  }
}

TEST(BitmapFile, MalformedFilesFailCleanly) {
  auto good = MakeBmp(9, 4, 8, false);
  // Returns a copy of the good file with width bytes at offset at replaced, low byte first,
  // leaving the original intact for the next case.
  auto with = [&](size_t at, uint32_t v, int width) {
    auto b = good;
    for (int i = 0; i < width; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  // The offsets count from the start of the file, so 14 is where the info header begins. Rows here
  // are 9 pixels in 12 bytes, which means "truncated pixels" loses only a padding byte and must
  // still be refused.
  struct Case { const char* what; std::vector<uint8_t> bytes; } cases[] = {
      {"empty", {}},
      {"not a bitmap", {'X', 'Y', 0, 0}},
      {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
      {"truncated pixels", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"pixel offset past end", with(10, 0xFFFFFFF0u, 4)},
      {"header size unknown", with(14, 77, 4)},
      {"zero width", with(18, 0, 4)},
      {"huge height", with(22, 0x7FFFFFFF, 4)},
      {"two planes", with(26, 2, 2)},
      {"odd depth", with(28, 7, 2)},
      {"run-length coded", with(30, 1, 4)},
      {"colour table too big", with(46, 300, 4)},
  };
  for (auto& c : cases) {
    plat::Bitmap bmp;
    // A marker no case's header contains, so finding it afterwards proves the output was not
    // written.
    bmp.width = 99;
    std::string err;
    EXPECT_FALSE(plat::DecodeBitmap(c.bytes.data(), c.bytes.size(), bmp, &err)) << c.what;
    EXPECT_FALSE(err.empty()) << c.what;
    EXPECT_EQ(bmp.width, 99) << c.what << ": output touched on failure";
  }
}

TEST(BitmapFile, BitFieldsWithAlpha) {
  // A 2 x 1 32-bit picture with a V4-style header and explicit masks.
  std::vector<uint8_t> b = {'B', 'M'};
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 14 + 108);
  Put32(b, 108);
  Put32(b, 2);
  Put32(b, 1);
  Put16(b, 1);
  Put16(b, 32);
  Put32(b, 3);  // bit fields
  Put32(b, 8);
  // Fills the rest of the first 40 header bytes, so that the masks start right behind them.
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  Put32(b, 0x0000FF00);  // red
  Put32(b, 0x00FF0000);  // green
  Put32(b, 0xFF000000);  // blue
  Put32(b, 0x000000FF);  // alpha
  // Pads the header to its declared 108 bytes; the pixels must begin at offset 122, as given
  // above.
  b.resize(14 + 108, 0);
  Put32(b, 0x11223380);  // r 0x33 g 0x22 b 0x11 a 0x80
  Put32(b, 0xFFFFFFFF);
  plat::Bitmap bmp;
  std::string err;
  ASSERT_TRUE(plat::DecodeBitmap(b.data(), b.size(), bmp, &err)) << err;
  // The masks reverse the usual channel order, so a decoder that ignored them would return
  // 0x11223380 instead.
  EXPECT_EQ(bmp.PixelArgb(0, 0), 0x80332211u);
  EXPECT_EQ(bmp.PixelArgb(1, 0), 0xFFFFFFFFu);
}

// The same files read by an independent tool give the same pixels.
TEST(BitmapFile, AgreesWithIndependentDecoder) {
  const char* tool = "/usr/bin/convert";
  if (access(tool, X_OK) != 0) GTEST_SKIP() << "no independent decoder installed";
  for (int bits : {1, 4, 8, 24}) {
    auto bytes = MakeBmp(13, 7, bits, false);
    std::string in = ScratchFile("p" + std::to_string(bits) + ".bmp");
    std::string raw = in + ".rgb";
    FILE* f = fopen(in.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    // Closing flushes the buffered bytes, which must be on disk before the tool runs.
    fclose(f);
    // Asks for bare red, green, blue bytes with no header: 13 * 7 * 3 = 273 in all.
    std::string cmd = std::string(tool) + " " + in + " -depth 8 rgb:" + raw;
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    std::vector<uint8_t> ref(13 * 7 * 3);
    f = fopen(raw.c_str(), "rb");
    ASSERT_TRUE(f);
    ASSERT_EQ(fread(ref.data(), 1, ref.size(), f), ref.size());
    fclose(f);
    plat::Bitmap bmp;
    ASSERT_TRUE(plat::LoadBitmapFile(in, bmp));
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) {
        uint32_t p = bmp.PixelArgb(x, y);
        // The reference rows have no padding, so pixel (2, 1) starts at (13 + 2) * 3 = 45.
        size_t i = (size_t(y) * 13 + x) * 3;
        ASSERT_EQ((p >> 16) & 0xFF, ref[i]) << bits << " at " << x << "," << y;
        ASSERT_EQ((p >> 8) & 0xFF, ref[i + 1]);
        ASSERT_EQ(p & 0xFF, ref[i + 2]);
      }
  }
}
