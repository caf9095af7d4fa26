#pragma once
// A unit on the terrain: identity, type, position and attitude, target, the
// figures of its aircraft type, hit points and its formation. SceneUnit
// itself is a vehicle that drives (or, airborne, flies low) toward its
// target; FlyingUnit (flying_unit.h) is the aircraft. The scene root owns
// the units, updates and draws them (world/unit_updates.cpp, unit_draw.cpp).
#include <cstdint>

#include "frame/matrix.h"

namespace plat {
class Device3D;
}
class AircraftType;
struct GroupInstance;
class ModelMesh;

// SceneUnit::stateFlags bits.
constexpr uint32_t kUnitUpdatedVisible = 0x01;  // in the visible cell range this frame
constexpr uint32_t kUnitHalted = 0x04;          // at its target, or down after being destroyed
constexpr uint32_t kUnitMuzzleFlash = 0x08;     // a muzzle flash to show
constexpr uint32_t kUnitDrawn = 0x10;           // drawn in the last frame
constexpr uint32_t kUnitOutOfGrid = 0x20;    // destroyed and out of the grid: no off-screen updates

// SceneUnit::weaponFlags bits.
constexpr uint32_t kWeaponGuns = 0x01;
constexpr uint32_t kWeaponMissiles = 0x02;
constexpr uint32_t kWeaponMachineGun = 0x04;
constexpr uint32_t kWeaponEngagesAir = 0x08;
constexpr uint32_t kWeaponBearingMove = 0x10;
constexpr uint32_t kWeaponTerrainAhead = 0x20;
constexpr uint32_t kWeaponCone = 0x40;

constexpr int32_t kUnitFullHitPoints = 1000;

// Unit pictures rendered this frame; the unit pass sets it to 0 before drawing.
extern int gImpostorRenders;

class SceneUnit {
 public:
  SceneUnit() = default;
  virtual ~SceneUnit() = default;
  // Advances the unit by the given time; 0.
  virtual int Update(float seconds);
  // Draws the unit, or leaves it undrawn; 0.
  virtual int Render(plat::Device3D* device);

  // Moves the unit at once: 1, or 0 when the grid refused its new cell.
  int SetPose(float x, float minY, float z, float newHeading);
  void ApplyTypeFigures();
  // Pushes the unit away from a close neighbour; 1.
  int IsAreaClear();
  int FireWeapons();
  int FireShell(float forward, float up);
  int FireMissile(float forward, float up, float elevation);
  int FireMachineGun(float forward, float up);
  int FireShellAtPoint(float forward, float up);
  int FireMissileAtPoint(float forward, float up, float elevation);
  int FireMachineGunAtPoint(float forward, float up);

  // The mesh the unit is drawn with (its modelIndex), or null.
  const ModelMesh* OwnMesh() const;
  // Takes hit points from the unit (already divided by armour); a kill
  // lowers the group's alive count. True when this damage destroyed it.
  bool TakeDamage(int32_t amount);

  int32_t id = 0;
  int32_t modelIndex = 0;
  const AircraftType* type = nullptr;
  uint32_t stateFlags = 0;
  int32_t airborne = 0;
  uint32_t weaponFlags = 0;
  uint32_t pilotFlags = 0;
  int32_t hitPoints = kUnitFullHitPoints;
  float armour = 10.0f;
  float range = 1000.0f;
  float clock = 0.0f;
  float ceiling = 0.0f;
  float cruiseSpeed = 10.0f;
  float rotorAngle = -1000.0f;
  Vector3 halfExtent{};
  Vector3 position{};
  float heading = 0.0f;
  float pitch = 0.0f;
  float radius = 0.0f;
  float roll = 0.0f;
  Vector3 previousPosition{};
  int32_t cellColumn = 0;
  int32_t cellRow = 0;
  Vector3 targetPoint{};
  float targetHeading = 0.0f;
  float speed = 10.0f;
  Vector3 velocity{};
  float turnRate = 0.5f;
  float rollRate = 0.0f;
  GroupInstance* group = nullptr;
  float muzzleOffset[2] = {};  // forward, up
  float flashTilt = 0.0f;
  int32_t impostorSlot = -1;

 protected:
  // Moves the unit's id from its grid cell to the cell of its position; on
  // refusal it goes back to the old cell with x and z from previousPosition.
  // False when refused. A position that is not finite never reaches the
  // grid: the unit is taken out instead.
  bool Refile();
  // Removes the unit from the grid and the scene's updates for good, with
  // one line on the error stream: it counts as destroyed.
  void TakeOut();
  // The fall and crash of a destroyed airborne unit; true once it is down.
  void SinkAndCrash(float dt);
  // Where a shot leaves the unit and the bearing check of a halted unit.
  bool Aim(const Vector3& aim, float forward, float up, bool atPosition, Vector3* muzzle);
};

// The world matrix of a unit's attitude: roll about x, then pitch about z,
// then heading about y, then the translation.
Matrix4 UnitWorldMatrix(float roll, float pitch, float heading, const Vector3& at);
// Whether a point lies inside the scene's visible cell rectangle (strictly):
// what is heard and shown of shots and bursts.
bool InsideVisibleCells(const Vector3& p);
// The grid cell of a world coordinate: far-off values stay far outside any
// grid and a value that is no number gives -1, never an undefined conversion.
int32_t GridCellOf(float coordinate);
// An angle difference taken into [-pi, pi] by one turn.
float WrapAngle(float difference);
// Turns current toward target by at most step; the turn made.
float TurnToward(float& current, float target, float step);
