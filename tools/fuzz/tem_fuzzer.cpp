// libFuzzer target: the .tem terrain file, read twice as scene start-up does
// (the header sizes the grids, the second call fills them).
#include <cstdint>
#include <cstdlib>

#include "tools/fuzz/fuzz_support.h"
#include "world/scene_world.h"
#include "world/terrain_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteInput("terrain.tem", data, size);
  gWorld.bucketCols = 30;
  gWorld.bucketRows = 25;
  gWorld.cellSize = 40.0f;
  gHeightScale = 0.15f;
  std::string error;
  if (ReadTemFile(nullptr, "terrain.tem", 1, &error) == 0) {
    uint32_t* grid = gWorld.AllocateGrids();
    if (grid && ReadTemFile(grid, "terrain.tem", 0, &error) == 0) MarkFlatCells(grid);
    gWorld.FreeGrids();
  }
  return 0;
}
