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
        built += BuildStripSegment(p ? &p->position : nullptr, o->position, n->position,
                                   f ? &f->position : nullptr, 40.0f, {}, &strip);
      }
    }
    benchmark::DoNotOptimize(built);
  }
  state.counters["objects"] = static_cast<double>(gathered.size());
  gWorld.FreeGrids();
}
BENCHMARK(MapObjectPassPerFrame);

}  // namespace
