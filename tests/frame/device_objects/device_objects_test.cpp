// The device objects on a real framework: a lit, textured, fogged quad drawn
// through the texture registry, a material handle and the shared lights;
// the animation sheet's colour key; the records the light functions write.
#include "frame/device_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "dataset/file_writers.h"
#include "dataset/picture.h"
#include "frame/device_records.h"
#include "frame/render_framework.h"
#include "frame/texture_registry.h"
#include "platform/sys/paths.h"
#include "platform/window/window.h"
#include "roomview/room_viewer.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;

// Near 1, far 10; at depth z the clip volume spans -z..z across.
Matrix4 Perspective() {
  const float q = 10.0f / 9.0f;
  Matrix4 p;
  p.m[2][2] = q;
  p.m[2][3] = 1.0f;
  p.m[3][2] = -q;
  p.m[3][3] = 0.0f;
  return p;
}

class DeviceObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("SKY_BINARY_DIR");
    folder_ = std::string(bin ? bin : "/tmp") + "/test-scratch/device-objects-test-" +
              std::to_string(getpid());
    std::filesystem::create_directories(folder_);
    saved_ = plat::GetCurrentFolder();
    ASSERT_TRUE(plat::SetCurrentFolder(folder_));
    ResetTextureSlots();
    plat::WindowClass c;
    c.name = "DeviceObjectsTestClass";
    c.proc = plat::DefaultWindowProc;
    plat::RegisterWindowClass(c);  // may exist from an earlier test
    window_ = plat::CreateProgramWindow(0, "DeviceObjectsTestClass", "objects", plat::WS_POPUP, 0,
                                        0, kWidth, kHeight, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    if (framework_.IsFullyCreated()) framework_.Destroy();
    plat::DestroyProgramWindow(window_);
    plat::SetCurrentFolder(saved_);
    while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
    std::filesystem::remove_all(folder_);
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(dataset::WriteBytes(folder_ + "/" + name, bytes)) << name;
  }
  void Create() {
    ASSERT_EQ(framework_.Create(window_, nullptr, 0, 0, 0, 0, nullptr, 1, nullptr), plat::kOk);
    ASSERT_EQ(framework_.AttachDeviceObjects(&objects_), plat::kOk);
    ASSERT_NE(framework_.device, nullptr);
  }
  uint32_t Rgb(int x, int y) {
    plat::Surface& s = *framework_.backBuffer;
    plat::LockedRect lr;
    EXPECT_EQ(s.Lock(nullptr, &lr), plat::kOk);
    uint32_t v = 0;
    const uint32_t bytes = plat::BytesPerPixel(s.Layout());
    std::memcpy(&v, lr.bits + y * lr.pitch + x * bytes, bytes);
    EXPECT_EQ(s.Unlock(), plat::kOk);
    return v & 0xFFFFFF;
  }

  std::string folder_, saved_;
  plat::WindowHandle window_ = nullptr;
  RenderFramework framework_;
  DeviceObjects objects_;
};

void ExpectRgb(uint32_t got, float r, float g, float b) {
  const float want[3] = {r, g, b};
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(static_cast<int>((got >> (16 - 8 * i)) & 0xFF),
                std::lround(std::clamp(want[i], 0.0f, 1.0f) * 255.0f), 3)
        << std::hex << got << " channel " << i;
}

