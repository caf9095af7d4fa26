// The chase camera: follows a unit of the map's selected group in one of
// four modes (behind at a fixed bearing, turning with the unit, watching
// from where it stands, flying along), steps Tab through the units and
// Ctrl+Tab through the modes, and when nobody touches the input for a while
// closes the help and the map, steps the modes and fades to new views.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "frame/input_state.h"
#include "frame/settings_store.h"
#include "frame/shell.h"
#include "platform/sys/random.h"
#include "platform/window/window.h"
#include "units/flying_unit.h"
#include "units/group_manager.h"
#include "units/heading.h"
#include "units/scene_unit.h"
#include "units/tactical_map.h"
#include "world/camera.h"
#include "world/camera_transition.h"
#include "world/scene_world.h"

float gChaseTabTimer = 0.0f;
SceneUnit* gChasedUnit = nullptr;
int32_t gChaseAutoCount = 0;
float gChaseCurrentDistance = 1000.0f;
float gChaseLastHeading = 0.0f;
Vector3 gChaseCameraPoint{};

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kTabRepeat = 0.2f;      // seconds between Tab steps while held
constexpr int kIdleCloseMs = 30000;     // help and map close
constexpr int kIdleStepMs = 40000;      // the camera mode steps
constexpr int kIdleStepBackMs = 10000;  // each step sets the counter back by this
constexpr int kIdleLimitMs = 100000;
constexpr int kFadeMs = 5000;
constexpr float kMaxChaseDistance = 2500.0f;
constexpr float kDistanceJump = 5500.0f;  // further off than this, the distance jumps

bool KeyboardDown(uint32_t vk) { return (plat::KeyState(vk) & 0x8000) != 0; }

// An angle taken into [-pi, pi].
float Wrapped(float a) {
  if (!std::isfinite(a)) return 0.0f;
  a = std::remainder(a, kTwoPi);
  return a;
}

int NextMode(int mode) { return mode >= 4 || mode < 1 ? 1 : mode + 1; }

// The selected unit, when the selection holds one.
SceneUnit* SelectedUnit() {
  const int32_t n = gWorld.selectedCount;
  return n > 0 && n <= SceneWorld::kDrawnCapacity ? gWorld.selectedUnits[0] : nullptr;
}

void Select(SceneUnit* u) {
  gWorld.selectedUnits[0] = u;
  gWorld.selectedCount = u ? 1 : 0;
}

// The unit of the table whose id follows the given one, wrapping to unit 1.
SceneUnit* UnitAfter(int32_t id) {
  const int32_t count = gWorld.unitCount;
  if (count < 1 || static_cast<int32_t>(gWorld.units.size()) <= count) return nullptr;
  const int32_t next = id >= 1 && id < count ? id + 1 : 1;
  return gWorld.units[static_cast<size_t>(next)];
}

SceneUnit* UnitById(int32_t id) {
  if (id < 1 || id > gWorld.unitCount || static_cast<size_t>(id) >= gWorld.units.size())
    return nullptr;
  return gWorld.units[static_cast<size_t>(id)];
}

// The distance the camera keeps, eased toward the wanted one.
float EasedDistance(float current, float wanted, float dt) {
  const float v = wanted - current, s = 2.0f * dt * v;
  if (v > 0.0f) {
    if (v >= kDistanceJump) return wanted - 2000.0f;
    return v >= s ? current + s : wanted;
  }
  if (v > -kDistanceJump) return v <= s ? current + s : wanted;
  return wanted + 2000.0f;
}

}  // namespace

MapKeyProbe gMapKeyDown = KeyboardDown;

namespace {
bool Downed(const SceneUnit& u) { return u.hitPoints <= 0 && (u.stateFlags & kUnitHalted) != 0; }
}  // namespace

