// The units' weapons: guns firing shells, missiles and the machine gun,
// mounted by the unit's model, aimed at the formation's target group or
// target point.
#include <cmath>
#include <numbers>

#include "platform/sys/random.h"
#include "units/group_definitions.h"
#include "units/group_instance.h"
#include "units/heading.h"
#include "units/mesh_table.h"
#include "units/scene_unit.h"
#include "units/unit_effects.h"
#include "world/scene_world.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
// A halted unit fires only when facing its aim this closely.
constexpr float kFacingTolerance = 0.3f;
// A machine-gun hit kills a target with this many hit points or fewer.
constexpr int32_t kMachineGunKill = 10;

// One row of a mounting table. forward and up are multiples of the model's size, not world units;
// elevation is an angle in radians that only missiles use.
struct Mounting {
  int position;  // in the model name list; -1 for the last row
  float forward, up, elevation;
};

const Mounting kGunMountings[] = {
    {kModel107, 0.2f, 1.6f, 0},   {kModel122, 1.3f, 1.6f, 0},     {kModel152, 1.5f, 1.8f, 0},
    {kModel155, 1.4f, 1.8f, 0},   {kModel59, 1.5f, 0.5f, 0},      {kModelD37, 0.7f, 1.8f, 0},
    {kModelFiregod, 1.5f, 1.5f, 0}, {-1, 1.5f, 0.6f, 0}};
const Mounting kMissileMountings[] = {
    {kModel130Rocket, -0.9f, 1.5f, 0.3f}, {kModelAntitank, 0.5f, 1.8f, 0.1f},
    {kModelDragon, 0.9f, 1.8f, 0.1f},     {kModelM270, -0.9f, 0.9f, 0.5f},
    {kModelTow, 0.9f, 1.6f, 0.1f},        {-1, 0.9f, 1.6f, 0.5f}};
const Mounting kMachineGunMountings[] = {{kModel63, 0.3f, 0.85f, 0}, {kModel81, 0.3f, 0.0f, 0},
                                         {kModelM2, 0.75f, -0.12f, 0}, {kModelM3, 0.75f, -0.12f, 0},
                                         {-1, 0.9f, 1.6f, 0}};

// Finds the row of a model. The loop stops one short of the end because the last row is the
// fallback and its position of -1 must not be used as an index: of the eight gun rows, 0 to 6 are
// compared and row 7 is returned when none match. Without gGroupDefs, every model gets the
// fallback.
template <size_t N>
const Mounting& MountingFor(const Mounting (&rows)[N], int32_t modelIndex) {
  for (size_t i = 0; i + 1 < N; ++i)
    if (gGroupDefs && gGroupDefs->modelIndex[static_cast<size_t>(rows[i].position)] == modelIndex)
      return rows[i];
  return rows[N - 1];
}

// The shells' aim jitter, from the shared random sequence.
Vector3 Jitter() {
  // A draw of 16383 gives no offset; a draw of 0 gives about -3.3 in x or -16.4 in z, so the
  // spread in z is five times as wide. Each call takes two numbers from the shared sequence, x
  // first, so adding, dropping or moving a call changes what later users of the sequence get.
  const int r1 = plat::Rand(), r2 = plat::Rand();
  return {(r1 - 16383) * 0.0002f, 0.0f, (r2 - 16383) * 0.001f};
}

// The flash sits where the shot left: along and above the unit's axis by the
// mounting's multiples of its model's size (at the unit for an airborne one).
void ShowMuzzleFlash(SceneUnit& u, float forward, float up) {
  const ModelMesh* mesh = u.OwnMesh();
  u.stateFlags |= kUnitMuzzleFlash;
  // boundsMin is negated to turn the model's low edge into a positive size: with boundsMin.x at -3
  // and forward at 1.5, the offset is 4.5. Aim places the muzzle by the same product.
  u.muzzleOffset[0] = u.airborne || !mesh ? 0.0f : forward * -mesh->boundsMin.x;
  u.muzzleOffset[1] = u.airborne || !mesh ? 0.0f : up * -mesh->boundsMin.y;
  u.flashTilt = 0.2f;
}

SceneUnit* TargetUnit(const GroupInstance* group) { return group ? group->targetUnits[0] : nullptr; }

}  // namespace

// Rows count toward negative z, so the row bounds swap ends when negated: with a cell size of 10
// and rows 2 to 5, z must lie between -50 and -20. Points exactly on a border are outside.
bool InsideVisibleCells(const Vector3& p) {
  const float cell = gWorld.cellSize;
  return gWorld.visibleMinCol * cell < p.x && p.x < gWorld.visibleMaxCol * cell &&
         -gWorld.visibleMaxRow * cell < p.z && p.z < -gWorld.visibleMinRow * cell;
}

