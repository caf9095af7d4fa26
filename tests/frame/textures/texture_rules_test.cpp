// Format choice, size rules and texel conversions over plain surfaces.
#include <gtest/gtest.h>

#include <vector>

#include "frame/texture_format.h"

namespace {

using plat::PixelFormat;
using plat::PixelLayout;

PixelFormat F(PixelLayout l) { return plat::PixelFormatOf(l); }
// Has the colour masks of 1-5-5-5 but no alpha mask, so the top bit is unused and the format must
// not count as having alpha.
const PixelFormat kX555{plat::kPixelFormatSize, plat::DDPF_RGB, 0, 16, 0x7C00, 0x03E0, 0x001F, 0};
const PixelFormat kPal8{plat::kPixelFormatSize, plat::DDPF_PALETTEINDEXED8 | plat::DDPF_RGB, 0, 8,
                        0, 0, 0, 0};
// The masks are those of 5-6-5 and the RGB flag is set too, so only the luminance flag tells the
// two apart.
const PixelFormat kLum16{plat::kPixelFormatSize, DDPF_LUMINANCE | plat::DDPF_RGB, 0, 16, 0xF800,
                         0x07E0, 0x001F, 0};

// The order decides several rows of the choice table: a request for one-bit alpha meets 1-5-5-5
// first, one for more alpha bits meets 4-4-4-4 first.
const std::vector<PixelFormat> kOurs = {F(PixelLayout::kRgb565), F(PixelLayout::kArgb1555),
                                        F(PixelLayout::kArgb4444), F(PixelLayout::kArgb8888)};

TEST(TextureFormat, ChoiceTable) {
  // The bits are those of the picture, not of the format. They decide whether a key gives alpha:
  // with the black key an 8-bit picture gets 1-5-5-5 and a 24-bit one gets 5-6-5. The width
  // decides whether 32 bits are tried: 64 is wide enough with alpha, while at 32 the choice stays
  // at 16 bits.
  struct Case {
    const char* what;
    std::vector<PixelFormat> offered;
    int32_t flags;
    int bits, width;
    bool found;
    PixelFormat expected;
  } cases[] = {
      {"keyed palette picture: first one-bit alpha", kOurs, kTextureBlackKey, 8, 64, true,
       F(PixelLayout::kArgb1555)},
      {"keyed 24-bit picture: no key alpha, 5-6-5", kOurs, kTextureBlackKey, 24, 64, true,
       F(PixelLayout::kRgb565)},
      {"own alpha: first with more than one alpha bit", kOurs, kTextureAlpha, 24, 64, true,
       F(PixelLayout::kArgb4444)},
      {"own alpha, 32 preferred", kOurs, kTextureAlpha | kTexturePrefer32, 24, 64, true,
       F(PixelLayout::kArgb8888)},
      {"32 preferred but narrow picture", kOurs, kTexturePrefer32, 24, 32, true,
       F(PixelLayout::kRgb565)},
      {"32 without alpha missing: back to 16", kOurs, kTexturePrefer32, 24, 64, true,
       F(PixelLayout::kRgb565)},
      {"four-bit alpha", kOurs, kTextureFourBitAlpha | kTextureAlpha, 24, 64, true,
       F(PixelLayout::kArgb4444)},
      {"four-bit alpha without 4-4-4-4", {F(PixelLayout::kRgb565), F(PixelLayout::kArgb1555)},
       kTextureFourBitAlpha | kTextureAlpha, 24, 64, false, {}},
      {"5-5-5 when 5-6-5 is missing", {kX555, F(PixelLayout::kArgb4444)}, 0, 24, 64, true, kX555},
      {"palette allowed", {kPal8, F(PixelLayout::kRgb565)}, 0, 8, 64, true, kPal8},
      {"an earlier match stands", {F(PixelLayout::kRgb565), kPal8}, 0, 8, 64, true,
       F(PixelLayout::kRgb565)},
      {"palette not allowed with a key", {kPal8, F(PixelLayout::kArgb1555)}, kTextureBlackKey, 8,
       64, true, F(PixelLayout::kArgb1555)},
      {"luminance passed over", {kLum16, F(PixelLayout::kRgb565)}, 0, 24, 64, true,
       F(PixelLayout::kRgb565)},
      {"keyed alpha with only 4-4-4-4 keeps it", {F(PixelLayout::kArgb4444)}, kTextureWhiteKey, 8,
       64, true, F(PixelLayout::kArgb4444)},
      {"nothing offered", {}, 0, 24, 64, false, {}},
  };
  for (const Case& c : cases) {
    PixelFormat got;
    EXPECT_EQ(PickTextureFormat(c.offered, c.flags, c.bits, c.width, &got), c.found) << c.what;
    // The format is compared only for rows that expect a match.
    if (c.found) {
      EXPECT_EQ(got, c.expected) << c.what;
    }
  }
}

TEST(TextureSize, RulesTable) {
  // With the power-of-two cap a side goes to the nearest power: 300 becomes 256, while 400 becomes
  // 512. The square cap raises the shorter side, 64 x 16 to 64 x 64. Video memory of 2000000 holds
  // both sides to 128, and 0 means no such limit. The picture sides are signed because zero and
  // negative sizes are accepted and give 1.
  struct Case {
    uint32_t caps, maxSide;
    uint64_t videoMemory;
    int w, h;
    uint32_t ew, eh;
  } cases[] = {
      {plat::D3DPTEXTURECAPS_POW2, 2048, 0, 300, 250, 256, 256},
      {plat::D3DPTEXTURECAPS_POW2 | plat::D3DPTEXTURECAPS_SQUAREONLY, 2048, 0, 300, 250, 256, 256},
      {plat::D3DPTEXTURECAPS_POW2, 2048, 0, 400, 1, 512, 1},
      {plat::D3DPTEXTURECAPS_POW2, 2048, 2000000, 512, 512, 128, 128},
      {plat::D3DPTEXTURECAPS_POW2, 2048, 64000000, 512, 512, 512, 512},
      {plat::D3DPTEXTURECAPS_POW2, 256, 0, 1024, 64, 256, 64},
      {0, 2048, 0, 300, 250, 300, 250},
      {plat::D3DPTEXTURECAPS_SQUAREONLY, 2048, 0, 64, 16, 64, 64},
      {plat::D3DPTEXTURECAPS_POW2, 2048, 0, 0, -3, 1, 1},
  };
  for (const Case& c : cases) {
    TextureDeviceRules rules;
    rules.textureCaps = c.caps;
    rules.maxWidth = rules.maxHeight = c.maxSide;
    rules.videoMemoryTotal = c.videoMemory;
    // Starts from zero, which no row expects, so a side left unset would fail.
    uint32_t w = 0, h = 0;
    TextureSizeFor(rules, c.w, c.h, &w, &h);
    EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
  }
}

TEST(TextureSize, MipCount) {
  // Nine halvings take 512 down to 1, and with the top level that makes 10, below the limit of 15.
  EXPECT_EQ(MipCountFor(15, 512, 512), 10u);
  EXPECT_EQ(MipCountFor(8, 512, 512), 8u);
  EXPECT_EQ(MipCountFor(0, 512, 512), 1u);
  // The shorter side decides: 64 reaches 1 after six halvings, so there are 7 levels.
  EXPECT_EQ(MipCountFor(15, 512, 64), 7u);
  // The key flag must not count towards the limit, and a 1 x 1 texture has one level whatever the
  // limit is.
  EXPECT_EQ(MipCountFor(kTextureBlackKey | 3, 1, 1), 1u);
}

// A locked area with guard bytes after every row and after the last one.
struct Canvas {
  Canvas(PixelLayout l, uint32_t w, uint32_t h) : width(w), height(h), format(F(l)) {
    // Eight guard bytes a row also make the pitch differ from the row length, so code that steps
    // by width lands in the wrong place. A 2 x 2 canvas of 16-bit texels has a pitch of 12, of
    // which 4 bytes are texels.
    pitch = static_cast<int32_t>(w * plat::BytesPerPixel(l) + 8);
    bytes.assign(static_cast<size_t>(pitch) * h + 16, 0xAB);
  }
  // Points into this canvas's own bytes, so the target is valid only while the canvas lives and
  // the vector is not resized.
  TexelTarget Target() { return TexelTarget{{bytes.data(), pitch}, width, height, format}; }
  // Builds the texel low byte first from the format's bit count. Coordinates are not checked, so
  // they must lie within the canvas.
  uint32_t At(uint32_t x, uint32_t y) const {
    const uint32_t n = format.rgbBitCount / 8;
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v |= bytes[y * pitch + x * n + i] << (8 * i);
    return v;
  }
  // Checks the bytes between each row's last texel and the pitch, then the 16 bytes after the last
  // row.
  bool GuardsIntact() const {
    const uint32_t used = width * (format.rgbBitCount / 8);
    for (uint32_t y = 0; y < height; ++y)
      for (int32_t x = used; x < pitch; ++x)
        if (bytes[y * pitch + x] != 0xAB) return false;
    for (size_t i = static_cast<size_t>(pitch) * height; i < bytes.size(); ++i)
      if (bytes[i] != 0xAB) return false;
    return true;
  }
  uint32_t width, height;
  PixelFormat format;
  int32_t pitch;
  std::vector<uint8_t> bytes;
};

// Builds a picture of one colour, red first in each texel, using the same row length as the code
// under test.
std::vector<uint8_t> Rgb(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> out(RgbRowBytes(w) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &out[y * RgbRowBytes(w) + x * 3];
      p[0] = r, p[1] = g, p[2] = b;
    }
  return out;
}

TEST(TexelFill, RgbChannelsScaleByMaskAndSetAlphaWhole) {
  // Each channel is multiplied by its largest field value and divided by 256, cut down. Green 255
  // in six bits gives 62, which is 0x07C0 in place; in eight bits 255 gives 254, 128 gives 127 and
  // 1 gives 0. Alpha does not follow this and is set whole.
  struct Case {
    PixelLayout layout;
    uint8_t r, g, b;
    uint32_t expected;
  } cases[] = {
      {PixelLayout::kRgb565, 255, 0, 0, 0xF000},  // 255 in five bits gives 30
      {PixelLayout::kRgb565, 0, 255, 0, 0x07C0},
      {PixelLayout::kArgb1555, 0, 0, 255, 0x801E},
      {PixelLayout::kArgb8888, 255, 128, 1, 0xFFFE7F00},
  };
  for (const Case& c : cases) {
    Canvas canvas(c.layout, 2, 2);
    // The picture is one texel larger than the canvas each way, so the guards also show that the
    // surplus is cut.
    const auto rgb = Rgb(3, 3, c.r, c.g, c.b);
    CopyRgbTexels(canvas.Target(), rgb.data(), 3, 3);
    EXPECT_EQ(canvas.At(1, 1), c.expected) << static_cast<int>(c.layout);
    EXPECT_TRUE(canvas.GuardsIntact());
  }
}

// Decoded pictures have rows packed at width x 3 bytes; an odd width must
// not shift the rows below the first.
TEST(TexelFill, OddWidthRowsArePackedAtThreeBytesATexel) {
  const int w = 3, h = 2;
  // Two rows of 9 bytes. With rows padded to 12 bytes the second row would be read from the wrong
  // place and its blue would move to another channel.
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * 3 * h);
  for (int x = 0; x < w; ++x) {
    rgb[x * 3] = 255;               // row 0 red
    rgb[w * 3 + x * 3 + 2] = 255;   // row 1 blue
  }
  Canvas canvas(PixelLayout::kRgb565, w, h);
  CopyRgbTexels(canvas.Target(), rgb.data(), w, h);
  for (int x = 0; x < w; ++x) {
    EXPECT_EQ(canvas.At(x, 0), 0xF000u) << x;
    EXPECT_EQ(canvas.At(x, 1), 0x001Eu) << x;
  }
}

