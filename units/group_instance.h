#pragma once
// One formation on the terrain, made from a row of the group definition
// table: its own member units, its nested sub-groups, the route its leader
// follows, the enemy group it engages and the three enemy units its members
// shoot at. The group manager (group_manager.h) owns every instance; the
// units read the target fields and lower the alive count. Window thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "frame/matrix.h"

class SceneUnit;
namespace plat {
class Surface;
}

struct RoutePoint {
  float x = 0.0f, z = 0.0f;
};

struct GroupInstance {
  static constexpr int kMaxMemberUnits = 50;
  static constexpr int kMaxSubGroups = 15;
  static constexpr int kRoutePoints = 200;
  // Waypoints after point 0; a route never indexes past its last point.
  static constexpr int kMaxWaypoints = kRoutePoints - 1;
  static constexpr int kNameSize = 32;

  GroupInstance() = default;
  virtual ~GroupInstance();
  GroupInstance(const GroupInstance&) = delete;
  GroupInstance& operator=(const GroupInstance&) = delete;

  // Route following of a leader with members; a sub-group only keeps its
  // position and heading with its members (so that a save holds them); 0.
  int Update(float dt);
  // The position and heading of the first live own member, else of the
  // first sub-group.
  void FollowMembers();
  // Speeds members that lag behind their places up and those ahead down; 1.
  int KeepFormation(int useOwnDistance, float referenceDistance, float dt);
  // Every member's place around (x, y, z) facing heading becomes its target; 1.
  int SetFormationTarget(float x, float y, float z, float heading);
  // Moves the whole group there at once; 1.
  int MoveTo(float x, float z, float heading);
  // 1 when the waypoint was added, 0 when the route is full.
  int AppendWaypoint(float x, float z);
  // Writes the members (own units first, then each sub-group's, depth
  // first) into out, at most capacity of them, and returns how many; with a
  // null out returns memberCount plus the sub-groups' counts.
  int CollectMembers(SceneUnit** out, int capacity = 0) const;
  // The route (and, for the map's selected group, the line being edited or
  // the point target) and the selection box, into the map window's locked
  // pixels; a world point (x, z) is the pixel (x / cell - offsetX, -z / cell
  // - offsetY).
  void DrawRoute(plat::Surface* surface, void* pixels, int32_t bitsPerPixel, int32_t pitch,
                 int32_t offsetX, int32_t offsetY) const;
  void DrawSelection(plat::Surface* surface, void* pixels, int32_t bitsPerPixel, int32_t pitch,
                     int32_t offsetX, int32_t offsetY) const;
  // The unit of own member k (an index into the world's unit table), or null.
  SceneUnit* MemberUnit(int k) const;
  // The first member's unit: own member 0, else the first member of
  // sub-group 0 (one level down); null when neither has a unit.
  SceneUnit* FirstMemberUnit() const;

  int32_t recordSize = 2076;
  int32_t row = 0;             // definition row (id - 50000)
  int32_t isLeader = 0;        // 1 for a top-level group
  int32_t kind = 0;            // the first member's airborne word: non-zero for an air group
  int32_t side = 0;            // 1 or 2
  int32_t active = 1;          // 0 once no member is alive
  std::array<int32_t, kMaxMemberUnits> memberUnits{};  // unit-table indices, definition order
  std::array<RoutePoint, kRoutePoints> route{};  // point 0: where the route started
  int32_t routeLength = 0;     // waypoints after point 0
  int32_t routeCursor = 0;     // the route point being approached
  int32_t memberCount = 0;     // entries used in memberUnits
  int32_t totalMembers = 0;    // of this group and all its sub-groups
  int32_t aliveMembers = 0;    // lowered by every kill of a member
  int32_t subGroupCount = 0;
  std::array<int32_t, kMaxSubGroups> subGroups{};  // indices in the group manager
  float heading = 0.0f;
  float initialHeading = 0.0f;
  float leaderAttitude[2] = {};  // pitch and roll of the leading unit
  Vector3 position{};
  float lastTargetDistance = 0.0f;
  float range = 0.0f;          // engagement range
  Vector3 target{};            // the group's current target point
  float stuckTimer = 0.0f;     // seconds since the leading unit last took an aim point
  float baseSpeed = 0.0f;
  Vector3 targetPoint{};       // a point target set on the map
  int32_t hasTargetPoint = 0;
  GroupInstance* targetGroup = nullptr;  // the enemy group engaged
  GroupInstance* parent = nullptr;
  uint32_t flags = 0;          // the first member's weapon flags; bit 3: may engage air groups
  // Leader only: a copy of the first member's unit, outside the unit table,
  // whose target point follows the formation target.
  std::unique_ptr<SceneUnit> marker;
  // Leader only: every member's unit, this group's first, then each
  // sub-group's, depth first (totalMembers entries; unused ones null).
  std::vector<SceneUnit*> allMembers;
  SceneUnit* targetUnits[3] = {};  // the members shoot at the first
  int32_t isNamed = 0;         // named groups pick no targets and show their name
  char name[kNameSize] = {};
};
