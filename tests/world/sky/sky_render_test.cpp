// The sky drawn on a real (hidden-display) device and read back: the dome
// in the sky colour over the clear colour, fogged at the horizon, the sun
// disc where the sun's direction projects, its halo, the skirt; and the
// lights the time of day gives the device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "frame/device_objects.h"
#include "frame/render_framework.h"
#include "frame/settings_store.h"
#include "frame/shell.h"
#include "frame/shared_lights.h"
#include "frame/texture_registry.h"
#include "platform/gfx/surface.h"
#include "platform/sys/random.h"
#include "platform/window/window.h"
#include "tests/world/offscreen_framework.h"
#include "world/camera.h"
#include "world/frame_road.h"
#include "world/scene_objects.h"
#include "world/sky_dome.h"
#include "world/terrain_engine.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr float kPi = 3.14159265f;
constexpr float kFov = 1.2f;

struct Rgb {
  int r = 0, g = 0, b = 0;
};
bool Near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}
std::ostream& operator<<(std::ostream& os, Rgb c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

class SkyRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
    ResetTextureSlots();
    ASSERT_TRUE(off_.Open("SkyRenderTestClass", kWidth, kHeight));
    ASSERT_NE(gSharedMaterialHandle, 0u);
    device_ = off_.Device();
    ASSERT_NE(device_, nullptr);

    settings_.SetDefaults();  // sky 0x4E89DA, fog 0xFFC875, light 0xFFB080
    gSettings = &settings_;
    // A seed whose first draw keeps the settings' fog colour.
    for (uint32_t seed = 1;; ++seed) {
      plat::SeedRand(seed);
      if (plat::Rand() & 0x7F) {
        plat::SeedRand(seed);
        break;
      }
    }
    gCamera = std::make_unique<Camera>();
  }

  void TearDown() override {
    DeleteSkyDome();
    gCamera.reset();
    gSettings = nullptr;
    off_.Close();
  }

  // The eye at (0, 1000, 0) looking along +x (toward the sun) or -x,
  // pitched up by `up` radians.
  void Look(float up, bool towardTheSun = true) {
    const float along = towardTheSun ? 1.0f : -1.0f;
    gCamera->position = gCamera->eye = {0.0f, 1000.0f, 0.0f};
    gCamera->pitch = -up;
    gCamera->yaw = -along * kPi / 2;
    const Vector3 at{gCamera->eye.x + along * 10.0f * std::cos(up),
                     gCamera->eye.y + 10.0f * std::sin(up), gCamera->eye.z};
    view_ = MakeViewMatrix(gCamera->eye, at, {0.0f, 1.0f, 0.0f}, 0.0f);
    projection_ = MakePerspective(0.5f, 750000.0f, kFov);
    device_->SetTransform(plat::D3DTRANSFORMSTATE_VIEW, view_);
    device_->SetTransform(plat::D3DTRANSFORMSTATE_PROJECTION, projection_);
  }

  // The frame's states around the sky: range fog, blending, no depth test,
  // the full-day ambient of the frame road.
  void Begin() {
    plat::Device3D& d = *device_;
    ASSERT_EQ(d.BeginScene(), plat::kOk);
    d.Clear(0, nullptr, plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f);
    d.SetLightState(plat::D3DLIGHTSTATE_FOGMODE, plat::D3DFOG_LINEAR);
    d.SetRenderState(plat::D3DRENDERSTATE_FOGENABLE, 1);
    d.SetRenderState(plat::D3DRENDERSTATE_RANGEFOGENABLE, 1);
    d.SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    d.SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
    d.SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
    d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 0);
    d.SetLightState(plat::D3DLIGHTSTATE_AMBIENT, 0xFAFFFAFA);
  }
  void End() { ASSERT_EQ(device_->EndScene(), plat::kOk); }

  Rgb Pixel(int x, int y) {
    const uint32_t v = off_.BackPixel(x, y);
    if (plat::BytesPerPixel(off_.framework.backBuffer->Layout()) == 2)  // 565
      return {int((v >> 11) & 31) * 255 / 31, int((v >> 5) & 63) * 255 / 63, int(v & 31) * 255 / 31};
    return {int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
  }

  // Where a world point lands on the screen.
  bool Project(const Vector3& p, int* x, int* y) const {
    const Vector3 s = TransformPoint(p, plat::Multiply(view_, projection_));
    // Through the viewport's clip volume (it carries the aspect).
    const plat::Viewport2& v = device_->GetViewport();
    *x = static_cast<int>((s.x - v.clipX) / v.clipWidth * static_cast<float>(v.width)) + static_cast<int>(v.x);
    *y = static_cast<int>((v.clipY - s.y) / v.clipHeight * static_cast<float>(v.height)) + static_cast<int>(v.y);
    return *x >= 0 && *x < kWidth && *y >= 0 && *y < kHeight;
  }

  OffscreenFramework off_;
  plat::Device3D* device_ = nullptr;
  SettingsStore settings_;
  Matrix4 view_, projection_;
};

