#pragma once
// The unit objects of the scene as start-up makes them and teardown deletes
// them (the scene-object table holds these): the mesh table, the aircraft
// types with the unit maker and texture lookup they install, the group
// definitions.
void MakeMeshTable();
void DeleteMeshTable();
// Loads the double-NUL list of type file names.
void MakeAircraftTypes(const char* aircraftOrder);
void DeleteAircraftTypes();
void RandomiseNamedMesh(const char* meshName, int unused);
void MakeGroupDefinitions();
void DeleteGroupDefinitions();
