// The tactical map's start-up, surfaces, window geometry, camera presets and
// menu commands. Drawing is in map_draw.cpp, the symbols in map_symbols.cpp,
// mouse editing in map_edit.cpp and the chase camera in chase_camera.cpp.
#include "units/tactical_map.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "frame/device_objects.h"
#include "frame/input_state.h"
#include "frame/render_framework.h"
#include "frame/shell.h"
#include "units/group_manager.h"
#include "roomview/room_viewer.h"
#include "units/waypoint_path.h"
#include "world/camera.h"
#include "world/scene_world.h"

// Keeps the map image, the part of it shown in the screen's top right corner, and the edit mode
// the menu selects. One map pixel stands for one grid cell. Window size follows from screen size,
// zoom and map size, and the scroll limits follow from the window, so a change has to pass through
// WindowFromZoom and then ClampScroll. Device and house code reach the map through hooks installed
// at static initialisation. HandleCommand turns menu ids into an edit mode or a direct change to
// the selected group.
TacticalMap* gTacticalMap = nullptr;

namespace {
// The map's window surface follows the device.
void RestoreMap(plat::Surface* renderTarget) {
  // The hooks are installed whether or not a map exists, so each one checks the pointer first.
  if (gTacticalMap) gTacticalMap->RestoreSurfaces(renderTarget);
}
void ReleaseMap() {
  if (gTacticalMap) gTacticalMap->ReleaseSurfaces();
}
// A house frame sizes the window beside the house (150, or 0 to hide it).
void SetHouseMapWindow(int32_t width, int32_t height) {
  if (!gTacticalMap) return;
  gTacticalMap->windowWidth = width;
  gTacticalMap->windowHeight = height;
}
// A house's own map picture goes into the map image.
plat::Surface* HouseMapSurface() { return gTacticalMap ? gTacticalMap->mapSurface.get() : nullptr; }
// The comma expression installs the four hooks as a side effect of initialising this constant; its
// value is never read.
[[maybe_unused]] const bool kMapHooked = (gDeviceObjectHooks.restoreMapSurfaces = RestoreMap,
                                          gDeviceObjectHooks.releaseMapSurfaces = ReleaseMap,
                                          gSetHouseMapWindow = SetHouseMapWindow,
                                          gHouseMapSurface = HouseMapSurface, true);

// Camera height and pitch of the three F9 presets.
struct CameraPreset {
  float height, pitch;
};
constexpr CameraPreset kCameraPresets[3] = {
    {125.0f, 0.1f}, {500.0f, 0.8f}, {1600.0f, std::numbers::pi_v<float> / 2.0f}};

// How close (in cells, along x and along z) a click must come to a group.
constexpr float kPickCells = 5.0f;

// Null means that there is no group to act on, and the menu actions then do nothing.
GroupInstance* SelectedGroupOf(const TacticalMap& map) {
  return gGroups ? gGroups->At(map.selectedGroup) : nullptr;
}

}  // namespace

TacticalMap::TacticalMap() = default;

TacticalMap::~TacticalMap() {
  if (menu) plat::DestroyMenu(menu);
  // The units go with the scene; the chase state must not keep one.
  gChasedUnit = nullptr;
}

int TacticalMap::Init() {
  editMode = kMapSelect;
  scrollX = scrollY = 0;
  // Zoom 0 makes WindowFromZoom below give a window of 0 by 0, so the map starts hidden.
  zoom = 0.0f;
  symbolSetCount = 0;
  // The grid gives the size until CreateMapSurface replaces it with that of a real image.
  mapWidth = std::max(gWorld.GridColumns(), 0);
  mapHeight = std::max(gWorld.GridRows(), 0);
  // The symbol tables are blanked before LoadSymbols, so a repeated Init keeps no entries from the
  // last one.
  symbolFrameCounts.fill(kSymbolFrameLimit);
  symbolWidths.fill(0);
  for (auto& set : symbolFrames) set.fill(nullptr);
  symbolStore_.clear();
  LoadSymbols();
  WindowFromZoom();
  if (menu) plat::DestroyMenu(menu);
  menu = LoadMapPopupMenu();
  waypointPath = std::make_unique<WaypointPath>();
  waypointPath->Fill();
  return 1;
}

// Builds into a local pointer first, so a failure leaves the old image and its size untouched. The
// window surface is not rebuilt here; it takes up the new size at the next RestoreSurfaces.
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