// The lit dome: ambient (255, 250, 250) times the sky colour, at 0.99 over
// black; the sun adds its light times the dome's vertex colours, which run
// from black at the top to the fog colour at the rim.
const Rgb kSky{77, 133, 211};
const Rgb kFog{0xFF, 0xC8, 0x75};

TEST_F(SkyRenderTest, DomeShowsTheSkyColourAboveAndTheFogAtTheHorizon) {
  MakeSkyDome();
  ASSERT_NE(gSky, nullptr);
  const auto upperHalf = [&](bool towardTheSun, int* sky, int* lighter, int* total) {
    Look(0.25f, towardTheSun);
    Begin();
    gSky->Render(device_);
    End();
    *sky = *lighter = *total = 0;
    for (int y = 0; y < kHeight / 2; y += 6)
      for (int x = 0; x < kWidth; x += 6, ++*total) {
        const Rgb p = Pixel(x, y);
        *sky += Near(p, kSky, 6);
        *lighter += p.r >= kSky.r - 6 && p.g >= kSky.g - 6 && p.b >= kSky.b - 6 &&
                    p.r + p.g + p.b > kSky.r + kSky.g + kSky.b + 30;
      }
  };
  // Away from the sun the upper half is the plain sky colour, not the black
  // clear colour; toward it the sunlit fog colours brighten the sky.
  int sky = 0, lighter = 0, total = 0;
  upperHalf(false, &sky, &lighter, &total);
  EXPECT_GT(sky * 10, total * 9) << "top left " << Pixel(0, 0);
  upperHalf(true, &sky, &lighter, &total);
  EXPECT_GT(lighter * 10, total * 9) << "top left " << Pixel(0, 0);
  // The horizon (the dome's rim, 534724 away) in the fog colour.
  int hx = 0, hy = 0;
  ASSERT_TRUE(Project({534000.0f, 20.0f, 0.0f}, &hx, &hy));
  EXPECT_TRUE(Near(Pixel(hx, hy - 2), kFog, 20)) << Pixel(hx, hy - 2);
}

TEST_F(SkyRenderTest, SunDiscSitsWhereTheSunDirectionProjects) {
  MakeSkyDome();
  const float a = gSky->SunAngle();
  ASSERT_NEAR(a, kPi / 6, 1e-4f);
  Look(a);  // straight at the sun
  Begin();
  gSky->Render(device_);
  End();
  int sx = 0, sy = 0;
  ASSERT_TRUE(Project({std::cos(a) * 400000.0f, 1000.0f + std::sin(a) * 400000.0f, 0.0f}, &sx, &sy));
  EXPECT_NEAR(sx, kWidth / 2, 2);
  // The disc's centre is at height sin(a) x 400000 over the ground, not the eye.
  int cx = 0, cy = 0;
  ASSERT_TRUE(Project({std::cos(a) * 400000.0f, std::sin(a) * 400000.0f, 0.0f}, &cx, &cy));
  // Added onto the sky in the light colour: close to white.
  const Rgb centre = Pixel(cx, cy);
  EXPECT_GE(centre.r, 250) << centre;
  EXPECT_GE(centre.g, 240) << centre;
  EXPECT_GE(centre.b, 240) << centre;
  // The disc is 14400 across 400000: some eight pixels in radius here.
  EXPECT_TRUE(Near(Pixel(cx + 4, cy), centre, 8)) << Pixel(cx + 4, cy);
  EXPECT_TRUE(Near(Pixel(cx, cy - 4), centre, 8)) << Pixel(cx, cy - 4);
  EXPECT_FALSE(Near(Pixel(cx + 30, cy), centre, 20)) << Pixel(cx + 30, cy);
  EXPECT_FALSE(Near(Pixel(cx, cy + 30), centre, 20)) << Pixel(cx, cy + 30);

  // The blending and fog states come back as the frame had them.
  uint32_t v = 0;
  device_->GetRenderState(plat::D3DRENDERSTATE_SRCBLEND, &v);
  EXPECT_EQ(v, plat::D3DBLEND_SRCALPHA);
  device_->GetRenderState(plat::D3DRENDERSTATE_DESTBLEND, &v);
  EXPECT_EQ(v, plat::D3DBLEND_INVSRCALPHA);
  device_->GetRenderState(plat::D3DRENDERSTATE_FOGENABLE, &v);
  EXPECT_EQ(v, 1u);
  device_->GetRenderState(plat::D3DRENDERSTATE_FOGCOLOR, &v);
  EXPECT_EQ(v, gSky->sceneFogColour);
}

