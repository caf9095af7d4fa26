// The group manager: creating groups from their definitions, the per-frame
// update with the re-targeting of a window of leaders, the opening fleet and
// the scene's hooks. The group file is in group_file.cpp.
#include "units/group_manager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>

#include "frame/settings_store.h"
#include "platform/sys/random.h"
#include "units/group_definitions.h"
#include "units/group_local.h"
#include "units/scene_unit.h"
#include "units/tactical_map.h"
#include "world/map_object.h"
#include "world/scene_world.h"

// Builds groups from definition rows, updates them each frame, chooses whom the leaders engage,
// and sets up the opening fleet. CreateGroup takes a slot, spawns the row's units and calls itself
// for nested rows; a leader is then finished with a flat list of its members' units. That list is
// what Retarget later searches in an enemy group, so it must exist before the group is updated or
// engaged. Groups refer to sub-groups by slot index, while the leader list holds plain pointers to
// instances owned by the slots. The free functions at the end act on this one global manager and,
// apart from the one that creates it, do nothing when it is null.
GroupManager* gGroups = nullptr;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Target groups are looked for only this close, whatever a group's range.
constexpr float kEngageLimit = 3000.0f;
// The opening fleet's circle and its members' first targets.
constexpr float kFleetRadius = 1500.0f;
constexpr float kFleetTargetRadius = 1600.0f;
constexpr float kFleetTargetHeight = 3000.0f;

}  // namespace

// Both tables get their full size at once; Append then fills slots and does not grow them.
GroupManager::GroupManager() {
  instances.resize(static_cast<size_t>(capacity));
  leaders.assign(static_cast<size_t>(capacity), nullptr);
}

GroupManager::~GroupManager() = default;

// A null group ends the loop at once and gives -1, so empty slots are not mistaken for it.
int32_t GroupManager::IndexOf(const GroupInstance* group) const {
  for (int32_t i = 0; group && i < count; ++i)
    if (instances[static_cast<size_t>(i)].get() == group) return i;
  return -1;
}

// Null when the table is full. The slot owns the instance; the leader list only borrows the
// pointer.
GroupInstance* GroupManager::Append(bool leader) {
  if (count < 0 || count >= capacity || count >= static_cast<int32_t>(instances.size()))
    return nullptr;
  auto& slot = instances[static_cast<size_t>(count++)];
  slot = std::make_unique<GroupInstance>();
  if (leader && leaderCount >= 0 && leaderCount < static_cast<int32_t>(leaders.size()))
    leaders[static_cast<size_t>(leaderCount++)] = slot.get();
  return slot.get();
}

// Walks back from index, which works because a leader is appended before its sub-groups: with a
// leader in slot 4 and sub-groups in 5 and 6, index 6 gives slot 4.
GroupInstance* GroupManager::LeaderOf(int32_t index) const {
  for (int32_t i = std::min(index, count - 1); i >= 0; --i) {
    GroupInstance* g = instances[static_cast<size_t>(i)].get();
    if (g && g->isLeader) return g;
  }
  return nullptr;
}

// Needs the members attached and totalMembers set, so CreateGroup calls it last.
void GroupManager::FinishLeader(GroupInstance& g) {
  g.marker.reset();
  if (const SceneUnit* first = g.FirstMemberUnit()) {
    // Only the common unit part is kept: the marker is never updated or drawn.
    g.marker = std::make_unique<SceneUnit>(*first);
    g.flags = first->weaponFlags;
  }
  // Filled with null first, because members without a unit are skipped and leave the tail of the
  // list unused.
  g.allMembers.assign(static_cast<size_t>(std::max(g.totalMembers, 0)), nullptr);
  g.CollectMembers(g.allMembers.data(), static_cast<int>(g.allMembers.size()));
}

