// The group file maps\spgroups.nck: the manager's image and every group's
// image, little-endian at fixed offsets, pointer words written as 0 and
// ignored on reading.
//
// Units are not saved and the file is read before any unit exists, so the
// unit indices a group image holds name nothing but whether the member was
// there: saving writes 0 for a member that was destroyed. Loading therefore
// respawns each group's own live members from its definition at their
// formation places around its saved position and heading, and keeps the
// rest of the saved state: tree, route, heading, point target, name. A
// group saved as a ground group (its kind word 0) gets ground vehicles, of
// the loaded ground type drawn with each member's model, standing on the
// ground; an air group gets the settings' aircraft in their listed order,
// round again as often as needed (the file does not say which types they
// were), in the air at the group's saved height; without a list they are of
// the default type.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/settings_store.h"
#include "platform/sys/byte_reader.h"
#include "units/aircraft_types.h"
#include "platform/sys/paths.h"
#include "units/group_definitions.h"
#include "units/group_local.h"
#include "units/group_manager.h"
#include "units/scene_unit.h"
#include "world/scene_world.h"

namespace {

// Offsets in a group's image.
constexpr size_t kRecordSizeAt = 4, kRowAt = 8, kIsLeaderAt = 16, kKindAt = 20, kSideAt = 24,
                 kActiveAt = 28, kMemberUnitsAt = 40, kRouteAt = 240, kRouteLengthAt = 1840,
                 kRouteCursorAt = 1844, kMemberCountAt = 1852, kTotalMembersAt = 1856,
                 kAliveMembersAt = 1860, kSubGroupCountAt = 1864, kSubGroupsAt = 1868,
                 kHeadingAt = 1928, kInitialHeadingAt = 1932, kAttitudeAt = 1936,
                 kPositionAt = 1944, kLastTargetDistanceAt = 1956, kRangeAt = 1960,
                 kTargetAt = 1964, kStuckTimerAt = 1976, kBaseSpeedAt = 1980,
                 kReservedOneAt = 1984, kTargetPointAt = 1988, kHasTargetPointAt = 2000,
                 kFlagsAt = 2012, kIsNamedAt = 2036, kNameAt = 2044;
// Offsets in the file of the manager's fields.
constexpr size_t kCountAt = 8, kLeaderCountAt = 12, kCapacityAt = 16, kEnabledAt = 24,
                 kRetargetCursorAt = 36;

class ImageWriter {
 public:
  explicit ImageWriter(std::vector<uint8_t>& out) : out_(out) {}
  void U32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out_[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  }
  void I32(size_t at, int32_t v) { U32(at, static_cast<uint32_t>(v)); }
  void F32(size_t at, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(at, bits);
  }
  void Vec(size_t at, const Vector3& v) {
    F32(at, v.x), F32(at + 4, v.y), F32(at + 8, v.z);
  }

 private:
  std::vector<uint8_t>& out_;
};

// What a group's image holds that loading uses.
struct GroupImage {
  int32_t recordSize, row, isLeader, kind, side, active;
  int32_t routeLength, routeCursor, memberCount, subGroupCount;
  int32_t memberUnits[GroupInstance::kMaxMemberUnits];
  int32_t subGroups[GroupInstance::kMaxSubGroups];
  RoutePoint route[GroupInstance::kRoutePoints];
  float heading, initialHeading, attitude[2];
  Vector3 position;
  float lastTargetDistance, range;
  Vector3 target;
  float stuckTimer, baseSpeed;
  Vector3 targetPoint;
  int32_t hasTargetPoint;
  uint32_t flags;
  int32_t isNamed;
  char name[GroupInstance::kNameSize];
};

class ImageReader {
 public:
  ImageReader(const uint8_t* data, size_t size) : r_(data, size) {}
  int32_t I32(size_t at) {
    int32_t v = 0;
    r_.Seek(at);
    r_.ReadI32(v);
    return v;
  }
  uint32_t U32(size_t at) { return static_cast<uint32_t>(I32(at)); }
  float F32(size_t at) {
    float v = 0.0f;
    r_.Seek(at);
    r_.ReadF32(v);
    return v;
  }
  Vector3 Vec(size_t at) { return {F32(at), F32(at + 4), F32(at + 8)}; }
  void Bytes(size_t at, void* out, size_t n) {
    r_.Seek(at);
    r_.ReadBytes(out, n);
  }
  bool Failed() const { return r_.Failed(); }