TEST_F(SkyRenderTest, HaloBrightensAroundTheSunWhenLookedAt) {
  MakeSkyDome();
  const float a = gSky->SunAngle();
  Look(a);
  gCamera->pitch = -a;
  int cx = 0, cy = 0;
  ASSERT_TRUE(Project({std::cos(a) * 400000.0f, std::sin(a) * 400000.0f, 0.0f}, &cx, &cy));
  // Pixels on a circle of 20 around the disc's centre, without and with the halo.
  const auto ring = [&](bool halo) {
    Begin();
    gSky->Render(device_);
    if (halo) gSky->RenderSunHalo(device_);
    End();
    std::vector<Rgb> pixels;
    for (int k = 0; k < 32; ++k) {
      const float t = k * kPi / 16;
      pixels.push_back(Pixel(cx + static_cast<int>(20 * std::cos(t)), cy + static_cast<int>(20 * std::sin(t))));
    }
    return pixels;
  };
  const std::vector<Rgb> sky = ring(false), rays = ring(true);
  const Rgb centre = Pixel(cx, cy);
  int disc = 0, brighter = 0;
  for (size_t k = 0; k < sky.size(); ++k) {
    disc += Near(sky[k], centre, 8);
    brighter += rays[k].r + rays[k].g + rays[k].b > sky[k].r + sky[k].g + sky[k].b + 30;
  }
  EXPECT_EQ(disc, 0) << "the disc alone does not reach 20 pixels";
  EXPECT_GT(brighter, 16) << "the rays do";
  uint32_t z = 0;
  device_->GetRenderState(plat::D3DRENDERSTATE_ZENABLE, &z);
  EXPECT_EQ(z, 1u);
}

TEST_F(SkyRenderTest, SkirtDrawsUnlitInTheFogColoursAroundTheInnerPoints) {
  MakeSkyDome();
  ASSERT_NE(gTerrainFanDrawer, nullptr) << "the sky hands its skirt to the terrain";
  Look(-0.2f);  // a little down, over the skirt
  // The terrain's outer border: a square of 7 steps a side round the eye,
  // from the (+x, -z) corner on towards +z, as the terrain engine hands it.
  Vector3 points[28];
  int n = 0;
  const auto add = [&](int x, int z) { points[n++] = {x * 4000.0f, 0.0f, z * 4000.0f}; };
  for (int k = 0; k <= 7; ++k) add(4, -4 + k);  // 3.5 steps each way, rounded outwards
  for (int k = 6; k >= 1; --k) add(-4 + k, 4);
  for (int k = 7; k >= 0; --k) add(-4, -4 + k);
  for (int k = 1; k <= 6; ++k) add(-4 + k, -4);
  ASSERT_EQ(n, 28);
  Begin();
  // As the terrain engine leaves stage 0 before the skirt.
  device_->SetTextureStageState(0, plat::D3DTSS_COLOROP, plat::D3DTOP_DISABLE);
  gTerrainFanDrawer(device_, points);
  End();
  // Between the inner edge and the rim, in the fog colour (both ends of the
  // skirt have it here), not lit and not black.
  int x = 0, y = 0;
  ASSERT_TRUE(Project({100000.0f, 0.0f, 0.0f}, &x, &y));
  EXPECT_TRUE(Near(Pixel(x, y), kFog, 8)) << Pixel(x, y);
  // Inside the inner edge nothing is drawn.
  ASSERT_TRUE(Project({12000.0f, 0.0f, 0.0f}, &x, &y));
  EXPECT_TRUE(Near(Pixel(x, y), Rgb{}, 2)) << Pixel(x, y);
  DeleteSkyDome();
  EXPECT_EQ(gTerrainFanDrawer, nullptr);
  EXPECT_EQ(gSkyLightLevel, 1.0f);
}

TEST_F(SkyRenderTest, TimeOfDayLightsReachTheDevice) {
  MakeSkyDome();
  EXPECT_EQ(gSkyLightLevel, 1.0f);
  struct Case {
    float t, degrees, strength, fill;
  };
  for (const Case c : {Case{1.0f / 3.0f, 30.0f, 1.0f, 0.0f}, Case{0.25f, 0.0f, 0.5f, 0.9f * 0.75f * 0.3f},
                       Case{0.9f, 234.0f, 0.0f, 0.12f}}) {
    SCOPED_TRACE(c.t);
    gSky->dayFraction = c.t;
    gSky->UpdateTimeOfDay();
    const float a = c.degrees * kPi / 180.0f;
    plat::D3DLIGHT2 sun;
    ASSERT_EQ(device_->GetLight(1, &sun), plat::kOk);
    EXPECT_EQ(sun.type, plat::D3DLIGHT_DIRECTIONAL);
    EXPECT_TRUE(sun.flags & plat::D3DLIGHT_ACTIVE);
    EXPECT_NEAR(sun.direction.x, -std::cos(a), 1e-4f);
    EXPECT_NEAR(sun.direction.y, -std::sin(a), 1e-4f);
    EXPECT_NEAR(sun.color.r, c.strength * (c.t < 0.3f && c.t > 0.2f ? 0.9f : 1.0f), 1e-4f);
    plat::D3DLIGHT2 kept;
    ASSERT_EQ(gLights[3].GetLight(&kept), plat::kOk);
    EXPECT_EQ(std::memcmp(&kept, &sun, sizeof sun), 0) << "lights 1 and 3 carry the sun";
    plat::D3DLIGHT2 fill;
    ASSERT_EQ(device_->GetLight(0, &fill), plat::kOk);
    EXPECT_NEAR(fill.color.r, c.fill, 1e-4f);
    EXPECT_EQ(fill.color.b, fill.color.r);
  }
}

}  // namespace
