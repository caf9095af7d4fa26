// Lighting, fog, vertex buffers and visibility through the device, checked
// on the pixels OpenGL produced against the classic pipeline's formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/surface.h"
#include "tests/platform/gfx/device_fixture.h"

namespace plat {
namespace {

// Near 1, far 10; at depth z the clip volume spans -z..z across and down.
Matrix4 Perspective() {
  const float q = 10.0f / 9.0f;
  Matrix4 p;
  p.m[2][2] = q;
  p.m[2][3] = 1.0f;
  p.m[3][2] = -q;
  p.m[3][3] = 0.0f;
  return p;
}

class LightingTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    MakeDevice(PixelLayout::kXrgb8888, false);
    ASSERT_EQ(device_->SetTransform(D3DTRANSFORMSTATE_PROJECTION, Perspective()), kOk);
    ASSERT_EQ(device_->CreateMaterial(&material_), kOk);
    ASSERT_EQ(device_->SetLightState(D3DLIGHTSTATE_MATERIAL, material_), kOk);
  }
  // A quad facing the eye at depth z filling the screen, corners clockwise.
  void DrawLitQuad(float z) {
    const D3DVERTEX v[4] = {{-z, z, z, 0, 0, -1, 0, 0}, {z, z, z, 0, 0, -1, 1, 0},
                            {z, -z, z, 0, 0, -1, 1, 1}, {-z, -z, z, 0, 0, -1, 0, 1}};
    ASSERT_EQ(device_->BeginScene(), kOk);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_VERTEX, v, 4), kOk);
    ASSERT_EQ(device_->EndScene(), kOk);
  }
  void ExpectGrey(float level, int x = kW / 2, int y = kH / 2) {
    const uint32_t got = Rgb(x, y);
    const int want = static_cast<int>(std::lround(std::clamp(level, 0.0f, 1.0f) * 255.0f));
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), want, 2) << std::hex << got;
  }
  // The material (ambient white, the given diffuse), ambient light 0x20 grey
  // and light 0: a directional sun of the given colour shining straight away
  // from the eye, onto the faces of the quads drawn toward it. Returns the light.
  D3DLIGHT2 SunBehindTheEye(D3DCOLORVALUE diffuse, D3DCOLORVALUE colour) {
    D3DMATERIAL m;
    m.diffuse = diffuse;
    m.ambient = {1, 1, 1, 1};
    EXPECT_EQ(device_->SetMaterial(material_, m), kOk);
    EXPECT_EQ(device_->SetLightState(D3DLIGHTSTATE_AMBIENT, 0x00202020u), kOk);
    D3DLIGHT2 sun;
    sun.type = D3DLIGHT_DIRECTIONAL;
    sun.color = colour;
    sun.direction = {0, 0, 1};
    sun.flags = D3DLIGHT_ACTIVE;
    EXPECT_EQ(device_->SetLight(0, sun), kOk);
    return sun;
  }
  uint32_t material_ = 0;
};

TEST_F(LightingTest, MaterialsByHandle) {
  D3DMATERIAL m;
  m.diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
  m.power = 3;
  ASSERT_EQ(device_->SetMaterial(material_, m), kOk);
  D3DMATERIAL back;
  ASSERT_EQ(device_->GetMaterial(material_, &back), kOk);
  EXPECT_EQ(back.diffuse.g, 0.25f);
  EXPECT_EQ(back.power, 3.0f);
  uint32_t other = 0;
  ASSERT_EQ(device_->CreateMaterial(&other), kOk);
  EXPECT_NE(other, material_);
  EXPECT_EQ(device_->SetLightState(D3DLIGHTSTATE_MATERIAL, 999), DDERR_INVALIDPARAMS);
  m.size = 64;
  EXPECT_EQ(device_->SetMaterial(material_, m), DDERR_INVALIDPARAMS);
  ASSERT_EQ(device_->DeleteMaterial(other), kOk);
  EXPECT_EQ(device_->GetMaterial(other, &back), DDERR_INVALIDPARAMS);
  D3DLIGHT2 bad;
  bad.range = -1;
  EXPECT_EQ(device_->SetLight(0, bad), DDERR_INVALIDPARAMS);
  EXPECT_EQ(device_->SetLight(kMaxLights, D3DLIGHT2{}), DDERR_INVALIDPARAMS);
}

