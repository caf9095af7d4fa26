// The demo house from the data set, its models compiled, in a temporary
// folder that is the current one, on a real (hidden-display) device of the
// given size, with the eye free of the saver's flight and house 2 due.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "dataset/demo_house.h"
#include "dataset/file_writers.h"
#include "frame/device_objects.h"
#include "frame/texture_registry.h"
#include "platform/sys/paths.h"
#include "roomview/model_cache.h"
#include "roomview/room_viewer.h"
#include "tests/world/offscreen_framework.h"
#include "world/camera.h"
#include "world/frame_clock.h"
#include "world/scene_world.h"

class DemoHouseScene : public ::testing::Test {
 protected:
  // From SetUp: `tag` names the window class and the temporary folder.
  void OpenDemoHouse(const std::string& tag, int width, int height) {
    namespace fs = std::filesystem;
    while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
    ResetTextureSlots();
    data_ = fs::temp_directory_path() / (tag + "_" + std::to_string(getpid()));
    fs::remove_all(data_);
    for (const auto& [name, bytes] : dataset::DemoHouseFiles({0, 0, 0}))
      ASSERT_TRUE(dataset::WriteBytes((data_ / name).string(), bytes));
    ASSERT_EQ(CompileHouseModels((data_ / "house2").string().c_str()), 0);
    ASSERT_TRUE(plat::SetCurrentFolder(data_.string()));
    ASSERT_TRUE(off_.Open((tag + "Class").c_str(), width, height));
    gFramework = &off_.framework;
    savedCamera_ = std::move(gCamera);
    gCamera = std::make_unique<Camera>();
    gFreeFlight = 0;
    gHouseNumber = 2;
    gLastHouseNumber = 0;
  }
  // From TearDown: the viewer emptied and everything above given back.
  void CloseDemoHouse() {
    gRoomViewer.LoadHouse(99);  // empties the viewer (no such house)
    gRoomViewer.areaGrid.clear();
    gLastHouseNumber = 0;
    gFreeFlight = 1;
    gCamera = std::move(savedCamera_);
    gFramework = nullptr;
    off_.Close();
    std::filesystem::remove_all(data_);
  }

  // One house frame drawn through RoomViewer::RenderHouse, deltaMs after the
  // last, with the eye at `eye` looking at `target`, under the given ambient
  // light (the map-object pass lights a house with 0x6E6E6E6E).
  void DrawHouseFrame(const Vector3& eye, const Vector3& target, uint32_t ambient, uint32_t deltaMs) {
    plat::Device3D& d = *off_.Device();
    gFrameTimer.deltaMs = deltaMs;
    gCamera->eye = gCamera->position = eye;
    ASSERT_EQ(d.BeginScene(), plat::kOk);
    d.Clear(0, nullptr, plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f);
    d.SetTransform(plat::D3DTRANSFORMSTATE_VIEW, MakeViewMatrix(eye, target, {0, 1, 0}, 0));
    d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 1);
    d.SetRenderState(plat::D3DRENDERSTATE_FOGENABLE, 0);
    d.SetLightState(plat::D3DLIGHTSTATE_AMBIENT, ambient);
    d.SetLightState(plat::D3DLIGHTSTATE_MATERIAL, gSharedMaterialHandle);
    gRoomViewer.RenderHouse(&d, 0, 0, 0);
    ASSERT_EQ(d.EndScene(), plat::kOk);
  }

  std::filesystem::path data_;
  OffscreenFramework off_;
  std::unique_ptr<Camera> savedCamera_;
};
