// The help panel's quads and distance, the camera-facing plane and the box
// the panels share, without a device.
#include <gtest/gtest.h>

#include <cmath>

#include "frame/help_panel.h"
#include "frame/panel_geometry.h"
#include "frame/shell.h"
#include "world/camera.h"
#include "world/scene_world.h"

namespace {

TEST(HelpPanelTest, SixteenBandsOfTheTextureOneBelowTheOther) {
  gFieldOfView = 1.2f;
  gBackBufferWidth = 480;
  gBackBufferHeight = 640;  // taller than wide: the plain distance
  HelpPanel panel;
  EXPECT_EQ(panel.texture, nullptr);
  panel.Build();  // no texture template: no texture, the quads all the same
  EXPECT_EQ(panel.texture, nullptr);
  EXPECT_EQ(panel.lineCount, 16);
  EXPECT_EQ(panel.panelOffsetY, 10.0f);
  EXPECT_NEAR(panel.viewDistance, 10.0f / std::tan(0.6f), 1e-4f);
  for (int i = 0; i < 16; ++i) {
    const plat::D3DVERTEX* q = panel.vertices + 4 * i;
    EXPECT_NEAR(q[0].y, 0.5f - 1.1f * i, 1e-5f);
    EXPECT_NEAR(q[3].y, -0.5f - 1.1f * i, 1e-5f);
    EXPECT_EQ(q[0].x, -10.0f);
    EXPECT_EQ(q[1].x, 10.0f);
    EXPECT_NEAR(q[0].tv, 0.0625f * i, 1e-6f);
    EXPECT_NEAR(q[2].tv, 0.0625f * (i + 1), 1e-6f);
    EXPECT_EQ(q[2].ny, -0.3f);
    const uint16_t want[6] = {0, 1, 2, 1, 3, 2};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(panel.indices[6 * i + k], want[k] + 4 * i);
  }
  // Quad 0 shows band 0, left empty: the key lines start on quad 1.
  EXPECT_STREQ(kHelpTexts[0], "F,C.....Focus");
  EXPECT_STREQ(kHelpTexts[8], "CtrL+Tab... To Change Camera Mode");
  EXPECT_STREQ(kHelpTexts[9], "");
  EXPECT_FLOAT_EQ(panel.material.emissive.b, 0.99f);
  EXPECT_FLOAT_EQ(panel.material.diffuse.a, 0.7f);

  // A wide frame puts the plane further out by its aspect.
  for (const auto& [w, h] : {std::pair{1600, 900}, std::pair{800, 600}}) {
    gBackBufferWidth = w;
    gBackBufferHeight = h;
    panel.Build();
    EXPECT_NEAR(panel.viewDistance, 10.0f / std::tan(0.6f) * w / h, 1e-3f) << w << "x" << h;
  }
}

TEST(PanelGeometryTest, TheFacingPlaneSitsOnTheViewAxisAndRollsWithTheCamera) {
  gCamera = std::make_unique<Camera>();
  gCamera->eye = {100.0f, 50.0f, -20.0f};
  struct Case {
    float pitch, yaw, roll;
  };
  for (const Case c : {Case{0, 0, 0}, Case{0.3f, 1.0f, 0}, Case{-0.2f, -2.0f, 0.5f}}) {
    gCamera->pitch = c.pitch;
    gCamera->yaw = c.yaw;
    gCamera->roll = c.roll;
    Matrix4 m;
    EXPECT_EQ(SetWorldFacingCamera(7.0f, nullptr, &m), 1);
    // The origin lands 7 units along the view direction.
    const Vector3 o = TransformPoint({0, 0, 0}, m);
    const Vector3 dir{-std::cos(c.pitch) * std::sin(c.yaw), -std::sin(c.pitch), std::cos(c.pitch) * std::cos(c.yaw)};
    EXPECT_NEAR(o.x, 100.0f + 7.0f * dir.x, 1e-3f);
    EXPECT_NEAR(o.y, 50.0f + 7.0f * dir.y, 1e-3f);
    EXPECT_NEAR(o.z, -20.0f + 7.0f * dir.z, 1e-3f);
    // Local +z points away from the eye along the view; local +y is the
    // camera's up turned by its roll.
    const Vector3 z = TransformPoint({0, 0, 1}, m);
    EXPECT_NEAR(z.x - o.x, dir.x, 1e-4f);
    EXPECT_NEAR(z.y - o.y, dir.y, 1e-4f);
    EXPECT_NEAR(z.z - o.z, dir.z, 1e-4f);
    const Vector3 up = TransformPoint({0, 1, 0}, m);
    const float dot = (up.x - o.x) * dir.x + (up.y - o.y) * dir.y + (up.z - o.z) * dir.z;
    EXPECT_NEAR(dot, 0.0f, 1e-4f);
    // With no pitch, the roll tips the up vector sideways by its angle.
    if (c.pitch == 0.0f) {
      EXPECT_NEAR(up.y - o.y, std::cos(c.roll), 1e-4f);
    }
  }
  gCamera.reset();
}

TEST(PanelGeometryTest, TheBoxSpansItsSizeWithTheWholeTextureOnFrontAndBack) {
  plat::D3DVERTEX v[24];
  uint16_t idx[36];
  BuildBoxVertices(4.0f, 3.0f, 0.8f, 1.0f, 1.0f, v, idx);
  for (const plat::D3DVERTEX& p : v) {
    EXPECT_TRUE(p.x == 0.0f || p.x == 4.0f);
    EXPECT_TRUE(p.y == 0.0f || p.y == -3.0f);
    EXPECT_TRUE(p.z == 0.0f || p.z == 0.8f);
  }
  // Front: corners to the texture's corners, top left (0, 0).
  EXPECT_EQ(v[3].x, 0.0f);
  EXPECT_EQ(v[3].tu, 0.0f);
  EXPECT_EQ(v[3].tv, 0.0f);
  EXPECT_EQ(v[1].x, 4.0f);
  EXPECT_EQ(v[1].y, -3.0f);
  EXPECT_EQ(v[1].tu, 1.0f);
  EXPECT_EQ(v[1].tv, 1.0f);
  EXPECT_EQ(v[0].nz, -1.0f);
  EXPECT_EQ(v[5].z, 0.8f);
  EXPECT_EQ(v[5].tv, 1.0f);
  EXPECT_EQ(v[4].nz, 1.0f);
  // Each face's two triangles use its own four vertices.
  for (int f = 0; f < 6; ++f)
    for (int k = 0; k < 6; ++k) {
      EXPECT_GE(idx[6 * f + k], 4 * f);
      EXPECT_LT(idx[6 * f + k], 4 * f + 4);
    }
  EXPECT_EQ(idx[6], 4);
  EXPECT_EQ(idx[7], 7);
}

}  // namespace
