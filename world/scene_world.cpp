// Scene start-up and teardown.
#include "world/scene_world.h"

#include "frame/device_objects.h"
#include "frame/shell.h"
#include "world/frame_road.h"

namespace {
// Start-up allocates a 100 by 100 near window before installing the frame function; teardown
// clears that function before freeing the window.
constexpr int32_t kNearSize = 100;
}  // namespace

int SceneWorld::Init() {
  LoadCursorsAndDisplayCaps();
  nearCols = nearRows = kNearSize;
  AllocateNearWindow();
  gSceneFrame = RenderSceneFrame;
  return 1;
}

int SceneWorld::Release() {
  gSceneFrame = nullptr;
  FreeNearWindow();
  return 0;
}
