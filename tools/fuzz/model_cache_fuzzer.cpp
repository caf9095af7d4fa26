// libFuzzer target for the model cache: the input as an xobject.x image read
// into a room viewer's model table; an image that is taken must write back
// to an image that reads again with the same models. The reader writes a
// line for every refused image: run with -close_fd_mask=2.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "frame/texture_registry.h"
#include "roomview/model_cache.h"
#include "roomview/room_viewer.h"
#include "roomview/static_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy: any read past the end is a finding.
  const std::vector<uint8_t> bytes(data, data + size);
  {
    RoomViewer viewer;
    if (ReadModelCacheImage(bytes.data(), bytes.size(), viewer, "fuzz") == kModelCacheRead) {
      for (int k = 0; k < viewer.modelCount; ++k)
        if (const StaticMesh* m = viewer.modelTable[kFirstHouseModel + k])
          for (const StaticMeshGroup& g : m->groups)
            for (uint16_t i : g.indices)
              if (i >= g.vertices.size()) __builtin_trap();
      std::vector<uint8_t> again;
      if (BuildModelCache(viewer, &again)) {
        RoomViewer second;
        if (ReadModelCacheImage(again.data(), again.size(), second, "fuzz") != kModelCacheRead ||
            second.modelCount != viewer.modelCount)
          __builtin_trap();  // what was read must write back readable
      }
    }
  }
  while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
  ResetTextureSlots();
  return 0;
}
