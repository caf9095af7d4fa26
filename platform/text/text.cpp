/*
 * Renders text by combining fontconfig, which picks a font file, with FreeType, which turns
 * characters into coverage bitmaps. Font::Create resolves the family, opens the face and scales
 * it; Measure and DrawTextAt then use the same UTF-8 decoder and load glyphs from that face one at
 * a time. Both reuse the face's single glyph slot, so even the const Measure changes shared state
 * and one font must not be used from two threads at once. Drawing blends covered pixels through
 * the surface's own channel masks.
 */
#include "platform/text/text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace plat {

namespace {

// One library for the process; faces are used on the window thread.
FT_Library Library() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

// Fontconfig answers with the nearest font it has, so an unknown family normally still yields a
// file. path and index are written only on success.
bool FindFontFile(std::string_view family, bool bold, std::string& path, int& index) {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  static const bool ready = [] {
    // The configuration lives until exit. It is never given back with FcFini:
    // GTK's font machinery shares fontconfig's caches, and finishing them
    // under it aborts the program at exit after any dialog was shown.
    return FcInit() == FcTrue;
  }();
  if (!ready) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  const std::string name(family);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  int faceIndex = 0;
  const bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    // file points into match, so the path must be copied before match is destroyed below.
    path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex) != FcResultMatch) faceIndex = 0;
    index = faceIndex;
  }
  FcPatternDestroy(match);
  return ok;
}

// Decodes one UTF-8 code point; bad bytes become U+FFFD and move on by one.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  const auto b = static_cast<uint8_t>(s[i]);
  // The lead byte's top bits give the number of continuation bytes: 0xC3 >> 5 is 6, so one
  // follows. A stray continuation byte gives -1.
  int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  if (extra < 0 || i + extra >= s.size()) {
    ++i;
    return extra == 0 ? b : U'\uFFFD';
  }
  // With extra = 2 the low 4 bits are kept: E2 82 AC gives 2, then 0x82, then 0x20AC.
  char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto c = static_cast<uint8_t>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return U'\uFFFD';
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += extra + 1;
  return cp;
}

// Scales the masked bits to 0..255: 16 in a 5-bit mask becomes 16 * 255 / 31 = 131.
int ChannelOf(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  const int shift = __builtin_ctz(mask);
  const uint32_t max = mask >> shift;
  return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
}

// Inverse of ChannelOf, rounded to nearest so that a 5-bit 16 read as 131 is written back as (131
// * 31 + 127) / 255 = 16.
uint32_t ToChannel(int value, uint32_t mask) {
  if (!mask) return 0;
  const int shift = __builtin_ctz(mask);
  const uint32_t max = mask >> shift;
  return ((static_cast<uint32_t>(value) * max + 127) / 255) << shift & mask;
}

}  // namespace

struct Font::Face {
  FT_Face face = nullptr;
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

// Defined here because destroying face_ needs the complete Face type, which the header only
// declares.
Font::~Font() = default;

std::unique_ptr<Font> Font::Create(std::string_view family, int32_t height, bool bold) {
  if (height <= 0 || height > 1024 || !Library()) return nullptr;
  std::string path;
  int index = 0;
  if (!FindFontFile(family, bold, path, index)) return nullptr;
  std::unique_ptr<Font> font(new Font);
  font->face_ = std::make_unique<Face>();
  if (FT_New_Face(Library(), path.c_str(), index, &font->face_->face) != 0) return nullptr;
  FT_Face f = font->face_->face;
  // Size the font so that its cell (ascent + descent) is the height asked for.
  const int units = f->ascender - f->descender;
  if (!FT_IS_SCALABLE(f) || units <= 0) return nullptr;
  // With ascender 900, descender -300, 1000 units per em and height 24, ppem is 24 * 1000 / 1200 =
  // 20. The division rounds down so that the scaled cell does not outgrow height, except where the
  // minimum of 1 applies.
  const FT_UInt ppem = std::max<FT_UInt>(1, static_cast<FT_UInt>(
                                                int64_t{height} * f->units_per_EM / units));
  if (FT_Set_Pixel_Sizes(f, 0, ppem) != 0) return nullptr;
  font->path_ = path;
  font->height_ = height;
  font->ascent_ = static_cast<int32_t>((int64_t{f->ascender} * height + units / 2) / units);
  return font;
}

TextSize Font::Measure(std::string_view text) const {
  FT_Face f = face_->face;
  int64_t width = 0;
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = NextCodePoint(text, i);
    if (FT_Load_Char(f, cp, FT_LOAD_DEFAULT) == 0) width += f->glyph->advance.x;
  }
  // Advances are 26.6 fixed point, 64 to a pixel; adding 32 rounds the sum once, so 1440 (22.5
  // pixels) gives 23.
  return TextSize{static_cast<int32_t>((width + 32) >> 6), height_};
}

