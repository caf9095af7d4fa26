// The ground unit: drives toward its target point over the terrain (or,
// airborne, flies low after it), takes the slope of the ground, fires on
// its firing clock, and halts, burns or crashes when destroyed.
#include "units/scene_unit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "frame/device_objects.h"
#include "units/aircraft_types.h"
#include "units/group_definitions.h"
#include "units/group_instance.h"
#include "units/heading.h"
#include "units/mesh_table.h"
#include "units/unit_effects.h"
#include "world/camera.h"
#include "world/frame_clock.h"
#include "world/scene_world.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;

bool Finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// Turns a coordinate into a cell number; rows are found by passing -z. The cast cuts toward zero,
// so with a cell size of 100, 250 gives 2 and -50 gives 0. NaN gives -1, and the clamp keeps huge
// or infinite values within int32_t, where the cast would otherwise be undefined.
int32_t GridCellOf(float v) {
  const double c = static_cast<double>(v) / static_cast<double>(gWorld.cellSize);
  if (!(c == c)) return -1;
  return static_cast<int32_t>(std::clamp(c, -1.0e9, 1.0e9));
}

// Wraps once only, so the input must lie within three half turns either way to come out between
// -pi and pi. A difference of 6.0 becomes about -0.28, the short way round.
float WrapAngle(float d) {
  if (d > kPi) d -= kTwoPi;
  else if (d < -kPi) d += kTwoPi;
  return d;
}

// Moves current by at most step along the shorter way and returns the signed change, which Update
// uses to bank aircraft. From 0.1 toward 6.2 with step 0.05 it goes down to 0.05, through zero.
// The result is not wrapped, and step must not be negative, or the clamp bounds cross.
float TurnToward(float& current, float target, float step) {
  const float turn = std::clamp(WrapAngle(target - current), -step, step);
  current += turn;
  return turn;
}

// Render builds the muzzle flash matrix with the same order and signs of pitch, roll and heading;
// change both together or the flash leaves the tilted body.
Matrix4 UnitWorldMatrix(float roll, float pitch, float heading, const Vector3& at) {
  Matrix4 m = ConcatMatrices(MakeRotationZ(-pitch), MakeRotationX(-roll));
  m = ConcatMatrices(MakeRotationY(heading), m);
  return ConcatMatrices(MakeTranslation(at.x, at.y, at.z), m);
}

const ModelMesh* SceneUnit::OwnMesh() const { return gMeshTable ? gMeshTable->Mesh(modelIndex) : nullptr; }

// True only for the blow that destroys the unit. Later hits return false at the top, so a unit is
// taken off its group's count once: 30 points hit for 50 leave -20 and true, and the next hit
// gives false. The grid entry stays until the next Update removes it.
bool SceneUnit::TakeDamage(int32_t amount) {
  if (hitPoints <= 0) return false;
  hitPoints -= amount;
  if (hitPoints > 0) return false;
  // A unit outside any group (a marker, a test) has no count to lower.
  if (group) {
    --group->aliveMembers;
    if (group->aliveMembers <= 0) group->active = 0;
  }
  return true;
}

void SceneUnit::ApplyTypeFigures() {
  if (!type) return;
  const AircraftFigures f = type->GetFigures();
  turnRate = f.turnRate;
  // Both fields take the same word: a unit with any flag set counts as airborne, and one with none
  // is a ground unit.
  weaponFlags = static_cast<uint32_t>(f.unitWord);
  airborne = f.unitWord;
  speed = cruiseSpeed = f.cruiseSpeed;
  ceiling = f.ceiling;
  range = f.range;
  armour = f.armour;
}

