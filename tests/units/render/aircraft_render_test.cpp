// The data set's F16 drawn through its type and unit on a real device: its
// silhouette covers pixels, seen from above it is a plane with wings (wider
// than seen from the side), and its faces wind outward (lit from above, the
// top view is bright).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/device_objects.h"
#include "frame/texture_registry.h"
#include "tests/world/data_set_folder.h"
#include "tests/world/offscreen_framework.h"
#include "units/aircraft_types.h"
#include "units/flying_unit.h"
#include "units/mesh_table.h"
#include "units/unit_scene.h"
#include "world/camera.h"

namespace {

constexpr int kWidth = 256, kHeight = 256;
constexpr uint32_t kClear = 0x0000FF;

class AircraftRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
    ResetTextureSlots();
    ASSERT_TRUE(data_.Make("units_render"));
    ASSERT_TRUE(off_.Open("AircraftRenderTestClass", kWidth, kHeight));
    device_ = off_.Device();
    MakeMeshTable();
    MakeAircraftTypes("F16.cu\0");
    ASSERT_EQ(gAircraftTypes->count, 4);  // null, F16 and F16.cu's two ground vehicles
    ReloadAllTextures(device_);
    SceneUnit* made = nullptr;
    ASSERT_EQ(gAircraftTypes->CreateUnit(&made, "F16.cu"), 0);
    unit_.reset(dynamic_cast<FlyingUnit*>(made));
    ASSERT_NE(unit_, nullptr);
    unit_->modelIndex = unit_->type->meshIndices[0];
    unit_->airborne = 1;
    gCamera = std::make_unique<Camera>();
  }
  void TearDown() override {
    unit_.reset();
    gCamera.reset();
    DeleteAircraftTypes();
    DeleteMeshTable();
    off_.Close();
  }

  // Draws the unit seen from eye toward the origin, lit from straight above;
  // returns the pixels that are not the clear colour and counts the bright ones.
  int Draw(const Vector3& eye, const Vector3& up, int* bright) {
    plat::Device3D& d = *device_;
    gCamera->position = eye;
    d.SetTransform(plat::D3DTRANSFORMSTATE_VIEW, MakeViewMatrix(eye, {0, 0, 0}, up, 0.0f));
    d.SetTransform(plat::D3DTRANSFORMSTATE_PROJECTION, MakePerspective(0.5f, 1000.0f, 1.2f));
    EXPECT_EQ(d.BeginScene(), plat::kOk);
    d.Clear(0, nullptr, plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER, 0xFF000000 | kClear, 1.0f);
    d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 1);
    d.SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    d.SetLightState(plat::D3DLIGHTSTATE_AMBIENT, 0x00202020);
    plat::D3DLIGHT2 sun;
    sun.type = plat::D3DLIGHT_DIRECTIONAL;
    sun.color = {1, 1, 1, 1};
    sun.direction = {0, -1, 0};
    sun.flags = plat::D3DLIGHT_ACTIVE;
    d.SetLight(0, sun);
    unit_->Render(device_);
    EXPECT_EQ(d.EndScene(), plat::kOk);
    int covered = 0;
    *bright = 0;
    plat::Surface& s = *off_.framework.backBuffer;
    plat::LockedRect lr;
    EXPECT_EQ(s.Lock(nullptr, &lr), plat::kOk);
    const int bytes = plat::BytesPerPixel(s.Layout());
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        uint32_t p = 0;
        std::memcpy(&p, lr.bits + y * lr.pitch + x * bytes, bytes);
        p &= 0xFFFFFF;
        if (std::getenv("DUMP")) std::fputc(p == kClear ? '.' : '#', stderr);
        if (x == kWidth - 1 && std::getenv("DUMP")) std::fputc('\n', stderr);
        if (p == kClear) continue;
        ++covered;
        if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 3 * 110) ++*bright;
      }
    s.Unlock();
    return covered;
  }

  DataSetFolder data_;
  OffscreenFramework off_;
  plat::Device3D* device_ = nullptr;
  std::unique_ptr<FlyingUnit> unit_;
};

TEST_F(AircraftRenderTest, TheJetShowsItsWingsFromAboveAndIsLitOnTop) {
  int brightTop = 0, brightSide = 0;
  const int top = Draw({0, 16, 0}, {1, 0, 0}, &brightTop);
  const int side = Draw({0, 0, -16}, {0, 1, 0}, &brightSide);
  // Seen from 16 units it is near enough for the finest level of detail.
  EXPECT_EQ(FlyingUnit::LevelForRatio(unit_->radius / 16.0f), 0);
  EXPECT_GT(top, kWidth * kHeight / 20) << "the silhouette covers pixels";
  EXPECT_GT(top, 2 * side) << "wings: broad from above, slim from the side";
  EXPECT_GT(brightTop, top / 2) << "the faces seen from above face the light";
  // From below the same outline, but dark: only the ambient light reaches it.
  int brightBelow = 0;
  const int below = Draw({0, -16, 0}, {1, 0, 0}, &brightBelow);
  EXPECT_NEAR(below, top, top / 5);
  EXPECT_LT(brightBelow, below / 10);
}

}  // namespace
