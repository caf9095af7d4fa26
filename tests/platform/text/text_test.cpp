// Text into surfaces with the system's fonts.
#include <gtest/gtest.h>

#include <memory>

#include "platform/text/text.h"

namespace {

using plat::PixelLayout;

// The fill is a raw pixel in the given layout, not a colour value to be converted. The flags in
// the description name the fields that are filled in.
std::unique_ptr<plat::Surface> Canvas(PixelLayout layout, uint32_t w, uint32_t h, uint32_t fill) {
  plat::SurfaceDesc d;
  d.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
  d.width = w, d.height = h, d.pixelFormat = plat::PixelFormatOf(layout);
  std::unique_ptr<plat::Surface> s;
  EXPECT_EQ(plat::Surface::Create(d, &s), plat::kOk);
  EXPECT_EQ(s->ColorFill(nullptr, fill), plat::kOk);
  return s;
}

// The bounding box of pixels that differ from the fill, and how many do.
struct Ink {
  // With no ink the minimum stays above the maximum and maxX is -1, so an empty picture can't pass
  // for a box at the origin.
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1, count = 0;
  uint32_t darkest = 0xFFFFFFFF;
};
// Reads 32-bit pixels, so it only suits kXrgb8888 canvases. The surface must be unlocked on entry
// and is unlocked again on return.
Ink InkOf(plat::Surface& s, uint32_t fill) {
  Ink ink;
  plat::LockedRect l;
  EXPECT_EQ(s.Lock(nullptr, &l), plat::kOk);
  for (uint32_t y = 0; y < s.Height(); ++y)
    for (uint32_t x = 0; x < s.Width(); ++x) {
      // The pitch counts bytes, so the row is found before the cast and the column after it.
      const uint32_t v = reinterpret_cast<const uint32_t*>(l.bits + y * l.pitch)[x];
      if (v == fill) continue;
      ++ink.count;
      ink.minX = std::min<int>(ink.minX, x), ink.maxX = std::max<int>(ink.maxX, x);
      ink.minY = std::min<int>(ink.minY, y), ink.maxY = std::max<int>(ink.maxY, y);
      // Compares the colour bits as a number, without the top byte. Red on white runs from
      // 0xFFFFFF down to 0xFF0000, so the smallest is the purest red.
      if ((v & 0xFFFFFF) < (ink.darkest & 0xFFFFFF)) ink.darkest = v;
    }
  s.Unlock();
  return ink;
}

TEST(Text, ArialResolvesAndBoldIsWider) {
  auto regular = plat::Font::Create("Arial", 16, false);
  auto bold = plat::Font::Create("Arial", 16, true);
  ASSERT_TRUE(regular && bold);
  EXPECT_NE(regular->FilePath().find("LiberationSans"), std::string::npos) << regular->FilePath();
  EXPECT_NE(bold->FilePath().find("Bold"), std::string::npos) << bold->FilePath();
  const plat::TextSize r = regular->Measure("Skyline 1234"), b = bold->Measure("Skyline 1234");
  EXPECT_EQ(r.cy, 16);
  EXPECT_GT(r.cx, 60);
  EXPECT_LT(r.cx, 120);
  EXPECT_GT(b.cx, r.cx);
  EXPECT_EQ(regular->Measure("").cx, 0);
  // Longer text measures longer; broken UTF-8 still measures.
  EXPECT_GT(regular->Measure("WWWW").cx, regular->Measure("iiii").cx);
  // A lead byte with nothing after it.
  EXPECT_GT(regular->Measure("a\xC3").cx, 0);
  EXPECT_EQ(plat::Font::Create("Arial", 0, false), nullptr);
}

TEST(Text, DrawsInsideItsMeasuredCellInItsColour) {
  auto font = plat::Font::Create("Arial", 20, false);
  ASSERT_TRUE(font);
  const uint32_t white = 0xFFFFFFFF;
  auto s = Canvas(PixelLayout::kXrgb8888, 160, 40, white);
  ASSERT_EQ(plat::DrawTextAt(*s, *font, 10, 8, "Map 42", plat::RgbColour(255, 0, 0)), plat::kOk);
  const plat::TextSize size = font->Measure("Map 42");
  const Ink ink = InkOf(*s, white);
  ASSERT_GT(ink.count, 40);
  // Leaves one pixel to the left of x = 10 for glyph edges that reach over the start.
  EXPECT_GE(ink.minX, 9);
  EXPECT_LE(ink.maxX, 10 + size.cx);
  EXPECT_GE(ink.minY, 8);
  EXPECT_LT(ink.maxY, 8 + size.cy);
  // Fully covered pixels are the text colour itself.
  EXPECT_EQ(ink.darkest & 0xFFFFFF, 0xFF0000u);
}

TEST(Text, OpaqueBackgroundFillsTheCellAndClipsAtTheEdges) {
  auto font = plat::Font::Create("Arial", 12, true);
  ASSERT_TRUE(font);
  auto s = Canvas(PixelLayout::kXrgb8888, 40, 20, 0xFF000000);
  // Black text on a black canvas leaves no ink of its own, so only the blue cell is measured. From
  // y = -3 a 12-pixel cell ends at row 8, and the text is wide enough to pass column 39.
  ASSERT_EQ(plat::DrawTextAt(*s, *font, -5, -3, "Clipped banner text", plat::RgbColour(0, 0, 0),
                             true, plat::RgbColour(0, 0, 255)),
            plat::kOk);
  const Ink ink = InkOf(*s, 0xFF000000);
  EXPECT_EQ(ink.minX, 0);
  EXPECT_EQ(ink.minY, 0);
  EXPECT_EQ(ink.maxX, 39);
  EXPECT_EQ(ink.maxY, 12 - 3 - 1);
  // A 16-bit surface with alpha keeps each texel's alpha under the text.
  auto a = Canvas(PixelLayout::kArgb4444, 40, 20, 0x0000);
  ASSERT_EQ(plat::DrawTextAt(*a, *font, 0, 0, "Hi", plat::RgbColour(255, 255, 255)), plat::kOk);
  plat::LockedRect l;
  ASSERT_EQ(a->Lock(nullptr, &l), plat::kOk);
  int lit = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      const uint16_t v = reinterpret_cast<const uint16_t*>(l.bits + y * l.pitch)[x];
      // The top four bits are alpha. The canvas starts at 0, so even white text may raise a texel
      // to 0x0FFF at most.
      EXPECT_EQ(v & 0xF000, 0);
      lit += v != 0;
    }
  a->Unlock();
  EXPECT_GT(lit, 10);
  // A locked surface is refused, not drawn over.
  ASSERT_EQ(a->Lock(nullptr, &l), plat::kOk);
  // The test itself holds the lock, and the call has to return a failure.
  EXPECT_TRUE(plat::Failed(plat::DrawTextAt(*a, *font, 0, 0, "x", 0)));
  a->Unlock();
}

}  // namespace
