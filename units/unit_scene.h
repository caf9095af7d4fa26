#pragma once
// The unit objects of the scene as start-up makes them and teardown deletes
// them (the scene-object table holds these): the mesh table, the aircraft
// types with the unit maker and texture lookup they install, the group
// definitions, and the effects.
namespace plat {
class Device3D;
}

void MakeMeshTable();
void DeleteMeshTable();
// Loads the double-NUL list of type file names.
void MakeAircraftTypes(const char* aircraftOrder);
void DeleteAircraftTypes();
void RandomiseNamedMesh(const char* meshName, int unused);
void MakeGroupDefinitions();
void DeleteGroupDefinitions();
// The effect objects: each maker installs its entries of gUnitEffects, each
// deleter takes them out again.
void MakeSpriteEffects(plat::Device3D* device);
void DeleteSpriteEffects();
void MakeProjectiles(plat::Device3D* device);
void DeleteProjectiles();
void MakeTrails(int trailLength);
void DeleteTrails();
