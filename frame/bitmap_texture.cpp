/*
 * Turns bitmaps into surfaces that a device can texture from. A texture load reads the bitmap,
 * picks one of the device's formats by depth and by the wish for transparency, then converts the
 * picture texel by texel into a new system-memory surface. LoadBitmapToSurface instead writes into
 * a surface the caller already has, in that surface's format. PackColour makes the texels on each
 * of these paths, so a colour key computed with it matches what was stored.
 */
#include "frame/bitmap_texture.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/texture_registry.h"
#include "platform/gfx/bitmap_file.h"
#include "platform/sys/embedded_resources.h"
#include "platform/sys/paths.h"

namespace {

bool LoadNamedBitmap(const char* name, plat::Bitmap& out) {
  if (!name || !name[0]) return false;
  // An embedded bitmap wins over a file of the same name; one that cannot be decoded falls through
  // to the file.
  if (const plat::EmbeddedResource* r = plat::FindEmbeddedResource("BITMAP", name))
    if (plat::DecodeBitmap(r->data, r->size, out)) return true;
  return plat::LoadBitmapFile(name, out);
}

// Alpha formats pass only when a key is wanted, yet a key does not demand alpha at this stage.
// Depths of 8 or less ask for a palette format, and the last test drops 4-bit ones.
bool Acceptable(const plat::PixelFormat& f, int wanted, bool alphaKey) {
  const bool alpha = f.flags & plat::DDPF_ALPHAPIXELS;
  if (alpha && !alphaKey) return false;
  if (wanted <= 8) {
    if (!(f.flags & (plat::DDPF_PALETTEINDEXED4 | plat::DDPF_PALETTEINDEXED8))) return false;
  } else if (!(f.flags & plat::DDPF_RGB)) {
    return false;
  }
  return f.rgbBitCount >= 8;
}

uint32_t TopBits(uint32_t byte, uint32_t mask) {
  // An absent channel gives 0 here; going on would shift by 32, which is undefined.
  if (!mask) return 0;
  const int bits = std::popcount(mask);
  // Keeps the channel's top bits: for the 6-bit green mask 0x07E0, 0x80 becomes 32 and then
  // 0x0400. Channels wider than 8 bits are filled from the top, with zeros below.
  const uint32_t v = bits >= 8 ? byte << (bits - 8) : byte >> (8 - bits);
  return (v << std::countr_zero(mask)) & mask;
}

// One bitmap colour as a texel of the format, alpha bits set.
uint32_t PackColour(uint32_t argb, const plat::PixelFormat& format) {
  return TopBits((argb >> 16) & 0xFF, format.rMask) | TopBits((argb >> 8) & 0xFF, format.gMask) |
         TopBits(argb & 0xFF, format.bMask) | format.aMask;
}

// A bitmap into a fresh surface of the chosen format: the colours as the
// system draws them, with the alpha key the bottom-left pixel's colour index
// (or colour) made transparent and every other texel opaque.
int Fill(TextureSurfaceSet& set, const plat::Bitmap& bmp, const plat::PixelFormat& format,
         bool alphaKey) {
  plat::SurfaceDesc desc;
  desc.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
  desc.width = static_cast<uint32_t>(bmp.width);
  desc.height = static_cast<uint32_t>(bmp.height);
  desc.pixelFormat = format;
  desc.caps = plat::DDSCAPS_TEXTURE | plat::DDSCAPS_SYSTEMMEMORY;
  std::unique_ptr<plat::Surface> surface;
  if (plat::Failed(plat::Surface::Create(desc, &surface))) return 0;
  plat::LockedRect locked;
  if (plat::Failed(surface->Lock(nullptr, &locked))) return 0;
  // Without alpha bits in the format there is nothing to mark a texel transparent with, so the key
  // is ignored.
  const bool keyed = alphaKey && format.aMask != 0;
  const bool indexed = bmp.bitsPerPixel <= 8;
  const int bottom = bmp.height - 1;
  // Indexed pictures are keyed by index, so another palette entry of the same colour stays opaque.
  const uint32_t keyIndex = indexed ? bmp.PixelIndex(0, bottom) : 0;
  const uint32_t keyColour = bmp.PixelArgb(0, bottom) & 0xFFFFFF;
  const uint32_t bytes = format.rgbBitCount / 8;
  for (int y = 0; y < bmp.height; ++y) {
    // Rows are stepped by the pitch, which may be larger than the width in bytes.
    uint8_t* dst = locked.bits + static_cast<size_t>(y) * locked.pitch;
    for (int x = 0; x < bmp.width; ++x, dst += bytes) {
      const uint32_t argb = bmp.PixelArgb(x, y);
      uint32_t v = PackColour(argb, format);
      if (keyed && (indexed ? bmp.PixelIndex(x, y) == keyIndex : (argb & 0xFFFFFF) == keyColour))
        v = 0;
      for (uint32_t i = 0; i < bytes; ++i) dst[i] = static_cast<uint8_t>(v >> (8 * i));
    }
  }
  surface->Unlock();
  // The set changes only once the surface is complete; a failure above leaves it as it was.
  set.surface = std::move(surface);
  set.texture = set.surface.get();
  return 1;
}

}  // namespace