// names points to a cursor over zero-terminated type names packed one after another. Nested calls
// share that cursor, so names are used up in depth-first order across the whole group. Returns 0
// when the manager is full or no unit was spawned.
int GroupManager::CreateGroup(int leader, int row, float x, float z, float heading,
                              const char** names) {
  const int32_t index = count;
  GroupInstance* g = Append(leader != 0);
  if (!g) return 0;
  g->isLeader = leader ? 1 : 0;
  g->heading = g->initialHeading = heading;
  g->row = row;
  g->position = {x, GroundAt(x, z), z};
  g->target = {x, 0.0f, z};
  const GroupDefinitionTable* defs = gGroupDefs;
  const bool rowDefined = defs && defs->memberType && row >= 0 && row < kGroupRowCount;
  g->side = rowDefined ? defs->side[static_cast<size_t>(row)] : 0;
  // For a sub-group this searches back past its own slot, since isLeader is already 0 there. Units
  // are tied to this top group, not to the nested one.
  GroupInstance* top = leader ? g : LeaderOf(index);

  int subTotal = 0;
  for (int m = 0; rowDefined && m < GroupDefinitionTable::kMaxMembers; ++m) {
    const size_t r = static_cast<size_t>(row), mm = static_cast<size_t>(m);
    const int32_t type = defs->memberType[r][mm];
    if (type == -1) break;
    if (names && *names && **names == '\0') break;
    const FormationPlace p = PlaceOf(defs->memberX[r][mm], defs->memberZ[r][mm], heading);
    const float px = x + p.rx, pz = z + p.rz;
    if (type >= kFirstGroupId) {
      if (g->subGroupCount >= GroupInstance::kMaxSubGroups) continue;
      // Append hands out slots in order, so the sub-group will sit at the present count and its
      // own nested groups behind it. Whether count has grown shows if the slot was taken.
      const int32_t subIndex = count;
      CreateGroup(0, type - kFirstGroupId, px, pz, heading, names);
      GroupInstance* sub = count > subIndex ? At(subIndex) : nullptr;
      if (!sub) continue;  // the manager is full
      g->subGroups[static_cast<size_t>(g->subGroupCount++)] = subIndex;
      sub->parent = g;
      subTotal += sub->totalMembers;
      continue;
    }
    const char* name = names && *names ? *names : nullptr;
    // A refused unit keeps the name for the next member.
    if (!SpawnGroupMember(*g, top, type, px, pz, defs->memberY[r][mm], heading, name)) continue;
    // Steps over the name and its terminator: a two-letter name moves the cursor by 3.
    if (name) *names += std::strlen(name) + 1;
  }

  // A sub-group's total already contains its own nested groups: 3 own units and a sub-group
  // totalling 4 give 7.
  g->totalMembers = g->memberCount + subTotal;
  g->aliveMembers = g->totalMembers;
  // The slot stays in use, and a parent still links this empty sub-group, because it checks count
  // and not this result.
  if (g->totalMembers == 0) return 0;

  // Type, speed and range come from the first member. Without own units, a total above 0 means
  // there is at least one sub-group, so subGroups[0] is set.
  if (g->memberCount > 0) {
    if (const SceneUnit* u = g->MemberUnit(0)) {
      g->kind = u->airborne;
      g->baseSpeed = u->cruiseSpeed;
      g->range = u->range;
    }
  } else if (const GroupInstance* sub = At(g->subGroups[0])) {
    g->kind = sub->kind;
    g->baseSpeed = sub->baseSpeed;
    g->range = sub->range;
  }
  if (g->isLeader) FinishLeader(*g);
  return 1;
}

// Instances are updated first, so the distances measured in Retarget use this frame's positions.
int GroupManager::UpdateAll(float dt) {
  if (!enabled) return 0;
  for (int32_t i = 0; i < count; ++i)
    if (GroupInstance* g = instances[static_cast<size_t>(i)].get()) g->Update(dt);

  // Spreads the target search over several frames. With a window of 4 and 10 leaders, successive
  // calls handle 0 to 3, 4 to 7, 8 and 9, then start again at 0.
  const int32_t start = std::max(retargetCursor, 0);
  int32_t end = start + kRetargetWindow;
  if (end >= leaderCount) {
    end = leaderCount;
    retargetCursor = 0;
  } else {
    retargetCursor = end;
  }
  for (int32_t i = start; i < end; ++i) {
    GroupInstance* g = leaders[static_cast<size_t>(i)];
    if (g && !g->isNamed) Retarget(*g, dt);
  }
  return 0;
}