// Puts the unit down at once, without driving there. It returns 0 and leaves the pose as it was
// when a coordinate is not finite or the new cell refuses the unit, which is then filed under its
// old cell again.
int SceneUnit::SetPose(float x, float minY, float z, float newHeading) {
  if (!std::isfinite(x) || !std::isfinite(minY) || !std::isfinite(z)) return 0;
  const int32_t column = GridCellOf(x), row = GridCellOf(-z);
  if (column != cellColumn || row != cellRow) {
    gWorld.GridRemoveUnit(cellColumn, cellRow, id);
    if (!gWorld.GridAddUnit(column, row, id)) {
      gWorld.GridAddUnit(cellColumn, cellRow, id);
      return 0;
    }
  }
  position.x = x;
  position.z = z;
  heading = targetHeading = newHeading;
  cellColumn = column;
  cellRow = row;
  position.y = std::max(gWorld.HeightAt(x, -z), minY);
  // With the target at its own feet, a ground unit counts as arrived in the next Update and stays
  // put.
  targetPoint.x = x;
  targetPoint.z = z;
  return 1;
}

// Keeps the grid in step with the position after a move. If the new cell refuses the unit, it goes
// back to its old cell and to previousPosition, so Update must store that before moving. False
// tells Update to leave height and tilt alone.
bool SceneUnit::Refile() {
  if (!Finite(position)) {
    TakeOut();
    return false;
  }
  const int32_t column = GridCellOf(position.x), row = GridCellOf(-position.z);
  if (column == cellColumn && row == cellRow) return true;
  gWorld.GridRemoveUnit(cellColumn, cellRow, id);
  if (!gWorld.GridAddUnit(column, row, id)) {
    gWorld.GridAddUnit(cellColumn, cellRow, id);
    position.x = previousPosition.x;
    position.z = previousPosition.z;
    return false;
  }
  cellColumn = column;
  cellRow = row;
  return true;
}

void SceneUnit::TakeOut() {
  std::fprintf(stderr, "unit %d (%s) taken out: its position (%g, %g, %g) is not finite\n", id,
               type ? type->name : "no type", static_cast<double>(position.x),
               static_cast<double>(position.y), static_cast<double>(position.z));
  if (!(stateFlags & kUnitOutOfGrid)) gWorld.GridRemoveUnit(cellColumn, cellRow, id);
  stateFlags |= kUnitOutOfGrid | kUnitHalted;
  // This must come before hitPoints is cleared, because TakeDamage lowers the group's count only
  // for a unit that is still alive.
  TakeDamage(hitPoints);
  hitPoints = 0;
  // Whatever still reads the unit (its group, the map) sees where it last was.
  position = Finite(previousPosition) ? previousPosition : Vector3{};
  previousPosition = position;
  velocity = {};
}

void SceneUnit::SinkAndCrash(float dt) {
  const float h = gWorld.HeightAt(position.x, -position.z);
  if (position.y > h) {
    // The part of clock below a hundredth, scaled up, gives an uneven tumble of less than dt
    // radians: at clock 2.347 it is 0.7 * dt.
    const float s = (clock - 0.01f * std::trunc(100.0f * clock)) * dt * 100.0f;
    position.y -= 30.3f * dt;
    heading += s;
    pitch -= s;
    roll += s;
  } else if (position.y > h - 50.0f) {
    const Vector3 at{position.x, h, position.z};
    UnitPlaySound(kSoundGunOrCrash, at);
    if (gUnitEffects.spawnSprite) gUnitEffects.spawnSprite(kSpriteCrash, at);
    // Parked this deep, the wreck meets neither branch again, so the sound and sprite come once.
    // The halted flag makes Render stop drawing it.
    position.y = h - 160.05f;
    stateFlags |= kUnitHalted;
  }
}