// Picks the aim and fires one kind of weapon. The target group goes before the target point, and
// guns go before missiles and the machine gun, so a unit with several flags uses just the first.
// The result is 0 when there is nothing to aim at, the aim is out of range or Aim refuses. A 1
// does not prove a shot: the Fire methods also return it when the target group has no first unit.
int SceneUnit::FireWeapons() {
  if (!group) return 0;
  Vector3 aim;
  const bool atGroup = group->targetGroup != nullptr;
  if (atGroup)
    aim = group->targetGroup->position;
  else if (group->hasTargetPoint)
    aim = group->targetPoint;
  else
    return 0;
  const float dx = aim.x - position.x, dz = aim.z - position.z;
  // Range is measured over the ground, ignoring height, and to the group's position, though the
  // shot itself goes at the group's first target unit. A distance equal to range is already too
  // far.
  if (std::sqrt(dx * dx + dz * dz) >= range) return 0;

  if (weaponFlags & kWeaponGuns) {
    const Mounting& m = MountingFor(kGunMountings, modelIndex);
    return atGroup ? FireShell(m.forward, m.up) : FireShellAtPoint(m.forward, m.up);
  }
  if (weaponFlags & kWeaponMissiles) {
    const Mounting& m = MountingFor(kMissileMountings, modelIndex);
    return atGroup ? FireMissile(m.forward, m.up, m.elevation)
                   : FireMissileAtPoint(m.forward, m.up, m.elevation);
  }
  if (weaponFlags & kWeaponMachineGun) {
    const Mounting& m = MountingFor(kMachineGunMountings, modelIndex);
    return atGroup ? FireMachineGun(m.forward, m.up) : FireMachineGunAtPoint(m.forward, m.up);
  }
  return 0;
}

// Works out the bearing and the muzzle point for the Fire methods. muzzle is written only when the
// result is true, so callers must leave it alone after a false. Units that are not halted skip the
// facing test.
bool SceneUnit::Aim(const Vector3& aim, float forward, float up, bool atPosition,
                    Vector3* muzzle) {
  const float dx = aim.x - position.x, dz = aim.z - position.z;
  // The added 0.01 keeps the length above zero when the aim is straight above or below the unit.
  const float bearing = HeadingOf(dx, dz, std::sqrt(dx * dx + dz * dz) + 0.01f);
  // Stored before the facing test, so a refused shot still leaves the bearing the unit has to turn
  // to.
  targetHeading = bearing;
  if (stateFlags & kUnitHalted) {
    const float off = std::fabs(heading - bearing);
    // The second test handles the wrap at a full turn: heading 0.1 and bearing 6.2 differ by 6.1,
    // which is 0.18 short of 2 pi, so the unit counts as facing its aim.
    if (!(off < kFacingTolerance || std::fabs(off - kTwoPi) < kFacingTolerance)) return false;
  }
  if (atPosition) {
    *muzzle = position;
    return true;
  }
  const ModelMesh* mesh = OwnMesh();
  const float along = forward * (mesh ? -mesh->boundsMin.x : 0.0f);
  const float above = up * (mesh ? -mesh->boundsMin.y : 0.0f);
  *muzzle = {position.x + along * std::cos(heading), position.y + above,
             position.z + along * std::sin(heading)};
  return true;
}

int SceneUnit::FireShell(float forward, float up) {
  SceneUnit* target = TargetUnit(group);
  if (!target) return 1;
  Vector3 muzzle;
  if (!Aim(target->position, forward, up, false, &muzzle)) return 0;
  const float dx = target->position.x - position.x, dz = target->position.z - position.z;
  // The lead time grows with distance: 500 units give 0.5. A target moving along heading 0 at
  // speed 4 is then aimed at 2 units further along x. The same t goes to launchShell, so the lead
  // and the shell's flight share one figure.
  const float t = std::sqrt(dx * dx + dz * dz) * 0.001f;
  Vector3 aim = target->position;
  if (!(target->stateFlags & kUnitHalted)) {
    aim.x += std::cos(target->heading) * t * target->speed;
    aim.z += std::sin(target->heading) * t * target->speed;
  }
  // Drawn after Aim has agreed, so a refused shell takes nothing from the random sequence.
  const Vector3 j = Jitter();
  aim.x += j.x, aim.z += j.z;
  if (gUnitEffects.launchShell) gUnitEffects.launchShell(*this, muzzle, aim, t);
  if (InsideVisibleCells(position)) {
    UnitPlaySound(kSoundGunOrCrash, position);
    if (gUnitEffects.spawnSprite) gUnitEffects.spawnSprite(kSpriteMuzzleSmoke, muzzle);
  }
  return 1;
}

