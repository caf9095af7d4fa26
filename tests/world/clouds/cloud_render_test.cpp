// A cloud from the data set's cloud sheet drawn on a real (hidden-display)
// device and read back: soft white over the sky, blended at its rim, and
// nothing beyond its quad.
#include <gtest/gtest.h>

#include <cmath>

#include "frame/device_objects.h"
#include "frame/input_state.h"
#include "frame/resource_pack.h"
#include "frame/settings_store.h"
#include "frame/texture_registry.h"
#include "platform/gfx/surface.h"
#include "tests/world/data_set_folder.h"
#include "tests/world/offscreen_framework.h"
#include "world/clouds.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr float kPi = 3.14159265f;
constexpr uint32_t kClear = 0xFF2050A0;

struct Rgb {
  int r = 0, g = 0, b = 0;
};
std::ostream& operator<<(std::ostream& os, Rgb c) { return os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

class CloudRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data_.Make("cloud_render"));
    while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
    ResetTextureSlots();
    delete gResourcePack;
    gResourcePack = nullptr;
    ASSERT_NE(EnsureResourcePack(), nullptr);
    ASSERT_TRUE(off_.Open("CloudRenderTestClass", kWidth, kHeight));
    device_ = off_.Device();
    settings_.SetDefaults();
    gSettings = &settings_;
    MakeQuadNodeStore();
  }
  void TearDown() override {
    DeleteCloudField();
    DeleteQuadNodeStore();
    gSettings = nullptr;
    off_.Close();
    delete gResourcePack;
    gResourcePack = nullptr;
    data_.Remove();
  }

  Rgb Pixel(int x, int y) {
    const uint32_t v = off_.BackPixel(x, y);
    if (plat::BytesPerPixel(off_.framework.backBuffer->Layout()) == 2)
      return {int((v >> 11) & 31) * 255 / 31, int((v >> 5) & 63) * 255 / 63, int(v & 31) * 255 / 31};
    return {int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
  }

  DataSetFolder data_;
  OffscreenFramework off_;
  plat::Device3D* device_ = nullptr;
  SettingsStore settings_;
};

TEST_F(CloudRenderTest, AStandingCloudIsSoftWhiteOverTheSky) {
  gClouds = new CloudField(32, 32, 9000.0f, 1);
  ASSERT_NE(gClouds, nullptr);
  ASSERT_NE(gClouds->textureFrames, nullptr) << "the eight frames of clouds.bmp";
  ASSERT_EQ(LoadTexture("clouds.bmp", device_), plat::kOk);
  for (int k = 0; k < 8; ++k) ASSERT_NE(gClouds->textureFrames[k], nullptr) << k;
  ASSERT_EQ(gClouds->AddCloud(20000.0f, 6000.0f, -20000.0f), 0);
  gEditOptionM1 = 0;

  // The eye 20000 units short of the cloud along -x, at the height the far
  // cloud is drawn at, looking at it: the standing quad faces the eye.
  const float ty = 6000.0f * 160000.0f / (20000.1f + 150000.0f);
  const Vector3 eye{0.0f, ty, -20000.0f};
  device_->SetTransform(plat::D3DTRANSFORMSTATE_VIEW,
                        MakeViewMatrix(eye, {10.0f, ty, -20000.0f}, {0.0f, 1.0f, 0.0f}, 0.0f));
  device_->SetTransform(plat::D3DTRANSFORMSTATE_PROJECTION, MakePerspective(0.5f, 750000.0f, 1.2f));

  plat::Device3D& d = *device_;
  ASSERT_EQ(d.BeginScene(), plat::kOk);
  d.Clear(0, nullptr, plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER, kClear, 1.0f);
  // As the frame road leaves the states for the clouds.
  d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 0);
  d.SetRenderState(plat::D3DRENDERSTATE_FOGENABLE, 0);
  d.SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  d.SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
  d.SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
  d.SetTextureStageState(0, plat::D3DTSS_COLOROP, plat::D3DTOP_MODULATE);
  d.SetTextureStageState(0, plat::D3DTSS_COLORARG1, plat::D3DTA_TEXTURE);
  d.SetTextureStageState(0, plat::D3DTSS_COLORARG2, plat::D3DTA_DIFFUSE);
  d.SetTextureStageState(0, plat::D3DTSS_ALPHAOP, plat::D3DTOP_MODULATE);
  d.SetTextureStageState(0, plat::D3DTSS_ALPHAARG1, plat::D3DTA_TEXTURE);
  d.SetTextureStageState(0, plat::D3DTSS_ALPHAARG2, plat::D3DTA_DIFFUSE);
  gClouds->Draw(device_, eye.x, eye.z, 0.0f);
  ASSERT_EQ(d.EndScene(), plat::kOk);
  EXPECT_EQ(gClouds->clouds[1]->drawnIndexCount, 18u);

  // The middle of the frame: the cloud's bright core, close to its colour.
  const Rgb core = Pixel(kWidth / 2, kHeight / 2);
  EXPECT_GE(core.r, 200) << core;
  EXPECT_GE(core.g, 200) << core;
  EXPECT_GE(core.b, 190) << core;
  // The corners: the sky, untouched.
  const Rgb corner = Pixel(2, 2);
  EXPECT_NEAR(corner.r, 0x20, 8) << corner;
  EXPECT_NEAR(corner.b, 0xA0, 8) << corner;
  // Along the row through the middle the cloud fades into the sky: some
  // pixels lie strictly between the two (alpha, not a hard cut-out).
  int between = 0;
  for (int x = 0; x < kWidth; ++x) {
    const Rgb p = Pixel(x, kHeight / 2);
    between += p.r > 0x20 + 30 && p.r < core.r - 30;
  }
  EXPECT_GE(between, 6);
}

}  // namespace
