// The unit pass of one frame in CPU time: every unit updated (all of them in
// the visible cells, the worst case) and then drawn on the offscreen device
// at 1024 x 768, for the default fleet (four F16s and the null type) and for
// 225 F16s, the size of the opening formation's template.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/units/bench_scene.h"
#include "units/flying_unit.h"
#include "world/frame_clock.h"

namespace {

struct Scene : BenchScene {
  Scene() : BenchScene("units_bench") {
    if (ok) ReloadAllTextures(framework.device.get());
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
