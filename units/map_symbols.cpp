// The map's surfaces and pictures: the symbol sets under "jb" (one frame a
// direction), the strip picture, the terrain picture, and the colour-keyed
// drawing of a symbol into the window.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include "frame/render_framework.h"
#include "frame/shell.h"
#include "platform/gfx/bitmap_file.h"
#include "platform/sys/embedded_resources.h"
#include "units/map_local.h"
#include "units/tactical_map.h"
#include "world/scene_world.h"

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
// A little less than 1 / (2 pi): a heading just short of a full turn stays
// in the last frame.
constexpr float kFramesPerTurn = 0.15898252f;
// The helicopter sets and the generic helicopter symbols that replace them.
constexpr int kHelicopterSets[2][2] = {{8, 62}, {18, 63}};

bool ReadSymbolBitmap(const std::string& path, const std::string& name, plat::Bitmap& bmp) {
  if (plat::LoadBitmapFile(path, bmp)) return true;
  const plat::EmbeddedResource* r = plat::FindEmbeddedResource("BITMAP", name.c_str());
  return r && plat::DecodeBitmap(r->data, r->size, bmp);
}

std::unique_ptr<plat::Surface> MakeOffscreen(uint32_t width, uint32_t height,
                                             const plat::PixelFormat& format) {
  plat::SurfaceDesc desc;
  desc.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
  desc.width = width;
  desc.height = height;
  desc.pixelFormat = format;
  desc.caps = plat::DDSCAPS_OFFSCREENPLAIN | plat::DDSCAPS_SYSTEMMEMORY;
  std::unique_ptr<plat::Surface> surface;
  if (plat::Failed(plat::Surface::Create(desc, &surface))) return nullptr;
  return surface;
}

// The bitmap into the surface's top-left corner, as much as fits.
void DrawBitmapInto(plat::Surface& surface, const plat::Bitmap& bmp) {
  const plat::PixelFormat f = surface.Format();
  const uint32_t bytes = f.rgbBitCount / 8;
  if (bytes != 2 && bytes != 4) return;
  plat::LockedRect locked;
  if (plat::Failed(surface.Lock(nullptr, &locked))) return;
  const int w = std::min<int>(bmp.width, static_cast<int>(surface.Width()));
  const int h = std::min<int>(bmp.height, static_cast<int>(surface.Height()));
  for (int y = 0; y < h; ++y) {
    uint8_t* row = locked.bits + static_cast<size_t>(y) * locked.pitch;
    for (int x = 0; x < w; ++x) {
      const uint32_t v = PackRgb(bmp.PixelArgb(x, y) & 0xFFFFFF, f);
      std::memcpy(row + static_cast<size_t>(x) * bytes, &v, bytes);
    }
  }
  surface.Unlock();
}

}  // namespace

int TacticalMap::SymbolSetOfRow(int32_t row) {
  const int64_t number = row < 40 ? int64_t{row} + 1 : int64_t{row} - 39;
  // Rows past the placeable ones have no set of their own.
  if (number < 1 || number > kSymbolSetCount) return kNullSymbolSet;
  return static_cast<int>(number - 1);
}

int TacticalMap::SymbolFrameOf(float heading, int32_t frameCount) {
  if (frameCount <= 0 || !std::isfinite(heading)) return 0;
  // The sum first: a heading of exactly pi/2 + 0.2 gives 0, not a rounding below it.
  float f = (std::numbers::pi_v<float> / 2.0f + 0.2f) - heading;
  if (f > kTwoPi) f -= kTwoPi;
  if (f < 0.0f) f += kTwoPi;
  const float frame = f * static_cast<float>(frameCount) * kFramesPerTurn;
  return static_cast<int>(std::clamp(frame, 0.0f, static_cast<float>(frameCount - 1)));
}

void TacticalMap::LoadSymbols() {
  plat::Surface* target = gFramework ? gFramework->backBuffer.get() : nullptr;
  const plat::PixelFormat format =
      target ? target->Format() : plat::PixelFormatOf(plat::PixelLayout::kRgb565);
  if (target) {
    screenWidth = static_cast<int32_t>(target->Width());
    screenHeight = static_cast<int32_t>(target->Height());
  }
  mapSurface.reset();
  stripSurface.reset();
  windowSurface.reset();
  if (mapWidth > 0 && mapHeight > 0) {
    if (plat::Failed(CreateMapSurface(static_cast<uint32_t>(mapWidth),
                                      static_cast<uint32_t>(mapHeight))))
      return;
    stripSurface = MakeOffscreen(static_cast<uint32_t>(mapWidth), kStripHeight, format);
    if (!stripSurface) return;
  }
  if (target && plat::Failed(RestoreSurfaces(target))) return;
  if (!LoadSymbolSets(format)) return;
  SubstituteSymbolSets();
  LoadPicture(gMapPictureName);
  MakePictureSurface();
  LoadStrip();
}

