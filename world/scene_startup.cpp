// Scene start-up and teardown: the fixed order in which the flying scene is
// built and taken down. Objects whose classes live elsewhere are made and
// deleted through gSceneObjects at their places in that order.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "frame/device_objects.h"
#include "frame/render_framework.h"
#include "frame/resource_pack.h"
#include "frame/settings_store.h"
#include "frame/shell.h"
#include "frame/texture_registry.h"
#include "platform/sys/paths.h"
#include "platform/sys/random.h"
#include "player/scene_player.h"
#include "units/tactical_map.h"
#include "world/camera.h"
#include "world/frame_road.h"
#include "world/map_object_file.h"
#include "world/scene_objects.h"
#include "world/scene_world.h"
#include "world/terrain_sources.h"
#include "world/view_frustum.h"

SceneObjectHooks gSceneObjects;
const char* gMapPictureName = nullptr;

namespace {

constexpr int32_t kStartBucketCols = 30;
constexpr int32_t kStartBucketRows = 25;
constexpr float kStartCellSize = 40.0f;
constexpr int32_t kNearSize = 100;
constexpr size_t kTileScratchBytes = 131072;
constexpr int kSpectrumBands = 32;
constexpr char kPictureTerrainName[] = "bmp";
constexpr char kPlayerUiStateFile[] = "atrium.ini";

template <typename Hook, typename... Args>
void Call(Hook hook, Args... args) {
  if (hook) hook(args...);
}

plat::Device3D* SceneDevice() { return gFramework ? gFramework->device.get() : nullptr; }

// "tem\<name>.tem", or empty when the name could reach outside the terrain
// folder (the settings file is outside input): that terrain then counts as
// missing.
std::string TerrainFilePath(const char* name) {
  const std::string_view n(name, name ? strnlen(name, kTerrainNameSize) : 0);
  if (n.find_first_of("/\\") != std::string_view::npos || n.find("..") != std::string_view::npos)
    return {};
  return "tem\\" + std::string(n) + ".tem";
}

// The detail texture of texture class c for the start-up's one random draw r:
// "land200.bmp" or "land201.bmp" for class 0, "land209.bmp" for classes 1 to
// 5, "land206.bmp" and "land207.bmp" for 6 and 7.
int DetailTextureNumber(int textureClass, int r) {
  if (textureClass == 0) return r * 2 / (plat::kRandMax + 1);
  return textureClass <= 5 ? 9 : textureClass;
}

}  // namespace

float GridPointHeight(int column, int row) { return gWorld.GridHeight(column, row); }