TEST_F(DeviceObjectsTest, LitTexturedQuadWithAndWithoutFog) {
  // Left half white, right half red: both exact in a 5-6-5 texture.
  dataset::Picture pic(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) pic.Set(x, y, x < 4 ? dataset::Rgb{1, 1, 1} : dataset::Rgb{1, 0, 0});
  Write("halves.bmp", dataset::EncodeBitmap24(pic));
  ASSERT_EQ(RegisterTextureName("halves.bmp", 0, 0), plat::kOk);
  Create();
  plat::Device3D& d = *framework_.device;
  ASSERT_NE(GetTextureByName("halves.bmp"), nullptr);  // loaded by the create hook

  MaterialHandle material(&d);
  ASSERT_TRUE(material.IsCreated());
  material.SetColours({1, 1, 1, 1}, {0, 0, 0, 0});
  material.texture = GetTextureByName("halves.bmp");
  ASSERT_EQ(material.Bind(), plat::kOk);
  EXPECT_EQ(material.dirty, 0);
  uint32_t state = 0;
  ASSERT_EQ(d.GetLightState(plat::D3DLIGHTSTATE_MATERIAL, &state), plat::kOk);
  EXPECT_EQ(state, material.handle);
  plat::Surface* bound = nullptr;
  ASSERT_EQ(d.GetTexture(0, &bound), plat::kOk);
  EXPECT_EQ(bound, material.texture);

  ASSERT_EQ(d.SetTransform(plat::D3DTRANSFORMSTATE_PROJECTION, Perspective()), plat::kOk);
  ASSERT_EQ(d.SetLightState(plat::D3DLIGHTSTATE_AMBIENT, 0), plat::kOk);
  ASSERT_EQ(d.SetRenderState(plat::D3DRENDERSTATE_SPECULARENABLE, 0), plat::kOk);
  ASSERT_EQ(d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 0), plat::kOk);
  ASSERT_EQ(d.SetRenderState(plat::D3DRENDERSTATE_CULLMODE, plat::D3DCULL_NONE), plat::kOk);
  ASSERT_EQ(d.SetTextureStageState(0, plat::D3DTSS_COLOROP, plat::D3DTOP_MODULATE), plat::kOk);
  ASSERT_EQ(d.SetTextureStageState(0, plat::D3DTSS_COLORARG1, plat::D3DTA_TEXTURE), plat::kOk);
  ASSERT_EQ(d.SetTextureStageState(0, plat::D3DTSS_COLORARG2, plat::D3DTA_DIFFUSE), plat::kOk);
  ASSERT_EQ(d.SetTextureStageState(0, plat::D3DTSS_MAGFILTER, plat::D3DTFG_POINT), plat::kOk);
  ASSERT_EQ(d.SetTextureStageState(0, plat::D3DTSS_MINFILTER, plat::D3DTFN_POINT), plat::kOk);
  ASSERT_EQ(d.SetLightState(plat::D3DLIGHTSTATE_FOGMODE, plat::D3DFOG_LINEAR), plat::kOk);
  ASSERT_EQ(d.SetLightState(plat::D3DLIGHTSTATE_FOGSTART, std::bit_cast<uint32_t>(0.0f)), plat::kOk);
  ASSERT_EQ(d.SetLightState(plat::D3DLIGHTSTATE_FOGEND, std::bit_cast<uint32_t>(4.0f)), plat::kOk);
  ASSERT_EQ(d.SetRenderState(plat::D3DRENDERSTATE_FOGCOLOR, 0x0000FF00u), plat::kOk);

  // A sun from behind the eye, and a lamp at the eye that reaches the
  // quad's corners (sqrt 12 away, seen at cos 2 / sqrt 12) only with the
  // longer range; the lamp's light is per vertex, so the quad is even.
  plat::D3DLIGHT2 sun;
  sun.type = plat::D3DLIGHT_DIRECTIONAL;
  sun.color = {0.25f, 0.25f, 0.25f, 0};
  sun.direction = {0, 0, 1};
  sun.flags = plat::D3DLIGHT_ACTIVE;
  ASSERT_EQ(gLights[1].SetLight(sun), plat::kOk);
  const float distance = std::sqrt(12.0f), cosine = 2.0f / distance;
  struct Case {
    float range;
    bool fog;
  };
  for (const Case c : {Case{10, false}, Case{3, false}, Case{10, true}, Case{3, true}}) {
    SCOPED_TRACE(testing::Message() << "range " << c.range << " fog " << c.fog);
    plat::D3DLIGHT2 lamp;
    lamp.type = plat::D3DLIGHT_POINT;
    lamp.color = {1, 1, 1, 0};
    lamp.range = c.range;
    lamp.attenuation0 = 2.0f;
    lamp.flags = plat::D3DLIGHT_ACTIVE;
    ASSERT_EQ(gLights[0].SetLight(lamp), plat::kOk);
    ASSERT_EQ(d.SetRenderState(plat::D3DRENDERSTATE_FOGENABLE, c.fog), plat::kOk);
    // Facing the eye at depth 2, filling the target; u runs left to right.
    const plat::D3DVERTEX v[4] = {{-2, 2, 2, 0, 0, -1, 0, 0}, {2, 2, 2, 0, 0, -1, 1, 0},
                                  {2, -2, 2, 0, 0, -1, 1, 1}, {-2, -2, 2, 0, 0, -1, 0, 1}};
    ASSERT_EQ(d.BeginScene(), plat::kOk);
    ASSERT_EQ(d.Clear(0, nullptr, plat::D3DCLEAR_TARGET, 0, 1.0f), plat::kOk);
    ASSERT_EQ(d.DrawPrimitive(plat::D3DPT_TRIANGLEFAN, plat::D3DFVF_VERTEX, v, 4), plat::kOk);
    ASSERT_EQ(d.EndScene(), plat::kOk);
    const float light = 0.25f + (distance < c.range ? 0.5f * cosine : 0.0f);
    // Fog by depth: half the fog colour at depth 2 of 0..4.
    const float keep = c.fog ? 0.5f : 1.0f, fogGreen = c.fog ? 0.5f : 0.0f;
    ExpectRgb(Rgb(8, kHeight / 2), light * keep, light * keep + fogGreen, light * keep);
    ExpectRgb(Rgb(kWidth - 8, kHeight / 2), light * keep, fogGreen, 0);
  }
}

