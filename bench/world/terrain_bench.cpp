// A scripted flight over the default terrain at 1024 x 768 on the offscreen
// device, through the scene's own start-up and frame road with only the
// terrain pass on. Per frame: the thread CPU time of the terrain pass (our
// update, marking, tessellation and draw submission, including what the
// driver does on this thread while we submit), the whole frame until its
// pixels are done (frames per second), and the draw calls and triangles.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "dataset/generate.h"
#include "frame/device_objects.h"
#include "frame/render_framework.h"
#include "frame/settings_store.h"
#include "frame/shell.h"
#include "frame/texture_registry.h"
#include "platform/gfx/device.h"
#include "platform/sys/paths.h"
#include "platform/window/window.h"
#include "world/camera.h"
#include "world/frame_road.h"
#include "world/scene_objects.h"
#include "world/scene_world.h"
#include "units/tactical_map.h"
#include "world/terrain_engine.h"
#include "world/terrain_sources.h"
#include "world/terrain_tiles.h"

namespace {

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double gTerrainSeconds = 0.0;
FrameStep gTerrainStep = nullptr;

plat::LResult Proc(plat::WindowHandle w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  return plat::DefaultWindowProc(w, m, wp, lp);
}

// The camera's pose at frame i: a long curve over hills and valleys,
// climbing and sinking, turning slowly.
void FlightPose(int i, Camera& cam) {
  const float t = static_cast<float>(i) * 0.02f;
  cam.position = {25000.0f + 60.0f * static_cast<float>(i) * std::cos(0.3f * t),
                  4500.0f + 1500.0f * std::sin(0.7f * t),
                  -25000.0f - 60.0f * static_cast<float>(i) * std::sin(0.2f * t)};
  cam.yaw = 0.5f * t;
  cam.pitch = 0.15f + 0.05f * std::sin(t);
  cam.roll = 0.0f;
}

void BM_TerrainFlight(benchmark::State& state) {
  const std::string previous = plat::GetCurrentFolder();
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / ("terrain_bench_" + std::to_string(::getpid()));
  const std::string folder = (base / "dist").string();
  std::string error;
  dataset::GenerateDataSet(folder, &error);
  if (!error.empty() || !plat::SetCurrentFolder(folder)) {
    state.SkipWithError("no data set");
    return;
  }
  std::strncpy(gInstallDir, folder.c_str(), sizeof gInstallDir - 1);

  plat::WindowClass c;
  c.name = "TerrainBenchClass";
  c.proc = Proc;
  plat::RegisterWindowClass(c);
  plat::WindowHandle window = plat::CreateProgramWindow(
      0, "TerrainBenchClass", "terrain", plat::WS_POPUP, 0, 0, 1024, 768, nullptr, nullptr);
  RenderFramework framework;
  DeviceObjects objects;
  ResetTextureSlots();  // before the device objects register their textures
  gFullScreen = 0;
  gWideFactor = 1.0f;
  if (!window || framework.Create(window, nullptr, 0, 0, 0, 0, nullptr, 1, nullptr) != plat::kOk ||
      framework.AttachDeviceObjects(&objects) != plat::kOk) {
    state.SkipWithError("no device");
    return;
  }
  gFramework = &framework;
  SettingsStore settings;
  settings.SetDefaults();
  std::strcpy(settings.terrainName, "Default2");
  settings.viewRange = static_cast<float>(state.range(0));
  settings.clearColour = 0xFF4080C0;
  settings.ignoreKeys = 0;
  gSettings = &settings;
  gSceneObjects = SceneObjectHooks{};
  gSceneObjects.makeTerrain = MakeTerrainEngine;
  gSceneObjects.deleteTerrain = DeleteTerrainEngine;
  gWorld.Init();
  // The map picture the lit tiles colour themselves from (the tactical map
  // would load it from the terrain's picture file).
  if (gTacticalMap && gTerrain->litTiles->grids[0]->tiles[0]->surface) {
    plat::SurfaceDesc desc;
    desc.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
    desc.width = static_cast<uint32_t>(gWorld.GridColumns());
    desc.height = static_cast<uint32_t>(gWorld.GridRows());
    desc.pixelFormat = gTerrain->litTiles->grids[0]->tiles[0]->surface->Format();
    desc.caps = plat::DDSCAPS_SYSTEMMEMORY;
    std::unique_ptr<plat::Surface> picture;
    if (plat::Surface::Create(desc, &picture) == plat::kOk) {
      PaintMapTexture(picture.get(), gHeightGrid);
      gTacticalMap->pictureSurface = std::move(picture);
    }
  }

  gFrameHooks = FrameHooks{};
  gTerrainStep = DefaultFrameHooks().terrain;
  gFrameHooks.terrain = [](FrameContext& f) {
    const double t0 = ThreadSeconds();
    gTerrainStep(f);
    gTerrainSeconds += ThreadSeconds() - t0;
  };

  plat::Device3D& device = *framework.device;
  int frame = 0;
  // Start from a settled view: the lit tiles around the start are built.
  for (; frame < 200; ++frame) {
    FlightPose(0, *gCamera);
    objects.RenderSceneFrame();
  }
  gTerrainSeconds = 0.0;
  device.ResetCounters();
  int frames = 0;
  for (auto _ : state) {
    FlightPose(frames, *gCamera);
    objects.RenderSceneFrame();
    // Wait for the pixels, as showing the frame would.
    plat::LockedRect lr;
    if (framework.backBuffer->Lock(nullptr, &lr) == plat::kOk) {
      benchmark::DoNotOptimize(lr.bits[0]);
      framework.backBuffer->Unlock();
    }
    ++frames;
  }
  const double n = frames ? static_cast<double>(frames) : 1.0;
  state.counters["terrain_cpu_ms"] = 1000.0 * gTerrainSeconds / n;
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["draw_calls"] = static_cast<double>(device.Counters().calls) / n;
  state.counters["triangles"] = static_cast<double>(device.Counters().primitives) / n;

  gWorld.Release();
  gFrameHooks = DefaultFrameHooks();
  gSceneObjects = SceneObjectHooks{};
  gWorld.FreeGrids();
  gCamera.reset();
  gSettings = nullptr;
  gFramework = nullptr;
  framework.Destroy();
  plat::DestroyProgramWindow(window);
  plat::SetCurrentFolder(previous);
  std::filesystem::remove_all(base);
  gInstallDir[0] = '\0';
}
BENCHMARK(BM_TerrainFlight)
    ->Arg(120)
    ->Arg(200)
    ->Iterations(400)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
