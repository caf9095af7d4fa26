// The terrain queries every unit, projectile and camera step makes each
// frame, and the pick the editor and the room viewer make per click.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "frame/shell.h"
#include "world/camera.h"
#include "world/map_object.h"
#include "world/scene_world.h"

namespace {

// A 300 x 250 grid of rolling heights with a road of nodes along one row.
void BuildWorld(bool road) {
  gWorld.bucketCols = 30;
  gWorld.bucketRows = 25;
  gWorld.cellSize = 40.0f;
  gWorld.AllocateGrids();
  // Heights follow a fixed pattern from 0 to 1999: column 10 of row 20 gives 370 + 1820 = 2190,
  // stored as 190 with kCellLand added. The 300 and 250 are ten cells per bucket and must follow
  // bucketCols and bucketRows.
  for (int r = 0; r < 250; ++r)
    for (int c = 0; c < 300; ++c)
      gHeightGrid[c + r * 300] = static_cast<uint32_t>((c * 37 + r * 91) % 2000) | kCellLand;
  if (!road) return;
  for (int i = 0; i < 60; ++i) {
    // The cell passed in and the position below must agree: node 59 is at x = 80 + 59 * 160 =
    // 9520, which at 40 units a cell is column 238.
    gWorld.AddMapObject(2 + i * 4, 100);
    MapObject* node = gWorld.mapObjects[gWorld.mapObjectCount];
    node->kind = kMapObjectRoad;
    node->position = {80.0f + i * 160.0f, 100.0f, -4010.0f};
    node->prev = i ? node->id - 1 : 0;
    if (i) gWorld.mapObjects[node->id - 1]->next = node->id;
  }
  gWorld.MarkRoadCells(80.0f, -4010.0f, 80.0f + 59 * 160.0f, -4010.0f);
}

void HeightOnPlainCells(benchmark::State& state) {
  BuildWorld(false);
  uint32_t seed = 1;
  float sum = 0;
  for (auto _ : state) {
    seed = seed * 1664525u + 1013904223u;
    // The masked 14 bits reach 16383, so x stays below 11469 and d below 9830, inside the 12000 x
    // 10000 grid.
    const float x = static_cast<float>(seed >> 8 & 0x3FFF) * 0.7f;
    const float d = static_cast<float>(seed >> 18 & 0x3FFF) * 0.6f;
    sum += gWorld.HeightAt(x, d);
  }
  benchmark::DoNotOptimize(sum);
  gWorld.FreeGrids();
}
BENCHMARK(HeightOnPlainCells);

void HeightOnRoadCells(benchmark::State& state) {
  BuildWorld(true);
  uint32_t seed = 1;
  float sum = 0;
  for (auto _ : state) {
    seed = seed * 1664525u + 1013904223u;
    // x runs from 100 to 8291 and d from 3985 to 4016, close to the road line at depth 4010 and
    // short of its end.
    const float x = 100.0f + static_cast<float>(seed >> 8 & 0x1FFF);
    const float d = 4000.0f + static_cast<float>(seed >> 20 & 0x1F) - 15.0f;
    sum += gWorld.HeightAt(x, d);
  }
  benchmark::DoNotOptimize(sum);
  gWorld.FreeGrids();
}
BENCHMARK(HeightOnRoadCells);

void PickThroughTheNearWindow(benchmark::State& state) {
  BuildWorld(false);
  gCamera = std::make_unique<Camera>();
  gWorld.nearCols = gWorld.nearRows = 100;
  gWorld.AllocateNearWindow();
  for (int j = 0; j < 100; ++j)
    for (int i = 0; i < 100; ++i)
      gWorld.nearVertices[i + 100 * j].y = gWorld.GridHeight(i, j);
  gBackBufferWidth = 1024;
  gBackBufferHeight = 768;
  gFieldOfView = 1.56f;
  gCamera->position = gCamera->eye = {2000.0f, 600.0f, -2000.0f};
  gCamera->pitch = 0.35f;
  gCamera->yaw = 0.4f;
  Vector3 hit{};
  int x = 0;
  for (auto _ : state) {
    // 37 shares no factor with 1024, so each screen column is picked once before any repeats.
    x = (x + 37) % 1024;
    benchmark::DoNotOptimize(gWorld.PickTerrain(x, 500, &hit));
  }
  gWorld.FreeNearWindow();
  gWorld.FreeGrids();
  gCamera.reset();
}
BENCHMARK(PickThroughTheNearWindow);

}  // namespace
