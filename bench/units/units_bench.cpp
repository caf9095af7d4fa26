// The unit pass of one frame in CPU time: every unit updated (all of them in
// the visible cells, the worst case) and then drawn on the offscreen device
// at 1024 x 768, for the default fleet (four F16s and the null type) and for
// 225 F16s, the size of the opening formation's template.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "dataset/generate.h"
#include "frame/device_objects.h"
#include "frame/render_framework.h"
#include "frame/settings_store.h"
#include "frame/texture_registry.h"
#include "platform/sys/paths.h"
#include "platform/window/window.h"
#include "units/aircraft_types.h"
#include "units/flying_unit.h"
#include "units/unit_scene.h"
#include "world/camera.h"
#include "world/frame_clock.h"
#include "world/scene_world.h"

namespace {

struct Scene {
  plat::WindowHandle window = nullptr;
  RenderFramework framework;
  DeviceObjects objects;
  std::filesystem::path folder;
  bool ok = false;

  Scene() {
    folder = std::filesystem::temp_directory_path() / ("units_bench_" + std::to_string(getpid()));
    std::string error;
    dataset::GenerateDataSet(folder.string(), &error);
    if (!error.empty() || !plat::SetCurrentFolder(folder.string())) return;
    plat::WindowClass c;
    c.name = "UnitsBenchClass";
    c.proc = plat::DefaultWindowProc;
    plat::RegisterWindowClass(c);
    window = plat::CreateProgramWindow(0, "UnitsBenchClass", "units", plat::WS_POPUP, 0, 0, 1024,
                                       768, nullptr, nullptr);
    gFullScreen = 0;
    if (!window || framework.Create(window, nullptr, 0, 0, 0, 0, nullptr, 1, nullptr) != plat::kOk ||
        framework.AttachDeviceObjects(&objects) != plat::kOk)
      return;
    MakeMeshTable();
    MakeAircraftTypes("f16.cu\0");
    ReloadAllTextures(framework.device.get());
    gCamera = std::make_unique<Camera>();
    ok = true;
  }
  ~Scene() {
    gWorld.FreeGrids();
    gCamera.reset();
    DeleteAircraftTypes();
    DeleteMeshTable();
    if (framework.IsFullyCreated()) framework.Destroy();
    if (window) plat::DestroyProgramWindow(window);
    std::filesystem::remove_all(folder);
  }

  // count aircraft in lines of fifteen, 40 apart, circling the middle of the
  // formation; the
  // camera behind and above them looking at that middle.
  void Fleet(int count, bool withNull) {
    gWorld.FreeGrids();
    gWorld.bucketCols = gWorld.bucketRows = 40;
    gWorld.cellSize = 40.0f;
    gHeightGrid = gWorld.AllocateGrids();
    const float cx = 8000.0f, cz = -8000.0f, y = 600.0f;
    for (int i = 0; i < count; ++i) {
      const char* name = withNull && i == count - 1 ? "null.cu" : "f16.cu";
      const float x = cx + 40.0f * static_cast<float>(i % 15), z = cz - 40.0f * static_cast<float>(i / 15);
      if (!gWorld.SpawnUnit(static_cast<int>(x / 40.0f), static_cast<int>(-z / 40.0f), 0, name)) continue;
      SceneUnit* u = gWorld.units[gWorld.unitCount];
      u->modelIndex = u->type->meshIndices[0];
      u->ApplyTypeFigures();
      u->SetPose(x, y, z, 0.0f);
      u->velocity = {u->speed, 0.0f, 0.0f};
      u->targetPoint = {cx + 280.0f, y, cz - 280.0f};  // they circle it and stay in view
    }
    gWorld.visibleMinCol = 0;
    gWorld.visibleMaxCol = gWorld.GridColumns() - 1;
    gWorld.visibleMinRow = 0;
    gWorld.visibleMaxRow = gWorld.GridRows() - 1;
    gCamera->position = {cx - 250.0f, y + 150.0f, cz - 300.0f};
    plat::Device3D& d = *framework.device;
    d.SetTransform(plat::D3DTRANSFORMSTATE_VIEW,
                   MakeViewMatrix(gCamera->position, {cx + 280.0f, y, cz - 280.0f}, {0, 1, 0}, 0.0f));
    d.SetTransform(plat::D3DTRANSFORMSTATE_PROJECTION, MakePerspective(0.5f, 50000.0f, 1.2f));
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void Run(benchmark::State& state, bool draw) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no data set or device");
    return;
  }
  const int count = static_cast<int>(state.range(0));
  s.Fleet(count, count == 5);
  gFrameTimer.deltaSeconds = 1.0f / 60.0f;
  plat::Device3D& d = *s.framework.device;
  for (auto _ : state) {
    gWorld.UpdateUnits();
    if (!draw) continue;
    d.BeginScene();
    d.Clear(0, nullptr, plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER, 0xFF4E89DA, 1.0f);
    gWorld.DrawUnits(&d);
    d.EndScene();
    plat::LockedRect pixels;  // reading the frame back waits for the drawing to finish
    if (s.framework.backBuffer->Lock(nullptr, &pixels) == plat::kOk) s.framework.backBuffer->Unlock();
  }
  state.counters["units"] = gWorld.unitCount;
  state.counters["drawn"] = gWorld.shownUnitCount;
}

void BM_UnitUpdate(benchmark::State& state) { Run(state, false); }
void BM_UnitUpdateAndDraw(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_UnitUpdate)->Arg(5)->Arg(225)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnitUpdateAndDraw)->Arg(5)->Arg(225)->Unit(benchmark::kMicrosecond);

}  // namespace