void TacticalMap::UpdateChaseCamera(float dt) {
  InputState& in = gInput;
  GroupInstance* g = gGroups ? gGroups->At(selectedGroup) : nullptr;
  Camera* camera = gCamera.get();
  if (!g || !camera) return;
  if (in.chaseMode == 0) {
    if (gChasedUnit) gChasedUnit->pilotFlags &= ~kPilotKeyboard;
    gChasedUnit = nullptr;
    const Vector3 d{camera->position.x - g->target.x, camera->position.y - g->target.y,
                    camera->position.z - g->target.z};
    gChaseCurrentDistance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return;
  }
  if (in.chaseMode < 1 || in.chaseMode > 4) return;

  // The chased unit: the selected one when it belongs to this group, else
  // the group's first member. A group without members has nothing to chase.
  SceneUnit* u = g->allMembers.empty() ? nullptr : g->allMembers.front();
  if (SceneUnit* s = SelectedUnit(); s && s->group == g) u = s;
  if (!u) return;
  // A wreck is followed down to the ground; once it lies there the camera
  // goes on with the first member of the group still flying.
  if (Downed(*u))
    for (SceneUnit* m : g->allMembers)
      if (m && m->hitPoints > 0) {
        u = m;
        break;
      }

  gChaseTabTimer += dt;
  if (gMapKeyDown && gMapKeyDown(plat::VK_TAB) && gChaseTabTimer > kTabRepeat) {
    gChaseTabTimer = 0.0f;
    if (gMapKeyDown(plat::VK_CONTROL)) {
      in.chaseMode = NextMode(in.chaseMode);
    } else if (!SelectedUnit()) {
      Select(UnitById(gWorld.unitCount > 1 ? 2 : 1));
    } else {
      Select(UnitAfter(u->id));
    }
  }

  if (u != gChasedUnit) {
    if (gChasedUnit) gChasedUnit->pilotFlags &= ~kPilotKeyboard;
    u->pilotFlags |= kPilotKeyboard | kPilotRealign;
    gChasedUnit = u;
  }

  gIdleCounter += static_cast<int>(dt * 1000.0f);
  const float m = u->radius + 5.0f;
  if (gIdleCounter > kIdleCloseMs) {
    gHelpVisible = 0;
    gNoCollision = 0;
    windowWidth = windowHeight = 0;  // closed until the zoom keys are used again
    if (gIdleCounter > kIdleStepMs) {
      gIdleCounter -= kIdleStepBackMs;
      const int s = NextMode(in.chaseMode);
      bool faded = false;
      if (in.chaseMode == 2) {
        in.chaseMode = 3;
      } else if (++gChaseAutoCount > 1) {
        gChaseAutoCount = 0;
        const int r1 = plat::Rand();
        plat::Rand();
        const int r3 = plat::Rand();
        const int r4 = plat::Rand();
        const float a = static_cast<float>(r1) * 0.00005f - 0.8f;
        if (gTransition) {
          gTransition->SetNextPose(static_cast<float>(r4), 0.0f, -static_cast<float>(r3), a,
                                   3.0f * a, 0.0f);
          gTransition->Start(s % 2 ? kTransitionBlackFade : kTransitionCrossFade, kFadeMs);
        }
        if (gSettings) gSettings->lastFadeKind = s % 2 + 1;
        gIdleCounter += kIdleStepBackMs;
        Select(SelectedUnit() ? UnitAfter(u->id) : UnitById(1));
        faded = true;
      } else {
        in.chaseMode = s;
      }
      if (!faded)
        chaseDistance = chaseDistance < 24.0f ? 100.0f : chaseDistance < 149.0f ? 1000.0f : 2.0f * m;
    }
  }
  if (gIdleCounter < 0 || gIdleCounter > kIdleLimitMs) gIdleCounter = 0;

  if (in.homeHeld)
    chaseDistance -= dt * (in.shiftHeld ? 200.0f : 20.0f);
  else if (in.endHeld)
    chaseDistance += dt * (in.shiftHeld ? 200.0f : 20.0f);
  chaseDistance = std::min(std::max(chaseDistance, m), kMaxChaseDistance);

  switch (in.chaseMode) {
    case 1:
      if (camera->roll > kPi) camera->roll -= kTwoPi;
      camera->roll *= 0.9f;
      break;
    case 2: {
      const float turn = std::clamp(Wrapped(u->heading - gChaseLastHeading), -3.0f * dt, 3.0f * dt);
      camera->yaw += turn;
      gChaseLastHeading = u->heading;
      break;
    }
    case 3: {
      const float dx = u->position.x - camera->position.x, dy = u->position.y - camera->position.y,
                  dz = u->position.z - camera->position.z;
      const float h = std::sqrt(dx * dx + dz * dz + 0.01f), l = std::sqrt(h * h + dy * dy);
      camera->pitch = std::asin(std::clamp(-dy / l, -1.0f, 1.0f));
      camera->yaw = HeadingOf(dx, dz, h) - kPi / 2.0f;
      gChaseCurrentDistance = l;
      return;
    }
    case 4: {
      const float e = Wrapped(u->heading - kPi / 2.0f - camera->yaw);
      camera->yaw += std::clamp(e * (dt * 0.99f), -3.0f * dt, 3.0f * dt);
      camera->yaw = Wrapped(camera->yaw - kPi) + kPi;  // into [0, 2 pi)
      if (camera->yaw >= kTwoPi) camera->yaw -= kTwoPi;
      camera->pitch +=
          std::clamp((dt * 0.99f) * (-u->pitch - camera->pitch), -3.0f * dt, 3.0f * dt);
      camera->roll = u->roll;
      break;
    }
    default: break;
  }

  const float c = EasedDistance(gChaseCurrentDistance, chaseDistance, dt);
  gChaseCurrentDistance = c;
  Vector3& p = gChaseCameraPoint;
  p.x += dt * u->velocity.x;
  p.y += dt * u->velocity.y;
  p.z += dt * u->velocity.z;
  const float k = std::min(5.5f * dt, 0.9f);
  const float pitch = camera->pitch, bearing = camera->yaw - kPi / 2.0f;
  const Vector3 want{u->position.x + c * std::cos(pitch) * std::cos(bearing),
                     u->position.y + c * std::sin(pitch),
                     u->position.z + c * std::cos(pitch) * std::sin(bearing)};
  p.x += k * (want.x - p.x);
  p.y += k * (want.y - p.y);
  p.z += k * (want.z - p.z);
  camera->position = p;
}
