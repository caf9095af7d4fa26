// libFuzzer target: the picture terrain. An input that starts "BM" is
// mapinfo0.bmp, any other mapinfo0.jpg; the picture is loaded, the grids
// sized from it, and the heights applied and marked.
#include <cstdint>
#include <cstdio>

#include "frame/resource_pack.h"
#include "tools/fuzz/fuzz_support.h"
#include "world/scene_world.h"
#include "world/terrain_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch();
  static ResourcePack* empty = new ResourcePack("no-such-program", nullptr, 0);
  gResourcePack = empty;  // no package: the file is the only source
  std::remove((fuzz::Scratch() / "mapinfo0.jpg").c_str());
  std::remove((fuzz::Scratch() / "mapinfo0.bmp").c_str());
  const bool bitmap = size >= 2 && data[0] == 'B' && data[1] == 'M';
  fuzz::WriteInput(bitmap ? "mapinfo0.bmp" : "mapinfo0.jpg", data, size);
  gWorld.bucketCols = 30;
  gWorld.bucketRows = 25;
  gWorld.cellSize = 40.0f;
  gHeightScale = kPictureHeightScale;
  PictureTerrain picture;
  if (LoadPictureTerrain(picture)) {
    uint32_t* grid = gWorld.AllocateGrids();
    ApplyPictureTerrain(picture, grid);
    if (grid) MarkFlatCells(grid);
    gWorld.FreeGrids();
  }
  return 0;
}
