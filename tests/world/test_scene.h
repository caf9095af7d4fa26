#pragma once
// A scene a test starts over the generated data set on a hidden window: the
// folder, the window with its framework and the settings it runs with, and
// the end that gives back every global the scene set.
#include <memory>

#include "frame/settings_store.h"
#include "frame/shell.h"
#include "tests/world/data_set_folder.h"
#include "tests/world/offscreen_framework.h"
#include "world/camera.h"
#include "world/scene_world.h"

struct TestScene {
  // Ends the scene (a second end does nothing), frees its grids and the
  // camera, and removes the window and the data set.
  void End() {
    gWorld.Release();
    gWorld.FreeGrids();
    gCamera.reset();
    gSettings = nullptr;
    settings.reset();
    gFramework = nullptr;
    screen.Close();
    data.Remove();
  }

  DataSetFolder data;
  OffscreenFramework screen;
  std::unique_ptr<SettingsStore> settings;
};