 private:
  plat::ByteReader r_;
};

bool Finite(float v) { return std::isfinite(v); }
bool Finite(const Vector3& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }

GroupImage ReadGroupImage(const uint8_t* at) {
  ImageReader r(at, kGroupInstanceImageSize);
  GroupImage g{};
  g.recordSize = r.I32(kRecordSizeAt);
  g.row = r.I32(kRowAt);
  g.isLeader = r.I32(kIsLeaderAt);
  g.kind = r.I32(kKindAt);
  g.side = r.I32(kSideAt);
  g.active = r.I32(kActiveAt);
  for (int k = 0; k < GroupInstance::kMaxMemberUnits; ++k)
    g.memberUnits[k] = r.I32(kMemberUnitsAt + 4 * static_cast<size_t>(k));
  for (int i = 0; i < GroupInstance::kRoutePoints; ++i)
    g.route[i] = {r.F32(kRouteAt + 8 * static_cast<size_t>(i)),
                  r.F32(kRouteAt + 8 * static_cast<size_t>(i) + 4)};
  g.routeLength = r.I32(kRouteLengthAt);
  g.routeCursor = r.I32(kRouteCursorAt);
  g.memberCount = r.I32(kMemberCountAt);
  g.subGroupCount = r.I32(kSubGroupCountAt);
  for (int j = 0; j < GroupInstance::kMaxSubGroups; ++j)
    g.subGroups[j] = r.I32(kSubGroupsAt + 4 * static_cast<size_t>(j));
  g.heading = r.F32(kHeadingAt);
  g.initialHeading = r.F32(kInitialHeadingAt);
  g.attitude[0] = r.F32(kAttitudeAt);
  g.attitude[1] = r.F32(kAttitudeAt + 4);
  g.position = r.Vec(kPositionAt);
  g.lastTargetDistance = r.F32(kLastTargetDistanceAt);
  g.range = r.F32(kRangeAt);
  g.target = r.Vec(kTargetAt);
  g.stuckTimer = r.F32(kStuckTimerAt);
  g.baseSpeed = r.F32(kBaseSpeedAt);
  g.targetPoint = r.Vec(kTargetPointAt);
  g.hasTargetPoint = r.I32(kHasTargetPointAt);
  g.flags = r.U32(kFlagsAt);
  g.isNamed = r.I32(kIsNamedAt);
  r.Bytes(kNameAt, g.name, sizeof g.name);
  g.name[sizeof g.name - 1] = '\0';
  return g;
}

// Checks one image against the file and the definitions; empty when it fits.
const char* CheckGroupImage(const GroupImage& g, int32_t index, int32_t fileCount) {
  if (g.recordSize != static_cast<int32_t>(kGroupInstanceImageSize)) return "a group record of another size";
  if (g.row < 0 || g.row >= kGroupRowCount) return "a definition row outside the table";
  const DefinitionCounts defined = CountDefinitionMembers(g.row);
  if (g.memberCount < 0 || g.memberCount > GroupInstance::kMaxMemberUnits ||
      g.memberCount > defined.models)
    return "more members than the group's definition has";
  if (g.subGroupCount < 0 || g.subGroupCount > GroupInstance::kMaxSubGroups ||
      g.subGroupCount > defined.nested)
    return "more sub-groups than the group's definition has";
  for (int j = 0; j < g.subGroupCount; ++j)
    if (g.subGroups[j] <= index || g.subGroups[j] >= fileCount)
      return "a sub-group index outside the file or not after its group";
  if (!Finite(g.position) || !Finite(g.heading) || !Finite(g.initialHeading) ||
      !Finite(g.targetPoint) || !Finite(g.target) || !Finite(g.range) || !Finite(g.baseSpeed))
    return "a position, heading or target that is not a number";
  const float limit = 1.0e9f;
  if (std::fabs(g.position.x) > limit || std::fabs(g.position.z) > limit)
    return "a position beyond any terrain";
  return nullptr;
}

}  // namespace