TEST_F(LightingTest, DirectionalLightAndAmbient) {
  D3DLIGHT2 sun = SunBehindTheEye({0.5f, 0.25f, 1.0f, 1.0f}, {1, 1, 1, 1});
  DrawLitQuad(2);
  const float amb = 32.0f / 255.0f;
  uint32_t got = Rgb(kW / 2, kH / 2);
  EXPECT_NEAR(static_cast<int>(got >> 16), std::lround((0.5f + amb) * 255), 2);
  EXPECT_NEAR(static_cast<int>((got >> 8) & 0xFF), std::lround((0.25f + amb) * 255), 2);
  EXPECT_EQ(got & 0xFF, 0xFFu);
  // From behind the face the light adds nothing; switched off, neither.
  sun.direction = {0, 0, -1};
  ASSERT_EQ(device_->SetLight(0, sun), kOk);
  DrawLitQuad(2);
  EXPECT_NEAR(static_cast<int>(Rgb(kW / 2, kH / 2) >> 16), 32, 2);
  sun.direction = {0, 0, 1};
  sun.flags = 0;
  ASSERT_EQ(device_->SetLight(0, sun), kOk);
  DrawLitQuad(2);
  EXPECT_NEAR(static_cast<int>(Rgb(kW / 2, kH / 2) >> 16), 32, 2);
}

// A lit record with its own colour lights that colour in place of the
// material's diffuse, alpha included; with vertex colours off, or a record
// without colours, the material's diffuse is lit. Ambient stays the material's.
TEST_F(LightingTest, VertexColoursStandInForTheMaterialDiffuse) {
  SunBehindTheEye({0.0f, 0.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f, 1});
  ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1), kOk);
  ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA), kOk);
  ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA), kOk);
  struct ColouredVertex { float x, y, z, nx, ny, nz; uint32_t colour; };
  constexpr uint32_t kFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE;
  auto draw = [&](uint32_t colour) {
    const float z = 2;
    const ColouredVertex v[4] = {{-z, z, z, 0, 0, -1, colour}, {z, z, z, 0, 0, -1, colour},
                                 {z, -z, z, 0, 0, -1, colour}, {-z, -z, z, 0, 0, -1, colour}};
    ASSERT_EQ(device_->BeginScene(), kOk);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f), kOk);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLEFAN, kFormat, v, 4), kOk);
    ASSERT_EQ(device_->EndScene(), kOk);
  };
  const int amb = 32;
  auto expect = [&](int r, int g, int b) {
    const uint32_t got = Rgb(kW / 2, kH / 2);
    EXPECT_NEAR(static_cast<int>(got >> 16 & 0xFF), r, 2) << std::hex << got;
    EXPECT_NEAR(static_cast<int>(got >> 8 & 0xFF), g, 2) << std::hex << got;
    EXPECT_NEAR(static_cast<int>(got & 0xFF), b, 2) << std::hex << got;
  };
  uint32_t on = 0;
  ASSERT_EQ(device_->GetLightState(D3DLIGHTSTATE_COLORVERTEX, &on), kOk);
  EXPECT_EQ(on, 1u);
  draw(0xFFFF8000u);  // orange, opaque: lit at half strength, plus ambient
  expect(128 + amb, 64 + amb, amb);
  draw(0x00FF8000u);  // the record's alpha 0: nothing shows over black
  expect(0, 0, 0);
  ASSERT_EQ(device_->SetLightState(D3DLIGHTSTATE_COLORVERTEX, 0), kOk);
  draw(0x00FF8000u);  // the material's blue and its opaque alpha
  expect(amb, amb, 128 + amb);
}

