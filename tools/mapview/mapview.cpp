// skymapview [switches]: runs the saver (/s unless other switches are given)
// with the camera gliding low along a chain of map objects, for looking at
// roads, rails, bridges and fire walls by eye. Environment:
//   SKY_MAPVIEW_KIND    kind of the chain to follow (default 3, a road)
//   SKY_MAPVIEW_BRIDGE  1: start at the chain's first node over water
//   SKY_MAPVIEW_SKIP    nodes to skip from the start (default 20)
//   SKY_MAPVIEW_HEIGHT  height over the chain (default 90)
//   SKY_MAPVIEW_NODE    start at this map object, whatever its kind
//   SKY_MAPVIEW_SIDE    sideways offset from the chain (default 60)
//   SKY_MAPVIEW_TURN    degrees to turn the view from along the chain (default 0)
//   SKY_MAPVIEW_PITCH   degrees the view looks down (default about 17)
//   SKY_MAPVIEW_BACK    distance behind the point on the chain (default 160)
//   SKY_MAPVIEW_SPEED   nodes passed per hundred seconds (default 25)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/shell.h"
#include "world/camera.h"
#include "world/frame_clock.h"
#include "world/frame_road.h"
#include "world/map_object.h"
#include "world/scene_world.h"

namespace {

FrameStep gCameraStep = nullptr;
int gStart = 0;
float gTravelled = 0.0f;  // nodes passed since the start

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

int FindStart() {
  if (const int node = EnvInt("SKY_MAPVIEW_NODE", 0); node > 0)
    return gWorld.MapObjectById(node) ? node : 0;
  const int kind = EnvInt("SKY_MAPVIEW_KIND", kMapObjectRoad);
  const bool bridge = EnvInt("SKY_MAPVIEW_BRIDGE", 0) != 0;
  int skip = EnvInt("SKY_MAPVIEW_SKIP", 20);
  for (int id = 1; id <= gWorld.mapObjectCount; ++id) {
    const MapObject* o = gWorld.MapObjectById(id);
    if (!o || o->kind != kind) continue;
    const float s = gWorld.cellSize;
    if (bridge && gWorld.GridHeight(static_cast<int>(o->position.x / s),
                                    static_cast<int>(-o->position.z / s)) > 0.0f)
      continue;
    if (bridge) skip = 3;  // look at it from a few nodes before
    int start = id;
    for (int k = 0; k < skip; ++k) {
      const MapObject* p = gWorld.MapObjectById(bridge ? gWorld.MapObjectById(start)->prev
                                                       : gWorld.MapObjectById(start)->next);
      if (!p || p->kind != kind) break;
      start = p->id;
    }
    return start;
  }
  return 0;
}

// After the camera's own step: above and behind the chain, looking along it.
void FollowChain(FrameContext& frame) {
  if (gCameraStep) gCameraStep(frame);
  if (!gCamera) return;
  if (!gStart) {
    gStart = FindStart();
    static bool told = false;
    if (!told && gWorld.cellSize > 0.0f) {
      // The saver picks its terrain at random: say whether this one has the chain.
      std::fprintf(stderr, gStart ? "skymapview: following the chain from node %d\n"
                                  : "skymapview: no such chain on this terrain (%d)\n",
                   gStart);
      told = true;
    }
  }
  const MapObject* a = gWorld.MapObjectById(gStart);
  if (!a) return;
  const float speed = 0.01f * static_cast<float>(EnvInt("SKY_MAPVIEW_SPEED", 25));
  gTravelled += speed * gFrameTimer.deltaSeconds;
  for (int k = 0; k < static_cast<int>(gTravelled) && a->next; ++k)
    if (const MapObject* n = gWorld.MapObjectById(a->next)) a = n;
  const MapObject* b = gWorld.MapObjectById(a->next);
  if (!b) b = a;
  const float t = gTravelled - std::floor(gTravelled);
  const float x = a->position.x + (b->position.x - a->position.x) * t;
  const float z = a->position.z + (b->position.z - a->position.z) * t;
  const float y = a->position.y + (b->position.y - a->position.y) * t;
  float dx = b->position.x - a->position.x, dz = b->position.z - a->position.z;
  const float len = std::hypot(dx, dz);
  if (len > 0.0f) dx /= len, dz /= len; else dx = 0.0f, dz = 1.0f;
  const float back = static_cast<float>(EnvInt("SKY_MAPVIEW_BACK", 160));
  const float height = static_cast<float>(EnvInt("SKY_MAPVIEW_HEIGHT", 90));
  const float side = static_cast<float>(EnvInt("SKY_MAPVIEW_SIDE", 60));
  const float turn = static_cast<float>(EnvInt("SKY_MAPVIEW_TURN", 0)) * 0.0174533f;
  const int pitchDegrees = EnvInt("SKY_MAPVIEW_PITCH", 0);
  const float pitch = pitchDegrees ? static_cast<float>(pitchDegrees) * 0.0174533f : 0.3f;
  gCamera->SetPose(x - back * dx - side * dz, y + height, z - back * dz + side * dx, pitch,
                   std::atan2(-dx, dz) + turn, 0.0f);
  // The camera's own step centred the near window on where it flew; the
  // strips draw only inside that window, so centre it on this view.
  gWorld.UpdateNearWindow();
}

}  // namespace

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  if (commandLine.empty()) commandLine = "/s";
  gCameraStep = gFrameHooks.updateCamera;
  gFrameHooks.updateCamera = FollowChain;
  static const char kInstance = 0;
  return WinMain(&kInstance, nullptr, commandLine.c_str(), 1);
}
