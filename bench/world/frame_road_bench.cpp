// One frame of the frame road on an empty live world, on the offscreen
// device, in CPU time: the base cost every later scene pass adds to.
#include <benchmark/benchmark.h>

#include <memory>

#include "frame/device_objects.h"
#include "frame/render_framework.h"
#include "frame/settings_store.h"
#include "frame/shell.h"
#include "platform/window/window.h"
#include "world/camera.h"
#include "world/frame_road.h"
#include "world/scene_world.h"

namespace {

plat::LResult Proc(plat::WindowHandle w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  return plat::DefaultWindowProc(w, m, wp, lp);
}

// World, camera, settings and device are built before the timed loop, so only RenderSceneFrame is
// measured. gSettings points at a local of this function and has to be cleared before it returns.
void BM_EmptyWorldFrame(benchmark::State& state) {
  plat::WindowClass c;
  c.name = "FrameRoadBenchClass";
  c.proc = Proc;
  plat::RegisterWindowClass(c);
  plat::WindowHandle window = plat::CreateProgramWindow(
      0, "FrameRoadBenchClass", "frame road", plat::WS_POPUP, 0, 0, 640, 480, nullptr, nullptr);
  RenderFramework framework;
  DeviceObjects objects;
  // A null window ends the test before Create is called with it, and the device objects are
  // attached only once Create has succeeded.
  if (!window || framework.Create(window, nullptr, 0, 0, 0, 0, nullptr, 1, nullptr) != plat::kOk ||
      framework.AttachDeviceObjects(&objects) != plat::kOk) {
    state.SkipWithError("no device");
    return;
  }
  SettingsStore settings;
  gSettings = &settings;
  gCamera = std::make_unique<Camera>();
  gCamera->position = {400.0f, 120.0f, -400.0f};
  gWorld.nearCols = gWorld.nearRows = 4;
  gWorld.AllocateNearWindow();
  // Installed after the settings, camera and near window exist and cleared before they are torn
  // down, so the hook is not left set without them.
  gSceneFrame = RenderSceneFrame;
  for (auto _ : state) benchmark::DoNotOptimize(objects.RenderSceneFrame());
  gSceneFrame = nullptr;
  gWorld.FreeNearWindow();
  gCamera.reset();
  gSettings = nullptr;
  framework.Destroy();
  plat::DestroyProgramWindow(window);
}
BENCHMARK(BM_EmptyWorldFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
