// The strips' CPU shading against the device: a record lit by the device
// and the same record shaded by VergeShading and drawn unlit come out alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "tests/world/offscreen_framework.h"
#include "world/verge_shading.h"

namespace {

// The comparison reads one pixel, at (32, 32), so the target only has to be large enough for that
// pixel to lie well inside the quad.
constexpr int kSide = 64;

TEST(VergeShading, LightsARecordAsTheDeviceDoes) {
  OffscreenFramework off;
  ASSERT_TRUE(off.Open("VergeShadingTestClass", kSide, kSide, false));
  plat::Device3D& d = *off.Device();
  // Depth runs from 0 at z 1 to 1 at z 10, with w taken from z. The quad at z 2 gets (20/9 - 10/9)
  // / 2, about 0.56, inside the range.
  plat::Matrix4 projection;  // near 1, far 10
  projection.m[2][2] = 10.0f / 9.0f;
  projection.m[2][3] = 1.0f;
  projection.m[3][2] = -10.0f / 9.0f;
  projection.m[3][3] = 0.0f;
  ASSERT_EQ(d.SetTransform(plat::D3DTRANSFORMSTATE_PROJECTION, projection), plat::kOk);
  uint32_t material = 0;
  ASSERT_EQ(d.CreateMaterial(&material), plat::kOk);
  plat::D3DMATERIAL m;
  m.diffuse = {0.0f, 0.0f, 1.0f, 1.0f};  // the records' colours stand in for it
  m.ambient = {1.0f, 0.5f, 1.0f, 1.0f};
  m.emissive = {0.05f, 0.0f, 0.0f, 0.0f};
  ASSERT_EQ(d.SetMaterial(material, m), plat::kOk);
  ASSERT_EQ(d.SetLightState(plat::D3DLIGHTSTATE_MATERIAL, material), plat::kOk);
  ASSERT_EQ(d.SetLightState(plat::D3DLIGHTSTATE_AMBIENT, 0x00202020u), plat::kOk);
  plat::D3DLIGHT2 sun;
  sun.type = plat::D3DLIGHT_DIRECTIONAL;
  sun.color = {0.6f, 0.5f, 0.4f, 1.0f};
  sun.direction = {0.3f, -0.8f, 0.52f};
  sun.flags = plat::D3DLIGHT_ACTIVE;
  ASSERT_EQ(d.SetLight(1, sun), plat::kOk);
  sun.color = {0.2f, 0.3f, 0.2f, 1.0f};
  // This direction is not of unit length, so the two sides must also agree on how a light's length
  // counts. The normal below faces against both active lights, so each adds to the result.
  sun.direction = {-1.0f, -1.0f, 0.0f};
  ASSERT_EQ(d.SetLight(3, sun), plat::kOk);
  sun.flags = 0;  // switched off: no part of the light
  sun.color = {1, 1, 1, 1};
  ASSERT_EQ(d.SetLight(2, sun), plat::kOk);
  ASSERT_EQ(d.SetRenderState(plat::D3DRENDERSTATE_SPECULARENABLE, 0), plat::kOk);
  ASSERT_EQ(d.SetRenderState(plat::D3DRENDERSTATE_CULLMODE, plat::D3DCULL_NONE), plat::kOk);

  struct Lit { float x, y, z, nx, ny, nz; uint32_t colour; };
  struct Shaded { float x, y, z; uint32_t colour; };
  const float n[3] = {0.2f, 0.9f, -0.3f};
  // Built after the material and lights are set, since the device is all it is given to learn them
  // from.
  const VergeShading shading(d);
  for (uint32_t colour : {0xFFC08040u, 0xFFFFFFFFu, 0xFF204060u}) {
    SCOPED_TRACE(testing::Message() << std::hex << colour);
    const float z = 2.0f;
    // The half width equals z, so dividing by w puts the corners at -1 and 1, and the quad reaches
    // over the middle pixel.
    const float corners[4][2] = {{-z, z}, {z, z}, {z, -z}, {-z, -z}};
    Lit lit[4];
    Shaded shaded[4];
    for (int i = 0; i < 4; ++i) {
      lit[i] = {corners[i][0], corners[i][1], z, n[0], n[1], n[2], colour};
      shaded[i] = {corners[i][0], corners[i][1], z, shading.Lit(n[0], n[1], n[2], colour)};
    }
    uint32_t got[2];
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_EQ(d.BeginScene(), plat::kOk);
      // Clearing depth as well keeps the first pass's quad from hiding the second, which lies at
      // the same depth. Clearing colour means a draw that leaves no pixels reads as black.
      ASSERT_EQ(d.Clear(0, nullptr, plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f),
                plat::kOk);
      if (pass == 0)
        ASSERT_EQ(d.DrawPrimitive(plat::D3DPT_TRIANGLEFAN,
                                  plat::D3DFVF_XYZ | plat::D3DFVF_NORMAL | plat::D3DFVF_DIFFUSE,
                                  lit, 4),
                  plat::kOk);
      else
        ASSERT_EQ(d.DrawPrimitive(plat::D3DPT_TRIANGLEFAN, plat::D3DFVF_XYZ | plat::D3DFVF_DIFFUSE,
                                  shaded, 4),
                  plat::kOk);
      ASSERT_EQ(d.EndScene(), plat::kOk);
      got[pass] = off.BackPixel(kSide / 2, kSide / 2) & 0xFFFFFF;
    }
    // Two black results would agree with each other, so the lit pass must first show some colour.
    EXPECT_NE(got[0], 0u);
    // Each channel is compared by itself, with 2 steps of 255 allowed for rounding. Comparing the
    // packed values would let a carry between channels look like a large difference.
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((got[0] >> shift) & 0xFF), static_cast<int>((got[1] >> shift) & 0xFF), 2)
          << std::hex << got[0] << " " << got[1];
  }
}

}  // namespace
