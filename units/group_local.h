#pragma once
// Helpers shared by the group files of this folder.
#include <algorithm>
#include <cstdint>

#include "units/group_definitions.h"

// A member's definition offsets (dx across, dz ahead) turned by the group's
// heading minus pi / 2.
struct FormationPlace {
  float rx, rz;
};
FormationPlace PlaceOf(float dx, float dz, float heading);

// The terrain height at world (x, z).
float GroundAt(float x, float z);

class SceneUnit;
struct GroupInstance;
// Spawns a model member of type at world (x, z) for group g, whose units
// belong to top, and appends it to g's own members: at the ground, aiming dy
// + 50 above it, facing heading. Null when the world refused the unit.
SceneUnit* SpawnGroupMember(GroupInstance& g, GroupInstance* top, int32_t type, float x, float z,
                            float dy, float heading, const char* typeName);

// Calls f(type, dx, dy, dz) for each member of a definition row in order,
// up to the first -1; nothing for a row outside the table.
template <typename F>
void ForEachDefinitionMember(int row, F&& f) {
  const GroupDefinitionTable* defs = gGroupDefs;
  if (!defs || !defs->memberType || row < 0 || row >= kGroupRowCount) return;
  const size_t r = static_cast<size_t>(row);
  for (int m = 0; m < GroupDefinitionTable::kMaxMembers; ++m) {
    const int32_t type = defs->memberType[r][static_cast<size_t>(m)];
    if (type == -1) break;
    f(type, defs->memberX[r][static_cast<size_t>(m)], defs->memberY[r][static_cast<size_t>(m)],
      defs->memberZ[r][static_cast<size_t>(m)]);
  }
}

// Model and nested members of a definition row.
struct DefinitionCounts {
  int models = 0, nested = 0;
};
inline DefinitionCounts CountDefinitionMembers(int row) {
  DefinitionCounts c;
  ForEachDefinitionMember(row, [&](int32_t type, float, float, float) {
    ++(type >= kFirstGroupId ? c.nested : c.models);
  });
  return c;
}
