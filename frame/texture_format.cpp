/*
 * Chooses a pixel format for a picture, works out texture size and mip count, and writes picture
 * bytes into texels. PickTextureFormat runs ChooseTextureFormat over the given formats in up to
 * four passes, changing the shared request between them. The fill routines expect a target whose
 * bits are already locked, write the part that picture and texture have in common, and place
 * colours through the format's channel masks. FilterMipLevel makes a level from the one above it,
 * so that one must be filled first.
 */
#include "frame/texture_format.h"

#include <algorithm>
#include <bit>

namespace {

// One of these flags is enough to pass a format over, even if it is also marked as RGB.
constexpr uint32_t kSkippedFormatFlags =
    DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE | DDPF_LUMINANCE | DDPF_ALPHA | DDPF_FOURCC | DDPF_YUV;

uint32_t AlphaBits(const plat::PixelFormat& f) {
  // The mask counts only when the format says it has alpha; 0xF000 then gives 4 bits and 0x8000
  // gives 1.
  return (f.flags & plat::DDPF_ALPHAPIXELS) ? std::popcount(f.aMask) : 0;
}

uint32_t NextPowerOfTwo(uint32_t v) {
  if (v <= 1) return 1;
  // An exact power stays as it is: 64 gives 64, 65 gives 128. bit_ceil needs a result that fits 32
  // bits, which holds for sizes that come from a positive int.
  return std::bit_ceil(v);
}

uint32_t BytesOf(const plat::PixelFormat& f) { return f.rgbBitCount / 8; }

void WriteTexel(uint8_t* p, uint32_t bytes, uint32_t value) {
  // Little-endian texels, whatever the host.
  for (uint32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t ReadTexel(const uint8_t* p, uint32_t bytes) {
  uint32_t v = 0;
  // The byte order matches WriteTexel. More than 4 bytes would shift past the width of the value.
  for (uint32_t i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

uint32_t ScaledAlpha(uint32_t alphaByte, uint32_t aMask) {
  // Alpha 255 gives the whole mask, and 128 with mask 0xF000 gives 0x7878, cut to 0x7000. The
  // double avoids the 32-bit overflow that a mask in the top byte would cause.
  return static_cast<uint32_t>(static_cast<double>(alphaByte) / 255.0 * aMask) & aMask;
}

bool IsA4R4G4B4(const plat::PixelFormat& f) {
  return f.rgbBitCount == 16 && f.aMask == 0xF000 && f.rMask == 0x0F00 && f.gMask == 0x00F0 &&
         f.bMask == 0x000F;
}

uint32_t Scale(uint32_t byte, uint32_t mask) {
  // Multiplying by the mask scales the byte and puts it in place at once: 0x80 with 0xF800 gives
  // 0x7C00, cut to 0x7800. The product is 64 bits wide so that a mask in the top byte fits.
  return static_cast<uint32_t>((static_cast<uint64_t>(byte) * mask) >> 8) & mask;
}

// A texel from colour bytes and an alpha byte: the 4-4-4-4 and 8-8-8-8
// layouts the fills were made for exactly, any other layout by scaling.
uint32_t AlphaTexel(const plat::PixelFormat& f, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  const uint32_t alpha = ScaledAlpha(a, f.aMask);
  // The shifts put red at bits 16 to 23, green at 8 to 15 and blue at 0 to 7, so this branch
  // counts on that channel order.
  if (f.rgbBitCount == 32)
    return alpha | ((r << 16) & f.rMask) | ((g << 8) & f.gMask) | (b & f.bMask);
  // Keeps the top four bits of each colour: red 0xAB becomes 0x0A00.
  if (IsA4R4G4B4(f)) return alpha | ((r << 4) & f.rMask) | (g & f.gMask) | ((b >> 4) & f.bMask);
  return alpha | Scale(r, f.rMask) | Scale(g, f.gMask) | Scale(b, f.bMask);
}

bool WritableFormat(const TexelTarget& t) {
  // Every writer checks this first, so missing bits make it do nothing, and the texel size is
  // known to be 2 or 4 bytes.
  return t.locked.bits && (t.format.rgbBitCount == 16 || t.format.rgbBitCount == 32);
}

}  // namespace

// Returns true to go on to the next format and false to end the pass. An accepted format is
// recorded either way, so a later one in the same pass can replace it.
bool ChooseTextureFormat(const plat::PixelFormat& f, TextureFormatRequest& req) {
  if (f.flags & kSkippedFormatFlags) return true;
  const uint32_t alphaBits = AlphaBits(f);
  if (f.flags & plat::DDPF_PALETTEINDEXED8) {
    if (req.paletteAllowed && alphaBits == 0) {
      if (req.chosen) *req.chosen = f;
      req.found = true;
      return false;
    }
    return true;
  }
  if (!(f.flags & plat::DDPF_RGB)) return true;
  if (req.wantAlpha ? alphaBits == 0 : alphaBits != 0) return true;
  // Only opaque 16-bit requests look at green, which tells a six-bit green field from a five-bit
  // one.
  if (req.wantedBits == 16 && !req.wantAlpha && !req.keyAlpha && f.gMask != req.greenMask)
    return true;
  if (req.fourBitAlpha && (f.bMask != 0x000F || alphaBits != 4)) return true;
  if (f.rgbBitCount != static_cast<uint32_t>(req.wantedBits) || f.rgbBitCount == 8) return true;
  if (req.chosen) *req.chosen = f;
  req.found = true;
  // A colour key needs just one alpha bit, so such a format ends the pass, while a deeper one is
  // kept only until a one-bit format turns up. Other requests do the reverse: one-bit alpha is
  // held as a fallback and the search goes on.
  return req.keyAlpha ? alphaBits != 1 : alphaBits == 1;
}

bool PickTextureFormat(const std::vector<plat::PixelFormat>& formats, int32_t flags,
                       int pictureBits, int pictureWidth, plat::PixelFormat* out) {
  plat::PixelFormat chosen;
  TextureFormatRequest req;
  // Pictures up to 32 pixels wide use 16 bits even when 32 are preferred.
  req.wantedBits = ((flags & kTexturePrefer32) && pictureWidth > 32) ? 32 : 16;
  req.keyAlpha = (flags & (kTextureWhiteKey | kTextureBlackKey)) && pictureBits <= 8;
  req.wantAlpha = req.keyAlpha || (flags & kTextureAlpha);
  // A key flag rules palettes out, because the key has to end up in alpha bits and only palette
  // formats without alpha are accepted.
  req.paletteAllowed = pictureBits <= 8 && !(flags & (kTextureWhiteKey | kTextureBlackKey));
  req.fourBitAlpha = flags & kTextureFourBitAlpha;
  req.chosen = &chosen;
  const bool paletteAtFirst = req.paletteAllowed;
  auto run = [&] {
    for (const plat::PixelFormat& f : formats)
      if (!ChooseTextureFormat(f, req)) break;
  };
  req.greenMask = 0x07E0;
  run();
  if (!req.found && req.wantedBits == 16) {
    // No six-bit green was found, so five-bit green is tried. Palette formats can be dropped,
    // since the first pass would have taken one.
    req.greenMask = 0x03E0;
    req.paletteAllowed = false;
    run();
  }
  if (!req.found && paletteAtFirst) {
    req.wantedBits = 16;
    req.paletteAllowed = false;
    run();
  }
  if (!req.found && (flags & kTexturePrefer32)) {
    req.wantedBits = 16;
    run();
  }
  // out is left untouched on failure, so callers have to look at the result.
  if (req.found && out) *out = chosen;
  return req.found;
}

void TextureSizeFor(const TextureDeviceRules& rules, int pictureWidth, int pictureHeight,
                    uint32_t* width, uint32_t* height) {
  // A zero or negative side counts as 1; cast to unsigned, a negative one would become huge.
  const uint32_t pw = static_cast<uint32_t>(std::max(pictureWidth, 1));
  const uint32_t ph = static_cast<uint32_t>(std::max(pictureHeight, 1));
  uint32_t w = pw, h = ph;
  if (rules.textureCaps & plat::D3DPTEXTURECAPS_POW2) {
    w = NextPowerOfTwo(w);
    h = NextPowerOfTwo(h);
  }
  // Cards with little video memory keep every texture small.
  if (rules.videoMemoryTotal != 0 && rules.videoMemoryTotal < 4000000) {
    w = std::min(w, 128u);
    h = std::min(h, 128u);
  } else {
    // A limit of 0 leaves the side as it is.
    if (rules.maxWidth) w = std::min(w, rules.maxWidth);
    if (rules.maxHeight) h = std::min(h, rules.maxHeight);
  }
  // Halves a side when more than a quarter of it would be unused. Width 65 rounds to 128 with 63
  // spare, over 32, so 64 is taken; width 100 leaves 28 spare and keeps 128.
  if (w > pw && w - pw > w / 4) w /= 2;
  if (h > ph && h - ph > h / 4) h /= 2;
  // Comes after the halving, which treats each side by itself and can leave them unequal.
  if (rules.textureCaps & plat::D3DPTEXTURECAPS_SQUAREONLY) w = h = std::max(w, h);
  *width = std::max(w, 1u);
  *height = std::max(h, 1u);
}

uint32_t MipCountFor(int32_t flags, int pictureWidth, int pictureHeight) {
  const uint32_t limit = static_cast<uint32_t>(flags & kTextureMipLimitMask);
  if (limit == 0) return 1;
  const uint32_t side = static_cast<uint32_t>(std::max(std::min(pictureWidth, pictureHeight), 1));
  // The smaller side decides: 256 by 64 allows 7 levels, from 64 down to 1, unless the limit is
  // lower.
  const uint32_t levels = static_cast<uint32_t>(std::bit_width(side));  // floor(log2) + 1
  return std::max(1u, std::min(limit, levels));
}

// Rows are packed without padding: 65 pixels take 195 bytes.
size_t RgbRowBytes(int width) { return static_cast<size_t>(width) * 3; }

uint32_t PackTexel(const plat::PixelFormat& f, uint32_t argb) {
  const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  uint32_t v = Scale(r, f.rMask) | Scale(g, f.gMask) | Scale(b, f.bMask);
  // The top byte of argb is not used; a format with alpha gets it fully set.
  if (f.flags & plat::DDPF_ALPHAPIXELS) v |= f.aMask;
  return v;
}

void CopyRgbTexels(const TexelTarget& t, const uint8_t* rgb, int width, int height) {
  if (!WritableFormat(t) || !rgb) return;
  const uint32_t bytes = BytesOf(t.format);
  // Texels beyond the picture's edge keep what they held.
  const uint32_t w = std::min<uint32_t>(t.width, width), h = std::min<uint32_t>(t.height, height);
  const size_t rowBytes = RgbRowBytes(width);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = rgb + y * rowBytes;
    uint8_t* dst = t.locked.bits + static_cast<size_t>(y) * t.locked.pitch;
    for (uint32_t x = 0; x < w; ++x, src += 3, dst += bytes) {
      // The alpha mask is set whole: the picture has no alpha.
      const uint32_t v = Scale(src[0], t.format.rMask) | Scale(src[1], t.format.gMask) |
                         Scale(src[2], t.format.bMask) | t.format.aMask;
      WriteTexel(dst, bytes, v);
    }
  }
}

void FillRgbWithAlphaTexels(const TexelTarget& t, const uint8_t* rgb, int width, int height,
                            int32_t flags) {
  if (!WritableFormat(t) || !rgb) return;
  const uint32_t bytes = BytesOf(t.format);
  const uint32_t w = std::min<uint32_t>(t.width, width), h = std::min<uint32_t>(t.height, height);
  const size_t rowBytes = RgbRowBytes(width);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = rgb + y * rowBytes;
    uint8_t* dst = t.locked.bits + static_cast<size_t>(y) * t.locked.pitch;
    for (uint32_t x = 0; x < w; ++x, src += 3, dst += bytes) {
      uint32_t v;
      // White texels with the inverted red byte as alpha: red 0x30 gives 0xCFFF. The bits are
      // placed for 4-4-4-4 without consulting the masks.
      if (bytes == 2 && (flags & kTextureWhiteAlpha))
        v = ((static_cast<uint32_t>(255 - src[0]) & 0xF0) << 8) | 0x0FFF;
      else
        v = AlphaTexel(t.format, src[0], src[1], src[2], src[0]);
      WriteTexel(dst, bytes, v);
    }
  }
}

void FillTgaTexels(const TexelTarget& t, const uint8_t* bgra, int width, int height) {
  if (!WritableFormat(t) || !bgra) return;
  const uint32_t bytes = BytesOf(t.format);
  const uint32_t w = std::min<uint32_t>(t.width, width), h = std::min<uint32_t>(t.height, height);
  for (uint32_t y = 0; y < h; ++y) {
    // TGA rows run bottom to top.
    const uint8_t* src = bgra + static_cast<size_t>(height - 1 - y) * width * 4;
    uint8_t* dst = t.locked.bits + static_cast<size_t>(y) * t.locked.pitch;
    for (uint32_t x = 0; x < w; ++x, src += 4, dst += bytes)
      WriteTexel(dst, bytes, AlphaTexel(t.format, src[2], src[1], src[0], src[3]));
  }
}

bool EightFrameCount(int width, int height, int* frames) {
  const int perRow = width / 64;
  const int rows = perRow / 2;
  // Width 256 gives 4 per row, 2 rows and 8 frames, and needs a height of 256. Below 128 there are
  // no rows, and from 320 up the count exceeds 8.
  const int count = perRow * rows;
  // The frames' colours sit below their alpha: 2 * rows blocks of 64 texels.
  if (count == 0 || count > 8 || height < 128 * rows) return false;
  if (frames) *frames = count;
  return true;
}

void FillFrameTexels(const TexelTarget& t, int frame, const uint8_t* rgb, int width, int height) {
  int count = 0;
  if (!WritableFormat(t) || !rgb || !EightFrameCount(width, height, &count)) return;
  if (frame < 0 || frame >= count) return;
  const int perRow = width / 64, rows = perRow / 2;
  const int k = frame % perRow, r = frame / perRow;
  const uint32_t bytes = BytesOf(t.format);
  const size_t rowBytes = RgbRowBytes(width);
  const uint32_t w = std::min(t.width, 64u), h = std::min(t.height, 64u);
  for (uint32_t y = 0; y < h; ++y) {
    // In a 256-wide picture, frame 5 is column 1 of row 1: its alpha block starts at pixel row 64
    // and its colours at row 192, both at column 64.
    const uint8_t* colour = rgb + (64 * (rows + r) + y) * rowBytes + 64 * k * 3;
    const uint8_t* alpha = rgb + (64 * r + y) * rowBytes + 64 * k * 3;
    uint8_t* dst = t.locked.bits + static_cast<size_t>(y) * t.locked.pitch;
    for (uint32_t x = 0; x < w; ++x, colour += 3, alpha += 3, dst += bytes)
      WriteTexel(dst, bytes, AlphaTexel(t.format, colour[0], colour[1], colour[2], alpha[2]));
  }
}

void FilterMipLevel(const TexelTarget& above, const TexelTarget& below) {
  if (!WritableFormat(above) || !WritableFormat(below)) return;
  // One texel size and the lower level's masks serve both levels, so their layouts have to agree.
  if (above.format.rgbBitCount != below.format.rgbBitCount) return;
  const uint32_t bytes = BytesOf(above.format);
  const plat::PixelFormat& f = below.format;
  for (uint32_t y = 0; y < below.height; ++y) {
    // The clamp repeats the last row or column when the level above has no second one, as when it
    // is one texel high.
    const uint32_t y0 = std::min(2 * y, above.height - 1), y1 = std::min(2 * y + 1, above.height - 1);
    const uint8_t* row0 = above.locked.bits + static_cast<size_t>(y0) * above.locked.pitch;
    const uint8_t* row1 = above.locked.bits + static_cast<size_t>(y1) * above.locked.pitch;
    uint8_t* dst = below.locked.bits + static_cast<size_t>(y) * below.locked.pitch;
    for (uint32_t x = 0; x < below.width; ++x, dst += bytes) {
      const uint32_t x0 = std::min(2 * x, above.width - 1), x1 = std::min(2 * x + 1, above.width - 1);
      const uint32_t t[4] = {ReadTexel(row0 + x0 * bytes, bytes), ReadTexel(row0 + x1 * bytes, bytes),
                             ReadTexel(row1 + x0 * bytes, bytes), ReadTexel(row1 + x1 * bytes, bytes)};
      uint32_t v = 0;
      for (uint32_t mask : {f.rMask, f.gMask, f.bMask}) {
        uint64_t sum = 0;
        for (uint32_t texel : t) sum += texel & mask;
        // Each channel is averaged in place, and the mask drops the fraction that slips below its
        // field: red values 4, 5, 5 and 5 give 4.
        v |= static_cast<uint32_t>(sum >> 2) & mask;
      }
      WriteTexel(dst, bytes, v);
    }
  }
}