TEST_F(LightingTest, PointLightRangeAttenuationAndSpecular) {
  D3DMATERIAL m;
  m.diffuse = {1, 1, 1, 1};
  m.specular = {1, 1, 1, 1};
  m.power = 4;
  ASSERT_EQ(device_->SetMaterial(material_, m), kOk);
  // A lamp at the eye: every corner of the quad at depth 2 is sqrt(12) away
  // and sees it at cos = 2 / sqrt(12), so the quad is evenly lit.
  const float d = std::sqrt(12.0f), cosine = 2.0f / d;
  struct Case { float range, a0, a1, a2; bool specular; };
  for (Case c : {Case{10, 1, 0, 0, false}, Case{10, 1, 0.5f, 0, false}, Case{10, 0, 0.9f, 0.5f, false},
                 Case{10, 1, 0.5f, 0, true}, Case{3, 1, 0, 0, false}}) {
    SCOPED_TRACE(testing::Message() << c.range << " " << c.a0 << " " << c.a1 << " " << c.a2 << " " << c.specular);
    D3DLIGHT2 lamp;
    lamp.type = D3DLIGHT_POINT;
    lamp.color = {1, 1, 1, 1};
    lamp.range = c.range;
    lamp.attenuation0 = c.a0, lamp.attenuation1 = c.a1, lamp.attenuation2 = c.a2;
    lamp.flags = D3DLIGHT_ACTIVE;
    ASSERT_EQ(device_->SetLight(1, lamp), kOk);
    ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, c.specular), kOk);
    DrawLitQuad(2);
    const float att = d > c.range ? 0.0f : 1.0f / (c.a0 + c.a1 * d + c.a2 * d * d);
    // The halfway vector of a lamp at the eye is the direction to it.
    const float spec = c.specular ? att * std::pow(cosine, m.power) : 0.0f;
    ExpectGrey(att * cosine + spec);
    ExpectGrey(att * cosine + spec, 2, 2);
  }
}

TEST_F(LightingTest, SpotLightConeLimitsTheLight) {
  D3DMATERIAL m;
  m.diffuse = {1, 1, 1, 1};
  ASSERT_EQ(device_->SetMaterial(material_, m), kOk);
  D3DLIGHT2 spot;
  spot.type = D3DLIGHT_SPOT;
  spot.color = {1, 1, 1, 1};
  spot.range = 100;
  spot.attenuation0 = 1;
  spot.falloff = 1;
  spot.direction = {0, 0, 1};
  spot.flags = D3DLIGHT_ACTIVE;
  // The quad's corners are 54.7 degrees off the axis.
  for (auto [phi, lit] : {std::pair{2.2f, true}, std::pair{1.6f, false}}) {
    spot.theta = phi, spot.phi = phi;
    ASSERT_EQ(device_->SetLight(0, spot), kOk);
    DrawLitQuad(2);
    ExpectGrey(lit ? 2.0f / std::sqrt(12.0f) : 0.0f, 2, 2);
  }
}

