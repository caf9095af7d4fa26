#pragma once
// Textures filled from one bitmap and kept outside the registry: the
// scenery and fire textures, the map objects' pictures, the animation sheet.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/bitmap_file.h"
#include "platform/gfx/gfx_types.h"
#include "platform/gfx/surface.h"

struct TextureDeviceRules;

// The surfaces behind one texture. Our textures live in CPU surfaces the
// device uploads from, so the staging surface is the texture surface.
struct TextureSurfaceSet {
  std::unique_ptr<plat::Surface> surface;
  plat::Surface* texture = nullptr;  // what draws bind; valid while surface lives
  void Release() {
    texture = nullptr;
    surface.reset();
  }
};

// The first acceptable format for a bitmap of wantedBits, a later one
// replacing it when nearer at or above wantedBits (with the alpha key only
// by an alpha format of fewer bits). Palettes are never offered here, so a
// bitmap of 8 bits or fewer falls back to 16-bit formats, the alpha key then
// taking the first one with alpha. False when nothing fits.
bool ChooseBitmapTextureFormat(const std::vector<plat::PixelFormat>& formats, int wantedBits,
                               bool alphaKey, plat::PixelFormat* out);

class BitmapTexture {
 public:
  virtual ~BitmapTexture() = default;
  // 1 when the bitmap (the program's own, else the file) became the texture;
  // 0 when there is no bitmap, no format or no surface (the old texture is gone).
  // On a software device the alpha key is turned off for good.
  int Load(const TextureDeviceRules& rules, const char* name);

  TextureSurfaceSet set;
  int32_t alphaKey = 0;  // the colour of the bottom-left pixel becomes transparent
};

// Fills a surface set from a bitmap without alpha (16-bit formats). 1 or 0.
int BlitBitmapToTexture(TextureSurfaceSet& set, const TextureDeviceRules& rules,
                        const char* name);

// Copies the bitmap file (natural size, no scaling) into the surface's
// top-left corner in the surface's format; the rest of the surface is left
// as it was. Only the part that lands on the surface is read from the file.
// Nothing happens when the file cannot be read or the surface cannot be
// locked.
void LoadBitmapToSurface(const char* fileName, plat::Surface* surface);

// The first texel of a surface (its low bit-count bits), or -1 when it
// cannot be locked.
int64_t ReadFirstPixel(plat::Surface* surface);
