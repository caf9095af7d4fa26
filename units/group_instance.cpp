// A group's own work: route following of a leader, keeping the members'
// speeds in formation, formation places as targets, moving the whole group,
// the route and the member list.
#include "units/group_instance.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/sys/random.h"
#include "units/formation_patterns.h"
#include "units/group_definitions.h"
#include "units/group_local.h"
#include "units/group_manager.h"
#include "units/scene_unit.h"
#include "world/scene_world.h"

namespace {

// Waypoints stay this far inside the terrain's edges.
constexpr float kRouteMargin = 4000.0f;

// Distance in the ground plane: height is left out, so a unit flying high over a waypoint can
// still count as having reached it.
float Horizontal(float dx, float dz) { return std::sqrt(dx * dx + dz * dz); }

}  // namespace

// A heading of pi/2 leaves the offsets unturned. At heading 0 the cosine is 0 and the sine -1, so
// dx 10, dz 30 becomes rx 30, rz -10: "ahead" then points along +x.
FormationPlace PlaceOf(float dx, float dz, float heading) {
  const float a = heading - std::numbers::pi_v<float> / 2.0f;
  const float c = std::cos(a), s = std::sin(a);
  return {dx * c - dz * s, dz * c + dx * s};
}

// The height map's second axis runs opposite to world z, hence the minus; callers pass plain world
// coordinates.
float GroundAt(float x, float z) { return gWorld.HeightAt(x, -z); }

// Defined here, where SceneUnit is a complete type: the header only forward-declares it, and
// unique_ptr needs the full type to delete the marker.
GroupInstance::~GroupInstance() = default;

// Unit indices start at 1, so a zeroed entry gives null. Callers must expect null even for k below
// memberCount.
SceneUnit* GroupInstance::MemberUnit(int k) const {
  if (k < 0 || k >= std::min(memberCount, kMaxMemberUnits)) return nullptr;
  const int32_t index = memberUnits[static_cast<size_t>(k)];
  if (index < 1 || index > gWorld.unitCount || index >= static_cast<int32_t>(gWorld.units.size()))
    return nullptr;
  return gWorld.units[static_cast<size_t>(index)];
}

SceneUnit* GroupInstance::FirstMemberUnit() const {
  if (memberCount > 0) return MemberUnit(0);
  const GroupInstance* sub = subGroupCount > 0 && gGroups ? gGroups->At(subGroups[0]) : nullptr;
  return sub && sub->memberCount > 0 ? sub->MemberUnit(0) : nullptr;
}

int GroupInstance::CollectMembers(SceneUnit** out, int capacity) const {
  const int subs = std::clamp(subGroupCount, 0, kMaxSubGroups);
  int n = 0;
  // The count includes entries without a unit while the fill below skips them, so a fill can
  // return fewer than the count.
  if (!out) {
    n = std::clamp(memberCount, 0, kMaxMemberUnits);
    for (int j = 0; j < subs; ++j)
      if (const GroupInstance* sub = gGroups ? gGroups->At(subGroups[j]) : nullptr)
        n += sub->CollectMembers(nullptr);
    return n;
  }
  for (int k = 0; k < memberCount && n < capacity; ++k)
    if (SceneUnit* u = MemberUnit(k)) out[n++] = u;
  // Sub-groups write behind what is already there, within the room left: with capacity 7 and 3 own
  // units, the first gets out + 3 and room for 4.
  for (int j = 0; j < subs && n < capacity; ++j)
    if (const GroupInstance* sub = gGroups ? gGroups->At(subGroups[j]) : nullptr)
      n += sub->CollectMembers(out + n, capacity - n);
  return n;
}

void GroupInstance::FollowMembers() {
  for (int k = 0; k < std::min(memberCount, kMaxMemberUnits); ++k) {
    const SceneUnit* u = MemberUnit(k);
    if (!u || u->hitPoints <= 0) continue;
    position = u->position;
    heading = u->heading;
    return;
  }
  // No live unit of its own: where its first sub-group is (that one follows
  // in this same pass, after its parent).
  if (const GroupInstance* sub = subGroupCount > 0 && gGroups ? gGroups->At(subGroups[0]) : nullptr) {
    position = sub->position;
    heading = sub->heading;
  }
}

int GroupInstance::AppendWaypoint(float x, float z) {
  if (routeLength >= kMaxWaypoints || routeLength < 0) return 0;
  // The first waypoint also fixes point 0 at the group's present position and lands in slot 1.
  // Slot 199 is the last one used, which just fits the array.
  if (routeLength == 0) route[0] = {position.x, position.z};
  route[static_cast<size_t>(++routeLength)] = {x, z};
  return 1;
}

