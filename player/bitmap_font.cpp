// The glyph atlas and the text copy.
#include "player/bitmap_font.h"

#include <cstring>
#include <memory>

#include "platform/gfx/surface.h"
#include "platform/text/text.h"

namespace {

// The screen's vertical dots per inch that point sizes are reckoned in.
constexpr int32_t kDotsPerInch = 96;

// Fills [x0, x1) of the h rows from y with the clear texel.
void ClearSpan(uint16_t* pixels, int32_t pitch, int32_t x0, int32_t x1, int32_t y, int32_t h) {
  if (x1 <= x0) return;
  for (int32_t r = 0; r < h; ++r) {
    auto* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(pixels) +
                                            static_cast<ptrdiff_t>(y + r) * pitch);
    for (int32_t c = x0; c < x1; ++c) row[c] = BitmapFont::kClearTexel;
  }
}

}  // namespace

int32_t BitmapFont::AtlasSizeFor(int32_t points) {
  return points > 40 ? 1024 : points > 20 ? 512 : 256;
}

BitmapFont::BitmapFont(const char* face, int32_t points, int32_t weight, int32_t /*italic*/,
                       int32_t /*unused*/)
    : faceName(face ? face : ""), pointSize(points) {
  atlasSize = AtlasSizeFor(points);
  atlas.assign(static_cast<size_t>(atlasSize) * atlasSize, kClearTexel);
  // The point size names the em; the font layer sizes a face by its cell
  // (ascent and descent), about an eighth taller than the em for these faces.
  const int32_t em = points * kDotsPerInch / 72;
  const std::unique_ptr<plat::Font> font = plat::Font::Create(faceName, em + em / 8, weight >= 700);
  if (!font) return;

  plat::SurfaceDesc desc;
  desc.flags = plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT | plat::DDSD_CAPS;
  desc.width = desc.height = static_cast<uint32_t>(atlasSize);
  desc.pixelFormat = plat::PixelFormatOf(plat::PixelLayout::kXrgb8888);
  desc.caps = plat::DDSCAPS_OFFSCREENPLAIN | plat::DDSCAPS_SYSTEMMEMORY;
  std::unique_ptr<plat::Surface> sheet;
  if (plat::Failed(plat::Surface::Create(desc, &sheet)) || !sheet) return;
  sheet->ColorFill(nullptr, 0);

  // White on black, one row of glyphs after another. A glyph that no longer
  // fits below the last row keeps an empty rectangle and is not drawn.
  int32_t x = 0, y = 0;
  for (int i = 0; i < kGlyphCount; ++i) {
    const char c[2] = {static_cast<char>(kFirstChar + i), 0};
    const plat::TextSize size = font->Measure(c);
    if (x + size.cx + 1 > atlasSize) {
      x = 0;
      y += size.cy + 1;
    }
    if (size.cx > atlasSize || y + size.cy > atlasSize) continue;
    plat::DrawTextAt(*sheet, *font, x, y, c, plat::RgbColour(255, 255, 255), true,
                     plat::RgbColour(0, 0, 0));
    glyphs[i] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                 static_cast<uint16_t>(x + size.cx), static_cast<uint16_t>(y + size.cy)};
    x += size.cx + 1;
  }

  // Coverage (the blue byte's top four bits) becomes the alpha of white.
  plat::LockedRect lr;
  if (plat::Failed(sheet->Lock(nullptr, &lr))) return;
  for (int32_t r = 0; r < atlasSize; ++r) {
    const uint8_t* row = lr.bits + static_cast<ptrdiff_t>(r) * lr.pitch;
    for (int32_t c = 0; c < atlasSize; ++c) {
      uint32_t texel = 0;
      std::memcpy(&texel, row + 4 * c, 4);
      const uint32_t a = (texel >> 4) & 0xF;  // bits 4 to 7 of blue
      atlas[static_cast<size_t>(r) * atlasSize + c] = static_cast<uint16_t>(a << 12 | 0x0FFF);
    }
  }
  sheet->Unlock();
}

int32_t BitmapFont::LineHeight() const {
  const GlyphRect& space = glyphs[0];
  return space.bottom > space.top ? space.bottom - space.top : 0;
}

int BitmapFont::DrawText(int32_t x, int32_t y, uint16_t* pixels, int32_t pitch,
                         int32_t* widthLimit, int32_t* heightLimit, const char* text) const {
  const int32_t limitX = *widthLimit, limitY = *heightLimit;
  const int32_t h = LineHeight();
  int32_t cx = x, cy = y, widest = x;
  // Nothing fits: no line is drawn at all.
  bool drawing = h > 0 && x >= 0 && y >= 0 && x < limitX && y + h <= limitY && pixels && text;
  const auto endLine = [&] {
    ClearSpan(pixels, pitch, cx, limitX, cy, h);
    if (cx > widest) widest = cx;
  };
  for (const char* p = text; drawing && *p; ++p) {
    const auto ch = static_cast<unsigned char>(*p);
    const bool feed = ch == '\n';
    const bool printable = ch >= kFirstChar && ch < kFirstChar + kGlyphCount;
    if (!feed && !printable) continue;
    const GlyphRect* g = printable ? &glyphs[ch - kFirstChar] : nullptr;
    // A rectangle outside the atlas (never built, but the fields are open) is empty.
    if (g && (g->right < g->left || g->bottom < g->top || g->right > atlasSize ||
              g->bottom > atlasSize ||
              atlas.size() < static_cast<size_t>(atlasSize) * static_cast<size_t>(atlasSize)))
      continue;
    const int32_t gw = g ? g->right - g->left : 0;
    const int32_t gh = g ? g->bottom - g->top : 0;
    // A glyph wider than a whole line could never be placed: skip it.
    if (g && x + gw + 1 > limitX) continue;
    if (feed || cx + gw + 1 > limitX) {
      endLine();
      cx = x;
      cy += h;
      if (cy + h > limitY) {
        drawing = false;
        break;
      }
      if (feed) continue;
    }
    const int32_t rows = gh < h ? gh : h;
    for (int32_t r = 0; r < rows; ++r) {
      auto* dst = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(pixels) +
                                              static_cast<ptrdiff_t>(cy + r) * pitch) + cx;
      const uint16_t* src = atlas.data() + static_cast<size_t>(g->top + r) * atlasSize + g->left;
      std::memcpy(dst, src, static_cast<size_t>(gw) * sizeof(uint16_t));
    }
    // A glyph shorter than the line leaves the rest of its column clear.
    if (rows < h) ClearSpan(pixels, pitch, cx, cx + gw, cy + rows, h - rows);
    cx += gw;
  }
  if (drawing) {
    endLine();
    cy += h;
  }
  *widthLimit = widest;
  *heightLimit = h > 0 && cy > y ? cy : y;
  return 0;
}
