// Making and deleting the unit objects of the scene, and the hooks the
// world and the resource lookup reach them through.
#include "units/unit_scene.h"

#include "frame/resource_pack.h"
#include "units/aircraft_types.h"
#include "units/group_definitions.h"
#include "units/mesh_table.h"
#include "units/scene_unit.h"
#include "world/scene_world.h"

namespace {

// Gives null when the type table does not exist, or when CreateUnit leaves the pointer unset, so
// users of gUnitMaker must test the result.
SceneUnit* MakeUnit(const char* typeName) {
  SceneUnit* unit = nullptr;
  if (gAircraftTypes) gAircraftTypes->CreateUnit(&unit, typeName);
  return unit;
}

// A texture counts as found when FindTexture returns 0 and out holds bytes; a 0 with an empty
// buffer is still a miss.
bool FindAircraftTexture(std::vector<uint8_t>& out, const char* name) {
  return gAircraftTypes && gAircraftTypes->FindTexture(out, name, 0) == 0 && !out.empty();
}

}  // namespace

void MakeMeshTable() {
  delete gMeshTable;
  gMeshTable = new MeshTable;
}

void DeleteMeshTable() {
  delete gMeshTable;
  gMeshTable = nullptr;
}

void MakeAircraftTypes(const char* aircraftOrder) {
  delete gAircraftTypes;
  gAircraftTypes = new AircraftTypeTable;
  gAircraftTypes->LoadList(aircraftOrder, 0);
  // The hooks go in after the list is loaded, so nothing reaches a half-filled table through them.
  gUnitMaker = MakeUnit;
  gAircraftTextureLookup = FindAircraftTexture;
}

void DeleteAircraftTypes() {
  // The hooks come out before the table is deleted, the reverse of the order in which it was made.
  gUnitMaker = nullptr;
  gAircraftTextureLookup = nullptr;
  delete gAircraftTypes;
  gAircraftTypes = nullptr;
}

void RandomiseNamedMesh(const char* meshName, int) {
  if (gMeshTable) gMeshTable->RandomiseMesh(meshName);
}

void MakeGroupDefinitions() {
  delete gGroupDefs;
  gGroupDefs = new GroupDefinitionTable;
  gGroupDefs->BuildAll();
}

void DeleteGroupDefinitions() {
  delete gGroupDefs;
  gGroupDefs = nullptr;
}