TEST(TexelFill, AlphaFromRedAndInvertedRed) {
  Canvas c4(PixelLayout::kArgb4444, 4, 4);
  auto rgb = Rgb(4, 4, 0xFF, 0x80, 0x40);
  FillRgbWithAlphaTexels(c4.Target(), rgb.data(), 4, 4, kTextureAlpha);
  // Alpha repeats the red channel and each channel keeps its high four bits: FF, 80 and 40 give F,
  // 8 and 4.
  EXPECT_EQ(c4.At(3, 3), 0xFF84u);
  FillRgbWithAlphaTexels(c4.Target(), rgb.data(), 4, 4, kTextureAlpha | kTextureWhiteAlpha);
  EXPECT_EQ(c4.At(0, 0), 0x0FFFu);  // white, alpha = inverted red
  rgb = Rgb(4, 4, 0x20, 0, 0);
  FillRgbWithAlphaTexels(c4.Target(), rgb.data(), 4, 4, kTextureAlpha | kTextureWhiteAlpha);
  // 255 - 0x20 is 0xDF, so alpha is D, and the colour is white whatever the picture holds.
  EXPECT_EQ(c4.At(2, 1), 0xDFFFu);
  Canvas c8(PixelLayout::kArgb8888, 2, 2);
  rgb = Rgb(2, 2, 0x80, 0x11, 0x22);
  FillRgbWithAlphaTexels(c8.Target(), rgb.data(), 2, 2, kTextureAlpha);
  // Eight-bit channels are copied without scaling, with the red byte 0x80 used for alpha as well.
  EXPECT_EQ(c8.At(1, 0), 0x80801122u);
}

