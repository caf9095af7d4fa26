// The terrain picture the lit terrain tiles and the near window colour
// themselves from: read once at start-up, kept, and made into a 16-bit
// texture surface whenever the device objects are (re)made.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/image_decode.h"
#include "frame/render_framework.h"
#include "frame/resource_pack.h"
#include "frame/shell.h"
#include "frame/texture_format.h"
#include "frame/texture_registry.h"
#include "platform/gfx/bitmap_file.h"
#include "platform/sys/embedded_resources.h"
#include "platform/sys/paths.h"
#include "units/map_local.h"
#include "units/tactical_map.h"
#include "world/terrain_sources.h"

namespace {

// System memory: the picture is read by the CPU only.
constexpr int32_t kPictureTextureCaps = plat::DDSCAPS_SYSTEMMEMORY;

// The picture colours the terrain one texel per grid point, so nothing
// larger than the largest terrain is of use; the bound is checked from each
// picture's header before its pixels are decoded.
constexpr int kMapPictureMaxSide = kTerrainMaxSide;

bool PictureFits(int width, int height) {
  return width > 0 && height > 0 && width <= kMapPictureMaxSide && height <= kMapPictureMaxSide;
}

// Decoded rows come packed at width x 3, the layout the texture copy reads,
// so the decoder's buffer is kept as it is.
bool TakeDecoded(std::vector<uint8_t>& packed, int width, int height, std::vector<uint8_t>& out) {
  if (!PictureFits(width, height) || packed.size() < RgbRowBytes(width) * height) return false;
  out = std::move(packed);
  return true;
}

bool TakeBitmap(const plat::Bitmap& bmp, std::vector<uint8_t>& out) {
  if (!PictureFits(bmp.width, bmp.height)) return false;
  const size_t row = RgbRowBytes(bmp.width);
  out.assign(row * bmp.height, 0);
  for (int y = 0; y < bmp.height; ++y) {
    uint8_t* p = out.data() + row * y;
    for (int x = 0; x < bmp.width; ++x, p += 3) {
      const uint32_t argb = bmp.PixelArgb(x, y);
      p[0] = static_cast<uint8_t>(argb >> 16);
      p[1] = static_cast<uint8_t>(argb >> 8);
      p[2] = static_cast<uint8_t>(argb);
    }
  }
  return true;
}

// opened: whether the file was there to decode.
bool DecodeJpegFile(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height,
                    bool& opened) {
  FILE* f = plat::OpenFile(path, "rb");
  opened = f != nullptr;
  if (!f) return false;
  std::vector<uint8_t> packed;
  const int rc = DecodeJpeg(f, packed, width, height, kMapPictureMaxSide);
  std::fclose(f);
  return rc == 0 && TakeDecoded(packed, width, height, rgb);
}

bool ReadBitmapFileOrResource(const std::string& name, plat::Bitmap& bmp) {
  std::string why;
  if (plat::LoadBitmapFile(name, bmp, &why, kMapPictureMaxSide)) return true;
  if (plat::FileExists(name))
    std::fprintf(stderr, "%s: map picture refused: %s\n", name.c_str(), why.c_str());
  const plat::EmbeddedResource* r = plat::FindEmbeddedResource("BITMAP", name.c_str());
  return r && plat::DecodeBitmap(r->data, r->size, bmp, nullptr, kMapPictureMaxSide);
}

void DrawBitmapPixels(plat::Surface& surface, const uint8_t* rgb, int width, int height) {
  plat::LockedRect locked;
  if (plat::Failed(surface.Lock(nullptr, &locked))) return;
  const plat::PixelFormat f = surface.Format();
  const int w = std::min<int>(width, static_cast<int>(surface.Width()));
  const int h = std::min<int>(height, static_cast<int>(surface.Height()));
  const size_t row = RgbRowBytes(width);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = rgb + row * y;
    uint8_t* dst = locked.bits + static_cast<size_t>(y) * locked.pitch;
    for (int x = 0; x < w; ++x, src += 3, dst += 2) {
      const uint32_t v = TopBits(src[0], f.rMask) | TopBits(src[1], f.gMask) |
                         TopBits(src[2], f.bMask) | f.aMask;
      dst[0] = static_cast<uint8_t>(v);
      dst[1] = static_cast<uint8_t>(v >> 8);
    }
  }
  surface.Unlock();
}

}  // namespace

bool TacticalMap::LoadPicture(const char* name) {
  pictureRgb_.clear();
  pictureWidth_ = pictureHeight_ = 0;
  pictureFromBitmap_ = false;
  if (!name || !*name) return false;
  const std::string jpg = std::string(name) + ".jpg";
  const std::string bmpName = std::string(name) + ".bmp";

  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  bool fromBitmap = false;
  bool jpgFileOpened = false;
  bool ok = DecodeJpegFile(jpg, rgb, width, height, jpgFileOpened);
  if (!ok) {
    plat::Bitmap bmp;
    if (ReadBitmapFileOrResource(bmpName, bmp)) {
      ok = TakeBitmap(bmp, rgb);
      width = bmp.width, height = bmp.height;
      fromBitmap = true;
    }
  }
  if (!ok && !fromBitmap) {
    // A same-name file that did not decode above is not decoded again.
    std::vector<uint8_t> packed;
    const auto load = jpgFileOpened ? LoadPackagedImageRgb : LoadImageRgb;
    ok = load(EnsureResourcePack(), jpg.c_str(), packed, width, height, kMapPictureMaxSide) == 0 &&
         TakeDecoded(packed, width, height, rgb);
  }
  if (!ok) return false;
  pictureRgb_ = std::move(rgb);
  pictureWidth_ = width;
  pictureHeight_ = height;
  pictureFromBitmap_ = fromBitmap;
  return true;
}

void TacticalMap::MakePictureSurface() {
  pictureSurface.reset();
  if (pictureRgb_.empty()) return;
  const uint32_t w = static_cast<uint32_t>(pictureWidth_), h = static_cast<uint32_t>(pictureHeight_);
  // A picture the device cannot hold as a texture is no picture at all.
  if (gFramework && gFramework->device) {
    const TextureDeviceRules rules = TextureRulesOf(*gFramework->device);
    if ((rules.maxWidth && w > rules.maxWidth) || (rules.maxHeight && h > rules.maxHeight)) {
      std::fprintf(stderr, "map picture of %ux%u exceeds the texture limits %ux%u\n", w, h,
                   rules.maxWidth, rules.maxHeight);
      return;
    }
  }
  std::unique_ptr<plat::Surface> surface;
  if (plat::Failed(CreateBlankTexture(&surface, w, h, kPictureTextureCaps)) || !surface) return;
  // The terrain reads 16-bit texels; any other layout it would misread.
  if (surface->Format().rgbBitCount != 16 || surface->Width() != w || surface->Height() != h)
    return;
  if (pictureFromBitmap_)
    DrawBitmapPixels(*surface, pictureRgb_.data(), pictureWidth_, pictureHeight_);
  else
    CopyRgbToSurface(*surface, pictureRgb_.data(), pictureWidth_, pictureHeight_);
  pictureSurface = std::move(surface);
}