int SceneWorld::Init() {
  SettingsStore* settings = gSettings;
  const SceneObjectHooks& h = gSceneObjects;

  LoadCursorsAndDisplayCaps();
  plat::Device3D* device = SceneDevice();
  EnsureResourcePack();
  if (settings) {
    gViewRange = settings->viewRange;
    gFieldOfView = settings->viewAngle;
  }
  for (auto& list : gTerrainIndexLists)
    if (!list) list = std::make_unique<uint16_t[]>(kTerrainIndexListCapacity);

  // Terrain choice and the start-up grid size the source then replaces. The
  // cell size starts over too, so a scene after another one starts alike.
  const char* terrainName = settings ? settings->ResolveTerrainName(0) : "";
  const bool pictureTerrain = std::strcmp(terrainName, kPictureTerrainName) == 0;
  std::string terrainPath;
  if (pictureTerrain)
    gHeightScale = kPictureHeightScale;
  else
    terrainPath = TerrainFilePath(terrainName);
  bucketCols = kStartBucketCols;
  bucketRows = kStartBucketRows;
  cellSize = kStartCellSize;
  gMapPictureName = pictureTerrain ? "mapinfo0" : "mapinfot";
  // A missing or damaged file leaves the start-up size: the scene gets a flat grid.
  const bool temHeader =
      !pictureTerrain && !terrainPath.empty() && ReadTemFile(nullptr, terrainPath.c_str(), 1) == 0;

  nearCols = nearRows = kNearSize;
  tileScratch = std::make_unique<uint8_t[]>(kTileScratchBytes);
  drawnRects = {};
  drawnUnits = {};
  selectedUnits = {};
  shownUnitCount = 0;
  selectedCount = 0;

  Call(h.initSoundManager, gMainWindow);
  if (gInstallDir[0])
    plat::SetCurrentFolder(std::string_view(gInstallDir, strnlen(gInstallDir, sizeof gInstallDir)));
  if (settings && settings->mp3Config && settings->mp3Config->enabled && h.soundDeviceReady &&
      h.soundDeviceReady())
    gPlayerController = CreatePlayerController(settings->GetPlaylist().release());

  gCamera = std::make_unique<Camera>();
  Call(h.makeSky);
  groundTexture = AcquireTexture("land2.bmp", 0, 8);
  if (device) LoadTexture("land2.bmp", device);
  Call(h.makeMaterialPalette, device);
  Call(h.makeMeshTable);
  Call(h.makeAircraftTypes, settings ? settings->GetAircraftOrder(2) : nullptr);
  Call(h.randomiseMesh, "biplane.x", 0);
  Call(h.makeSpriteEffects, device);
  Call(h.makeProjectiles, device);
  Call(h.makeGroups);
  Call(h.makeGroupDefs);
  Call(h.makeTrails, settings ? settings->trailLength : 0);
  Call(h.makeFlag, settings && (settings->optionFlags & kOptionHideFlag) ? 0 : 1);
  gSoundVisual =
      CreateSoundVisual(kSpectrumBands, gFieldOfView, device,
                        settings && settings->mp3Config ? settings->mp3Config->spectrumEnabled : 0,
                        gPlayerController);
  Call(h.makeHelpPanel);
  Call(h.makeQuadNodeStore);
  Call(h.makeClouds, settings ? settings->cloudCount : 0, settings ? settings->cloudSpeed : 0.0f);
  Call(h.makeTransition);
  LoadPlayerUiState(kPlayerUiStateFile, gSoundVisual);

  // The grid is sized by the picture or the .tem header before it is
  // allocated; the full .tem read comes once the tactical map exists.
  PictureTerrain picture;
  const bool havePicture = pictureTerrain && LoadPictureTerrain(picture);
  gHeightGrid = AllocateGrids();
  if (havePicture) ApplyPictureTerrain(picture, gHeightGrid);
  delete gTacticalMap;
  gTacticalMap = new TacticalMap;
  gTacticalMap->Init();
  if (!pictureTerrain && temHeader) ReadTemFile(gHeightGrid, terrainPath.c_str(), 0);
  // The group file is read over either terrain: a random terrain is the
  // picture one about half the time, and without the file the scene holds
  // the opening fleet alone.
  Call(h.loadGroups);
  MarkFlatCells(gHeightGrid);
  PaintMapTexture(gTacticalMap->mapSurface.get(), gHeightGrid);

  AllocateNearWindow();
  decorationMesh = BuildDecorationMesh(12.0f, 4.0f);
  decorationIndices = BuildDecorationIndices();

  const int r = plat::Rand();
  for (int c = 0; c < kTerrainDetailTextureCount / 6; ++c) {
    char name[32];
    std::snprintf(name, sizeof name, "land20%d.bmp", DetailTextureNumber(c, r));
    plat::Surface** texture = AcquireTexture(name, 0, 15);
    for (int k = 0; k < 6; ++k) gTerrainDetailTextures[6 * c + k] = texture;
  }
  if (device) ReloadAllTextures(device);
  Call(h.createInitialFleet);
  // The roads, rails and fire walls laid out on a .tem terrain (after the
  // fleet, which would take every map object as a waypoint).
  if (!pictureTerrain) LoadMapObjects(kMapObjectFileName, nullptr);

  gGridColumns = cellsPerBucketX * bucketCols;
  gGridRows = cellsPerBucketZ * bucketRows;
  gFrustum = std::make_unique<ViewFrustum>();
  gFrustum->Build(gBackBufferWidth, gBackBufferHeight, gFieldOfView, 0.5f, 750000.0f);
  Call(h.makeTerrain, cellSize, nearOriginCol + nearCols / 2, -(nearOriginRow + nearCols / 2),
       gViewRange);
  if (settings) settings->NotifyScene(0);
  gSceneFrame = RenderSceneFrame;
  return 1;
}

int SceneWorld::SaveDefaultMap() {
  Call(gSceneObjects.saveGroups);
  return 0;
}

int SceneWorld::Release() {
  // Only a live scene is taken down: the close path may come twice.
  if (!IsLive()) return 0;
  const SceneObjectHooks& h = gSceneObjects;
  gSceneFrame = nullptr;
  if (gSettings) gSettings->NotifyScene(1);
  Call(h.deleteTerrain);
  gFrustum.reset();
  decorationIndices.reset();
  decorationMesh.reset();
  FreeNearWindow();  // the camera's shade map and the near window: no longer live
  FreeMapObjects();

  Call(h.deleteUnitSlots);
  delete gTacticalMap;
  gTacticalMap = nullptr;
  FreeHeightGrid();

  Call(h.deleteTransition);
  Call(h.deleteClouds);
  Call(h.deleteQuadNodeStore);
  Call(h.deleteHelpPanel);
  Call(h.deleteFlag);
  Call(h.deleteTrails);
  Call(h.deleteGroupDefs);
  Call(h.deleteGroups);
  Call(h.deleteProjectiles);
  Call(h.deleteSpriteEffects);
  Call(h.deleteAircraftTypes);
  Call(h.deleteMeshTable);
  Call(h.deleteMaterialPalette);
  delete gResourcePack;
  gResourcePack = nullptr;
  Call(h.deleteSky);
  delete gSoundVisual;  // writes the panel state file
  gSoundVisual = nullptr;
  delete gPlayerController;  // stops the music and waits for the engine
  gPlayerController = nullptr;
  Call(h.releaseSoundManager);
  return 0;
}