bool ChooseBitmapTextureFormat(const std::vector<plat::PixelFormat>& formats, int wantedBits,
                               bool alphaKey, plat::PixelFormat* out) {
  const plat::PixelFormat* chosen = nullptr;
  for (const plat::PixelFormat& f : formats) {
    if (!Acceptable(f, wantedBits, alphaKey)) continue;
    if (!chosen) {
      chosen = &f;
      continue;
    }
    const int bits = static_cast<int>(f.rgbBitCount), current = static_cast<int>(chosen->rgbBitCount);
    // For 24 wanted bits, a 16-bit format met first is kept against a 32-bit one, as both are 8
    // away, but gives way to a 24-bit one.
    const bool nearer = bits >= wantedBits && std::abs(bits - wantedBits) < std::abs(current - wantedBits);
    if (!nearer) continue;
    if (alphaKey && (!(f.flags & plat::DDPF_ALPHAPIXELS) || bits >= current)) continue;
    chosen = &f;
  }
  if (!chosen && wantedBits <= 8) {
    // No palettes here: 16-bit texels, with alpha when the key needs it.
    for (const plat::PixelFormat& f : formats) {
      if (!(f.flags & plat::DDPF_RGB) || f.rgbBitCount != 16) continue;
      if (alphaKey != ((f.flags & plat::DDPF_ALPHAPIXELS) != 0)) continue;
      chosen = &f;
      break;
    }
  }
  if (chosen && out) *out = *chosen;
  return chosen != nullptr;
}

int BitmapTexture::Load(const TextureDeviceRules& rules, const char* name) {
  plat::Bitmap bmp;
  if (!LoadNamedBitmap(name, bmp)) return 0;
  // The old surface goes only after the new bitmap has been read, so a name that cannot be read
  // leaves the former texture in place. A later failure leaves the set empty.
  set.Release();
  // Remembered before the next line clears alphaKey, so that the colour key below is still set.
  const bool keyWanted = alphaKey != 0;
  if (!rules.hardwareDevice) alphaKey = 0;
  plat::PixelFormat format;
  if (!ChooseBitmapTextureFormat(rules.formats, bmp.bitsPerPixel, alphaKey != 0, &format)) return 0;
  if (!Fill(set, bmp, format, alphaKey != 0)) return 0;
  if (keyWanted && alphaKey == 0) {
    // A device without hardware gets no alpha texels: it keys by colour
    // instead, so the bottom-left pixel's colour still never shows.
    const uint32_t key = PackColour(bmp.PixelArgb(0, bmp.height - 1), format);
    const plat::ColorKey colourKey{key, key};
    set.surface->SetColorKey(plat::DDCKEY_SRCBLT, &colourKey);
  }
  return 1;
}

int BlitBitmapToTexture(TextureSurfaceSet& set, const TextureDeviceRules& rules, const char* name) {
  plat::Bitmap bmp;
  if (!LoadNamedBitmap(name, bmp)) return 0;
  set.Release();
  plat::PixelFormat format;
  // Asks for 16 bits whatever the bitmap's depth; a 32-bit format is still taken when the list has
  // nothing nearer.
  if (!ChooseBitmapTextureFormat(rules.formats, 16, false, &format)) return 0;
  return Fill(set, bmp, format, false);
}

void LoadBitmapToSurface(const char* fileName, plat::Surface* surface) {
  plat::Bitmap bmp;
  // The copy is cut at the surface's edges, so nothing beyond them is read.
  if (!surface || !fileName) return;
  std::string why;
  if (!plat::LoadBitmapFileCorner(fileName, static_cast<int>(surface->Width()),
                                  static_cast<int>(surface->Height()), bmp, &why)) {
    // A missing file is passed over in silence; only a file that exists but cannot be used is
    // reported.
    if (plat::FileExists(fileName))
      std::fprintf(stderr, "%s: picture refused: %s\n", fileName, why.c_str());
    return;
  }
  plat::SurfaceDesc desc;
  if (plat::Failed(surface->GetDesc(&desc))) return;
  const plat::PixelFormat& format = desc.pixelFormat;
  const uint32_t bytes = format.rgbBitCount / 8;
  // The loop below writes whole bytes from a 32-bit value and packs by colour masks, so other
  // formats are left alone.
  if (bytes < 1 || bytes > 4 || !(format.flags & plat::DDPF_RGB)) return;
  plat::LockedRect locked;
  if (plat::Failed(surface->Lock(nullptr, &locked))) return;
  // A plain copy to the top-left corner, cut at the surface's edges.
  const int width = std::min(bmp.width, static_cast<int>(surface->Width()));
  const int height = std::min(bmp.height, static_cast<int>(surface->Height()));
  for (int y = 0; y < height; ++y) {
    uint8_t* dst = locked.bits + static_cast<size_t>(y) * locked.pitch;
    for (int x = 0; x < width; ++x, dst += bytes) {
      const uint32_t v = PackColour(bmp.PixelArgb(x, y), format);
      for (uint32_t i = 0; i < bytes; ++i) dst[i] = static_cast<uint8_t>(v >> (8 * i));
    }
  }
  surface->Unlock();
}

int64_t ReadFirstPixel(plat::Surface* surface) {
  if (!surface) return -1;
  plat::LockedRect locked;
  if (plat::Failed(surface->Lock(nullptr, &locked))) return -1;
  const uint32_t bits = surface->Format().rgbBitCount;
  uint32_t v = 0;
  for (uint32_t i = 0; i < bits / 8 && i < 4; ++i) v |= static_cast<uint32_t>(locked.bits[i]) << (8 * i);
  surface->Unlock();
  // A shift by 32 would be undefined, and a 32-bit texel needs no mask. The 64-bit result keeps
  // the texel 0xFFFFFFFF distinct from the -1 of a failure.
  if (bits < 32) v &= (1u << bits) - 1;
  return v;
}