// Fills from x0, y0 up to but not including x1, y1. Clipping turns columns -3 to 4 into 0 to 4,
// four columns; a reversed or outside rectangle fills nothing and still succeeds.
plat::HResult TacticalMap::FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t kind) {
  if (!mapSurface) return plat::E_FAIL;
  // The loop writes two bytes per pixel, so any other depth would be overrun or garbled.
  if (mapSurface->Format().rgbBitCount != 16) return plat::DDERR_INVALIDPIXELFORMAT;
  const int32_t w = static_cast<int32_t>(mapSurface->Width());
  const int32_t h = static_cast<int32_t>(mapSurface->Height());
  x0 = std::clamp(x0, 0, w), x1 = std::clamp(x1, 0, w);
  y0 = std::clamp(y0, 0, h), y1 = std::clamp(y1, 0, h);
  const uint16_t colour = kind == 0 ? kMapMarkRed : kind == 32 ? kMapMarkBlue : kMapMarkWhite;
  plat::LockedRect locked;
  if (plat::HResult hr = mapSurface->Lock(nullptr, &locked); plat::Failed(hr)) return hr;
  for (int32_t y = y0; y < y1; ++y) {
    // Rows are stepped by pitch because a locked row may be longer than its pixels. The low byte
    // goes first: 0xF800 is stored as 00 F8.
    uint8_t* row = locked.bits + static_cast<size_t>(y) * locked.pitch;
    for (int32_t x = x0; x < x1; ++x) {
      row[2 * x] = static_cast<uint8_t>(colour);
      row[2 * x + 1] = static_cast<uint8_t>(colour >> 8);
    }
  }
  mapSurface->Unlock();
  return plat::kOk;
}

// The map image itself is kept, so its marks outlast a device change.
void TacticalMap::ReleaseSurfaces() {
  windowSurface.reset();
  pictureSurface.reset();
}

plat::HResult TacticalMap::RestoreSurfaces(plat::Surface* renderTarget) {
  // The size is zeroed along with the surface, so every early return below leaves the two in
  // agreement.
  windowSurface.reset();
  windowSurfaceWidth = windowSurfaceHeight = 0;
  MakePictureSurface();
  if (!renderTarget) return plat::E_INVALIDARG;
  screenWidth = static_cast<int32_t>(renderTarget->Width());
  screenHeight = static_cast<int32_t>(renderTarget->Height());
  // This is the largest window any zoom up to 1 can give, so zooming in that range needs no new
  // surface.
  const int32_t w = std::min(mapWidth, screenWidth), h = std::min(mapHeight, screenHeight);
  WindowFromZoom();
  ClampScroll();
  if (w <= 0 || h <= 0) return plat::kOk;  // no map image yet: nothing to show
  plat::SurfaceDesc desc;
  desc.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
  desc.width = static_cast<uint32_t>(w);
  desc.height = static_cast<uint32_t>(h);
  desc.pixelFormat = renderTarget->Format();
  desc.caps = plat::DDSCAPS_OFFSCREENPLAIN | plat::DDSCAPS_SYSTEMMEMORY;
  if (plat::HResult hr = plat::Surface::Create(desc, &windowSurface); plat::Failed(hr)) return hr;
  windowSurfaceWidth = w;
  windowSurfaceHeight = h;
  return plat::kOk;
}

// Zoom is the window's share of the screen. At 800 by 600 and zoom 0.25 it is 200 by 150, or 128
// by 128 if the map is only that large. A negative zoom gives 0.
void TacticalMap::WindowFromZoom() {
  windowWidth = std::min(static_cast<int32_t>(static_cast<float>(screenWidth) * zoom), mapWidth);
  windowHeight = std::min(static_cast<int32_t>(zoom * static_cast<float>(screenHeight)), mapHeight);
  windowWidth = std::max(windowWidth, 0);
  windowHeight = std::max(windowHeight, 0);
}

// Needs the current window size: a 256 wide map in a 200 wide window scrolls from 0 to 56. The
// inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
void TacticalMap::ClampScroll() {
  scrollX = std::clamp(scrollX, 0, std::max(mapWidth - windowWidth, 0));
  scrollY = std::clamp(scrollY, 0, std::max(mapHeight - windowHeight, 0));
}

// The left edge is exclusive: on an 800 wide screen a 200 wide window covers x 601 to 799. A
// hidden window contains no point.
bool TacticalMap::WindowContains(int32_t x, int32_t y) const {
  return screenWidth - windowWidth < x && x < screenWidth && 0 <= y && y < windowHeight;
}