int GroupInstance::KeepFormation(int useOwnDistance, float referenceDistance, float dt) {
  // Sub-groups are called with 0 and take over the leader's distance, so the whole formation is
  // measured against one reference.
  if (useOwnDistance)
    referenceDistance = VectorLength({target.x - position.x, target.y - position.y,
                                      target.z - position.z});
  for (int k = 0; k < memberCount; ++k) {
    SceneUnit* u = MemberUnit(k);
    if (!u) continue;
    const Vector3 d{u->targetPoint.x - u->position.x, u->targetPoint.y - u->position.y,
                    u->targetPoint.z - u->position.z};
    // Positive when the member has further to go than the reference, meaning it lags and must
    // speed up.
    const float error = std::clamp(VectorLength(d) - referenceDistance, -1000.0f, 1000.0f);
    const float base = u->cruiseSpeed;
    // With dt 0.1, an error of 1000 and speed and cruise speed both 100, the speed rises to 100.5;
    // the limits of 70 and 130 leave it alone, and the pull of 1% back towards cruise speed makes
    // it 100.495.
    u->speed *= 1.0f + error * (dt * 0.05f) * 0.001f;
    u->speed = std::min(std::max(u->speed, 0.7f * base), 1.3f * base);
    const float r = dt * 0.1f;
    u->speed = (1.0f - r) * u->speed + r * base;
  }
  for (int j = 0; j < std::clamp(subGroupCount, 0, kMaxSubGroups); ++j)
    if (GroupInstance* sub = gGroups ? gGroups->At(subGroups[j]) : nullptr)
      sub->KeepFormation(0, referenceDistance, dt);
  return 1;
}

int GroupInstance::SetFormationTarget(float x, float y, float z, float heading) {
  if (isLeader && marker) marker->targetPoint = {x, y, z};
  target = {x, y, z};
  int k = 0, j = 0;
  // Row entries are paired by order: the k-th model entry goes with memberUnits[k], the j-th
  // nested one with subGroups[j]. Both counters advance even when nothing is found there.
  ForEachDefinitionMember(row, [&](int32_t type, float dx, float dy, float dz) {
    const FormationPlace p = PlaceOf(dx, dz, heading);
    if (type >= kFirstGroupId) {
      if (j < subGroupCount && j < kMaxSubGroups) {
        if (GroupInstance* sub = gGroups ? gGroups->At(subGroups[j]) : nullptr)
          sub->SetFormationTarget(x + p.rx, y + dy, z + p.rz, heading);
      }
      ++j;
    } else {
      // The terrain height is added here, at the unit's own place, so y is a height above ground
      // and nested calls pass it on without adding ground.
      if (SceneUnit* u = k < memberCount ? MemberUnit(k) : nullptr)
        u->targetPoint = {x + p.rx, y + dy + GroundAt(x + p.rx, z + p.rz) + u->ceiling, z + p.rz};
      ++k;
    }
  });
  // The group's target moves from the formation's centre to its first member's place. This must
  // follow the loop, which sets the places read here; y keeps the value passed in.
  if (memberCount > 0) {
    if (const SceneUnit* u = MemberUnit(0)) target.x = u->targetPoint.x, target.z = u->targetPoint.z;
  } else if (const GroupInstance* sub =
                 subGroupCount > 0 && gGroups ? gGroups->At(subGroups[0]) : nullptr) {
    target.x = sub->target.x, target.z = sub->target.z;
  }
  return 1;
}

// Places units and sub-groups from the same row offsets as SetFormationTarget, but ignores the
// vertical offset. The route is not changed.
int GroupInstance::MoveTo(float x, float z, float newHeading) {
  heading = initialHeading = newHeading;
  const float ground = GroundAt(x, z);
  position = {x, ground, z};
  target = {x, ground, z};
  int k = 0, j = 0;
  ForEachDefinitionMember(row, [&](int32_t type, float dx, float, float dz) {
    const FormationPlace p = PlaceOf(dx, dz, newHeading);
    if (type >= kFirstGroupId) {
      if (j < subGroupCount && j < kMaxSubGroups) {
        if (GroupInstance* sub = gGroups ? gGroups->At(subGroups[j]) : nullptr)
          sub->MoveTo(x + p.rx, z + p.rz, newHeading);
      }
      ++j;
    } else {
      if (SceneUnit* u = k < memberCount ? MemberUnit(k) : nullptr)
        u->SetPose(x + p.rx, 0.0f, z + p.rz, newHeading);
      ++k;
    }
  });
  return 1;
}

