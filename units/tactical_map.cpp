#include "units/tactical_map.h"

#include <algorithm>

#include "frame/device_objects.h"
#include "frame/render_framework.h"
#include "frame/shell.h"
#include "world/scene_world.h"

TacticalMap* gTacticalMap = nullptr;

namespace {
// The map's window surface follows the device.
void RestoreMap(plat::Surface* renderTarget) {
  if (gTacticalMap) gTacticalMap->RestoreSurfaces(renderTarget);
}
void ReleaseMap() {
  if (gTacticalMap) gTacticalMap->ReleaseSurfaces();
}
[[maybe_unused]] const bool kMapHooked = (gDeviceObjectHooks.restoreMapSurfaces = RestoreMap,
                                          gDeviceObjectHooks.releaseMapSurfaces = ReleaseMap, true);
}  // namespace

TacticalMap::~TacticalMap() = default;

// The symbols, the strip, the popup menu and the waypoint path come with the
// groups that use them.
int TacticalMap::Init() {
  editMode = 0;
  displayFraction = 0.0f;
  windowSurface.reset();
  pictureSurface.reset();
  mapSurface.reset();
  mapWidth = mapHeight = 0;
  const int columns = gWorld.GridColumns(), rows = gWorld.GridRows();
  if (columns > 0 && rows > 0)
    CreateMapSurface(static_cast<uint32_t>(columns), static_cast<uint32_t>(rows));
  LoadPicture(gMapPictureName);
  plat::Surface* target = gFramework ? gFramework->backBuffer.get() : nullptr;
  if (target)
    RestoreSurfaces(target);
  else
    MakePictureSurface();
  return 1;
}

plat::HResult TacticalMap::CreateMapSurface(uint32_t width, uint32_t height) {
  plat::SurfaceDesc desc;
  desc.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
  desc.width = width;
  desc.height = height;
  desc.pixelFormat = plat::PixelFormatOf(plat::PixelLayout::kRgb565);
  desc.caps = plat::DDSCAPS_OFFSCREENPLAIN | plat::DDSCAPS_SYSTEMMEMORY;
  std::unique_ptr<plat::Surface> surface;
  if (plat::HResult hr = plat::Surface::Create(desc, &surface); plat::Failed(hr)) return hr;
  mapSurface = std::move(surface);
  mapWidth = static_cast<int32_t>(width);
  mapHeight = static_cast<int32_t>(height);
  return plat::kOk;
}

plat::HResult TacticalMap::FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t kind) {
  if (!mapSurface) return plat::E_FAIL;
  if (mapSurface->Format().rgbBitCount != 16) return plat::DDERR_INVALIDPIXELFORMAT;
  const int32_t w = static_cast<int32_t>(mapSurface->Width());
  const int32_t h = static_cast<int32_t>(mapSurface->Height());
  x0 = std::clamp(x0, 0, w), x1 = std::clamp(x1, 0, w);
  y0 = std::clamp(y0, 0, h), y1 = std::clamp(y1, 0, h);
  const uint16_t colour = kind == 0 ? kMapMarkRed : kind == 32 ? kMapMarkBlue : kMapMarkWhite;
  plat::LockedRect locked;
  if (plat::HResult hr = mapSurface->Lock(nullptr, &locked); plat::Failed(hr)) return hr;
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* row = locked.bits + static_cast<size_t>(y) * locked.pitch;
    for (int32_t x = x0; x < x1; ++x) {
      row[2 * x] = static_cast<uint8_t>(colour);
      row[2 * x + 1] = static_cast<uint8_t>(colour >> 8);
    }
  }
  mapSurface->Unlock();
  return plat::kOk;
}

void TacticalMap::ReleaseSurfaces() {
  windowSurface.reset();
  pictureSurface.reset();
}

plat::HResult TacticalMap::RestoreSurfaces(plat::Surface* renderTarget) {
  windowSurface.reset();
  MakePictureSurface();
  if (!renderTarget) return plat::E_INVALIDARG;
  viewWidth = static_cast<int32_t>(renderTarget->Width());
  viewHeight = static_cast<int32_t>(renderTarget->Height());
  const int32_t w = std::min(mapWidth, viewWidth), h = std::min(mapHeight, viewHeight);
  if (w <= 0 || h <= 0) return plat::kOk;  // no map image yet: nothing to show
  plat::SurfaceDesc desc;
  desc.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
  desc.width = static_cast<uint32_t>(w);
  desc.height = static_cast<uint32_t>(h);
  desc.pixelFormat = renderTarget->Format();
  desc.caps = plat::DDSCAPS_OFFSCREENPLAIN | plat::DDSCAPS_SYSTEMMEMORY;
  return plat::Surface::Create(desc, &windowSurface);
}

void TacticalMap::UpdateEditAndChase(float /*seconds*/) {}
