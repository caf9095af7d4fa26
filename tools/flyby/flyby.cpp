// skyflyby [switches]: runs the saver (/s unless other switches are given)
// with the camera kept behind the first aircraft of the first group (the
// opening fleet, unless the group file brought groups). A tool for looking
// at the formations until the chase camera follows them. SKY_FLYBY_BACK
// sets how far behind, in the aircraft's radii (8 when unset).
#include <cmath>
#include <cstdlib>
#include <string>

#include "frame/shell.h"
#include "units/group_manager.h"
#include "units/scene_unit.h"
#include "world/camera.h"
#include "world/frame_road.h"
#include "world/scene_world.h"

namespace {

FrameStep gCameraStep = nullptr;
float gBackRadii = 8.0f;

// After the camera's own step, the eye sits behind and above the first
// aircraft of the fleet, looking along its heading.
void ChaseFirstAircraft(FrameContext& frame) {
  if (gCameraStep) gCameraStep(frame);
  const GroupInstance* fleet = gGroups ? gGroups->At(0) : nullptr;
  if (!gCamera || !fleet || fleet->allMembers.empty() || !fleet->allMembers[0]) return;
  const SceneUnit& u = *fleet->allMembers[0];
  const float h = u.heading, back = gBackRadii * u.radius;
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
  if (const char* back = std::getenv("SKY_FLYBY_BACK"))
    if (const float radii = std::strtof(back, nullptr); radii > 0.0f) gBackRadii = radii;
  gCameraStep = gFrameHooks.updateCamera;
  gFrameHooks.updateCamera = ChaseFirstAircraft;
  static const char kInstance = 0;
  return WinMain(&kInstance, nullptr, commandLine.c_str(), 1);
}
