// The bitmap font: the atlas drawn from the system's sans face, and the text
// copy's line breaking on a font of known glyphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/bitmap_font.h"

namespace {

TEST(BitmapFontTest, TheAtlasHoldsEveryGlyphAsWhiteWithItsCoverage) {
  EXPECT_EQ(BitmapFont::AtlasSizeFor(20), 256);
  EXPECT_EQ(BitmapFont::AtlasSizeFor(21), 512);
  EXPECT_EQ(BitmapFont::AtlasSizeFor(40), 512);
  EXPECT_EQ(BitmapFont::AtlasSizeFor(41), 1024);

  const BitmapFont font("Arial", 20, 700, 0, 0);
  ASSERT_EQ(font.atlasSize, 256);
  ASSERT_GT(font.LineHeight(), 20) << "no font";
  int opaque = 0;
  for (int i = 0; i < BitmapFont::kGlyphCount; ++i) {
    SCOPED_TRACE(i);
    const BitmapFont::GlyphRect& g = font.glyphs[i];
    EXPECT_GT(g.right, g.left);
    EXPECT_EQ(g.bottom - g.top, font.LineHeight());
    EXPECT_LE(g.right, 256);
    EXPECT_LE(g.bottom, 256);
    // Glyphs never share texels.
    for (int j = 0; j < i; ++j) {
      const BitmapFont::GlyphRect& o = font.glyphs[j];
      EXPECT_FALSE(g.left < o.right && o.left < g.right && g.top < o.bottom && o.top < g.bottom) << j;
    }
  }
  for (uint16_t t : font.atlas) {
    EXPECT_EQ(t & 0x0FFF, 0x0FFF);  // always white
    opaque += t == 0xFFFF;
  }
  EXPECT_GT(opaque, 1000);
  // The space is clear all over.
  const BitmapFont::GlyphRect& space = font.glyphs[0];
  for (int y = space.top; y < space.bottom; ++y)
    for (int x = space.left; x < space.right; ++x) EXPECT_EQ(font.atlas[y * 256 + x], 0x0FFF);
}

// A size far too large for its atlas: the glyphs that fit are kept, the rest
// stay empty, and none reaches past the atlas.
TEST(BitmapFontTest, GlyphsThatDoNotFitTheAtlasStayEmpty) {
  const BitmapFont font("Arial", 150, 400, 0, 0);
  ASSERT_EQ(font.atlasSize, 1024);
  int kept = 0;
  for (const BitmapFont::GlyphRect& g : font.glyphs) {
    EXPECT_LE(g.right, 1024);
    EXPECT_LE(g.bottom, 1024);
    kept += g.right > g.left;
  }
  EXPECT_GT(kept, 5);
  EXPECT_LT(kept, BitmapFont::kGlyphCount);
}

// Every glyph 3 texels wide and 4 high; glyph c's texels hold c.
class DrawTextTest : public ::testing::Test {
 protected:
  static constexpr int kW = 24, kH = 20, kGuard = 0xABCD;
  void SetUp() override {
    font.atlasSize = 3 * 16;
    font.atlas.assign(font.atlasSize * font.atlasSize, 0);
    for (int i = 0; i < BitmapFont::kGlyphCount; ++i) {
      const int x = 3 * (i % 16), y = 4 * (i / 16);
      font.glyphs[i] = {uint16_t(x), uint16_t(y), uint16_t(x + 3), uint16_t(y + 4)};
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) font.atlas[(y + r) * font.atlasSize + x + c] = uint16_t(32 + i);
    }
    font.glyphs[0] = {0, 0, 3, 4};  // the space sets the line height
  }
  // The texels as characters: the glyph's own letter, '.' cleared, ' ' untouched.
  std::vector<std::string> Draw(int x, int y, int limitX, int limitY, const char* text,
                                int* widest, int* below) {
    std::vector<uint16_t> dst((kW + 2) * kH, kGuard);  // two guard texels right of the limit
    *widest = limitX;
    *below = limitY;
    font.DrawText(x, y, dst.data(), (kW + 2) * 2, widest, below, text);
    std::vector<std::string> rows;
    for (int r = 0; r < kH; ++r) {
      std::string row;
      for (int c = 0; c < kW + 2; ++c) {
        const uint16_t t = dst[r * (kW + 2) + c];
        row += t == kGuard ? ' ' : t == BitmapFont::kClearTexel ? '.' : char(t);
      }
      rows.push_back(row);
    }
    return rows;
  }
  BitmapFont font;
};

TEST_F(DrawTextTest, LinesBreakAtTheWidthAndFeedsAndStopAtTheHeight) {
  const std::string blank(kW + 2, ' ');
  struct Case {
    const char* what;
    int x, y, limitX, limitY;
    const char* text;
    int widest, below;
    std::vector<std::string> rows;  // the first rows; the rest stay untouched
  } cases[] = {
      {"one line, cleared to the limit", 1, 0, 12, kH, "ab", 7, 4,
       {" aaabbb.....   " + blank.substr(15)}},
      {"wraps before a glyph that would pass the limit", 0, 0, 8, kH, "abc", 6, 8,
       {"aaabbb..                  ", "aaabbb..                  ", "aaabbb..                  ",
        "aaabbb..                  ", "ccc.....                  "}},
      {"a line feed starts the next line at the starting x", 2, 1, 10, kH, "a\nb", 5, 9,
       {blank, "  aaa.....                ", "  aaa.....                ", "  aaa.....                ",
        "  aaa.....                ", "  bbb.....                "}},
      {"stops before a line that would pass the height", 0, 0, 8, 6, "abcd", 6, 4,
       {"aaabbb..                  ", "aaabbb..                  ", "aaabbb..                  ",
        "aaabbb..                  ", blank}},
      {"characters outside the set are skipped", 0, 0, 12, kH, "a\tb\x80", 6, 4,
       {"aaabbb......              "}},
      {"a glyph wider than a whole line is skipped", 0, 0, 3, kH, "ab", 0, 4,
       {"...                       "}},
      {"a start below the height draws nothing", 0, 17, 12, kH, "ab", 0, 17, {blank}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int widest = 0, below = 0;
    const std::vector<std::string> rows = Draw(c.x, c.y, c.limitX, c.limitY, c.text, &widest, &below);
    EXPECT_EQ(widest, c.widest);
    EXPECT_EQ(below, c.below);
    // The rows given, and nothing below the last line.
    for (size_t r = 0; r < rows.size(); ++r) {
      if (r < c.rows.size()) {
        EXPECT_EQ(rows[r], c.rows[r]) << r;
      } else if (r >= static_cast<size_t>(c.below)) {
        EXPECT_EQ(rows[r], blank) << r;
      }
    }
  }
}

}  // namespace
