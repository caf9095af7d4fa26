// libFuzzer target: the group file reader. The input is read as a group file
// image on a small flat world with the built-in definitions; a file that
// loads is then run (route following, re-targeting, formation targets and
// moves), saved and must load again from its own image.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/fuzz/fuzz_support.h"
#include "units/group_definitions.h"
#include "units/group_manager.h"
#include "units/scene_unit.h"
#include "world/scene_world.h"

namespace {

void SetUpWorldOnce() {
  static const bool done = [] {
    fuzz::Scratch();
    gWorld.bucketCols = 5;
    gWorld.bucketRows = 5;
    gWorld.cellSize = 40.0f;
    gUnitMaker = [](const char*) -> SceneUnit* { return new SceneUnit; };
    gGroupDefs = new GroupDefinitionTable;
    gGroupDefs->BuildAll();
    gHeightGrid = gWorld.AllocateGrids();
    return true;
  }();
  (void)done;
}

// Takes the last input's units out of the grid and the table.
void DropUnits() {
  for (int32_t id = gWorld.unitCount; id >= 1; --id) {
    SceneUnit*& u = gWorld.units[static_cast<size_t>(id)];
    if (!u) continue;
    gWorld.GridRemoveUnit(u->cellColumn, u->cellRow, id);
    delete u;
    u = nullptr;
  }
  gWorld.unitCount = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUpWorldOnce();
  GroupManager groups;
  gGroups = &groups;
  std::string why;
  if (groups.LoadFileImage(data, size, &why)) {
    for (int frame = 0; frame < 3; ++frame) groups.UpdateAll(0.02f * static_cast<float>(frame + 1));
    for (int32_t i = 0; i < groups.leaderCount; ++i) {
      GroupInstance& g = *groups.leaders[static_cast<size_t>(i)];
      g.SetFormationTarget(g.position.x + 100.0f, 0.0f, g.position.z, g.heading);
      g.MoveTo(g.position.x, g.position.z, g.heading + 0.5f);
      g.AppendWaypoint(g.position.x, g.position.z);
    }
    groups.UpdateAll(0.5f);
    const std::vector<uint8_t> image = groups.BuildFileImage();
    GroupManager again;
    gGroups = &again;
    if (!again.LoadFileImage(image.data(), image.size(), &why)) std::abort();  // its own file
  }
  gGroups = nullptr;
  DropUnits();
  return 0;
}
