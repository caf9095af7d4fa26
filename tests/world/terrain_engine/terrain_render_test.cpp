// The default terrain drawn by the scene's own start-up and frame road on a
// real (hidden-display) device from a fixed camera: land below the horizon,
// sky above it, rings that stay put while the eye stays in its cell, and no
// allocation in a frame.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <string>

#include "dataset/generate.h"
#include "frame/device_objects.h"
#include "frame/render_framework.h"
#include "frame/settings_store.h"
#include "frame/shell.h"
#include "frame/texture_registry.h"
#include "platform/sys/paths.h"
#include "platform/window/window.h"
#include "tests/world/test_scene.h"
#include "world/camera.h"
#include "world/frame_road.h"
#include "world/scene_objects.h"
#include "world/scene_world.h"
#include "world/terrain_engine.h"
#include "world/terrain_sources.h"
#include "world/terrain_tiles.h"
#include "units/tactical_map.h"
#include "world/terrain_node.h"
#include "world/vertex_grid_cache.h"
#include "world/view_frustum.h"

// Counts, while switched on, the allocations made by this program's own
// code (the first caller outside the C++ library lies in this executable);
// the GL driver's own allocations are its business.
namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
thread_local bool tInside = false;

const char* ObjectOf(const void* address) {
  Dl_info info{};
  return dladdr(address, &info) && info.dli_fname ? info.dli_fname : "";
}

// Standard library code, wherever it was compiled: std:: names and operator new.
bool LibraryCode(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info)) return false;
  if (info.dli_fname && std::strstr(info.dli_fname, "libstdc++")) return true;
  const char* name = info.dli_sname ? info.dli_sname : "";
  return std::strncmp(name, "_ZNSt", 5) == 0 || std::strncmp(name, "_ZSt", 4) == 0 ||
         std::strncmp(name, "_Znw", 4) == 0 || std::strncmp(name, "_Zna", 4) == 0;
}

bool CalledFromOurCode() {
  static const std::string self = ObjectOf(reinterpret_cast<const void*>(&ObjectOf));
  void* frames[10];
  const int n = backtrace(frames, 10);
  for (int i = 1; i < n; ++i) {  // past this function
    if (LibraryCode(frames[i])) continue;
    return self == ObjectOf(frames[i]);
  }
  return false;
}
}  // namespace

// The replacements pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed) && !tInside) {
    tInside = true;
    if (CalledFromOurCode()) gAllocations.fetch_add(1);
    tInside = false;
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr uint32_t kSkyColour = 0x4080C0;

class TerrainRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data_.Make("terrain_render"));
    // An empty texture registry before the device objects register theirs
    // (the lit tiles are made in the format of one of them).
    while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
    ResetTextureSlots();
    ASSERT_TRUE(screen_.Open("TerrainRenderTestClass", kWidth, kHeight));
    gFramework = &screen_.framework;

    settings_ = std::make_unique<SettingsStore>();
    settings_->SetDefaults();
    std::strcpy(settings_->terrainName, "Default2");
    settings_->viewRange = 120.0f;
    settings_->clearColour = 0xFF000000 | kSkyColour;
    settings_->ignoreKeys = 0;  // the frame clears to the colour: there is no sky dome here
    gSettings = settings_.get();

    gSceneObjects = SceneObjectHooks{};
    gSceneObjects.makeTerrain = MakeTerrainEngine;
    gSceneObjects.deleteTerrain = DeleteTerrainEngine;
    ASSERT_EQ(gWorld.Init(), 1);
    ASSERT_NE(gTerrain, nullptr);
    // A fixed camera: only the terrain draws, over the clear colour.
    gFrameHooks = FrameHooks{};
    gFrameHooks.terrain = DefaultFrameHooks().terrain;
    ASSERT_NE(gFrameHooks.terrain, nullptr) << "the frame road draws the terrain";
    Place(25250.0f, -25250.0f);
  }

  void TearDown() override {
    gCounting = false;
    gWorld.Release();
    EXPECT_EQ(gTerrain, nullptr);
    gFrameHooks = DefaultFrameHooks();
    gSceneObjects = SceneObjectHooks{};
    scene_.End();
  }

  // High above the terrain's highest point, looking a little down toward +z.
  void Place(float x, float z) {
    ASSERT_NE(gCamera, nullptr);
    gCamera->position = {x, 7000.0f, z};
    gCamera->pitch = 0.12f;
    gCamera->yaw = 0.0f;
    gCamera->roll = 0.0f;
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(screen_.objects.RenderSceneFrame(), plat::kOk);
  }

  uint32_t Pixel(int x, int y) { return screen_.BackPixel(x, y); }

  struct Band {
    int sky = 0, total = 0;
    std::set<uint32_t> colours;
  };
  Band Sample(int y0, int y1) {
    Band b;
    for (int y = y0; y < y1; y += 4)
      for (int x = 0; x < kWidth; x += 4) {
        const uint32_t p = Pixel(x, y);
        b.sky += p == kSkyColour || p == 0xC08040;  // either byte order
        b.colours.insert(p);
        ++b.total;
      }
    return b;
  }

  // Where every ring's window and the vertex grid cache stand.
  std::vector<int> RingState() const {
    std::vector<int> s;
    for (int k = 0; k < gTerrain->levelCount; ++k) {
      const TerrainNode& r = *gTerrain->rings[k];
      s.insert(s.end(), {r.originX, r.originZ, r.scrollX, r.scrollZ});
    }
    s.insert(s.end(), {gTerrain->vertexGrid->originX, gTerrain->vertexGrid->originZ,
                       gTerrain->vertexGrid->offsetX, gTerrain->vertexGrid->offsetZ});
    return s;
  }

  TestScene scene_;
  DataSetFolder& data_ = scene_.data;
  OffscreenFramework& screen_ = scene_.screen;
  std::unique_ptr<SettingsStore>& settings_ = scene_.settings;
};

TEST_F(TerrainRenderTest, DrawsLandBelowTheHorizonAndLeavesTheSkyAbove) {
  Frames(12);
  EXPECT_EQ(gTerrain->levelCount, 7);
  EXPECT_EQ(gTerrain->eyeCellX, 50);
  EXPECT_EQ(gTerrain->eyeCellZ, -51);

  const Band top = Sample(0, kHeight / 8);
  const Band bottom = Sample(kHeight * 2 / 3, kHeight);
  EXPECT_GT(top.sky * 10, top.total * 9) << "the top of the frame is sky";
  EXPECT_LT(bottom.sky * 20, bottom.total) << "the bottom of the frame is land";
  EXPECT_GT(bottom.colours.size(), 20u) << "textured, shaded land, not one flat colour";
}

TEST_F(TerrainRenderTest, LitTilesAreBuiltOneAFrameAndBoundToTheBlocks) {
  // A map picture painted from the heights in place of the one start-up
  // loaded, so the lit tiles' colours follow the land.
  ASSERT_NE(gTacticalMap, nullptr);
  // A system-memory surface in the lit tiles' own 16-bit format.
  const plat::Surface* tile = gTerrain->litTiles->grids[0]->tiles[0]->surface.get();
  ASSERT_NE(tile, nullptr);
  plat::SurfaceDesc desc;
  desc.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
  desc.width = static_cast<uint32_t>(gWorld.GridColumns());
  desc.height = static_cast<uint32_t>(gWorld.GridRows());
  desc.pixelFormat = tile->Format();
  desc.caps = plat::DDSCAPS_SYSTEMMEMORY;
  std::unique_ptr<plat::Surface> picture;
  ASSERT_EQ(plat::Surface::Create(desc, &picture), plat::kOk);
  PaintMapTexture(picture.get(), gHeightGrid);
  gTacticalMap->pictureSurface = std::move(picture);
  int eyeColumn = 0, eyeZ = 0;
  const auto built = [&] {
    int level = 0;
    return gTerrain->litTiles->FindTexture(&level, eyeColumn, eyeZ) != nullptr;
  };
  Frames(1);
  eyeColumn = gTerrain->eyeCellX;
  eyeZ = gTerrain->eyeCellZ;
  EXPECT_TRUE(built()) << "the eye's own tile comes first, in the first frame";
  // Two lit levels of 9 x 9 tiles: one tile a frame.
  Frames(170);
  EXPECT_TRUE(built());
  const Band lit = Sample(kHeight * 2 / 3, kHeight);
  EXPECT_LT(lit.sky * 20, lit.total);
  // The land's colours are the lit tiles': with every built tile turned one
  // flat grey, the land changes.
  const LitTileCache& cache = *gTerrain->litTiles;
  int flattened = 0;
  for (int l = 0; l < cache.levelCount; ++l) {
    const LitTileGrid& grid = *cache.grids[l];
    for (int i = 0; i < grid.tilesPerSide * grid.tilesPerSide; ++i)
      if (grid.tiles[i] && grid.tiles[i]->surface) {
        plat::Surface& s = *grid.tiles[i]->surface;
        s.ColorFill(nullptr, s.Layout() == plat::PixelLayout::kRgb565 ? 0x8410u : 0x808080u);
        ++flattened;
      }
  }
  ASSERT_GT(flattened, 0);
  Frames(1);
  const Band flat = Sample(kHeight * 2 / 3, kHeight);
  EXPECT_NE(flat.colours, lit.colours) << "the lit tiles give the land its colours";
}

