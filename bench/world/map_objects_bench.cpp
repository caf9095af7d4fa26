// CPU of the map-object pass per frame: gathering the objects around the
// visible cells and building every strip segment and fire wall in view, on
// a world of the default terrain's size carrying roads, a rail line and
// fire walls. The device calls themselves are not measured.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "world/camera.h"
#include "world/map_object.h"
#include "world/map_object_geometry.h"
#include "world/scene_world.h"

namespace {

void Chain(int kind, float x0, float z0, float dx, float dz, int nodes) {
  int prev = 0;
  for (int i = 0; i < nodes; ++i) {
    const float x = x0 + dx * i + 30.0f * std::sin(i * 0.7f), z = z0 + dz * i;
    if (gWorld.AddMapObject(static_cast<int>(x / 40), static_cast<int>(-z / 40)) != 1) return;
    MapObject* o = gWorld.MapObjectById(gWorld.mapObjectCount);
    o->position = {x, 10.0f, z};
    o->kind = kind;
    o->prev = prev;
    if (MapObject* p = gWorld.MapObjectById(prev)) p->next = o->id;
    prev = o->id;
  }
}

void BuildWorld() {
  gWorld.bucketCols = 110;
  gWorld.bucketRows = 187;
  gWorld.cellSize = 40.0f;
  gWorld.AllocateGrids();
  for (int k = 0; k < 4; ++k) Chain(kMapObjectRoad, 400.0f + k * 900.0f, -400.0f, 0.0f, -150.0f, 25);
  Chain(kMapObjectRail, 200.0f, -1500.0f, 150.0f, 0.0f, 25);
  Chain(kMapObjectPath, 300.0f, -2500.0f, 120.0f, -60.0f, 20);
  Chain(kMapObjectFire, 1000.0f, -1000.0f, 40.0f, -20.0f, 12);
  // The visible rectangle of a camera over the objects.
  gWorld.visibleMinCol = 0, gWorld.visibleMaxCol = 100;
  gWorld.visibleMinRow = 0, gWorld.visibleMaxRow = 100;
}

void MapObjectPassPerFrame(benchmark::State& state) {
  BuildWorld();
  std::vector<MapObject*> gathered;
  gathered.reserve(SceneWorld::kVisibleCapacity);
  static StripSegment strip;
  static FireWall wall;
  const HeightFunction height = [](float x, float z) { return gWorld.HeightAt(x, -z); };
  const GridCornerLookup corner = [](int column, int row, StripVertex* out) {
    *out = {};
    out->x = static_cast<float>(column) * 40.0f, out->z = -static_cast<float>(row) * 40.0f;
    out->y = gWorld.GridHeight(column, row), out->ny = 1.0f;
    return true;
  };
  int built = 0;
  for (auto _ : state) {
    gWorld.GatherMapObjects(&gathered);
    for (const MapObject* o : gathered) {
      const MapObject* p = gWorld.MapObjectById(o->prev);
      const MapObject* n = gWorld.MapObjectById(o->next);
      if (o->kind == kMapObjectFire) {
        BuildFireWall(o->position, p ? &p->position : nullptr, n ? &n->position : nullptr, height,
                      &wall);
        built += wall.vertexCount;
      } else if (n) {
        const MapObject* f = gWorld.MapObjectById(n->next);
        const MapObject* g = f ? gWorld.MapObjectById(f->next) : nullptr;
        built += BuildStripSegment(p ? &p->position : nullptr, o->position, n->position,
                                   f ? &f->position : nullptr, 40.0f, {}, &strip, &corner,
                                   g ? &g->position : nullptr);
      }
    }
    benchmark::DoNotOptimize(built);
  }
  state.counters["objects"] = static_cast<double>(gathered.size());
  gWorld.FreeGrids();
}
BENCHMARK(MapObjectPassPerFrame);

// Working out the cells the strips in view cover, which the terrain pass
// asks for first every frame: the same world under a flat 120 x 120 near
// window (strips drawn in its cells 4 .. 115).
void StripCoverPlanPerFrame(benchmark::State& state) {
  BuildWorld();
  gCamera.reset();  // the visible rectangle stays as set
  gGridColumns = gWorld.GridColumns(), gGridRows = gWorld.GridRows();
  gWorld.nearOriginCol = gWorld.nearOriginRow = 0;
  gWorld.nearCols = gWorld.nearRows = 120;
  gWorld.AllocateNearWindow();
  for (int c = 0; c < 120; ++c)
    for (int r = 0; r < 120; ++r) {
      NearVertex* v = gWorld.NearVertexAt(c, r);
      *v = {};
      v->x = static_cast<float>(c) * 40.0f, v->z = -static_cast<float>(r) * 40.0f, v->ny = 1.0f;
    }
  // Every cell of the window asked once, as if all were road cells.
  int covered = 0;
  for (auto _ : state) {
    gWorld.PlanStripCover();
    covered = 0;
    for (int c = 0; c < 120; ++c)
      for (int r = 0; r < 120; ++r) covered += gWorld.StripsReach(c, r);
    benchmark::DoNotOptimize(covered);
  }
  state.counters["cells covered"] = static_cast<double>(covered);
  gWorld.FreeNearWindow();
  gWorld.FreeGrids();
}
BENCHMARK(StripCoverPlanPerFrame);

}  // namespace