int SceneUnit::Update(float dt) {
  clock += dt;
  if (hitPoints <= 0) {
    if (!airborne)
      stateFlags |= kUnitHalted;
    else
      SinkAndCrash(dt);
    // Leaving the grid hides the wreck from shell bursts and from its neighbours' spacing test;
    // the flag keeps the removal from being repeated each frame.
    if (!(stateFlags & kUnitOutOfGrid)) gWorld.GridRemoveUnit(cellColumn, cellRow, id);
    stateFlags |= kUnitOutOfGrid;
    return 0;
  }

  if (clock > 5.0f) {
    const float x = position.x;
    if (weaponFlags & kWeaponMissiles) {
      // The restart value depends on where the unit stands, so units in different places fire out
      // of step. At x = 10 the remainder is 3, clock restarts at 2, and the next shot comes after
      // 3 seconds.
      clock = x - 3.5f * std::trunc(x * 0.2857143f) - 1.0f;
    } else {
      const float d = x - position.z;
      clock = d - 3.5f * std::trunc(d * 0.2857143f) - 5.0f;
    }
    // This replaces the value above only when the machine gun is the sole flag. The clock restarts
    // between 4 and 4.8, so shots follow within a second or so.
    if (weaponFlags == kWeaponMachineGun) clock = x - 0.4f * std::trunc(x * 2.5f) + 4.4f;
    FireWeapons();
  }

  float dx = targetPoint.x - position.x, dz = targetPoint.z - position.z;
  float d = std::sqrt(dx * dx + dz * dz) + 0.01f;
  if (d < 1.1f) {
    if (!airborne) {
      previousPosition.x = position.x;
      previousPosition.z = position.z;
      stateFlags |= kUnitHalted;
      TurnToward(heading, targetHeading, dt * turnRate);
      return 0;
    }
    // An airborne unit does not stop at its target. With this flag it circles at a fifth of its
    // speed; otherwise the target slides 5 units at right angles to the heading, which keeps the
    // unit turning after it.
    if (weaponFlags & kWeaponBearingMove) {
      position.x += std::sin(clock) * dt * speed * 0.2f;
      position.z += std::cos(clock) * dt * speed * 0.2f;
    } else {
      targetPoint.x += 5.0f * std::sin(heading);
      targetPoint.z -= 5.0f * std::cos(heading);
    }
    dx = targetPoint.x - position.x, dz = targetPoint.z - position.z;
    d = std::sqrt(dx * dx + dz * dz + 0.01f);
  }

  stateFlags &= ~kUnitHalted;
  const float bearing = HeadingOf(dx, dz, d);
  const float turned = TurnToward(heading, bearing, dt * turnRate);
  if (heading < 0.0f) heading += kTwoPi;
  else if (heading >= kTwoPi) heading -= kTwoPi;

  float v = dt * speed;
  if (!airborne) {
    const float s = gWorld.ShadeAt(cellColumn, cellRow);
    // The fourth power makes shade count heavily: 0.5 leaves a sixteenth of the speed.
    v *= s * s * s * s;
  }
  // Slow units brake over the last 20 units. The factor is (d * d + 50) / 450: 1 at 20, so there
  // is no jump, and a third at 10. It does not reach zero, so the unit still arrives.
  if (d < 20.0f && speed < 30.0f) v = (d * d + 50.0f) * v * 0.002222222f;
  if (v > d) v = d;

  // Units with this flag slide straight at the target whatever way they face; the others move
  // where the nose points and so travel in curves.
  const float along = (weaponFlags & kWeaponBearingMove) ? bearing : heading;
  const float sx = v * std::cos(along), sz = v * std::sin(along);
  previousPosition.x = position.x;
  previousPosition.z = position.z;
  position.x += sx;
  position.z += sz;
  IsAreaClear();
  if (!Refile()) return 0;

  previousPosition.y = position.y;
  const float h = gWorld.HeightAt(position.x, -position.z);
  if (!airborne) {
    position.y = h;
    const float targetPitch = std::atan((h - previousPosition.y) / (v + 0.01f));
    TurnToward(pitch, targetPitch, dt);
    pitch = std::clamp(pitch, -1.0f, 10.0f);
    // Samples the ground one step to the side, at right angles to the travel, to find the roll;
    // the pitch came from the rise along the step.
    const float h2 = gWorld.HeightAt(previousPosition.x + sz, -(previousPosition.z - sx));
    const float targetRoll = std::atan((h2 - previousPosition.y) / (v + 0.01f));
    TurnToward(roll, targetRoll, dt);
    roll = std::clamp(roll, -1.0f, 10.0f);
    return 0;
  }

  const float climb = 0.3f * speed;
  if (!(weaponFlags & kWeaponTerrainAhead)) {
    if (position.y < h + ceiling || position.y < targetPoint.y)
      position.y += std::max(climb, 3.0f) * dt;
  } else {
    const float g = h + 50.0f;
    // The ground 50 steps ahead is looked at so that the climb starts before a hill is reached.
    // Here ceiling is an absolute height, not one above the ground.
    const float a =
        std::max(gWorld.HeightAt(position.x + 50.0f * sx, -(position.z + 50.0f * sz)) + 50.0f,
                 ceiling);
    float rate;
    if (position.y < targetPoint.y) {
      // Ten units below the target already asks for the full climb rate, and the clamp further
      // down cuts off more.
      rate = std::min(targetPoint.y - position.y, 20.0f) * climb * 0.1f;
    } else if (position.y >= a && position.y >= g) {
      // The descent is gentle: it takes 600 units above the target to reach the limit of a tenth
      // of the speed.
      rate = (targetPoint.y - position.y) * climb * 0.0005555556f;
    } else {
      rate = std::min(std::max(a - position.y, g - position.y), 50.0f) * climb * 0.04f;
      position.y = std::max(position.y, g - ceiling);
    }
    rate = std::clamp(rate, -0.1f * speed, std::max(climb, -0.1f * speed));
    velocity.y = rate;
    position.y += rate * dt;
    pitch = std::asin(std::clamp(rate / (speed + 1.0f), -1.0f, 1.0f));
  }
  roll += 0.5f * turned;
  // The bank built up in turns dies away by about 30 percent a second, levelling the wings on a
  // straight course.
  roll *= 1.0f - std::min(0.3f * dt, 0.3f);
  return 0;
}

