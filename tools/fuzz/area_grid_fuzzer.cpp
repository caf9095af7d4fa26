// libFuzzer target for the area grid: the input read as maps\maparea.nck into
// a viewer's grid, then the camera clamp walked across it (the first bytes
// steer the moves) and the floor brush run at points and sizes from the
// input. The clamp must never leave the eye on a non-number, and the brush's
// quads must fit the floor buffers.
#include <cmath>
#include <cstdint>
#include <vector>

#include "frame/input_state.h"
#include "roomview/room_map_files.h"
#include "roomview/room_viewer.h"
#include "world/scene_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const std::vector<uint32_t> words = ParseAreaImage(bytes.data(), bytes.size(), kGridCells);
  if (words.size() > static_cast<size_t>(kGridCells) || words.size() != std::min<size_t>(size / 4, kGridCells))
    __builtin_trap();
  static RoomViewer v;
  v.areaGrid.assign(kGridCells, 0xFFFFFFFFu);
  std::copy(words.begin(), words.end(), v.areaGrid.begin());
  v.cellSize = 0.1f;
  v.origin = {0, 0, 0};
  v.level = 0;
  gFreeFlight = 0, gNoCollision = 0;
  float x = 7.5f, y = 1.2f, z = 7.5f;
  for (size_t i = 0; i + 1 < bytes.size() && i < 400; i += 2) {
    float nx = x + (static_cast<int>(bytes[i]) - 128) * 0.002f;
    float ny = y, nz = z + (static_cast<int>(bytes[i + 1]) - 128) * 0.002f;
    if (v.ClampCamera(x, y, z, &nx, &ny, &nz)) x = nx, y = ny, z = nz;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) __builtin_trap();
    if (v.level < 0 || v.level > 1) __builtin_trap();
  }
  gInput.editTool = 0;
  gInput.leftButtonDown = 1;
  for (size_t i = 0; i + 3 < bytes.size() && i < 64; i += 4) {
    gWorld.editRadius = static_cast<int8_t>(bytes[i]) * 3;
    gWorld.editHeight = static_cast<int8_t>(bytes[i + 1]) % 7;
    gEditOptionM1 = bytes[i + 2] * 2 - 100;
    v.brushMode = bytes[i + 3] % 5;
    v.EditFloor(bytes[i] * 0.06f - 1.0f, -(bytes[i + 3] * 0.06f - 1.0f));
    if (v.floorVertexCount > kFloorVertexCapacity || v.floorIndexCount > kFloorIndexCapacity)
      __builtin_trap();
  }
  return 0;
}
