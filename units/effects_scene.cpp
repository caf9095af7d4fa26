// Making and deleting the effect objects of the scene, and the entries of
// the units' effect table they serve.
#include "units/projectiles.h"
#include "units/scene_unit.h"
#include "units/sprite_effects.h"
#include "units/trail_effects.h"
#include "units/unit_effects.h"
#include "units/unit_scene.h"

// Each Make function replaces a global effect object, initialises it and fills the gUnitEffects
// entries that lead to it; its Delete counterpart empties those entries and frees the object. The
// entries capture nothing and read the global at call time, so they follow a replaced object
// without being tied to the old one. Making twice is fine, since delete does nothing on null and
// frees an earlier object. FlyingUnit tests an entry for null before calling it, so a deleted
// effect is simply left out.
void MakeSpriteEffects(plat::Device3D* device) {
  delete gSpriteEffects;
  gSpriteEffects = new SpriteEffects;
  gSpriteEffects->Init(device);
  gUnitEffects.spawnSprite = [](int set, const Vector3& at) {
    if (gSpriteEffects) gSpriteEffects->Spawn(set, at.x, at.y, at.z);
  };
  gUnitEffects.drawFan = [](plat::Device3D* device, int set, float time) {
    if (gSpriteEffects) gSpriteEffects->DrawFan(device, set, time);
  };
  gUnitEffects.drawFrame = [](plat::Device3D* device, int set, float time) {
    if (gSpriteEffects) gSpriteEffects->DrawFrame(device, set, time);
  };
}

// Empties the entries before freeing the object, so a caller that tests them cannot be led to a
// deleted one.
void DeleteSpriteEffects() {
  gUnitEffects.spawnSprite = nullptr;
  gUnitEffects.drawFan = nullptr;
  gUnitEffects.drawFrame = nullptr;
  delete gSpriteEffects;
  gSpriteEffects = nullptr;
}

void MakeProjectiles(plat::Device3D* device) {
  delete gProjectiles;
  gProjectiles = new ProjectilePool(kProjectileCapacity);
  gProjectiles->Init(device);
  gUnitEffects.launchShell = [](const SceneUnit&, const Vector3& muzzle, const Vector3& aim,
                                float seconds) {
    if (gProjectiles) gProjectiles->LaunchAt(kProjectileShell, muzzle, aim, seconds);
  };
  gUnitEffects.launchHoming = [](const SceneUnit&, const Vector3& muzzle,
                                 const Vector3& direction, SceneUnit* target, float speed) {
    if (gProjectiles) gProjectiles->LaunchHoming(kProjectileMissile, muzzle, direction, target, speed);
  };
  gUnitEffects.launchAlong = [](const SceneUnit&, const Vector3& muzzle, const Vector3& direction,
                                const Vector3& aim, float speed) {
    // The entry takes direction before aim, but LaunchAlong takes aim first. Both are Vector3, so
    // the compiler would not notice a mix-up.
    if (gProjectiles) gProjectiles->LaunchAlong(kProjectileMissile, muzzle, aim, direction, speed);
  };
}

void DeleteProjectiles() {
  gUnitEffects.launchShell = nullptr;
  gUnitEffects.launchHoming = nullptr;
  gUnitEffects.launchAlong = nullptr;
  delete gProjectiles;
  gProjectiles = nullptr;
}

void MakeTrails(int trailLength) {
  delete gTrails;
  gTrails = new TrailEffects;
  gTrails->Init(trailLength);
  gUnitEffects.acquireEmitter = []() -> TrailEmitter* {
    // A null result leaves the unit's trail slot empty, and FlyingUnit::CommonSteps asks again on
    // its next update.
    return gTrails ? gTrails->AcquireEmitter() : nullptr;
  };
  gUnitEffects.addTrailPoint = [](TrailEmitter* emitter, const Vector3& point) {
    if (emitter) emitter->AddPoint(point.x, point.y, point.z);
  };
  gUnitEffects.drawFlame = [](plat::Device3D* device, float size) {
    if (gTrails) gTrails->DrawFlame(device, size);
  };
}

void DeleteTrails() {
  gUnitEffects.acquireEmitter = nullptr;
  gUnitEffects.addTrailPoint = nullptr;
  gUnitEffects.drawFlame = nullptr;
  delete gTrails;
  gTrails = nullptr;
}