// Picks an enemy group first, then up to three live units in it. An inactive group skips the first
// part, and when no candidate is in range the earlier target group is kept.
void GroupManager::Retarget(GroupInstance& g, float dt) {
  if (g.active) {
    GroupInstance* air[kCandidateLimit];
    GroupInstance* ground[kCandidateLimit];
    float airDistance[kCandidateLimit], groundDistance[kCandidateLimit];
    int airCount = 0, groundCount = 0;
    const bool engagesAir = g.flags & kWeaponEngagesAir;
    for (int32_t i = 0; i < leaderCount; ++i) {
      GroupInstance* o = leaders[static_cast<size_t>(i)];
      if (!o || !o->active || o->side == g.side) continue;
      const float d = std::sqrt((o->position.x - g.position.x) * (o->position.x - g.position.x) +
                                (o->position.z - g.position.z) * (o->position.z - g.position.z));
      if (!(d < g.range && d < kEngageLimit)) continue;
      // An air group is passed over entirely when this group's weapons cannot engage air.
      if (engagesAir && o->kind) {
        air[airCount] = o, airDistance[airCount++] = d;
      } else if (o->kind == 0) {
        ground[groundCount] = o, groundDistance[groundCount++] = d;
      }
      // Stopping as soon as either list is full keeps the writes above inside the arrays; the
      // nearest is then chosen among those found so far.
      if (airCount == kCandidateLimit || groundCount == kCandidateLimit) break;
    }
    auto nearest = [](GroupInstance* const* list, const float* distance, int n) {
      int best = 0;
      for (int k = 1; k < n; ++k)
        if (distance[k] < distance[best]) best = k;
      return list[best];
    };
    // Air candidates come first, even when a ground group is closer.
    if (airCount > 0) g.targetGroup = nearest(air, airDistance, airCount);
    else if (groundCount > 0) g.targetGroup = nearest(ground, groundDistance, groundCount);
  }
  if (!g.targetGroup) return;

  GroupInstance& t = *g.targetGroup;
  const int n = std::min(t.totalMembers, static_cast<int>(t.allMembers.size()));
  // Marks the enemy group itself as dead, so other leaders stop considering it, and clears this
  // group's target units from the given one on.
  auto lostEveryMember = [&](int from) {
    t.aliveMembers = 0;
    t.active = 0;
    for (int j = from; j < 3; ++j) g.targetUnits[j] = nullptr;
  };
  // No members counts as no live member: nothing to take a modulo of.
  if (n <= 0) return lostEveryMember(0);
  auto alive = [&](int k) {
    SceneUnit* u = t.allMembers[static_cast<size_t>(k)];
    return u && u->hitPoints > 0 ? u : nullptr;
  };
  // The frame time serves as a varying start index. With dt 0.016 and 30 members, 48 modulo 30 is
  // 18, so the three searches start at members 18, 28 and 8.
  const double ticks = std::clamp(static_cast<double>(dt) * 3000.0, 0.0, 1.0e9);
  int64_t s = static_cast<int64_t>(ticks) % n;
  for (int j = 0; j < 3; ++j) {
    const int64_t p = s <= n ? s : s - n;
    SceneUnit* found = nullptr;
    // Searches from p to the end, then wraps round to the start. In a small group p can lie beyond
    // the end; the first loop then does nothing and the second covers the whole list.
    for (int64_t k = p; k < n && !found; ++k) found = alive(static_cast<int>(k));
    for (int64_t k = 0; k < std::min<int64_t>(p, n) && !found; ++k) found = alive(static_cast<int>(k));
    if (!found) return lostEveryMember(j);
    g.targetUnits[j] = found;
    s += 10;
  }
}

// The full-group check comes before the spawn, so no unit is created that the group could not
// record.
SceneUnit* SpawnGroupMember(GroupInstance& g, GroupInstance* top, int32_t type, float x, float z,
                            float dy, float heading, const char* typeName) {
  if (g.memberCount < 0 || g.memberCount >= GroupInstance::kMaxMemberUnits) return nullptr;
  const int32_t column = GridCellOf(x), row = GridCellOf(-z);
  if (!gWorld.SpawnUnit(column, row, type, typeName)) return nullptr;
  // A newly spawned unit is the last in the world's table, at index unitCount.
  SceneUnit& u = *gWorld.units[static_cast<size_t>(gWorld.unitCount)];
  const float ground = GroundAt(x, z);
  u.modelIndex = type;
  u.position = {x, ground, z};
  u.targetPoint = {x, ground + dy + 50.0f, z};
  u.previousPosition.x = x;
  u.previousPosition.z = z;
  u.ApplyTypeFigures();
  u.cellColumn = column;
  u.cellRow = row;
  u.clock = 0.0f;
  u.heading = u.targetHeading = heading;
  u.group = top;
  // MemberUnit uses this id as an index into the unit table, so the two must agree.
  g.memberUnits[static_cast<size_t>(g.memberCount++)] = u.id;
  return &u;
}