TEST_F(LightingTest, LinearFogByDepthRangeAndScreenRecords) {
  const float start = 0, end = 10;
  ASSERT_EQ(device_->SetLightState(D3DLIGHTSTATE_FOGMODE, D3DFOG_LINEAR), kOk);
  ASSERT_EQ(device_->SetLightState(D3DLIGHTSTATE_FOGSTART, std::bit_cast<uint32_t>(start)), kOk);
  ASSERT_EQ(device_->SetLightState(D3DLIGHTSTATE_FOGEND, std::bit_cast<uint32_t>(end)), kOk);
  ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x00FF0000u), kOk);
  ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0), kOk);
  // White quad at depth 5 whose corners are sqrt(75) from the eye.
  const LVertex v[4] = {{-5, 5, 5, 0, 0xFFFFFFFFu, 0, 0, 0}, {5, 5, 5, 0, 0xFFFFFFFFu, 0, 0, 0},
                        {5, -5, 5, 0, 0xFFFFFFFFu, 0, 0, 0}, {-5, -5, 5, 0, 0xFFFFFFFFu, 0, 0, 0}};
  struct Case { bool fog, range; float f; };
  for (Case c : {Case{false, false, 1.0f}, Case{true, false, 0.5f},
                 Case{true, true, (10 - std::sqrt(75.0f)) / 10}}) {
    SCOPED_TRACE(testing::Message() << c.fog << c.range);
    ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_FOGENABLE, c.fog), kOk);
    ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_RANGEFOGENABLE, c.range), kOk);
    ASSERT_EQ(device_->BeginScene(), kOk);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, v, 4), kOk);
    ASSERT_EQ(device_->EndScene(), kOk);
    const uint32_t got = Rgb(2, 2);
    EXPECT_EQ(got >> 16, 0xFFu);
    EXPECT_NEAR(static_cast<int>(got & 0xFF), std::lround(c.f * 255), 2);
  }
  // Screen records carry their fog in the specular alpha.
  ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATE_FOGENABLE, 1), kOk);
  const TLVertex t[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFFu, 0x40000000u, 0, 0},
                         {kW, 0, 0.5f, 1, 0xFFFFFFFFu, 0x40000000u, 0, 0},
                         {kW, kH, 0.5f, 1, 0xFFFFFFFFu, 0x40000000u, 0, 0},
                         {0, kH, 0.5f, 1, 0xFFFFFFFFu, 0x40000000u, 0, 0}};
  ASSERT_EQ(device_->BeginScene(), kOk);
  ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, t, 4), kOk);
  ASSERT_EQ(device_->EndScene(), kOk);
  EXPECT_NEAR(static_cast<int>(Rgb(5, 5) & 0xFF), 0x40, 1);
}

TEST_F(LightingTest, VertexBuffersDrawWhatWasWrittenUnderTheLock) {
  std::unique_ptr<VertexBuffer> vb;
  EXPECT_EQ(device_->CreateVertexBuffer(0x1234, 4, &vb), D3DERR_INVALIDVERTEXFORMAT);
  EXPECT_EQ(device_->CreateVertexBuffer(D3DFVF_TLVERTEX, 0, &vb), DDERR_INVALIDPARAMS);
  ASSERT_EQ(device_->CreateVertexBuffer(D3DFVF_TLVERTEX, 8, &vb), kOk);
  void* data = nullptr;
  uint32_t bytes = 0;
  ASSERT_EQ(vb->Lock(&data, &bytes), kOk);
  ASSERT_EQ(bytes, 8u * 32);
  EXPECT_EQ(vb->Lock(&data, &bytes), D3DERR_VERTEXBUFFERLOCKED);
  auto* v = static_cast<TLVertex*>(data);
  // Records 4..7: a green quad over the whole target; 0..3: a red one.
  const float xy[4][2] = {{0, 0}, {kW, 0}, {kW, kH}, {0, kH}};
  for (int i = 0; i < 4; ++i) {
    v[i] = TLVertex{xy[i][0], xy[i][1], 0.5f, 1, 0xFFFF0000u, 0, 0, 0};
    v[i + 4] = TLVertex{xy[i][0], xy[i][1], 0.5f, 1, 0xFF00FF00u, 0, 0, 0};
  }
  const uint16_t indices[6] = {4, 5, 6, 4, 6, 7};
  ASSERT_EQ(device_->BeginScene(), kOk);
  EXPECT_EQ(device_->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, vb.get(), indices, 6),
            D3DERR_VERTEXBUFFERLOCKED);
  ASSERT_EQ(vb->Unlock(), kOk);
  ASSERT_EQ(device_->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, vb.get(), indices, 6), kOk);
  ASSERT_EQ(device_->EndScene(), kOk);
  EXPECT_EQ(Rgb(5, 5), 0x00FF00u);
  EXPECT_EQ(Rgb(kW - 5, kH - 5), 0x00FF00u);

  ASSERT_EQ(device_->BeginScene(), kOk);
  ASSERT_EQ(device_->DrawPrimitiveVB(D3DPT_TRIANGLEFAN, vb.get(), 0, 4), kOk);
  const uint16_t outside[3] = {0, 1, 8};
  EXPECT_EQ(device_->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, vb.get(), outside, 3), DDERR_INVALIDPARAMS);
  EXPECT_EQ(device_->DrawPrimitiveVB(D3DPT_TRIANGLEFAN, vb.get(), 6, 4), DDERR_INVALIDPARAMS);
  ASSERT_EQ(device_->EndScene(), kOk);
  EXPECT_EQ(Rgb(5, 5), 0xFF0000u);
}