// A leader first makes sure it has a route, then adjusts speeds, copies its state from the lead
// unit, and hands out new targets only when that unit needs another aim point.
int GroupInstance::Update(float dt) {
  if (!isLeader) {
    FollowMembers();
    return 0;
  }
  if (totalMembers <= 0) return 0;
  stuckTimer += dt;
  // A route may hold 199 waypoints after point 0; anything else starts over.
  if (routeLength > kMaxWaypoints || routeLength < 0 || routeCursor > routeLength ||
      routeCursor < 0)
    routeLength = routeCursor = 0;

  // Picks a random waypoint around the group. pz is worked out as -z, so that both axes are
  // limited to positive ranges, and is negated again when stored.
  if (routeLength < 1) {
    const float cell = gWorld.cellSize;
    const float extentX = cell * static_cast<float>(gWorld.GridColumns()) - kRouteMargin;
    const float extentZ = cell * static_cast<float>(gWorld.GridRows()) - kRouteMargin;
    float px = static_cast<float>(plat::Rand() - 16383) * 0.9f + position.x;
    float pz = static_cast<float>(plat::Rand() - 16383) * 0.9f - position.z;
    if (px > extentX) px = extentX;
    else if (px < kRouteMargin) px = kRouteMargin;
    if (pz > extentZ) pz = extentZ;
    else if (pz < kRouteMargin) pz = kRouteMargin;
    AppendWaypoint(px, -pz);
  }

  // Runs before position and target are refreshed below, so the reference distance uses the values
  // left by earlier calls.
  KeepFormation(1, 0.0f, dt);

  SceneUnit* lead = allMembers.empty() ? nullptr : allMembers[0];
  if (!lead) return 0;
  position = lead->position;
  heading = lead->heading;
  leaderAttitude[0] = lead->pitch;
  leaderAttitude[1] = lead->roll;
  target = lead->targetPoint;

  if (routeLength == 0) return 0;
  const int c = routeCursor;
  const RoutePoint& point = route[static_cast<size_t>(c)];
  const float d = Horizontal(point.x - lead->position.x, point.z - lead->position.z);
  // With baseSpeed 100, a waypoint counts as reached within 500 and aim points are set about 1000
  // ahead.
  const float near = 5.0f * baseSpeed, far = 10.0f * baseSpeed;

  float ax, az;
  if (d < near) {
    stuckTimer = 0.0f;
    // Past the last waypoint the cursor exceeds routeLength. The next call sees that, clears the
    // route and draws a random waypoint, so the group keeps moving.
    if (++routeCursor > routeLength) return 0;
    const RoutePoint& next = route[static_cast<size_t>(routeCursor)];
    const float vx = next.x - point.x, vz = next.z - point.z;
    // The 0.01 avoids dividing by zero when two points coincide. With far 1000, a leg of 5000
    // gives t 0.2 and an aim 1000 along it; a leg of 1000 gives nearly 1 and aims at its end.
    const float t = far / (Horizontal(vx, vz) + 0.01f);
    if (t < 0.8f) ax = point.x + t * vx, az = point.z + t * vz;
    else ax = next.x, az = next.z;
  } else {
    const float e = Horizontal(lead->targetPoint.x - lead->position.x,
                               lead->targetPoint.z - lead->position.z);
    // A new aim is due when the lead unit is close to the present one, or when 60 seconds have
    // passed without a new aim and it is now moving away from it.
    const bool newAim = e < near || (stuckTimer > 60.0f && e > lastTargetDistance);
    lastTargetDistance = e;
    if (!newAim) return 0;
    stuckTimer = 0.0f;
    // With far 1000, a waypoint 3000 away is approached through an aim point 1000 ahead, while one
    // 1500 away is aimed at directly.
    if (d > 2.0f * far) {
      const float wx = point.x - position.x, wz = point.z - position.z;
      const float t = far / (Horizontal(wx, wz) + 0.01f);
      if (t < 0.5f) ax = position.x + t * wx, az = position.z + t * wz;
      else ax = point.x, az = point.z;
    } else {
      ax = point.x, az = point.z;
    }
  }

  const float h = GroundAt(ax, az);
  lead->targetPoint = {ax, h + 20.0f, az};
  const int n = std::min(aliveMembers, static_cast<int>(allMembers.size()));
  ArrangeFormationTargets(ax, h, az, allMembers.data(), std::max(n, 0));
  return 0;
}
