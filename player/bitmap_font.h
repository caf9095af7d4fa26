#pragma once
// A glyph atlas of the printable ASCII characters (" " to "~") drawn once
// from a system font, white with the glyphs' coverage as a 4-bit alpha, and
// text copied from it into 16-bit A4R4G4B4 texels. The music panel draws its
// time, track, title and clock lines with it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class BitmapFont {
 public:
  static constexpr int kFirstChar = 32;   // " "
  static constexpr int kGlyphCount = 95;  // " " to "~"
  // A texel outside every glyph: white, fully transparent.
  static constexpr uint16_t kClearTexel = 0x0FFF;

  struct GlyphRect {
    uint16_t left = 0, top = 0, right = 0, bottom = 0;
  };

  // An empty font: no glyphs, every text draws nothing.
  BitmapFont() = default;
  // Draws the atlas from the face at the point size (weight 700 and above is
  // bold). The last word is not used. Without the face the glyphs stay empty.
  BitmapFont(const char* faceName, int32_t points, int32_t weight, int32_t italic, int32_t unused);
  virtual ~BitmapFont() = default;

  // Copies text into the destination texels from (x, y), a line at a time:
  // a line feed, or a glyph that would pass *widthLimit, starts the next line
  // at x, LineHeight() lower; the rest of every finished line up to the
  // limit is cleared to kClearTexel. Drawing stops before a line that would
  // pass *heightLimit. Characters outside " " to "~" are skipped. On return
  // *widthLimit holds the widest x reached and *heightLimit the y below the
  // last line. pitch is in bytes. Answers 0.
  int DrawText(int32_t x, int32_t y, uint16_t* pixels, int32_t pitch, int32_t* widthLimit,
               int32_t* heightLimit, const char* text) const;
  // The height of the space glyph.
  int32_t LineHeight() const;

  std::string faceName;
  int32_t pointSize = 0;
  int32_t atlasSize = 0;  // width and height
  GlyphRect glyphs[kGlyphCount];
  std::vector<uint16_t> atlas;  // atlasSize x atlasSize texels

  // The atlas side for a point size: 1,024 above 40 points, 512 above 20,
  // else 256.
  static int32_t AtlasSizeFor(int32_t points);
};