// Despite its name this always returns 1; its effect is on velocity. It looks through the unit's
// cell and the eight around it and pushes away from close neighbours.
int SceneUnit::IsAreaClear() {
  const float reach = 2.2f * halfExtent.x;
  if (!(reach > 0.0f)) return 1;  // no size: nothing to keep apart
  int32_t ids[SceneWorld::kListWords];
  for (int c = cellColumn - 1; c <= cellColumn + 1; ++c) {
    for (int r = cellRow - 1; r <= cellRow + 1; ++r) {
      if (!gWorld.InsideGrid(c, r)) continue;
      const int n = gWorld.UnitsInCell(c, r, ids, SceneWorld::kListWords);
      for (int i = 0; i < n; ++i) {
        if (ids[i] == id || ids[i] < 1 || ids[i] > gWorld.unitCount) continue;
        const SceneUnit* other = gWorld.units[static_cast<size_t>(ids[i])];
        if (!other) continue;
        const Vector3 dd{position.x - other->position.x, position.y - other->position.y,
                         position.z - other->position.z};
        if (!(std::fabs(dd.x) < reach && std::fabs(dd.z) < reach && std::fabs(dd.y) < reach))
          continue;
        // The 0.01 avoids a division by zero when two units share a spot. The test below then
        // keeps only neighbours nearer than about reach, a ball inside the box just checked.
        const float l = 0.3f / std::sqrt(SquaredLength(dd) + 0.01f);
        if (l > 0.3f / reach) {
          const Vector3 cr{velocity.y * dd.z - velocity.z * dd.y,
                           velocity.z * dd.x - velocity.x * dd.z,
                           velocity.x * dd.y - velocity.y * dd.x};
          // Parallel or zero velocity has no side to push toward.
          const float len = VectorLength(cr);
          const float nInv = len > 1e-6f ? 1.0f / len : 0.0f;
          // Grows as the gap closes: about 0.0065 at full reach and 0.008 at half of it.
          const float w = (reach * l + 1.0f) * 0.005f;
          const float k = gFrameTimer.deltaSeconds * w * cruiseSpeed;
          velocity.x += (nInv * cr.x + l * dd.x) * k;
          velocity.y += (nInv * cr.y + l * dd.y) * k;
          velocity.z += (nInv * cr.z + l * dd.z) * k;
        }
        break;  // one push per cell
      }
    }
  }
  return 1;
}

