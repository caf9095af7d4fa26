#pragma once
// The scene objects that start-up creates and teardown deletes but whose
// classes live elsewhere (sky, materials, meshes, aircraft types, effects,
// groups, trails, flag, help panel, clouds, transitions, sound, terrain).
// SceneWorld::Init and SceneWorld::Release call them through this one table
// at their fixed places in the order (scene_startup.cpp); the part that owns
// an object fills its entries, keeps the object in its own global and resets
// that global to null when it deletes it. A null entry skips the step.
#include "frame/help_panel.h"
#include "frame/sound_manager.h"
#include "platform/window/window.h"
#include "units/group_manager.h"
#include "units/unit_scene.h"
#include "world/camera_transition.h"
#include "world/cell_quadtree.h"
#include "world/clouds.h"
#include "world/flag_banner.h"
#include "world/material_palette.h"
#include "world/sky_dome.h"
#include "world/terrain_engine.h"

namespace plat {
class Device3D;
}

struct SceneObjectHooks {
  // Start-up, in start-up order.
  void (*initSoundManager)(plat::WindowHandle window) = InitSceneSound;
  // True when the sound manager has a sound device (the music player needs one).
  bool (*soundDeviceReady)() = SceneSoundReady;
  void (*makeSky)() = MakeSkyDome;  // SkyDome, built for the hour 8.0
  void (*makeMaterialPalette)(plat::Device3D* device) = MakeMaterialPalette;
  void (*makeMeshTable)() = MakeMeshTable;
  // AircraftTypeTable, loading the double-NUL list of type file names.
  void (*makeAircraftTypes)(const char* aircraftOrder) = MakeAircraftTypes;
  void (*randomiseMesh)(const char* meshName, int unused) = RandomiseNamedMesh;
  void (*makeSpriteEffects)(plat::Device3D* device) = MakeSpriteEffects;
  void (*makeProjectiles)(plat::Device3D* device) = MakeProjectiles;
  void (*makeGroups)() = MakeGroupManager;
  void (*makeGroupDefs)() = MakeGroupDefinitions;  // GroupDefinitionTable, all definitions built
  void (*makeTrails)(int trailLength) = MakeTrails;
  void (*makeFlag)(int showFlag) = MakeFlagBanner;
  void (*makeHelpPanel)() = MakeHelpPanel;
  void (*makeQuadNodeStore)() = MakeQuadNodeStore;
  // CloudField of 32 x 32 cells over 9000 units, populated, at its speed.
  void (*makeClouds)(int cloudCount, float cloudSpeed) = MakeCloudField;
  void (*makeTransition)() = MakeCameraTransition;
  // The saved groups of a .tem terrain; only for .tem terrains.
  void (*loadGroups)() = LoadGroups;
  void (*createInitialFleet)() = CreateInitialFleet;
  // The group file written by SceneWorld::SaveDefaultMap.
  void (*saveGroups)() = SaveGroups;
  void (*makeTerrain)(float cellSize, int startCellX, int startCellZ, float viewRange) =
      MakeTerrainEngine;

  // Teardown, in teardown order.
  void (*deleteTerrain)() = DeleteTerrainEngine;
  void (*deleteUnitSlots)() = nullptr;
  void (*deleteTransition)() = DeleteCameraTransition;
  void (*deleteClouds)() = DeleteCloudField;
  void (*deleteQuadNodeStore)() = DeleteQuadNodeStore;
  void (*deleteHelpPanel)() = DeleteHelpPanel;
  void (*deleteFlag)() = DeleteFlagBanner;
  void (*deleteTrails)() = DeleteTrails;
  void (*deleteGroupDefs)() = DeleteGroupDefinitions;
  void (*deleteGroups)() = DeleteGroupManager;
  void (*deleteProjectiles)() = DeleteProjectiles;
  void (*deleteSpriteEffects)() = DeleteSpriteEffects;
  void (*deleteAircraftTypes)() = DeleteAircraftTypes;
  void (*deleteMeshTable)() = DeleteMeshTable;
  void (*deleteMaterialPalette)() = DeleteMaterialPalette;
  void (*deleteSky)() = DeleteSkyDome;
  // After the music player, which may still be sounding.
  void (*releaseSoundManager)() = ReleaseSceneSound;
};
extern SceneObjectHooks gSceneObjects;
