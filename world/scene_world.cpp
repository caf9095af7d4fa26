// Scene start-up and teardown.
#include "world/scene_world.h"

#include "frame/shell.h"

SceneWorld gWorld;

namespace {
constexpr int32_t kNearSize = 100;
constexpr size_t kNearVertexBytes = 32;
}  // namespace

SceneWorld::~SceneWorld() {
  // Freed at exit like the other static scene state.
  delete[] nearVertices;
}

int SceneWorld::Init() {
  LoadCursorsAndDisplayCaps();
  nearCols = nearRows = kNearSize;
  delete[] nearVertices;
  nearVertices = new uint8_t[static_cast<size_t>(nearCols) * nearRows * kNearVertexBytes]();
  return 1;
}

int SceneWorld::Release() {
  delete[] nearVertices;
  nearVertices = nullptr;
  return 0;
}