bool TacticalMap::LoadSymbolSets(const plat::PixelFormat& format) {
  for (int s = 0; s < kSymbolSetCount; ++s) {
    symbolSetCount = s + 1;
    const char* prefix = kSymbolPrefixes[s];
    int frames = 0;
    for (int k = 1; k <= kSymbolFrameLimit; ++k) {
      char name[64], path[80];
      std::snprintf(name, sizeof name, "%s%.2d.bmp", prefix, k);
      std::snprintf(path, sizeof path, "jb\\%.2d\\%s", s + 1, name);
      plat::Bitmap bmp;
      if (!ReadSymbolBitmap(path, name, bmp)) break;
      auto surface = MakeOffscreen(static_cast<uint32_t>(bmp.width),
                                   static_cast<uint32_t>(bmp.height), format);
      if (!surface) return false;  // the sets after this one stay empty
      DrawBitmapInto(*surface, bmp);
      symbolFrames[static_cast<size_t>(s)][static_cast<size_t>(frames++)] = surface.get();
      symbolWidths[static_cast<size_t>(s)] = bmp.width;
      symbolStore_.push_back(std::move(surface));
    }
    symbolFrameCounts[static_cast<size_t>(s)] = frames;
    if (frames == 0) symbolWidths[static_cast<size_t>(s)] = 0;
  }
  return true;
}

void TacticalMap::SubstituteSymbolSets() {
  const auto copySet = [this](size_t to, size_t from) {
    symbolFrames[to] = symbolFrames[from];
    symbolFrameCounts[to] = symbolFrameCounts[from];
    symbolWidths[to] = symbolWidths[from];
  };
  for (size_t s = 0; s < kSymbolSetCount; ++s)
    if (!symbolFrames[s][0]) copySet(s, kNullSymbolSet);
  for (const auto& [set, generic] : kHelicopterSets)
    copySet(static_cast<size_t>(set), static_cast<size_t>(generic));
}

void TacticalMap::LoadStrip() {
  if (!stripSurface) return;
  stripSurface->ColorFill(nullptr, 0);
  plat::Bitmap bmp;
  if (plat::LoadBitmapFile(kStripPictureName, bmp)) DrawBitmapInto(*stripSurface, bmp);
}

void TacticalMap::DrawSymbol(int set, int frame, int32_t cx, int32_t cy,
                             const plat::LockedRect& locked) {
  if (set < 0 || set >= kSymbolSetCount || frame < 0 || frame >= kSymbolFrameLimit) return;
  plat::Surface* symbol = symbolFrames[static_cast<size_t>(set)][static_cast<size_t>(frame)];
  if (!symbol || !windowSurface) return;
  // The frames were made in the format of the render target they were
  // loaded for; after a new device the window may have another one.
  const plat::PixelFormat from = symbol->Format(), to = windowSurface->Format();
  const uint32_t fromBytes = from.rgbBitCount / 8, toBytes = to.rgbBitCount / 8;
  if ((fromBytes != 2 && fromBytes != 4) || (toBytes != 2 && toBytes != 4)) return;
  const bool same = from == to;
  const int32_t w = static_cast<int32_t>(symbol->Width()), h = static_cast<int32_t>(symbol->Height());
  const int32_t left = cx - w / 2, top = cy - h / 2;
  const int32_t x0 = std::max(left, 0), x1 = std::min(left + w, windowWidth);
  const int32_t y0 = std::max(top, 0), y1 = std::min(top + h, windowHeight);
  if (x0 >= x1 || y0 >= y1) return;
  plat::LockedRect src;
  if (plat::Failed(symbol->Lock(nullptr, &src))) return;
  // The key is the frame's first pixel, compared in the frame's own format.
  uint32_t key = 0;
  std::memcpy(&key, src.bits, fromBytes);
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* in = src.bits + static_cast<size_t>(y - top) * src.pitch;
    uint8_t* out = locked.bits + static_cast<size_t>(y) * locked.pitch;
    for (int32_t x = x0; x < x1; ++x) {
      uint32_t v = 0;
      std::memcpy(&v, in + static_cast<size_t>(x - left) * fromBytes, fromBytes);
      if (v == key) continue;
      if (!same) v = PackRgb(UnpackRgb(v, from), to);
      std::memcpy(out + static_cast<size_t>(x) * toBytes, &v, toBytes);
    }
  }
  symbol->Unlock();
}
