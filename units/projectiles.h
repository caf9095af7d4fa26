#pragma once
// Shells and missiles in flight: a fixed pool of records handed out from a
// free stack and kept in launch order. A shell flies straight for the flight
// time it was given and bursts at its aim point, hurting the units of that
// point's grid cell; a missile speeds up, steers at its target point or
// unit and bursts on a hit, by its proximity fuse or on the ground. Nothing
// is allocated after Init. Window thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "frame/matrix.h"
#include "platform/gfx/device.h"

namespace plat {
class Device3D;
}
class SceneUnit;

constexpr int32_t kProjectileShell = 0;
constexpr int32_t kProjectileMissile = 1;
constexpr int32_t kProjectileCapacity = 2000;

struct Projectile {
  virtual ~Projectile() = default;

  int32_t kind = kProjectileShell;
  float maxSpeed = 0.0f;
  float turnRate = 0.0f;
  float acceleration = 0.0f;
  float timer = 0.0f;  // shell: flight time left; missile: age (seconds)
  float previousDistance = 0.0f;
  float flameTime = 0.0f;
  float speed = 0.0f;
  SceneUnit* targetUnit = nullptr;
  Vector3 position{};
  Vector3 targetPoint{};
  Vector3 direction{};
  float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
  float targetHeight = 0.0f;
  // 0 outside the visible cells; 1 inside; a missile within 500 units of
  // the camera (horizontally) 2.
  int32_t visibility = 0;
};

// The vertex of the shell model: position, normal, one texture pair.
struct ShellVertex {
  float x, y, z, nx, ny, nz, u, v;
};

class ProjectilePool {
 public:
  explicit ProjectilePool(int32_t capacity = kProjectileCapacity);
  virtual ~ProjectilePool() = default;
  ProjectilePool(const ProjectilePool&) = delete;
  ProjectilePool& operator=(const ProjectilePool&) = delete;

  // Makes the records, fills the free stack and builds the shell model; 0.
  int Init(plat::Device3D* device);
  // Moves every projectile by dt seconds, bursts the finished ones and
  // draws the missiles in view; 0.
  int UpdateAndDraw(plat::Device3D* device, float dt);

  // Each returns 0 whether or not a projectile left (the pool may be spent,
  // or the kind unknown).
  int LaunchAt(int32_t kind, const Vector3& from, const Vector3& to, float value);
  int LaunchHoming(int32_t kind, const Vector3& from, const Vector3& direction, SceneUnit* target,
                   float value);
  int LaunchAlong(int32_t kind, const Vector3& from, const Vector3& to, const Vector3& direction,
                  float value);

  int32_t kindCount = 0;
  std::unique_ptr<Projectile*[]> active;     // in launch order
  std::unique_ptr<Projectile*[]> freeStack;  // the last entry is taken first
  int32_t freeCount = 0;
  int32_t activeCount = 0;
  int32_t capacity = 0;
  ShellVertex shellVertices[5] = {};
  plat::D3DMATERIAL shellMaterial{};
  uint16_t shellIndices[18] = {};

 private:
  // A record off the free stack with kind and position set, appended to
  // the active list; null when none can be launched.
  Projectile* Take(int32_t kind, const Vector3& from);
  // True when the projectile is finished.
  bool UpdateShell(Projectile& p, float dt);
  bool UpdateMissile(Projectile& p, float dt);
  void DrawMissile(plat::Device3D* device, const Projectile& p);

  std::vector<std::unique_ptr<Projectile>> records_;
};

extern ProjectilePool* gProjectiles;

// The damage of a shell burst at (x, y, z) to the units of its grid cell; 1.
int ShellHitTest(float x, float y, float z);
