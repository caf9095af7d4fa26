// The projectile pool: launches, flight, bursts and their damage.
#include "units/projectiles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "frame/device_objects.h"
#include "units/group_definitions.h"
#include "units/group_instance.h"
#include "units/mesh_table.h"
#include "units/scene_unit.h"
#include "units/sprite_effects.h"
#include "units/unit_effects.h"
#include "world/camera.h"
#include "world/scene_world.h"

ProjectilePool* gProjectiles = nullptr;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kShellSpeed = 1000.0f;
constexpr float kMissileTopSpeed = 400.0f;
constexpr float kMissileTurnRate = 1.2f;
constexpr float kMissileAcceleration = 200.0f;
constexpr float kFarAway = 1e12f;
constexpr float kShellReach = 15.0f;
constexpr float kNearCamera = 500.0f;
constexpr float kClimbDistance = 500.0f;
constexpr float kClimbHeight = 100.0f;
constexpr float kHitDistance = 20.0f;
constexpr float kFuseDistance = 100.0f;
constexpr float kFuseMiss = 50.0f;
constexpr float kFuseAge = 50.0f;
constexpr float kFlameOffset = -1.2f;
constexpr int kSpriteShellBurst = 6;
constexpr int kSpriteMissileBurst = 4;
constexpr int kSpriteFlame = 2;
// Cell ids looked at by one burst: a cell holds at most one pooled list.
constexpr int kCellIds = SceneWorld::kListWords;

