// The cloud pass of one frame in CPU time, at the settings' default cloud
// count and at the largest, with the camera flying across the field: the
// filing, drifting and band work alone, and with the draw calls on the
// offscreen device.
#include <benchmark/benchmark.h>

#include <memory>

#include "frame/device_objects.h"
#include "frame/render_framework.h"
#include "frame/settings_store.h"
#include "platform/sys/random.h"
#include "platform/window/window.h"
#include "world/cell_quadtree.h"
#include "world/clouds.h"

namespace {

plat::LResult Proc(plat::WindowHandle w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  return plat::DefaultWindowProc(w, m, wp, lp);
}

void RunPass(benchmark::State& state, plat::Device3D* device) {
  SettingsStore settings;
  settings.SetDefaults();  // 200 clouds at speed 50
  gSettings = &settings;
  plat::SeedRand(1);
  MakeQuadNodeStore();
  MakeCloudField(static_cast<int>(state.range(0)), settings.cloudSpeed);
  float x = 1000.0f;
  for (auto _ : state) {
    x += 300.0f;  // a fast camera: the window moves on a cell every 30 frames
    if (device) device->BeginScene();
    gClouds->Draw(device, x, -x * 0.5f, 0.016f);
    if (device) device->EndScene();
  }
  state.counters["clouds"] = static_cast<double>(gClouds->cloudCount);
  DeleteCloudField();
  DeleteQuadNodeStore();
  gSettings = nullptr;
}

void BM_CloudPassNoDevice(benchmark::State& state) { RunPass(state, nullptr); }
BENCHMARK(BM_CloudPassNoDevice)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_CloudPassOnDevice(benchmark::State& state) {
  plat::WindowClass c;
  c.name = "CloudBenchClass";
  c.proc = Proc;
  plat::RegisterWindowClass(c);
  plat::WindowHandle window = plat::CreateProgramWindow(0, "CloudBenchClass", "clouds", plat::WS_POPUP, 0, 0,
                                                        640, 480, nullptr, nullptr);
  RenderFramework framework;
  DeviceObjects objects;
  if (!window || framework.Create(window, nullptr, 0, 0, 0, 0, nullptr, 1, nullptr) != plat::kOk ||
      framework.AttachDeviceObjects(&objects) != plat::kOk) {
    state.SkipWithError("no device");
    return;
  }
  RunPass(state, framework.device.get());
  framework.Destroy();
  plat::DestroyProgramWindow(window);
}
BENCHMARK(BM_CloudPassOnDevice)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
