// skyflyby [switches]: runs the saver (/s unless other switches are given)
// with a test fleet: each aircraft of the settings' fleet list spawned in a
// loose line in front of the camera, circling a point ahead of it. A tool for
// looking at the units; the program's own opening fleet and chase camera come
// with the groups, so the tool keeps its camera behind the first aircraft.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/settings_store.h"
#include "frame/shell.h"
#include "units/aircraft_types.h"
#include "units/flying_unit.h"
#include "world/camera.h"
#include "world/frame_road.h"
#include "world/scene_objects.h"
#include "world/scene_world.h"

namespace {

constexpr float kSpacing = 30.0f;
constexpr float kAhead = 260.0f;
constexpr float kSpeed = 70.0f;

void SpawnTestFleet() {
  const char* list = gSettings ? gSettings->GetAircraftOrder(3) : nullptr;
  if (!list || !gCamera) return;
  const float cell = gWorld.cellSize;
  const float cx = gWorld.GridColumns() * cell * 0.5f, cz = -gWorld.GridRows() * cell * 0.5f;
  const float ground = gWorld.HeightAt(cx, -cz);
  const float y = ground + 500.0f;
  // The camera looks along +z (yaw 0), a little down; the fleet circles ahead.
  gCamera->SetPose(cx, y + 25.0f, cz, 0.08f, 0.0f, 0.0f);
  const Vector3 centre{cx, y, cz + kAhead};
  int k = 0;
  for (const char* name = list; *name; name += std::strlen(name) + 1, ++k) {
    const float x = centre.x + (k - 2) * kSpacing, z = centre.z - 150.0f + 15.0f * (k % 2);
    if (!gWorld.SpawnUnit(static_cast<int>(x / cell), static_cast<int>(-z / cell), 0, name))
      continue;
    SceneUnit* u = gWorld.units[gWorld.unitCount];
    if (u->type) u->modelIndex = u->type->meshIndices.empty() ? 0 : u->type->meshIndices[0];
    u->ApplyTypeFigures();
    u->speed = kSpeed;
    u->SetPose(x, y + 10.0f * k, z, 0.3f);
    u->velocity = {kSpeed * std::cos(0.3f), 0.0f, kSpeed * std::sin(0.3f)};
    u->targetPoint = centre;
  }
}

FrameStep gCameraStep = nullptr;

// A stand-in for the chase camera: after the camera's own step, the eye sits
// behind and above the first aircraft of the fleet, looking along its heading.
void ChaseFirstAircraft(FrameContext& frame) {
  if (gCameraStep) gCameraStep(frame);
  if (!gCamera || gWorld.unitCount < 1 || !gWorld.units[1]) return;
  const SceneUnit& u = *gWorld.units[1];
  const float h = u.heading, back = 8.0f * u.radius;
  gCamera->SetPose(u.position.x - back * std::cos(h), u.position.y + 0.3f * back,
                   u.position.z - back * std::sin(h), 0.2f, h - 1.5707963f, 0.0f);
}

}  // namespace

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  if (commandLine.empty()) commandLine = "/s";
  gSceneObjects.createInitialFleet = SpawnTestFleet;
  gCameraStep = gFrameHooks.updateCamera;
  gFrameHooks.updateCamera = ChaseFirstAircraft;
  static const char kInstance = 0;
  return WinMain(&kInstance, nullptr, commandLine.c_str(), 1);
}
