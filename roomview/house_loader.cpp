// Loading a house folder: models, textures, room map files, grid layout.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frame/bitmap_texture.h"
#include "frame/device_objects.h"
#include "frame/render_framework.h"
#include "frame/shell.h"
#include "frame/texture_registry.h"
#include "platform/sys/paths.h"
#include "roomview/room_object.h"
#include "roomview/room_viewer.h"
#include "roomview/static_mesh.h"

namespace {

// The house's span on x and z from its rooms' model boxes (scaled); false
// when no room has a model.
bool RoomSpan(const RoomViewer& v, float* minX, float* maxX, float* minZ, float* maxZ) {
  *maxX = -100, *minX = 100, *maxZ = -100, *minZ = 100;
  bool any = false;
  for (int i = 0; i < v.roomCount; ++i) {
    const RoomObject* r = v.roomList[i];
    const StaticMesh* m = v.HouseModel(r->model);
    if (!m) continue;
    any = true;
    const float hx = m->boundsMax.x * r->scale.x, hz = m->boundsMax.z * r->scale.z;
    *maxX = std::max(*maxX, r->position.x + hx);
    *minX = std::min(*minX, r->position.x - hx);
    *maxZ = std::max(*maxZ, r->position.z + hz);
    *minZ = std::min(*minZ, r->position.z - hz);
  }
  return any;
}

}  // namespace

int RoomViewer::LoadHouse(int n) {
  DeleteModels();
  DeleteObjects();
  DeletePrograms();
  houseFolder.clear();
  char folder[32];
  std::snprintf(folder, sizeof folder, "house%d", n & 0xff);
  const std::string start = plat::GetCurrentFolder();
  if (!plat::SetCurrentFolder(folder)) return 0;  // no such house: the viewer stays empty
  houseFolder = plat::GetCurrentFolder();
  if (gHouseMapSurface) LoadBitmapToSurface("mapinfo.bmp", gHouseMapSurface());
  LoadHouseModels(n);
  // The texture set is the data folder's "bmp%d" folder of bitmaps, seen
  // while every texture reloads from the data folder, as when the device
  // objects are made: the scene's own pictures still resolve, and the
  // house's bitmaps come back with every new device.
  plat::SetCurrentFolder(start);
  std::snprintf(gTextureSetFolder, sizeof gTextureSetFolder, "bmp%d", gTextureSetNumber);
  gTextureSetFolderOpen = true;
  if (gFramework && gFramework->device) ReloadAllTextures(gFramework->device.get());
  gTextureSetFolderOpen = false;
  plat::SetCurrentFolder(houseFolder);
  if (LoadMaps() != 0) {
    // A damaged room map file leaves the whole house out.
    std::fprintf(stderr, "%s: the house is left out\n", folder);
    DeleteObjects();
    DeletePrograms();
    DeleteModels();
    areaGrid.clear();
    houseFolder.clear();
    plat::SetCurrentFolder(start);
    return 0;
  }
  float minX, maxX, minZ, maxZ;
  if (RoomSpan(*this, &minX, &maxX, &minZ, &maxZ)) {
    // 140 cells for the span, centred in the grid with a margin of 10.
    const float size = std::max(maxX - minX, maxZ - minZ) / static_cast<float>(gridWidth - 10);
    if (size > 0.0f && std::isfinite(size)) {
      cellSize = size;
      gridOriginX = minX - (static_cast<float>(gridWidth) * cellSize - (maxX - minX)) / 2.0f;
      gridOriginZ = minZ - (static_cast<float>(gridHeight) * cellSize - (maxZ - minZ)) / 2.0f;
    }
  }
  modelSlotCount = modelCount;
  modelSlots.resize(static_cast<size_t>(std::max(modelCount, 0)));
  for (int i = 0; i < modelCount; ++i) modelSlots[static_cast<size_t>(i)] = i + kFirstHouseModel;
  plat::SetCurrentFolder(start);
  return 0;
}