std::vector<uint8_t> GroupManager::BuildFileImage() const {
  const size_t n = static_cast<size_t>(std::max(count, 0));
  std::vector<uint8_t> out(kGroupFileHeaderSize + kGroupFileBytesPerGroup * n, 0);
  ImageWriter w(out);
  w.U32(0, static_cast<uint32_t>(out.size()));
  w.I32(kCountAt, count);
  w.I32(kLeaderCountAt, leaderCount);
  w.I32(kCapacityAt, capacity);
  w.I32(kEnabledAt, enabled);
  w.I32(kRetargetCursorAt, retargetCursor);
  // The address words after the manager's image stay 0.
  for (size_t i = 0; i < n; ++i) {
    const GroupInstance* g = instances[i].get();
    if (!g) continue;
    const size_t base = kGroupFileHeaderSize + 4 * n + kGroupInstanceImageSize * i;
    auto at = [base](size_t offset) { return base + offset; };
    w.I32(at(kRecordSizeAt), static_cast<int32_t>(kGroupInstanceImageSize));
    w.I32(at(kRowAt), g->row);
    w.I32(at(kIsLeaderAt), g->isLeader);
    w.I32(at(kKindAt), g->kind);
    w.I32(at(kSideAt), g->side);
    w.I32(at(kActiveAt), g->active);
    // A destroyed member is saved as an empty slot: it stays gone on loading.
    for (int k = 0; k < GroupInstance::kMaxMemberUnits; ++k) {
      const SceneUnit* u = g->MemberUnit(k);
      const bool destroyed = u && u->hitPoints <= 0;
      w.I32(at(kMemberUnitsAt + 4 * static_cast<size_t>(k)),
            destroyed ? 0 : g->memberUnits[static_cast<size_t>(k)]);
    }
    for (int k = 0; k < GroupInstance::kRoutePoints; ++k) {
      w.F32(at(kRouteAt + 8 * static_cast<size_t>(k)), g->route[static_cast<size_t>(k)].x);
      w.F32(at(kRouteAt + 8 * static_cast<size_t>(k) + 4), g->route[static_cast<size_t>(k)].z);
    }
    w.I32(at(kRouteLengthAt), g->routeLength);
    w.I32(at(kRouteCursorAt), g->routeCursor);
    w.I32(at(kMemberCountAt), g->memberCount);
    w.I32(at(kTotalMembersAt), g->totalMembers);
    w.I32(at(kAliveMembersAt), g->aliveMembers);
    w.I32(at(kSubGroupCountAt), g->subGroupCount);
    for (int j = 0; j < GroupInstance::kMaxSubGroups; ++j)
      w.I32(at(kSubGroupsAt + 4 * static_cast<size_t>(j)), g->subGroups[static_cast<size_t>(j)]);
    w.F32(at(kHeadingAt), g->heading);
    w.F32(at(kInitialHeadingAt), g->initialHeading);
    w.F32(at(kAttitudeAt), g->leaderAttitude[0]);
    w.F32(at(kAttitudeAt + 4), g->leaderAttitude[1]);
    w.Vec(at(kPositionAt), g->position);
    w.F32(at(kLastTargetDistanceAt), g->lastTargetDistance);
    w.F32(at(kRangeAt), g->range);
    w.Vec(at(kTargetAt), g->target);
    w.F32(at(kStuckTimerAt), g->stuckTimer);
    w.F32(at(kBaseSpeedAt), g->baseSpeed);
    w.F32(at(kReservedOneAt), 1.0f);
    w.Vec(at(kTargetPointAt), g->targetPoint);
    w.I32(at(kHasTargetPointAt), g->hasTargetPoint);
    w.U32(at(kFlagsAt), g->flags);
    w.I32(at(kIsNamedAt), g->isNamed);
    std::memcpy(&out[at(kNameAt)], g->name, sizeof g->name);
    out[at(kNameAt) + sizeof g->name - 1] = 0;
  }
  return out;
}

