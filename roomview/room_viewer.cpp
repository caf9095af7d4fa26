#include "roomview/room_viewer.h"

#include <algorithm>

#include "frame/input_state.h"
#include "frame/shared_lights.h"
#include "world/scene_world.h"

RoomViewer gRoomViewer;

namespace {
// The lamps of the shared lights sit relative to the viewer's origin.
[[maybe_unused]] const bool kLampOriginShared = (gRoomLightOrigin = &gRoomViewer.origin, true);
}  // namespace

int RoomViewer::ClampCamera(float /*oldX*/, float /*oldY*/, float /*oldZ*/, float* x, float* y,
                            float* z) {
  if (gFreeFlight || gNoCollision) return 1;
  if (!x || !y || !z) return 0;
  // Without a loaded house every point lies outside the floor grid.
  const float ground = gWorld.HeightAt(*x, -*z) + eyeHeight;
  *y = (std::max(ground, kMinOutsideEyeHeight) + *y) / 2.0f;
  return 1;
}