// Uses group without a test; FireWeapons has already returned for a unit that has none. A point
// does not move, so there is no lead, and the aim is raised by 2 in y.
int SceneUnit::FireShellAtPoint(float forward, float up) {
  Vector3 aim = group->targetPoint;
  aim.y += 2.0f;
  Vector3 muzzle;
  if (!Aim(aim, forward, up, false, &muzzle)) return 0;
  const float dx = aim.x - position.x, dz = aim.z - position.z;
  const float t = std::sqrt(dx * dx + dz * dz) * 0.001f;
  const Vector3 j = Jitter();
  aim.x += j.x, aim.z += j.z;
  if (gUnitEffects.launchShell) gUnitEffects.launchShell(*this, muzzle, aim, t);
  if (InsideVisibleCells(position)) {
    UnitPlaySound(kSoundGunOrCrash, position);
    if (gUnitEffects.spawnSprite) gUnitEffects.spawnSprite(kSpriteMuzzleSmoke, muzzle);
  }
  return 1;
}

namespace {

Vector3 LaunchDirection(const SceneUnit& u, float elevation) {
  // An airborne unit launches along its own tilt, without the mounting's elevation. With no roll
  // and an elevation of 0.5, the direction has a height of 0.48 and a ground part of 0.88, so its
  // length stays 1.
  const float e = -u.roll + (u.airborne ? 0.0f : elevation);
  return {std::cos(e) * std::cos(u.heading), std::sin(e), std::cos(e) * std::sin(u.heading)};
}

}  // namespace

int SceneUnit::FireMissile(float forward, float up, float elevation) {
  SceneUnit* target = TargetUnit(group);
  if (!target) return 1;
  Vector3 muzzle;
  // An airborne unit passes true for atPosition, so its missile starts at the unit's position and
  // the mounting's forward and up are ignored.
  if (!Aim(target->position, forward, up, airborne != 0, &muzzle)) return 0;
  if (gUnitEffects.launchHoming)
    gUnitEffects.launchHoming(*this, muzzle, LaunchDirection(*this, elevation), target, speed);
  if (InsideVisibleCells(position)) UnitPlaySound(kSoundMissileLaunch, position);
  return 1;
}

int SceneUnit::FireMissileAtPoint(float forward, float up, float elevation) {
  Vector3 aim = group->targetPoint;
  // Here the jitter comes before Aim, so two random numbers are used up even when the launch is
  // refused.
  const Vector3 j = Jitter();
  aim.x += j.x, aim.y += 2.0f, aim.z += j.z;
  Vector3 muzzle;
  if (!Aim(aim, forward, up, airborne != 0, &muzzle)) return 0;
  if (gUnitEffects.launchAlong)
    gUnitEffects.launchAlong(*this, muzzle, LaunchDirection(*this, elevation), aim, speed);
  if (InsideVisibleCells(position)) UnitPlaySound(kSoundMissileLaunch, position);
  return 1;
}

// No projectile is launched: the hit is settled at once on the target's hit points.
int SceneUnit::FireMachineGun(float forward, float up) {
  SceneUnit* target = TargetUnit(group);
  if (!target) return 1;
  Vector3 muzzle;
  if (!Aim(target->position, forward, up, airborne != 0, &muzzle)) return 0;
  ShowMuzzleFlash(*this, forward, up);
  // A target already at zero still draws the flash but is not killed a second time.
  if (target->hitPoints <= 0) return 1;
  if (target->hitPoints <= kMachineGunKill) {
    // Passing all the remaining hit points makes this the killing blow; the burst is shown and
    // heard at the target, not at the shooter.
    target->TakeDamage(target->hitPoints);
    if (gUnitEffects.spawnSprite) gUnitEffects.spawnSprite(kSpriteKill, target->position);
    UnitPlaySound(kSoundBurst, target->position);
  } else {
    // Integer division: a draw of 20000 takes 4 points, and one below 4096 takes none. This path
    // changes hitPoints directly, without TakeDamage.
    target->hitPoints -= plat::Rand() / 4096;
  }
  return 1;
}

// Firing at a point shows the flash and turns the unit, but damages nothing.
int SceneUnit::FireMachineGunAtPoint(float forward, float up) {
  Vector3 muzzle;
  if (!Aim(group->targetPoint, forward, up, airborne != 0, &muzzle)) return 0;
  ShowMuzzleFlash(*this, forward, up);
  return 1;
}