bool GroupManager::LoadFileImage(const uint8_t* data, size_t size, std::string* error) {
  auto refuse = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (!data || size < kGroupFileHeaderSize) return refuse("shorter than its header");
  ImageReader header(data, size);
  const uint32_t sizeWord = header.U32(0);
  const int32_t fileCount = header.I32(kCountAt);
  if (fileCount < 0 || fileCount > capacity - count) return refuse("more groups than the manager can hold");
  const size_t expected = kGroupFileHeaderSize + kGroupFileBytesPerGroup * static_cast<size_t>(fileCount);
  if (sizeWord != expected || size != expected) return refuse("its size does not match its group count");
  if (!gGroupDefs || !gGroupDefs->memberType) return refuse("no group definitions to respawn from");

  const size_t imagesAt = kGroupFileHeaderSize + 4 * static_cast<size_t>(fileCount);
  std::vector<GroupImage> images(static_cast<size_t>(fileCount));
  std::vector<int32_t> parentOf(static_cast<size_t>(fileCount), -1);
  for (int32_t i = 0; i < fileCount; ++i) {
    GroupImage& g = images[static_cast<size_t>(i)];
    g = ReadGroupImage(data + imagesAt + kGroupInstanceImageSize * static_cast<size_t>(i));
    if (const char* why = CheckGroupImage(g, i, fileCount)) return refuse(why);
    for (int j = 0; j < g.subGroupCount; ++j) {
      int32_t& parent = parentOf[static_cast<size_t>(g.subGroups[j])];
      if (parent >= 0) return refuse("a sub-group claimed by two groups");
      parent = i;
    }
  }
  // Every tree starts at a leader: a sub-group has a parent, a leader none.
  for (int32_t i = 0; i < fileCount; ++i)
    if ((images[static_cast<size_t>(i)].isLeader != 0) != (parentOf[static_cast<size_t>(i)] < 0))
      return refuse("a group that is neither a leader nor anyone's sub-group");

  // The file fits: make the instances.
  const int32_t base = count;
  for (int32_t i = 0; i < fileCount; ++i) {
    const GroupImage& im = images[static_cast<size_t>(i)];
    GroupInstance& g = *Append(im.isLeader != 0);
    g.row = im.row;
    g.isLeader = im.isLeader ? 1 : 0;
    g.kind = im.kind;
    g.side = im.side;
    g.active = im.active ? 1 : 0;
    // A route of more than 199 waypoints or a cursor past its end starts over.
    const bool routeFits = im.routeLength >= 0 && im.routeLength <= GroupInstance::kMaxWaypoints &&
                           im.routeCursor >= 0 && im.routeCursor <= im.routeLength;
    bool routeFinite = true;
    for (int k = 0; routeFits && k <= im.routeLength; ++k)
      routeFinite &= Finite(im.route[k].x) && Finite(im.route[k].z);
    if (routeFits && routeFinite) {
      std::copy(im.route, im.route + im.routeLength + 1, g.route.begin());
      g.routeLength = im.routeLength;
      g.routeCursor = im.routeCursor;
    }
    g.subGroupCount = im.subGroupCount;
    for (int j = 0; j < im.subGroupCount; ++j) g.subGroups[static_cast<size_t>(j)] = base + im.subGroups[j];
    g.heading = im.heading;
    g.initialHeading = im.initialHeading;
    g.leaderAttitude[0] = im.attitude[0];
    g.leaderAttitude[1] = im.attitude[1];
    g.position = im.position;
    g.lastTargetDistance = im.lastTargetDistance;
    g.range = im.range;
    g.target = im.target;
    g.stuckTimer = Finite(im.stuckTimer) ? im.stuckTimer : 0.0f;
    g.baseSpeed = im.baseSpeed;
    g.targetPoint = im.targetPoint;
    g.hasTargetPoint = im.hasTargetPoint ? 1 : 0;
    g.flags = im.flags;
    g.isNamed = im.isNamed ? 1 : 0;
    std::memcpy(g.name, im.name, sizeof g.name);
  }

  const char* aircraft = gSettings ? gSettings->GetAircraftOrder(3) : nullptr;
  const char* nextName = aircraft && *aircraft ? aircraft : nullptr;
  auto takeName = [&]() -> const char* {
    const char* name = nextName;
    if (name && !*(nextName += std::strlen(name) + 1)) nextName = aircraft;
    return name;
  };

  // Parents come before their sub-groups: each finds its top-level group made.
  for (int32_t i = 0; i < fileCount; ++i) {
    GroupInstance& g = *At(base + i);
    const GroupImage& im = images[static_cast<size_t>(i)];
    const int32_t parent = parentOf[static_cast<size_t>(i)];
    g.parent = parent < 0 ? &g : At(base + parent);
    GroupInstance* top = &g;
    while (top->parent != top) top = top->parent;
    const bool air = im.kind != 0;
    int k = 0;
    ForEachDefinitionMember(g.row, [&](int32_t type, float dx, float dy, float dz) {
      if (type >= kFirstGroupId || k >= im.memberCount) return;
      // Destroyed when saved, all of an inactive group's, or refused by the
      // world now: an empty slot keeps the later members paired with their
      // definition places.
      const bool saved = g.active && im.memberUnits[k] != 0;
      ++k;
      const FormationPlace p = PlaceOf(dx, dz, g.heading);
      SceneUnit* u = nullptr;
      if (saved) {
        const char* typeName = air              ? takeName()
                               : gAircraftTypes ? gAircraftTypes->GroundTypeFor(type)
                                                : nullptr;
        u = SpawnGroupMember(g, top, type, g.position.x + p.rx, g.position.z + p.rz, dy, g.heading,
                             typeName);
      }
      if (!u) {
        g.memberUnits[static_cast<size_t>(g.memberCount++)] = 0;
        return;
      }
      if (air) {
        // In the air where the group flew, on along its heading.
        u->position.y = std::max(g.position.y + dy, u->position.y);
        u->targetPoint.y = u->position.y;
        u->velocity = {std::cos(g.heading) * u->speed, 0.0f, std::sin(g.heading) * u->speed};
      } else {
        // A vehicle drives: its weapons stay as its type gives them.
        u->airborne = 0;
      }
    });
  }

  // Totals from the bottom up, then each leader's marker and member list.
  for (int32_t i = fileCount - 1; i >= 0; --i) {
    GroupInstance& g = *At(base + i);
    int total = g.memberCount, alive = 0;
    const SceneUnit* first = nullptr;
    for (int k = 0; k < g.memberCount; ++k)
      if (const SceneUnit* u = g.MemberUnit(k)) {
        ++alive;
        if (!first) first = u;
      }
    for (int j = 0; j < g.subGroupCount; ++j) {
      const GroupInstance* sub = At(g.subGroups[static_cast<size_t>(j)]);
      total += sub->totalMembers;
      alive += sub->aliveMembers;
    }
    g.totalMembers = total;
    g.aliveMembers = alive;
    if (alive == 0) g.active = 0;
    if (first) {
      g.kind = first->airborne;
      g.baseSpeed = first->cruiseSpeed;
      g.range = first->range;
    }
  }
  for (int32_t i = 0; i < fileCount; ++i) {
    GroupInstance& g = *At(base + i);
    g.targetGroup = nullptr;
    std::fill(std::begin(g.targetUnits), std::end(g.targetUnits), nullptr);
    if (g.isLeader) FinishLeader(g);
  }
  enabled = header.I32(kEnabledAt) ? 1 : 0;
  const int32_t cursor = header.I32(kRetargetCursorAt);
  retargetCursor = cursor >= 0 && cursor < leaderCount ? cursor : 0;
  return true;
}

int GroupManager::Save() {
  const std::vector<uint8_t> image = BuildFileImage();
  // A folder that cannot be written leaves the old file; the scene goes on.
  if (!plat::WriteFileAtomically(kGroupFileName, image.data(), image.size()))
    std::fprintf(stderr, "group file %s not written\n", kGroupFileName);
  return 0;
}

int GroupManager::Load() {
  if (!plat::FileExists(kGroupFileName)) return 0;
  std::vector<uint8_t> bytes;
  const size_t limit = kGroupFileHeaderSize + kGroupFileBytesPerGroup * static_cast<size_t>(capacity);
  std::string why = "it cannot be read or is larger than any group file";
  if (!plat::ReadWholeFile(kGroupFileName, bytes, limit) ||
      !LoadFileImage(bytes.data(), bytes.size(), &why))
    std::fprintf(stderr, "group file %s ignored: %s\n", kGroupFileName, why.c_str());
  return 0;
}