TEST(TexelFill, TgaRowsTurnTopDown) {
  // Two rows, bottom row stored first: bottom is blue and opaque, top red and half.
  const uint8_t bgra[] = {0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0x80, 0, 0, 0xFF, 0x80};
  Canvas c(PixelLayout::kArgb8888, 2, 2);
  FillTgaTexels(c.Target(), bgra, 2, 2);
  EXPECT_EQ(c.At(0, 0), 0x80FF0000u);
  EXPECT_EQ(c.At(1, 1), 0xFF0000FFu);
  Canvas c4(PixelLayout::kArgb4444, 2, 2);
  FillTgaTexels(c4.Target(), bgra, 2, 2);
  // Alpha 0x80 becomes 7 here, where the fill from red turns 0x80 into 8: this conversion scales
  // by 15 / 255 and the other keeps the high bits.
  EXPECT_EQ(c4.At(0, 0), 0x7F00u);
  EXPECT_EQ(c4.At(0, 1), 0xF00Fu);
}

TEST(TexelFill, PicturesLargerThanTheSurfaceStayInside) {
  const auto rgb = Rgb(40, 30, 10, 20, 30);
  std::vector<uint8_t> bgra(40 * 30 * 4, 0x7F);
  for (PixelLayout l : {PixelLayout::kArgb4444, PixelLayout::kArgb8888}) {
    // Far smaller than the 40 x 30 pictures, so every fill has to stop at the surface's edges and
    // not at the picture's.
    Canvas c(l, 8, 5);
    CopyRgbTexels(c.Target(), rgb.data(), 40, 30);
    FillRgbWithAlphaTexels(c.Target(), rgb.data(), 40, 30, kTextureAlpha);
    FillRgbWithAlphaTexels(c.Target(), rgb.data(), 40, 30, kTextureAlpha | kTextureWhiteAlpha);
    FillTgaTexels(c.Target(), bgra.data(), 40, 30);
    EXPECT_TRUE(c.GuardsIntact());
  }
  const auto sheet = Rgb(256, 256, 1, 2, 3);
  Canvas small(PixelLayout::kArgb4444, 32, 32);
  // Frame 7 ends in the last row and column of the sheet, and the target is half a frame wide, so
  // both the reads and the writes are at their limits.
  FillFrameTexels(small.Target(), 7, sheet.data(), 256, 256);
  EXPECT_TRUE(small.GuardsIntact());
}