int SceneUnit::Render(plat::Device3D* device) {
  if (!device) return 0;
  const bool halted = stateFlags & kUnitHalted;
  // Moving ground units shake by up to 0.05 in height, and by a fifth of that in pitch.
  const float b = (halted || airborne) ? 0.0f : 0.05f * std::sin(15.0f * clock);
  const float b2 = 0.2f * b;
  device->SetLightState(plat::D3DLIGHTSTATE_MATERIAL, gSharedMaterialHandle);
  const ModelMesh* mesh = OwnMesh();
  const Vector3 eye = gCamera ? gCamera->position : Vector3{};
  const Vector3 off{position.x - eye.x, position.y - eye.y, position.z - eye.z};
  const float distance = VectorLength(off) + 0.1f;
  // Apparent size: a unit of radius 3 is skipped beyond about 1000 units. The muzzle flash flag
  // then stays set until the unit is drawn again.
  const float q = radius / distance;
  // There is no picture-slot table: distant units are drawn as full models.
  if (q < 0.003f) return 0;

  float h = heading;
  if (h >= kTwoPi) h -= kTwoPi;
  else if (h < 0.0f) h += kTwoPi;
  if (!(h >= 0.0f && h < kTwoPi)) h = 0.0f;
  const float minY = mesh ? mesh->boundsMin.y : 0.0f;
  // Taking off the mesh's lowest point stands the model on position.y rather than on its own
  // origin.
  const Matrix4 world =
      UnitWorldMatrix(roll, pitch - b2, h, {position.x, position.y - minY - 0.05f + b, position.z});
  device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD, world);
  const bool destroyed = hitPoints <= 0;
  if (mesh && !(destroyed && airborne && halted)) mesh->Draw(device, gSharedMaterialHandle);

  if (stateFlags & kUnitMuzzleFlash) {
    // Cleared as it is used, so one shot gives one frame of flash and one sound.
    stateFlags &= ~kUnitMuzzleFlash;
    Matrix4 m = ConcatMatrices(MakeRotationZ(flashTilt),
                               MakeTranslation(-muzzleOffset[0], muzzleOffset[1], 0.0f));
    // The half turn cancels the minus on the muzzle's x offset while turning the flash itself
    // round.
    m = ConcatMatrices(MakeRotationY(kPi), m);
    m = ConcatMatrices(MakeRotationZ(-pitch), m);
    m = ConcatMatrices(MakeRotationX(-roll), m);
    m = ConcatMatrices(MakeRotationY(heading), m);
    m = ConcatMatrices(MakeTranslation(position.x, position.y - minY, position.z), m);
    device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD, m);
    if (gUnitEffects.drawFan) gUnitEffects.drawFan(device, kSpriteMuzzleFlash, 0.0f);
    UnitPlaySound(kSoundGunOrCrash, position);
  }
  if (destroyed && !(airborne && halted)) {
    const float yaw = gCamera ? gCamera->yaw : 0.0f;
    device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD,
                         ConcatMatrices(MakeTranslation(position.x, position.y - 2.0f * minY + 2.0f,
                                                        position.z),
                                        MakeRotationY(yaw)));
    if (gUnitEffects.drawFrame) gUnitEffects.drawFrame(device, kSpriteBurning, clock);
  }
  if ((weaponFlags & kWeaponCone) && gGroupDefs && gMeshTable) {
    if (const ModelMesh* cone = gMeshTable->Mesh(gGroupDefs->modelIndex[kModelCone])) {
      // The cone grows with the unit's height: at 50 it has its full length and 0.3 of its width.
      const float s = 0.02f * position.y;
      Matrix4 m = ConcatMatrices(MakeTranslation(0.0f, s * cone->boundsMin.y, 0.0f),
                                 MakeScale(0.3f * s, s, 0.3f * s));
      device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD, ConcatMatrices(world, m));
      cone->Draw(device, gSharedMaterialHandle);
    }
  }
  return 0;
}