TEST_F(LightingTest, ClipExtentsAndSphereVisibility) {
  D3DCLIPSTATUS cs;
  cs.flags = D3DCLIPSTATUS_STATUS | D3DCLIPSTATUS_EXTENTS2;
  cs.minx = cs.miny = 2000, cs.maxx = cs.maxy = -1;
  ASSERT_EQ(device_->SetClipStatus(cs), kOk);
  // At depth 2 the screen spans -2..2: these corners land on pixels
  // x 16 and 48, y 12 and 36 (y grows downward).
  const LVertex tri[3] = {{-1, 1, 2, 0, 0xFFFFFFFFu, 0, 0, 0}, {1, 1, 2, 0, 0xFFFFFFFFu, 0, 0, 0},
                          {-1, -1, 2, 0, 0xFFFFFFFFu, 0, 0, 0}};
  ASSERT_EQ(device_->BeginScene(), kOk);
  ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, tri, 3), kOk);
  ASSERT_EQ(device_->EndScene(), kOk);
  D3DCLIPSTATUS got;
  ASSERT_EQ(device_->GetClipStatus(&got), kOk);
  EXPECT_TRUE(got.flags & D3DCLIPSTATUS_EXTENTS2);
  EXPECT_NEAR(got.minx, 16, 0.01);
  EXPECT_NEAR(got.maxx, 48, 0.01);
  EXPECT_NEAR(got.miny, 12, 0.01);
  EXPECT_NEAR(got.maxy, 36, 0.01);

  const D3DVECTOR centers[5] = {{0, 0, 5}, {100, 0, 5}, {0, 0, 1}, {0, 0, 50}, {-5, 0, 5}};
  const float radii[5] = {1, 1, 0.5f, 1, 0.5f};
  uint32_t results[5] = {};
  ASSERT_EQ(device_->ComputeSphereVisibility(centers, radii, 5, 0, results), kOk);
  constexpr uint32_t kOutside = 0x2AAA;  // any outside field
  EXPECT_EQ(results[0], D3DVIS_INSIDE_FRUSTUM);
  EXPECT_EQ(results[1] & (D3DVIS_OUTSIDE_RIGHT | D3DVIS_MASK_FRUSTUM),
            D3DVIS_OUTSIDE_RIGHT | D3DVIS_OUTSIDE_FRUSTUM);
  EXPECT_EQ(results[2] & kOutside, 0u);
  EXPECT_EQ(results[2] & (D3DVIS_INTERSECT_NEAR | D3DVIS_MASK_FRUSTUM),
            D3DVIS_INTERSECT_NEAR | D3DVIS_INTERSECT_FRUSTUM);
  EXPECT_EQ(results[3] & D3DVIS_OUTSIDE_FAR, D3DVIS_OUTSIDE_FAR);
  EXPECT_EQ(results[4] & (D3DVIS_INTERSECT_LEFT | kOutside), D3DVIS_INTERSECT_LEFT);
}

}  // namespace
}  // namespace plat