TEST_F(TerrainRenderTest, StartUpLoadsTheMapPictureTheLitTilesBuildFrom) {
  // Nothing but the scene's own start-up: the data set's "mapinfot.jpg".
  ASSERT_NE(gTacticalMap, nullptr);
  ASSERT_NE(gTacticalMap->pictureSurface, nullptr);
  EXPECT_EQ(gTacticalMap->pictureSurface->Width(), 300u);
  EXPECT_EQ(gTacticalMap->pictureSurface->Height(), 250u);
  Frames(1);
  const int column = gTerrain->eyeCellX, zc = gTerrain->eyeCellZ;
  int level = 0;
  Frames(170);
  EXPECT_NE(gTerrain->litTiles->FindTexture(&level, column, zc), nullptr);

  // The device objects go and come back: so does the picture.
  ASSERT_EQ(screen_.objects.OnRelease(), plat::kOk);
  EXPECT_EQ(gTacticalMap->pictureSurface, nullptr);
  ASSERT_EQ(screen_.objects.OnCreate(&screen_.framework), plat::kOk);
  ASSERT_NE(gTacticalMap->pictureSurface, nullptr);
  EXPECT_EQ(gTacticalMap->pictureSurface->Width(), 300u);
  Frames(2);
}

TEST_F(TerrainRenderTest, RingsMoveOnlyWhenTheEyeChangesCell) {
  Frames(2);
  const std::vector<int> before = RingState();
  // Within the same cell (column 50, z-cell -51).
  Place(25450.0f, -25050.0f);
  Frames(1);
  EXPECT_EQ(RingState(), before);
  EXPECT_EQ(gTerrain->eyeCellX, 50);

  // Two cells on: the finest ring scrolls by one patch cell.
  Place(26250.0f, -25250.0f);
  Frames(1);
  EXPECT_EQ(gTerrain->eyeCellX, 52);
  const TerrainNode& leaf = *gTerrain->rings[0];
  EXPECT_NE(RingState(), before);
  EXPECT_EQ(leaf.originX, (52 & -2) - leaf.halfExtent);
  EXPECT_EQ(gTerrain->vertexGrid->originX - before[before.size() - 4], 2);
}

TEST_F(TerrainRenderTest, FramesAllocateNothing) {
  // Standing still, then flying across many cells (the rings recentre and
  // refill, tiles move and build from the map picture).
  const auto flight = [&] {
    Place(25250.0f, -25250.0f);
    Frames(3);
    for (int i = 0; i < 20; ++i) {
      Place(25250.0f + 700.0f * i, -25250.0f + 300.0f * i);
      Frames(1);
    }
  };
  // The first flight meets every shader variant and binds every lit tile's
  // texture for the first time; those are made once, not per frame.
  flight();
  gAllocations = 0;
  gCounting = true;
  flight();
  gCounting = false;
  EXPECT_EQ(gAllocations.load(), 0);
}

}  // namespace
