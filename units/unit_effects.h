#pragma once
// What the units hand to the effect objects of the scene: projectiles,
// sprite effects, smoke trails and flames, and sound. The projectile pool,
// the sprite effects and the trails fill their entries of gUnitEffects when
// they are made and clear them when they go; a null entry means the effect
// is not there and the unit goes on without it. Sound goes through the
// sound manager (unit_sound.cpp).
#include <cstdint>

#include "frame/matrix.h"

namespace plat {
class Device3D;
}
class SceneUnit;
class TrailEmitter;

// Sprite effect sets the units use.
constexpr int kSpriteMuzzleSmoke = 0;
constexpr int kSpriteMuzzleFlash = 2;
constexpr int kSpriteCrash = 4;
constexpr int kSpriteBurning = 5;
constexpr int kSpriteKill = 6;

// Sound rows the units use.
constexpr int kSoundGunOrCrash = 0;
constexpr int kSoundBurst = 1;
constexpr int kSoundMissileLaunch = 2;
constexpr int kSoundEngine = 3;

struct UnitEffectHooks {
  // A shell from a point to an aim point in the given flight time.
  void (*launchShell)(const SceneUnit& from, const Vector3& muzzle, const Vector3& aim,
                      float seconds) = nullptr;
  // A homing missile along a direction at a target unit.
  void (*launchHoming)(const SceneUnit& from, const Vector3& muzzle, const Vector3& direction,
                       SceneUnit* target, float speed) = nullptr;
  // A missile toward a point.
  void (*launchAlong)(const SceneUnit& from, const Vector3& muzzle, const Vector3& direction,
                      const Vector3& aim, float speed) = nullptr;
  void (*spawnSprite)(int set, const Vector3& at) = nullptr;
  // Draws with the device's current world matrix.
  void (*drawFan)(plat::Device3D* device, int set, float time) = nullptr;
  void (*drawFrame)(plat::Device3D* device, int set, float time) = nullptr;
  // A trail emitter for a unit's trail point, or null when the pool is spent.
  TrailEmitter* (*acquireEmitter)() = nullptr;
  void (*addTrailPoint)(TrailEmitter* emitter, const Vector3& point) = nullptr;
  // An afterburner flame of that size with the device's current world matrix.
  void (*drawFlame)(plat::Device3D* device, float size) = nullptr;
};
extern UnitEffectHooks gUnitEffects;

// Sound for the units; each does nothing while sound is off or missing.
void UnitPlaySound(int row, const Vector3& at);
// A voice id for the unit's engine loop, or 0.
int32_t UnitAcquireEngineVoice(const SceneUnit& owner);
void UnitPlayEngineVoice(int32_t voice, const Vector3& at, const Vector3& velocity);
void UnitReleaseEngineVoice(int32_t voice);
// Whether the settings have sound on.
bool UnitSoundEnabled();