// Screen x is counted from the window's left edge, then scrolled. With cell size 10, screen 800,
// window 200 and scroll 30, sx 650 is column 80, x 800. Rows grow downward while world z falls,
// hence the minus signs.
void TacticalMap::MapPointUnder(int32_t sx, int32_t sy, float* x, float* z) const {
  const float cell = gWorld.cellSize;
  *x = cell * static_cast<float>(sx + scrollX + windowWidth - screenWidth);
  *z = cell * static_cast<float>(-sy - scrollY);
}

void TacticalMap::ScreenToWorld(int32_t sx, int32_t sy, Vector3* out) const {
  if (!out) return;
  MapPointUnder(sx, sy, &out->x, &out->z);
  // HeightAt is given z with its sign turned, so a point at z -250 is looked up at 250.
  out->y = gWorld.HeightAt(out->x, -out->z);
}

// Tests a square, not a circle, and returns the first leader in index order, not the nearest. With
// cell size 10 a leader exactly 50 away is already outside.
int32_t TacticalMap::LeaderNear(float x, float z) const {
  const GroupManager* groups = gGroups;
  if (!groups) return -1;
  const float reach = kPickCells * gWorld.cellSize;
  for (int32_t i = 0; i < groups->count; ++i) {
    const GroupInstance* g = groups->At(i);
    if (g && g->isLeader && std::fabs(g->position.x - x) < reach &&
        std::fabs(g->position.z - z) < reach)
      return i;
  }
  return -1;
}

// The negated test also rejects a NaN cell size before the division. The clamp to 1e9 keeps the
// conversion to int, and the subtraction after it, within range.
int TacticalMap::CentreOnCamera() {
  if (!gCamera || !(gWorld.cellSize > 0.0f)) return 0;
  const float cell = gWorld.cellSize;
  const float cx = std::clamp(gCamera->position.x / cell, -1.0e9f, 1.0e9f);
  const float cz = std::clamp(-gCamera->position.z / cell, -1.0e9f, 1.0e9f);
  scrollX = static_cast<int32_t>(cx) - windowWidth / 2;
  scrollY = static_cast<int32_t>(cz) - windowHeight / 2;
  ClampScroll();
  return 0;
}

int TacticalMap::CycleCameraPreset() {
  // Runs 1, 2, 3 and back to 1; any value outside that range also gives 1. It advances even
  // without a camera.
  presetIndex = presetIndex >= 1 && presetIndex < 3 ? presetIndex + 1 : 1;
  if (Camera* camera = gCamera.get()) {
    const CameraPreset& p = kCameraPresets[presetIndex - 1];
    // Only height and attitude change; the camera stays over the same x and z.
    camera->position.y = p.height;
    camera->pitch = p.pitch;
    camera->roll = 0.0f;
    camera->yaw = 0.0f;
  }
  return 0;
}

int TacticalMap::BeginSetPath() {
  if (SelectedGroupOf(*this)) editMode = kMapAddWaypoints;
  return 0;
}

int TacticalMap::DeletePath() {
  // Length and cursor are reset together, so the cursor cannot point past an empty route.
  if (GroupInstance* g = SelectedGroupOf(*this)) g->routeLength = g->routeCursor = 0;
  return 0;
}

int TacticalMap::BeginSetTarget() {
  if (SelectedGroupOf(*this)) editMode = kMapSetTarget;
  return 0;
}

int TacticalMap::ClearTarget() {
  // A target can be a point or a group, so both are cleared.
  if (GroupInstance* g = SelectedGroupOf(*this)) {
    g->hasTargetPoint = 0;
    g->targetGroup = nullptr;
  }
  return 0;
}

// Unlike the path and target modes this needs no selected group. n counts from 0 at the first
// placeable row.
int TacticalMap::BeginPlaceGroup(int32_t n) {
  editMode = kMapPlaceGroup;
  placeRow = kFirstPlaceableRow + n;
  return 0;
}

// True means that the id belongs to the map, even when no group was selected and nothing changed.
bool TacticalMap::HandleCommand(uint16_t id) {
  switch (id) {
    case kCmdMapSetPath: BeginSetPath(); return true;
    case kCmdMapDeletePath: DeletePath(); return true;
    case kCmdMapSetTarget: BeginSetTarget(); return true;
    case kCmdMapClearTarget: ClearTarget(); return true;
    default: break;
  }
  if (id >= kCmdMapPlaceFirst && id <= kCmdMapPlaceLast) {
    BeginPlaceGroup(id - kCmdMapPlaceFirst);
    return true;
  }
  return false;
}