void CreateInitialFleet() {
  GroupManager* groups = gGroups;
  if (!groups) return;
  const int64_t columns = gWorld.GridColumns(), rows = gWorld.GridRows();
  // Multiplying before dividing keeps the fraction, in 64 bits. A grid of 100 columns gives cells
  // 10 to 90, keeping the fleet's centre 10 cells from the edge.
  const int64_t gx = plat::Rand() * (columns - 20) / plat::kRandMax + 10;
  const int64_t gz = plat::Rand() * (rows - 20) / plat::kRandMax + 10;
  const float cell = gWorld.cellSize;
  const float x = static_cast<float>(gx) * cell, z = -(static_cast<float>(gz) * cell);
  if (groups->count >= groups->capacity - 20) return;

  // Without settings the list is empty: a null list would mean default types.
  const char* list = gSettings ? gSettings->GetAircraftOrder(3) : nullptr;
  const char* cursor = list ? list : "";
  const int32_t index = groups->count;
  if (gTacticalMap) gTacticalMap->selectedGroup = index;
  const int row = gGroupDefs ? gGroupDefs->groupIds[kFleetDefinitionSlot] - kFirstGroupId
                             : kFleetDefinitionSlot;
  groups->CreateGroup(1, row, x, z, 0.0f, &cursor);
  GroupInstance* g = groups->At(index);
  if (!g) return;
  if (g->aliveMembers <= 0 && gTacticalMap) gTacticalMap->selectedGroup = -1;

  const int n = std::min(g->aliveMembers, static_cast<int>(g->allMembers.size()));
  float highest = -FLT_MAX;
  // Spreads the units evenly on a circle: four of them stand at 0, 90, 180 and 270 degrees.
  // Heading a + pi and the negated velocity point to the centre, while the first target lies 100
  // further out than the unit.
  for (int j = 0; j < n; ++j) {
    SceneUnit* u = g->allMembers[static_cast<size_t>(j)];
    if (!u) continue;
    const float a = static_cast<float>(j) * 2.0f * kPi / static_cast<float>(n);
    const float c = std::cos(a), s = std::sin(a);
    highest = std::max(highest, GroundAt(x + kFleetRadius * c, z + kFleetRadius * s));
    u->SetPose(x + kFleetRadius * c, highest, z + kFleetRadius * s, a + kPi);
    u->velocity = {-c * u->speed, 0.0f, -s * u->speed};
    u->pitch = 0.01f * static_cast<float>(j);
    u->targetPoint = {x + kFleetTargetRadius * c, kFleetTargetHeight, z + kFleetTargetRadius * s};
  }
  // highest was still growing during the first loop, so earlier units may sit lower; this second
  // pass brings them to one height above the highest ground found.
  for (int j = 0; j < n; ++j)
    if (SceneUnit* u = g->allMembers[static_cast<size_t>(j)]) u->position.y = highest;

  // Map object ids start at 1. The objects become waypoints in id order, and once the route is
  // full AppendWaypoint ignores the rest.
  for (int32_t i = 1; i <= gWorld.mapObjectCount; ++i)
    if (const MapObject* o = gWorld.MapObjectById(i)) g->AppendWaypoint(o->position.x, o->position.z);
}

// Deleting the earlier manager destroys its groups, so group pointers held by units become invalid
// here.
void MakeGroupManager() {
  delete gGroups;
  gGroups = new GroupManager;
}

// The null lets the functions below, and the sub-group lookups in GroupInstance, see that no
// manager exists.
void DeleteGroupManager() {
  delete gGroups;
  gGroups = nullptr;
}

void LoadGroups() {
  if (gGroups) gGroups->Load();
}

void SaveGroups() {
  if (gGroups) gGroups->Save();
}

void UpdateGroups(float seconds) {
  if (gGroups) gGroups->UpdateAll(seconds);
}
