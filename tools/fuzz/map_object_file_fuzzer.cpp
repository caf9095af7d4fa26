// libFuzzer target: the map-object file reader. A file that reads is placed
// on a small flat world (chains, road cells, puff rings), its strips'
// heights are asked for, its segments and fire walls are built, and the
// world is emptied again for the next input.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fuzz/fuzz_support.h"
#include "world/map_object.h"
#include "world/map_object_file.h"
#include "world/map_object_geometry.h"
#include "world/scene_world.h"

namespace {

void SetUpWorldOnce() {
  static const bool done = [] {
    fuzz::Scratch();
    gWorld.bucketCols = 5;
    gWorld.bucketRows = 5;
    gWorld.cellSize = 40.0f;
    gWorld.mapObjectCapacity = 400;
    gHeightGrid = gWorld.AllocateGrids();
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUpWorldOnce();
  std::vector<MapObjectRecord> records;
  std::string why;
  if (!ParseMapObjectFile(data, size, &records, &why)) return 0;
  if (gWorld.AddMapObjects(records, &why) == 0) {
    const GridCornerLookup corner = [](int column, int row, StripVertex* out) {
      *out = {};
      out->x = static_cast<float>(column) * 40.0f, out->z = -static_cast<float>(row) * 40.0f;
      out->y = gWorld.GridHeight(column, row);
      return true;
    };
    static StripSegment segment;
    static FireWall wall;
    for (int32_t id = 1; id <= gWorld.mapObjectCount; ++id) {
      const MapObject* o = gWorld.MapObjectById(id);
      if (!o || !o->IsChainNode()) continue;
      const MapObject* p = gWorld.MapObjectById(o->prev);
      const MapObject* b = gWorld.MapObjectById(o->next);
      gWorld.HeightAt(o->position.x + 7.0f, -o->position.z + 3.0f);
      if (!b) continue;
      const MapObject* f = gWorld.MapObjectById(b->next);
      const MapObject* g = f ? gWorld.MapObjectById(f->next) : nullptr;
      BuildStripSegment(p ? &p->position : nullptr, o->position, b->position,
                        f ? &f->position : nullptr, 40.0f, {}, &segment, &corner,
                        g ? &g->position : nullptr);
      BuildFireWall(o->position, p ? &p->position : nullptr, &b->position,
                    [](float x, float z) { return gWorld.HeightAt(x, -z); }, &wall);
    }
  }
  gWorld.FreeMapObjects();
  for (int i = 0; i < gWorld.GridColumns() * gWorld.GridRows(); ++i) gHeightGrid[i] = 0;
  return 0;
}
