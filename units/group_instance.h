#pragma once
// What a unit knows of its formation: the group record the group manager
// keeps. The units read its target and write its alive count; the group
// manager fills the rest.
#include <cstdint>

#include "frame/matrix.h"

class SceneUnit;

struct GroupInstance {
  virtual ~GroupInstance() = default;

  int32_t side = 0;
  int32_t active = 1;        // 0 once no member is alive
  int32_t isNamed = 0;       // a named group takes a tenth of the damage
  int32_t totalMembers = 0;
  int32_t aliveMembers = 0;  // lowered by every kill of a member
  Vector3 position{};
  Vector3 targetPoint{};     // a point target set on the map
  int32_t hasTargetPoint = 0;
  GroupInstance* targetGroup = nullptr;
  SceneUnit* targetUnits[3] = {};  // the members shoot at the first
};