TEST_F(DeviceObjectsTest, AnimationSheetKeysItsFirstTexel) {
  // A red top-left corner and a blue bottom-left key colour: the first
  // texel is opaque red in the 1-5-5-5 texture the alpha key asks for, or
  // red in 5-6-5 on a software device, which keys by colour alone.
  const std::vector<uint32_t> palette = {0x0000FF, 0xFF0000, 0x00FF00};
  std::vector<uint8_t> indices(256 * 256, 2);
  indices[0] = 1;
  indices[255 * 256] = 0;
  Write("anim.bmp", dataset::EncodeBitmap8(256, 256, palette, indices));
  Create();
  ASSERT_NE(gAnimatedTexture, nullptr);  // the create hook built one
  AnimatedTexture& anim = *gAnimatedTexture;
  ASSERT_NE(anim.keyedSurface, nullptr);
  EXPECT_EQ(anim.material.texture, anim.bitmap.set.texture);
  plat::DeviceDesc hardware, emulation;
  ASSERT_EQ(framework_.device->GetCaps(&hardware, &emulation), plat::kOk);
  const bool alpha = hardware.colorModel != 0;
  EXPECT_EQ(anim.bitmap.alphaKey, alpha ? 1 : 0);
  EXPECT_EQ(anim.keyedSurface->Layout(),
            alpha ? plat::PixelLayout::kArgb1555 : plat::PixelLayout::kRgb565);
  const uint32_t red = alpha ? 0xFC00 : 0xF800;
  EXPECT_EQ(ReadFirstPixel(anim.keyedSurface), red);
  plat::ColorKey key;
  ASSERT_EQ(anim.keyedSurface->GetColorKey(plat::DDCKEY_SRCBLT, &key), plat::kOk);
  EXPECT_EQ(key, (plat::ColorKey{red, red}));

  ASSERT_EQ(anim.frameVertices.size(), 256u);
  EXPECT_EQ(anim.quadIndices, (std::array<uint16_t, 6>{0, 3, 2, 0, 2, 1}));
  const plat::D3DVERTEX* f = anim.Frame(8 * 2 + 5);  // row 2, column 5
  EXPECT_FLOAT_EQ(f[0].tu, 5 / 8.0f);
  EXPECT_FLOAT_EQ(f[0].tv, 3 / 8.0f);
  EXPECT_FLOAT_EQ(f[2].tu, 6 / 8.0f);
  EXPECT_FLOAT_EQ(f[2].tv, 2 / 8.0f);
  EXPECT_FLOAT_EQ(f[2].y, 2.0f);
  EXPECT_FLOAT_EQ(anim.frameTimes[7], 0.8f);

  // Without a sheet the strip still builds, untextured.
  std::filesystem::remove(folder_ + "/anim.bmp");
  AnimatedTexture bare;
  EXPECT_EQ(bare.Build(framework_.device.get()), plat::kOk);
  EXPECT_TRUE(bare.material.IsCreated());
  EXPECT_EQ(bare.material.texture, nullptr);
  EXPECT_EQ(bare.keyedSurface, nullptr);
}

