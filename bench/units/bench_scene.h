#pragma once
// The benchmarks' scene: the default data set generated into a temporary
// folder, a hidden 1024 x 768 window with its device, the mesh table and
// the F16 type, and the camera. ok is false when any of it failed.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "dataset/generate.h"
#include "frame/device_objects.h"
#include "frame/render_framework.h"
#include "frame/settings_store.h"
#include "frame/texture_registry.h"
#include "platform/sys/paths.h"
#include "platform/window/window.h"
#include "units/aircraft_types.h"
#include "units/unit_scene.h"
#include "world/camera.h"
#include "world/scene_world.h"

struct BenchScene {
  plat::WindowHandle window = nullptr;
  RenderFramework framework;
  DeviceObjects objects;
  std::filesystem::path folder;
  std::string className;  // the registered class keeps pointing at it
  bool ok = false;

  explicit BenchScene(const char* name) {
    folder = std::filesystem::temp_directory_path() /
             (std::string(name) + "_" + std::to_string(getpid()));
    std::string error;
    dataset::GenerateDataSet(folder.string(), &error);
    if (!error.empty() || !plat::SetCurrentFolder(folder.string())) return;
    className = std::string(name) + "Class";
    plat::WindowClass c;
    c.name = className.c_str();
    c.proc = plat::DefaultWindowProc;
    plat::RegisterWindowClass(c);
    window = plat::CreateProgramWindow(0, className.c_str(), name, plat::WS_POPUP, 0, 0, 1024, 768,
                                       nullptr, nullptr);
    gFullScreen = 0;
    if (!window ||
        framework.Create(window, nullptr, 0, 0, 0, 0, nullptr, 1, nullptr) != plat::kOk ||
        framework.AttachDeviceObjects(&objects) != plat::kOk)
      return;
    MakeMeshTable();
    MakeAircraftTypes("f16.cu\0");
    gCamera = std::make_unique<Camera>();
    ok = true;
  }
  ~BenchScene() {
    gWorld.FreeGrids();
    gCamera.reset();
    DeleteAircraftTypes();
    DeleteMeshTable();
    if (framework.IsFullyCreated()) framework.Destroy();
    if (window) plat::DestroyProgramWindow(window);
    std::filesystem::remove_all(folder);
  }
  BenchScene(const BenchScene&) = delete;
  BenchScene& operator=(const BenchScene&) = delete;

  plat::Device3D& Device() { return *framework.device; }

  // Waits for the device to finish the frame by reading it back.
  void Finish() {
    plat::LockedRect pixels;
    if (framework.backBuffer->Lock(nullptr, &pixels) == plat::kOk) framework.backBuffer->Unlock();
  }
};