TEST(TexelFill, EightFrameSheets) {
  // A frame needs two 64 x 64 blocks, one for colour and one for alpha. 256 x 256 has 16 blocks
  // and gives 8 frames, 128 x 128 has 4 and gives 2. A single block is too few, and 384 x 384
  // would give 18, above eight.
  struct Case {
    int w, h;
    bool ok;
    int frames;
  } cases[] = {{256, 256, true, 8}, {128, 128, true, 2}, {64, 64, false, 0},
               {384, 384, false, 0}, {512, 512, false, 0}, {256, 200, false, 0}};
  for (const Case& c : cases) {
    int frames = 0;
    EXPECT_EQ(EightFrameCount(c.w, c.h, &frames), c.ok) << c.w;
    if (c.ok) {
      EXPECT_EQ(frames, c.frames);
    }
  }
  // Frame 5 (row 1, column 1): colour from the lower half, alpha from the
  // upper half's blue byte.
  std::vector<uint8_t> sheet(RgbRowBytes(256) * 256, 0);
  auto px = [&](int x, int y) { return &sheet[y * RgbRowBytes(256) + x * 3]; };
  // These rows run top down with red first, so blue is byte 2. Frame 5 starts at x 64 and y 64,
  // and its colour block lies 128 rows lower.
  px(64, 64)[2] = 0xFF;                                   // alpha source of frame 5
  px(64, 192)[0] = 0xF0, px(64, 192)[1] = 0x30, px(64, 192)[2] = 0x70;  // its colour
  Canvas c(PixelLayout::kArgb4444, 64, 64);
  FillFrameTexels(c.Target(), 5, sheet.data(), 256, 256);
  // Alpha F, then the high four bits of F0, 30 and 70.
  EXPECT_EQ(c.At(0, 0), 0xFF37u);
  EXPECT_EQ(c.At(1, 0), 0x0000u);
}

TEST(TexelFill, MipLevelAveragesChannelsAndDropsAlpha) {
  Canvas above(PixelLayout::kArgb1555, 2, 2), below(PixelLayout::kArgb1555, 1, 1);
  const uint16_t texels[] = {0xFC00, 0x8000, 0x801F, 0x83E0};  // red, black, blue, green
  for (int i = 0; i < 4; ++i) {
    // Stores each texel low byte first; the index runs along the top row and then the bottom row.
    above.bytes[(i / 2) * above.pitch + (i % 2) * 2] = texels[i] & 0xFF;
    above.bytes[(i / 2) * above.pitch + (i % 2) * 2 + 1] = texels[i] >> 8;
  }
  FilterMipLevel(above.Target(), below.Target());
  // Each channel is full in one texel out of four, so 31 / 4 is cut to 7. The alpha bit is clear
  // although all four sources have it set, which gives 0x1CE7.
  EXPECT_EQ(below.At(0, 0), (7u << 10) | (7u << 5) | 7u);
  EXPECT_TRUE(below.GuardsIntact());
}

}  // namespace