void ExpectLamp(const plat::D3DLIGHT2& l, plat::D3DCOLORVALUE colour, plat::D3DVECTOR at, float range) {
  EXPECT_EQ(l.type, plat::D3DLIGHT_POINT);
  EXPECT_FLOAT_EQ(l.color.r, colour.r);
  EXPECT_FLOAT_EQ(l.color.g, colour.g);
  EXPECT_FLOAT_EQ(l.color.b, colour.b);
  EXPECT_FLOAT_EQ(l.color.a, 0.99f);
  EXPECT_FLOAT_EQ(l.position.x, at.x);
  EXPECT_FLOAT_EQ(l.position.y, at.y);
  EXPECT_FLOAT_EQ(l.position.z, at.z);
  EXPECT_FLOAT_EQ(l.range, range);
  EXPECT_FLOAT_EQ(l.falloff, 0.1f);
  EXPECT_FLOAT_EQ(l.attenuation0, 0.0f);
  EXPECT_FLOAT_EQ(l.attenuation1, 0.9f);
  EXPECT_FLOAT_EQ(l.attenuation2, 0.5f);
  EXPECT_EQ(l.flags, plat::D3DLIGHT_ACTIVE | plat::D3DLIGHT_NO_SPECULAR);
}

TEST_F(DeviceObjectsTest, LightFunctionsWriteTheSharedRecord) {
  Create();
  plat::Device3D& d = *framework_.device;
  const Vector3 origin{10, 20, 30};
  gRoomLightOrigin = &origin;
  RoomLight lamp;
  lamp.x = 1, lamp.y = 2, lamp.z = 3;
  lamp.r = 0.5f, lamp.g = 0.6f, lamp.b = 0.7f;
  lamp.type = 2;  // a spot in the room file; lamps are point lights all the same
  plat::D3DLIGHT2 got, onDevice;
  ASSERT_EQ(SetItemLight(lamp, 0), plat::kOk);
  ASSERT_EQ(gLights[0].GetLight(&got), plat::kOk);
  ExpectLamp(got, {0.5f, 0.6f, 0.7f, 0}, {11, 22, 33}, 9.0f);
  ASSERT_EQ(d.GetLight(0, &onDevice), plat::kOk);  // light 0 is in the viewport
  ExpectLamp(onDevice, {0.5f, 0.6f, 0.7f, 0}, {11, 22, 33}, 9.0f);

  ASSERT_EQ(SwitchLightOff(0), plat::kOk);
  ASSERT_EQ(gLights[0].GetLight(&got), plat::kOk);
  EXPECT_EQ(got.flags, 0u);
  EXPECT_FLOAT_EQ(got.position.y, 22.0f);  // the rest stays as it was
  ASSERT_EQ(d.GetLight(0, &onDevice), plat::kOk);
  EXPECT_EQ(onDevice.flags, 0u);

  ASSERT_EQ(SetVideoLights(4, 5, 6, 0.1f, 0.2f, 0.3f), plat::kOk);
  for (int n : {0, 2}) {
    SCOPED_TRACE(n);
    ASSERT_EQ(gLights[n].GetLight(&got), plat::kOk);
    ExpectLamp(got, {0.1f, 0.2f, 0.3f, 0}, {4, 5, 6}, 59.0f);
  }
  // Light 2 is made but not in the viewport: the device's light stays dark
  // until the slot is added.
  ASSERT_EQ(d.GetLight(2, &onDevice), plat::kOk);
  EXPECT_EQ(onDevice.flags, 0u);
  ASSERT_EQ(gLights[2].AddToViewport(), plat::kOk);
  ASSERT_EQ(d.GetLight(2, &onDevice), plat::kOk);
  ExpectLamp(onDevice, {0.1f, 0.2f, 0.3f, 0}, {4, 5, 6}, 59.0f);

  // Slots that hold no light, and numbers outside the slots.
  EXPECT_EQ(SwitchLightOff(5), plat::E_FAIL);
  EXPECT_EQ(SetItemLight(lamp, -1), plat::E_INVALIDARG);
  EXPECT_EQ(SetItemLight(lamp, kSharedLightSlots), plat::E_INVALIDARG);
  gRoomLightOrigin = nullptr;
  ASSERT_EQ(SetItemLight(lamp, 1), plat::kOk);
  ASSERT_EQ(gLights[1].GetLight(&got), plat::kOk);
  EXPECT_FLOAT_EQ(got.position.x, 1.0f);
}