// The real pass on the offscreen device: the default terrain and its map
// objects from the generated data set, the camera over the middle of the
// northern road, the near window and the visible cells around it.
#include <filesystem>
#include <string>
#include <unistd.h>

#include "dataset/generate.h"
#include "frame/device_objects.h"
#include "frame/render_framework.h"
#include "frame/settings_store.h"
#include "platform/sys/paths.h"
#include "platform/window/window.h"
#include "world/map_object_file.h"
#include "world/terrain_sources.h"

namespace {

plat::LResult Proc(plat::WindowHandle w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  return plat::DefaultWindowProc(w, m, wp, lp);
}

void DefaultTerrainMapObjectPass(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("map_objects_bench_" + std::to_string(getpid()));
  std::string error;
  dataset::GenerateDataSet(folder.string(), &error);
  const std::string previous = plat::GetCurrentFolder();
  plat::SetCurrentFolder(folder.string());
  plat::WindowClass c;
  c.name = "MapObjectBenchClass";
  c.proc = Proc;
  plat::RegisterWindowClass(c);
  plat::WindowHandle window = plat::CreateProgramWindow(
      0, "MapObjectBenchClass", "map objects", plat::WS_POPUP, 0, 0, 640, 480, nullptr, nullptr);
  RenderFramework framework;
  DeviceObjects objects;
  if (!error.empty() || !window ||
      framework.Create(window, nullptr, 0, 0, 0, 0, nullptr, 1, nullptr) != plat::kOk ||
      framework.AttachDeviceObjects(&objects) != plat::kOk) {
    state.SkipWithError("no device or data set");
    return;
  }
  plat::Device3D* device = framework.device.get();
  uint32_t* grid = nullptr;
  if (ReadTemFile(nullptr, "tem\\Default2.tem", 1) != 0 || !(grid = gWorld.AllocateGrids()) ||
      ReadTemFile(grid, "tem\\Default2.tem", 0) != 0) {
    state.SkipWithError("no terrain");
    return;
  }
  MarkFlatCells(grid);
  if (gWorld.LoadMapObjects(kMapObjectFileName, &error) != 0) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Over the middle of the first road, as the frame sees it.
  const MapObject* middle = gWorld.MapObjectById(150);
  const float s = gWorld.cellSize;
  gCamera = std::make_unique<Camera>();
  gCamera->position = {middle->position.x, middle->position.y + 3000.0f, middle->position.z};
  gWorld.nearCols = gWorld.nearRows = 100;
  gWorld.AllocateNearWindow();
  const int col = static_cast<int>(middle->position.x / s), row = static_cast<int>(-middle->position.z / s);
  gWorld.nearOriginCol = col - 50, gWorld.nearOriginRow = row - 50;
  for (int j = 0; j < 100; ++j)
    for (int i = 0; i < 100; ++i) {
      NearVertex* v = gWorld.NearVertexAt(gWorld.nearOriginCol + i, gWorld.nearOriginRow + j);
      const int gc = gWorld.nearOriginCol + i, gr = gWorld.nearOriginRow + j;
      *v = {gc * s, gWorld.GridHeight(gc, gr), -gr * s, 0, 1, 0, 0xFFFFFFFF, 0x10000};
    }
  gWorld.visibleMinCol = col - 30, gWorld.visibleMaxCol = col + 30;
  gWorld.visibleMinRow = row - 30, gWorld.visibleMaxRow = row + 30;
  std::vector<MapObject*> gathered;
  gathered.reserve(SceneWorld::kVisibleCapacity);
  for (auto _ : state) benchmark::DoNotOptimize(gWorld.DrawMapObjects(device));
  state.counters["objects"] = static_cast<double>(gWorld.GatherMapObjects(&gathered));
  gWorld.FreeNearWindow();
  gWorld.FreeGrids();
  gCamera.reset();
  framework.Destroy();
  plat::DestroyProgramWindow(window);
  plat::SetCurrentFolder(previous);
  std::filesystem::remove_all(folder);
}
BENCHMARK(DefaultTerrainMapObjectPass)->Unit(benchmark::kMicrosecond);

}  // namespace