HResult DrawTextAt(Surface& surface, const Font& font, int32_t x, int32_t y,
                   std::string_view text, uint32_t textColour, bool opaque,
                   uint32_t backColour) {
  const PixelFormat format = surface.Format();
  const uint32_t bytes = format.rgbBitCount / 8;
  if (bytes != 2 && bytes != 4) return DDERR_INVALIDPIXELFORMAT;
  const TextSize size = font.Measure(text);
  LockedRect locked;
  // Once this succeeds, no path may return before the Unlock at the end.
  if (HResult hr = surface.Lock(nullptr, &locked); Failed(hr)) return hr;
  const int32_t w = static_cast<int32_t>(surface.Width()), h = static_cast<int32_t>(surface.Height());
  auto at = [&](int32_t px, int32_t py) { return locked.bits + int64_t{py} * locked.pitch + px * bytes; };
  auto read = [&](const uint8_t* p) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
  };
  auto write = [&](uint8_t* p, uint32_t v) {
    for (uint32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  };
  const int tr = textColour & 0xFF, tg = (textColour >> 8) & 0xFF, tb = (textColour >> 16) & 0xFF;
  auto pack = [&](int r, int g, int b, uint32_t old) {
    return ToChannel(r, format.rMask) | ToChannel(g, format.gMask) | ToChannel(b, format.bMask) |
           (old & format.aMask);
  };
  if (opaque) {
    const int br = backColour & 0xFF, bg = (backColour >> 8) & 0xFF, bb = (backColour >> 16) & 0xFF;
    for (int32_t py = std::max(0, y); py < std::min(h, y + size.cy); ++py)
      for (int32_t px = std::max(0, x); px < std::min(w, x + size.cx); ++px) {
        uint8_t* p = at(px, py);
        // Passing aMask as the old pixel sets all alpha bits in the background; glyph pixels below
        // keep the alpha they find.
        write(p, pack(br, bg, bb, format.aMask));
      }
  }
  FT_Face f = font.face_->face;
  int64_t penX = int64_t{x} << 6;
  const int32_t baseline = y + font.Ascent();
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = NextCodePoint(text, i);
    // A glyph that fails to load is skipped without moving the pen, which matches what Measure
    // counts.
    if (FT_Load_Char(f, cp, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = f->glyph;
    const FT_Bitmap& bm = g->bitmap;
    // The pen stays in 1/64 pixel and is rounded only to place this glyph, so rounding errors do
    // not add up along the line.
    const int32_t left = static_cast<int32_t>((penX + 32) >> 6) + g->bitmap_left;
    const int32_t top = baseline - g->bitmap_top;
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY || bm.pixel_mode == FT_PIXEL_MODE_MONO) {
      for (int32_t row = 0; row < static_cast<int32_t>(bm.rows); ++row) {
        const int32_t py = top + row;
        if (py < 0 || py >= h) continue;
        const uint8_t* src = bm.buffer + int64_t{row} * bm.pitch;
        for (int32_t col = 0; col < static_cast<int32_t>(bm.width); ++col) {
          const int32_t px = left + col;
          if (px < 0 || px >= w) continue;
          // Coverage ends up in 0..255 for both bitmap kinds; MONO packs 8 pixels per byte,
          // leftmost in the top bit.
          const int cover = bm.pixel_mode == FT_PIXEL_MODE_MONO
                                ? ((src[col >> 3] >> (7 - (col & 7))) & 1) * 255
                                : src[col] * 255 / std::max(1, static_cast<int>(bm.num_grays) - 1);
          if (cover == 0) continue;
          uint8_t* p = at(px, py);
          const uint32_t old = read(p);
          auto mix = [&](int fg, uint32_t mask) {
            return (fg * cover + ChannelOf(old, mask) * (255 - cover) + 127) / 255;
          };
          write(p, pack(mix(tr, format.rMask), mix(tg, format.gMask), mix(tb, format.bMask), old));
        }
      }
    }
    penX += g->advance.x;
  }
  surface.Unlock();
  return kOk;
}

}  // namespace plat