TEST_F(DeviceObjectsTest, CreateHookRefusesAMissingOrUnfinishedFramework) {
  DeviceObjects objects;
  EXPECT_EQ(objects.OnCreate(nullptr), plat::E_INVALIDARG);
  RenderFramework bare;
  EXPECT_EQ(objects.OnCreate(&bare), plat::E_FAIL);
  EXPECT_EQ(gGroundMaterial, nullptr);
  EXPECT_EQ(gBackgroundMaterialHandle, 0u);
  DeviceObjects never;
  EXPECT_EQ(never.OnRelease(), plat::E_FAIL);
}

}  // namespace

namespace {

// A registry texture takes its mip chain to the device: a one-texel checker
// drawn eight times smaller averages to grey instead of picking one colour.
TEST_F(DeviceObjectsTest, RegistryTexturesDrawMinifiedThroughTheirMipChain) {
  dataset::Picture pic(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      pic.Set(x, y, (x + y) % 2 ? dataset::Rgb{1, 1, 1} : dataset::Rgb{0, 0, 0});
  Write("checker.bmp", dataset::EncodeBitmap24(pic));
  ASSERT_NE(AcquireTexture("checker.bmp", 0, 15), nullptr);
  Create();  // the create hook loads every registered texture
  plat::Surface* texture = GetTextureByName("checker.bmp");
  ASSERT_NE(texture, nullptr);
  // Loading reaches the driver through the device's render target.
  EXPECT_EQ(GetDirectDrawFromDevice(framework_.device.get()), framework_.directDraw.get());
  EXPECT_EQ(texture->MipLevelCount(), 7u);  // 64 down to 1
  plat::Device3D& d = *framework_.device;
  d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 0);
  d.SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 0);
  d.SetRenderState(plat::D3DRENDERSTATE_FOGENABLE, 0);
  d.SetTextureStageState(0, plat::D3DTSS_COLOROP, plat::D3DTOP_SELECTARG1);
  d.SetTextureStageState(0, plat::D3DTSS_COLORARG1, plat::D3DTA_TEXTURE);
  d.SetTextureStageState(0, plat::D3DTSS_MIPFILTER, plat::D3DTFP_POINT);
  ASSERT_EQ(d.SetTexture(0, texture), plat::kOk);
  const uint32_t white = 0xFFFFFFFFu, noSpecular = 0xFF000000u;
  const plat::TLVertex quad[4] = {{8, 8, 0.5f, 1, white, noSpecular, 0, 0},
                                  {16, 8, 0.5f, 1, white, noSpecular, 1, 0},
                                  {8, 16, 0.5f, 1, white, noSpecular, 0, 1},
                                  {16, 16, 0.5f, 1, white, noSpecular, 1, 1}};
  for (uint32_t filter : {plat::D3DTFN_POINT, plat::D3DTFN_LINEAR}) {
    SCOPED_TRACE(filter == plat::D3DTFN_POINT ? "point" : "linear");
    d.SetTextureStageState(0, plat::D3DTSS_MINFILTER, filter);
    ASSERT_EQ(d.BeginScene(), plat::kOk);
    ASSERT_EQ(d.Clear(0, nullptr, plat::D3DCLEAR_TARGET, 0xFFFF00FFu, 1.0f), plat::kOk);
    ASSERT_EQ(d.DrawPrimitive(plat::D3DPT_TRIANGLESTRIP, plat::D3DFVF_TLVERTEX, quad, 4), plat::kOk);
    ASSERT_EQ(d.EndScene(), plat::kOk);
    for (int y = 8; y < 16; y += 3)
      for (int x = 8; x < 16; x += 3) {
        const uint32_t rgb = Rgb(x, y);
        for (int shift : {16, 8, 0}) {
          const int c = static_cast<int>((rgb >> shift) & 0xFF);
          EXPECT_GT(c, 100) << std::hex << rgb << " at " << std::dec << x << "," << y;
          EXPECT_LT(c, 156) << std::hex << rgb << " at " << std::dec << x << "," << y;
        }
      }
  }
  d.SetTexture(0, nullptr);
}

}  // namespace
