// Scene start-up and teardown.
#include "world/scene_world.h"

#include "frame/shell.h"

namespace {
constexpr int32_t kNearSize = 100;
}  // namespace

int SceneWorld::Init() {
  LoadCursorsAndDisplayCaps();
  nearCols = nearRows = kNearSize;
  AllocateNearWindow();
  return 1;
}

int SceneWorld::Release() {
  FreeNearWindow();
  return 0;
}