Vector3 Minus(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Plus(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 Scaled(const Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The unit vector of v; a zero vector stays zero (a launch at its own
// position has no direction and must not divide by zero).
Vector3 UnitOrZero(const Vector3& v) {
  const float length = VectorLength(v);
  return length > 0.0f ? Scaled(v, 1.0f / length) : Vector3{};
}

float Asin(float v) { return std::asin(std::clamp(v, -1.0f, 1.0f)); }

// A truncated damage figure; a unit without armour (0 in its type) takes
// everything rather than an undefined conversion of infinity.
int32_t DamageOf(double raw) {
  if (!(raw > 0.0)) return 0;
  if (raw >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(raw);
}

bool NamedGroup(const SceneUnit& u) { return u.group && u.group->isNamed; }

void Burst(int set, const Vector3& at) {
  if (gSpriteEffects) gSpriteEffects->Spawn(set, at.x, at.y, at.z);
  UnitPlaySound(kSoundBurst, at);
}

// The missile's blow to its target unit: base 1000 for a named group, else
// 10000, times the given share, over the armour.
void MissileDamage(SceneUnit* target, double share) {
  if (!target || target->hitPoints <= 0) return;
  const double base = NamedGroup(*target) ? 1000.0 : 10000.0;
  target->TakeDamage(DamageOf(share * base / target->armour));
}

}  // namespace

ProjectilePool::ProjectilePool(int32_t capacity) : capacity(std::max(capacity, 0)) {}

int ProjectilePool::Init(plat::Device3D*) {
  kindCount = 2;
  active = std::make_unique<Projectile*[]>(static_cast<size_t>(capacity));
  freeStack = std::make_unique<Projectile*[]>(static_cast<size_t>(capacity));
  records_.clear();
  records_.reserve(static_cast<size_t>(capacity));
  for (int32_t i = 0; i < capacity; ++i) {
    records_.push_back(std::make_unique<Projectile>());
    freeStack[static_cast<size_t>(i)] = records_.back().get();
  }
  freeCount = capacity;
  activeCount = 0;

  // A double pyramid along x; nothing draws it (shells stay invisible).
  const ShellVertex v[5] = {{-0.8f, 0, 0, -1, 0, 0, 0, 0.5f},
                            {0, 0.1f, 0, 0, 1, 0, 0.5f, 0},
                            {0, -0.05f, -0.0866f, 0, -0.5f, -0.866f, 0.5f, 0.95f},
                            {0, -0.05f, 0.0866f, 0, -0.5f, 0.866f, 0.5f, 0.95f},
                            {0.8f, 0, 0, 1, 0, 0, 0.99f, 0.5f}};
  std::copy(std::begin(v), std::end(v), shellVertices);
  const uint16_t idx[18] = {0, 1, 2, 0, 2, 3, 0, 3, 1, 4, 1, 3, 4, 2, 1, 4, 3, 2};
  std::copy(std::begin(idx), std::end(idx), shellIndices);
  shellMaterial = plat::D3DMATERIAL{};
  shellMaterial.ambient = {0.2f, 0.2f, 0.2f, 0.22f};
  shellMaterial.emissive = {1.0f, 0.6f, 0.4f, 1.0f};
  shellMaterial.power = 540.0f;
  shellMaterial.rampSize = 16;
  return 0;
}

Projectile* ProjectilePool::Take(int32_t kind, const Vector3& from) {
  if (freeCount < 1 || freeCount > capacity || kind < 0 || kind >= kindCount) return nullptr;
  Projectile* p = freeStack[static_cast<size_t>(--freeCount)];
  p->position = from;
  p->kind = kind;
  p->previousDistance = kFarAway;
  active[static_cast<size_t>(activeCount++)] = p;
  return p;
}

namespace {

void MakeMissile(Projectile& p, float speed) {
  p.speed = speed;
  p.acceleration = kMissileAcceleration;
  p.maxSpeed = kMissileTopSpeed;
  p.turnRate = kMissileTurnRate;
}

}  // namespace

int ProjectilePool::LaunchAt(int32_t kind, const Vector3& from, const Vector3& to, float value) {
  Projectile* p = Take(kind, from);
  if (!p) return 0;
  p->targetPoint = to;
  p->targetHeight = to.y;
  p->targetUnit = nullptr;
  p->direction = UnitOrZero(Minus(to, from));
  if (kind == kProjectileShell) {
    p->maxSpeed = kShellSpeed;
    p->timer = value;
  } else {
    MakeMissile(*p, value);
    // Started like the other missile launches: no age, no flame yet.
    p->timer = p->flameTime = 0.0f;
  }
  return 0;
}

int ProjectilePool::LaunchHoming(int32_t kind, const Vector3& from, const Vector3& direction,
                                 SceneUnit* target, float value) {
  // A homing launch needs something to home on.
  if (!target) return 0;
  Projectile* p = Take(kind, from);
  if (!p) return 0;
  p->targetUnit = target;
  p->targetPoint = target->position;
  p->targetHeight = target->position.y;
  p->timer = p->flameTime = 0.0f;
  if (kind == kProjectileMissile) {
    MakeMissile(*p, value);
    p->direction = direction;
  } else {
    p->maxSpeed = kShellSpeed;
    p->direction = UnitOrZero(Minus(target->position, from));
  }
  return 0;
}

int ProjectilePool::LaunchAlong(int32_t kind, const Vector3& from, const Vector3& to,
                                const Vector3& direction, float value) {
  Projectile* p = Take(kind, from);
  if (!p) return 0;
  p->targetPoint = to;
  p->targetHeight = to.y;
  p->targetUnit = nullptr;
  p->timer = p->flameTime = 0.0f;
  p->direction = direction;
  if (kind == kProjectileMissile)
    MakeMissile(*p, value);
  else
    p->maxSpeed = kShellSpeed;
  return 0;
}

int ProjectilePool::UpdateAndDraw(plat::Device3D* device, float dt) {
  if (device) {
    device->SetLightState(plat::D3DLIGHTSTATE_MATERIAL, gSharedMaterialHandle);
    device->SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 0);
  }
  // One pass: finished records go back on the free stack, the others close
  // up in their launch order.
  int32_t kept = 0;
  for (int32_t i = 0; i < activeCount; ++i) {
    Projectile* p = active[static_cast<size_t>(i)];
    bool finished;
    if (p->kind == kProjectileShell) {
      finished = UpdateShell(*p, dt);
    } else {
      finished = UpdateMissile(*p, dt);
      if (p->visibility != 0 && device) DrawMissile(device, *p);
    }
    if (finished)
      freeStack[static_cast<size_t>(freeCount++)] = p;
    else
      active[static_cast<size_t>(kept++)] = p;
  }
  activeCount = kept;
  if (device) device->SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 1);
  return 0;
}

bool ProjectilePool::UpdateShell(Projectile& p, float dt) {
  p.timer -= dt;
  if (p.timer >= 0.0f) {
    p.position = Plus(p.position, Scaled(p.direction, p.maxSpeed * dt));
    return false;
  }
  p.position = p.targetPoint;
  p.visibility = InsideVisibleCells(p.position) ? 1 : 0;
  // The burst shows where the shell burst: beside an aircraft in the air as
  // well as on the ground, never at the terrain under an air burst.
  if (p.visibility) Burst(kSpriteShellBurst, p.position);
  ShellHitTest(p.position.x, p.position.y, p.position.z);
  return true;
}

bool ProjectilePool::UpdateMissile(Projectile& p, float dt) {
  // 1. How it is seen.
  if (!InsideVisibleCells(p.position)) {
    p.visibility = 0;
  } else {
    const Vector3 eye = gCamera ? gCamera->position : Vector3{};
    const float dx = p.position.x - eye.x, dz = p.position.z - eye.z;
    p.visibility = std::sqrt(dx * dx + dz * dz) > kNearCamera ? 1 : 2;
  }
  // 2-3. Follow the unit, age, speed up.
  SceneUnit* target = p.targetUnit;
  if (target) {
    p.targetPoint.x = target->position.x;
    p.targetPoint.z = target->position.z;
  }
  p.timer += dt;
  p.flameTime += dt;
  if (p.speed < p.maxSpeed) p.speed += dt * p.acceleration;
  // 4-5. The next position and the height to aim at: above the target
  // while far, at it when near.
  const Vector3 next = Plus(p.position, Scaled(p.direction, p.speed * dt));
  const float distance = VectorLength(Minus(p.targetPoint, next)) + 0.001f;
  const float aimHeight = target ? target->position.y : p.targetHeight;
  p.targetPoint.y =
      distance > kClimbDistance ? std::max(p.targetPoint.y, aimHeight + kClimbHeight) : aimHeight;
  // 6. A direct hit.
  if (distance < kHitDistance) {
    p.position = p.targetPoint;
    if (p.visibility) Burst(kSpriteMissileBurst, p.position);
    MissileDamage(target, 1.0 - 0.05 * distance);
    return true;
  }
  // 7. The proximity fuse, once it starts to miss or grows old.
  if ((distance > p.previousDistance && distance < kFuseDistance) || p.timer > kFuseAge) {
    const Vector3 s = UnitOrZero(Minus(next, p.position));
    const Vector3 w = UnitOrZero(Minus(next, p.targetPoint));
    if (distance * (1.0f - Dot(w, s)) < kFuseMiss) {
      p.position = p.targetPoint;
      if (p.visibility) Burst(kSpriteMissileBurst, p.position);
      MissileDamage(target, 1.0);
      return true;
    }
  }
  // 8. Into the ground: a burst there, whether seen or not, and no damage.
  if (gWorld.HeightAt(next.x, -next.z) > next.y) {
    p.position = next;
    Burst(kSpriteMissileBurst, p.position);
    return true;
  }
  // 9. Steer toward the target point at the turn rate, harder when fast.
  const Vector3 goal = Scaled(Minus(p.targetPoint, next), 1.0f / distance);
  const Vector3 error = Minus(goal, p.direction);
  const float m = VectorLength(error) + 0.001f;
  if (m < dt * p.turnRate) {
    p.direction = goal;
  } else {
    const Vector3 turned =
        Plus(p.direction, Scaled(error, p.turnRate * dt * p.speed * 0.0025f / m));
    p.direction = VectorLength(turned) > 0.0f ? UnitOrZero(turned) : goal;
  }
  // 10. Move on and face the flight direction.
  p.previousDistance = distance;
  p.position = next;
  const Vector3 d = p.direction;
  float yaw = Asin(d.z / std::sqrt(d.x * d.x + d.z * d.z + 0.0001f));
  if (d.x < 0.0f)
    yaw = kPi - yaw;
  else if (d.z < 0.0f)
    yaw += 2.0f * kPi;
  p.yaw = yaw;
  p.pitch = -Asin(d.y);
  p.roll = 0.0f;
  return false;
}

void ProjectilePool::DrawMissile(plat::Device3D* device, const Projectile& p) {
  device->SetLightState(plat::D3DLIGHTSTATE_MATERIAL, gSharedMaterialHandle);
  const Matrix4 turn = ConcatMatrices(MakeRotationY(p.yaw), MakeRotationZ(p.pitch));
  const Matrix4 world =
      ConcatMatrices(MakeTranslation(p.position.x, p.position.y, p.position.z), turn);
  device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD, world);
  if (p.visibility == 2 && gGroupDefs && gMeshTable)
    if (const ModelMesh* mesh = gMeshTable->Mesh(gGroupDefs->modelIndex[kModelAim9]))
      mesh->Draw(device, gSharedMaterialHandle);
  device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD,
                       ConcatMatrices(world, MakeTranslation(kFlameOffset, 0.0f, 0.0f)));
  if (gSpriteEffects) gSpriteEffects->DrawFan(device, kSpriteFlame, p.flameTime);
}

int ShellHitTest(float x, float y, float z) {
  const float cell = gWorld.cellSize;
  if (!(cell > 0.0f)) return 1;
  const float fc = x / cell, fr = -z / cell;
  // Outside the grid (or not a number): nothing to hit.
  if (!(fc >= 0.0f && fr >= 0.0f && fc < gWorld.GridColumns() && fr < gWorld.GridRows())) return 1;
  const int column = static_cast<int>(fc), row = static_cast<int>(fr);
  int32_t ids[kCellIds];
  const int n = gWorld.UnitsInCell(column, row, ids, kCellIds);
  const Vector3 at{x, y, z};
  for (int i = 0; i < n; ++i) {
    const int32_t id = ids[i];
    if (id < 1 || id > gWorld.unitCount || static_cast<size_t>(id) >= gWorld.units.size()) continue;
    SceneUnit* u = gWorld.units[static_cast<size_t>(id)];
    if (!u || u->hitPoints <= 0) continue;
    const float d = VectorLength(Minus(u->position, at));
    if (!(d < kShellReach)) continue;
    const double base = NamedGroup(*u) ? 30.0 : 300.0;
    u->TakeDamage(DamageOf(base / u->armour * (kShellReach - d)));
  }
  return 1;
}
