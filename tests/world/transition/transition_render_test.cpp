// Fades drawn through the program's own idle step (render, copy to the
// screen, then the camera change) on a real (hidden-display) device: a
// black fade at its midpoint covers the view, and a cross-fade shows the
// frame captured after the copy, half faded at its midpoint.
#include <gtest/gtest.h>

#include <cmath>

#include "frame/device_objects.h"
#include "frame/render_framework.h"
#include "frame/settings_store.h"
#include "frame/shell.h"
#include "frame/texture_registry.h"
#include "platform/gfx/surface.h"
#include "tests/world/data_set_folder.h"
#include "tests/world/offscreen_framework.h"
#include "world/camera.h"
#include "world/camera_transition.h"
#include "world/scene_world.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

struct Rgb {
  int r = 0, g = 0, b = 0;
};
std::ostream& operator<<(std::ostream& os, Rgb c) { return os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

uint32_t gSceneColour = 0;
int gFrameMs = 0;

// A scene of one colour, then the transition as the frame road runs it.
plat::HResult OneColourFrame(DeviceObjects& objects) {
  plat::Device3D& d = *objects.framework->device;
  if (plat::Failed(d.BeginScene())) return plat::E_FAIL;
  d.Clear(0, nullptr, plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER, gSceneColour, 1.0f);
  const Camera& c = *gCamera;
  d.SetTransform(plat::D3DTRANSFORMSTATE_VIEW,
                 MakeViewMatrix(c.eye, {c.eye.x, c.eye.y, c.eye.z + 10.0f}, {0.0f, 1.0f, 0.0f}, 0.0f));
  d.SetTransform(plat::D3DTRANSFORMSTATE_PROJECTION, MakePerspective(0.5f, 750000.0f, gFieldOfView));
  d.SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
  d.SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
  d.SetRenderState(plat::D3DRENDERSTATE_FOGENABLE, 0);
  d.SetTextureStageState(0, plat::D3DTSS_ALPHAOP, plat::D3DTOP_MODULATE);
  d.SetTextureStageState(0, plat::D3DTSS_ALPHAARG1, plat::D3DTA_TEXTURE);
  d.SetTextureStageState(0, plat::D3DTSS_ALPHAARG2, plat::D3DTA_CURRENT);
  gTransition->Render(&d, gFrameMs);
  return d.EndScene();
}

class TransitionRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data_.Make("transition_render"));  // the texture templates
    while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
    ResetTextureSlots();
    ASSERT_TRUE(off_.Open("TransitionRenderTestClass", kWidth, kHeight));
    gFramework = &off_.framework;
    // The idle step finds the framework in the window's user data.
    plat::SetWindowUserData(off_.window, reinterpret_cast<intptr_t>(&off_.framework));
    settings_.SetDefaults();
    gSettings = &settings_;
    gFieldOfView = 1.0f;
    gCamera = std::make_unique<Camera>();
    gCamera->position = gCamera->eye = {0.0f, 100.0f, 0.0f};
    gCamera->pitch = gCamera->yaw = gCamera->roll = 0.0f;
    gCameraChangePending = 0;
    MakeCameraTransition();
    gSceneFrame = OneColourFrame;
  }
  void TearDown() override {
    gSceneFrame = nullptr;
    DeleteCameraTransition();
    gCamera.reset();
    gSettings = nullptr;
    plat::SetWindowUserData(off_.window, 0);
    gFramework = nullptr;
    off_.Close();
    data_.Remove();
  }

  // One pass of the message loop's idle step with this frame time.
  void Idle(uint32_t colour, int ms) {
    gSceneColour = colour;
    gFrameMs = ms;
    RenderIdle(off_.window);
  }

  Rgb Pixel(int x, int y) {
    const uint32_t v = off_.BackPixel(x, y);
    if (plat::BytesPerPixel(off_.framework.backBuffer->Layout()) == 2)
      return {int((v >> 11) & 31) * 255 / 31, int((v >> 5) & 63) * 255 / 63, int(v & 31) * 255 / 31};
    return {int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
  }

  DataSetFolder data_;
  OffscreenFramework off_;
  SettingsStore settings_;
};

TEST_F(TransitionRenderTest, BlackFadeCoversTheViewAtItsMidpoint) {
  gTransition->SetNextPose(0.0f, 100.0f, 500.0f, 0.0f, 0.0f, 0.0f);
  gTransition->Start(kTransitionBlackFade, 1000);
  // A quarter in: the rim dark, the centre still clear.
  Idle(0xFFFFFFFF, 250);
  const Rgb centre = Pixel(kWidth / 2, kHeight / 2), corner = Pixel(3, 3);
  EXPECT_GE(centre.r, 240) << centre;
  EXPECT_LE(corner.r, 40) << corner << " (the rim ring's alpha reaches the corner)";
  EXPECT_EQ(gCamera->position.z, 0.0f);
  // The midpoint: black all over; the camera jumps after this frame.
  Idle(0xFFFFFFFF, 250);
  for (const auto& [x, y] : {std::pair{kWidth / 2, kHeight / 2}, std::pair{3, 3},
                             std::pair{kWidth - 3, kHeight - 3}, std::pair{kWidth / 4, kHeight / 3}}) {
    const Rgb p = Pixel(x, y);
    EXPECT_LE(p.r + p.g + p.b, 12) << x << "," << y << " " << p;
  }
  Idle(0xFFFFFFFF, 10);
  EXPECT_EQ(gCamera->position.z, 500.0f) << "applied by the idle step";
}

TEST_F(TransitionRenderTest, CrossFadeShowsTheFrameCapturedAfterTheCopy) {
  ASSERT_NE(gTransition->captureTextureSurface, nullptr);
  gTransition->SetNextPose(0.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  gTransition->Start(kTransitionCrossFade, 1000);
  Idle(0xFFFF0000, 16);  // the old view, red: captured after it was shown
  EXPECT_EQ(gCameraChangePending, 0);
  EXPECT_EQ(gTransition->changeApplied, 1);
  Idle(0xFF0000FF, 0);   // the new view, blue, under the full capture
  Rgb p = Pixel(kWidth / 2, kHeight / 2);
  EXPECT_GE(p.r, 240) << p;
  EXPECT_LE(p.b, 15) << p;
  Idle(0xFF0000FF, 500);  // the midpoint: half and half
  for (const auto& [x, y] : {std::pair{kWidth / 2, kHeight / 2}, std::pair{5, 5}, std::pair{kWidth - 5, kHeight - 5}}) {
    p = Pixel(x, y);
    EXPECT_NEAR(p.r, 128, 10) << x << "," << y << " " << p;
    EXPECT_NEAR(p.b, 128, 10) << x << "," << y << " " << p;
  }
  Idle(0xFF0000FF, 501);  // over: the new view alone
  p = Pixel(kWidth / 2, kHeight / 2);
  EXPECT_LE(p.r, 8) << p;
  EXPECT_GE(p.b, 245) << p;
}

}  // namespace
