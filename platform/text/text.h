#pragma once
// Text drawn into surfaces: fonts found by family name through the system's
// font configuration ("Arial" gives a metric-compatible sans), measured and
// drawn with a colour on a transparent or opaque background.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gfx/gfx_types.h"
#include "platform/gfx/surface.h"

namespace plat {

// Colours as 0x00BBGGRR, the way callers store them.
constexpr uint32_t RgbColour(uint8_t r, uint8_t g, uint8_t b) {
  return r | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}

struct TextSize {
  int32_t cx = 0, cy = 0;
};

class Font {
 public:
  // height: the cell height in pixels (ascent + descent). Null when no font
  // file can be found or read.
  static std::unique_ptr<Font> Create(std::string_view family, int32_t height, bool bold);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // The extent of one line of UTF-8 text: advance width and cell height.
  TextSize Measure(std::string_view text) const;
  int32_t Ascent() const { return ascent_; }
  int32_t Height() const { return height_; }
  const std::string& FilePath() const { return path_; }

  struct Face;

 private:
  Font() = default;
  friend HResult DrawTextAt(Surface&, const Font&, int32_t, int32_t, std::string_view, uint32_t,
                            bool, uint32_t);
  std::unique_ptr<Face> face_;
  std::string path_;
  int32_t ascent_ = 0, height_ = 0;
};

// Draws one line with its cell's top-left at (x, y); clipped to the surface.
// With opaque set the cell behind the text is filled with the background
// colour first. The surface must not be locked.
HResult DrawTextAt(Surface& surface, const Font& font, int32_t x, int32_t y,
                   std::string_view text, uint32_t textColour, bool opaque = false,
                   uint32_t backColour = 0);

}  // namespace plat
