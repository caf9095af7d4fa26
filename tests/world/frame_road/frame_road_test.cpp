// One frame of the live scene on a real device: the order of its steps, the
// states each step finds, the clear and the eye's limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "frame/device_objects.h"
#include "frame/input_state.h"
#include "frame/render_framework.h"
#include "frame/settings_store.h"
#include "frame/shell.h"
#include "platform/gfx/device.h"
#include "platform/gfx/display.h"
#include "platform/gfx/surface.h"
#include "frame/shared_lights.h"
#include "platform/sys/clock.h"
#include "platform/window/window.h"
#include "units/scene_unit.h"
#include "world/camera.h"
#include "world/frame_road.h"
#include "world/scene_world.h"
#include "tests/world/offscreen_framework.h"

namespace {

struct Seen {
  std::string step;
  uint32_t zEnable, zWrite, alphaBlend;
};
std::vector<Seen> gSeen;

void Record(const char* step, FrameContext& f) {
  uint32_t z = 0, zw = 0, blend = 0;
  f.device->GetRenderState(plat::D3DRENDERSTATE_ZENABLE, &z);
  f.device->GetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, &zw);
  f.device->GetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, &blend);
  gSeen.push_back({step, z, zw, blend});
}

// The program's own hooks, each observed by a recorder that then runs it.
FrameHooks gProgram;

#define OBSERVE(name)                                   \
  if (gProgram.name) h.name = [](FrameContext& f) {     \
    Record(#name, f);                                   \
    gProgram.name(f);                                   \
  }

FrameHooks ObservedHooks() {
  gProgram = DefaultFrameHooks();
  FrameHooks h = gProgram;
  OBSERVE(updateUnits); OBSERVE(updateGroups); OBSERVE(updateCamera); OBSERVE(sky);
  OBSERVE(skyTimeOfDay); OBSERVE(groundMaterial); OBSERVE(terrain); OBSERVE(sunHalo);
  OBSERVE(visibleCells); OBSERVE(drawUnits); OBSERVE(mapObjects); OBSERVE(roomMouse);
  OBSERVE(decorations); OBSERVE(spriteEffects); OBSERVE(projectiles); OBSERVE(clouds);
  OBSERVE(trails); OBSERVE(tacticalMap); OBSERVE(cameraTransition); OBSERVE(helpPanel);
  OBSERVE(soundVisual); OBSERVE(flagBanner); OBSERVE(soundListener);
  if (gProgram.drawOverlay)
    h.drawOverlay = [](FrameContext& f, const FrameTimer::OverlayLine* lines, int count) {
      Record("overlay", f);
      gProgram.drawOverlay(f, lines, count);
    };
  return h;
}
#undef OBSERVE

// Every step of the frame, in its order, with the program's hook for it.
struct Step {
  const char* name;
  FrameStep FrameHooks::*hook;
};
const Step kSteps[] = {
    {"updateUnits", &FrameHooks::updateUnits},     {"updateGroups", &FrameHooks::updateGroups},
    {"updateCamera", &FrameHooks::updateCamera},   {"sky", &FrameHooks::sky},
    {"skyTimeOfDay", &FrameHooks::skyTimeOfDay},   {"groundMaterial", &FrameHooks::groundMaterial},
    {"terrain", &FrameHooks::terrain},             {"sunHalo", &FrameHooks::sunHalo},
    {"visibleCells", &FrameHooks::visibleCells},   {"drawUnits", &FrameHooks::drawUnits},
    {"mapObjects", &FrameHooks::mapObjects},       {"roomMouse", &FrameHooks::roomMouse},
    {"decorations", &FrameHooks::decorations},     {"spriteEffects", &FrameHooks::spriteEffects},
    {"projectiles", &FrameHooks::projectiles},     {"clouds", &FrameHooks::clouds},
    {"trails", &FrameHooks::trails},               {"tacticalMap", &FrameHooks::tacticalMap},
    {"cameraTransition", &FrameHooks::cameraTransition}, {"helpPanel", &FrameHooks::helpPanel},
    {"soundVisual", &FrameHooks::soundVisual},     {"flagBanner", &FrameHooks::flagBanner},
    {"soundListener", &FrameHooks::soundListener},
};
// The steps a frame runs with the program's hooks, in order.
std::vector<std::string> ProgramOrder(bool trails, bool help) {
  const FrameHooks program = DefaultFrameHooks();
  std::vector<std::string> order;
  for (const Step& s : kSteps) {
    if (!(program.*s.hook) || (!trails && std::string(s.name) == "trails") ||
        (!help && std::string(s.name) == "helpPanel"))
      continue;
    order.push_back(s.name);
  }
  order.push_back("overlay");
  return order;
}

class FrameRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(screen_.Open("FrameRoadTestClass", 320, 240));
    gSettings = &settings_;
    settings_.ignoreKeys = 0;
    gCamera = std::make_unique<Camera>();
    gWorld.nearCols = gWorld.nearRows = 4;
    gWorld.AllocateNearWindow();  // the scene is live
    gSceneFrame = RenderSceneFrame;
    gSeen.clear();
  }
  void TearDown() override {
    gFrameHooks = DefaultFrameHooks();
    gSceneFrame = nullptr;
    gWorld.FreeNearWindow();
    gWorld.nearCols = gWorld.nearRows = 400;
    gCamera.reset();
    gSettings = nullptr;
    gHelpVisible = 0;
    screen_.Close();
  }

  uint32_t BackPixel(int x, int y) { return screen_.BackPixel(x, y); }

  OffscreenFramework screen_;
  SettingsStore settings_;
};

TEST_F(FrameRoadTest, TheProgramFillsEveryStepWhoseObjectExists) {
  const FrameHooks program = DefaultFrameHooks();
  for (const Step& s : kSteps) {
    EXPECT_NE(program.*s.hook, nullptr) << s.name;
  }
  EXPECT_NE(program.drawOverlay, nullptr);
}

TEST_F(FrameRoadTest, OneFrameRunsItsStepsInTheDocumentedOrder) {
  gFrameHooks = ObservedHooks();
  settings_.trailsEnabled = 1;
  gHelpVisible = 1;
  ASSERT_EQ(screen_.objects.RenderSceneFrame(), plat::kOk);
  std::vector<std::string> order;
  for (const Seen& s : gSeen) order.push_back(s.step);
  EXPECT_EQ(order, ProgramOrder(true, true));
  EXPECT_GE(order.size(), 22u);

  // The states each pass finds.
  auto at = [](const char* step) {
    for (const Seen& s : gSeen)
      if (s.step == step) return s;
    return Seen{};
  };
  EXPECT_EQ(at("sky").zEnable, 0u);
  EXPECT_EQ(at("terrain").zEnable, 1u);
  EXPECT_EQ(at("drawUnits").alphaBlend, 1u);
  EXPECT_EQ(at("clouds").zWrite, 0u);
  EXPECT_EQ(at("soundVisual").zWrite, 1u);
}

TEST_F(FrameRoadTest, TrailsAndHelpRunOnlyWhileSwitchedOn) {
  gFrameHooks = ObservedHooks();
  settings_.trailsEnabled = 0;
  gHelpVisible = 0;
  ASSERT_EQ(screen_.objects.RenderSceneFrame(), plat::kOk);
  std::vector<std::string> order;
  for (const Seen& s : gSeen) order.push_back(s.step);
  EXPECT_EQ(order, ProgramOrder(false, false));
}

// Before the passes: the background material, the shared material in the
// light state, and light 0 at the eye, every frame.
TEST_F(FrameRoadTest, EachFrameSetsTheFrameMaterialsAndPutsLightZeroAtTheEye) {
  plat::Device3D& d = *screen_.Device();
  ASSERT_NE(gSharedMaterialHandle, 0u);
  ASSERT_TRUE(gLights[0].InViewport());
  gFrameHooks.updateCamera = nullptr;
  // The material light state the first update finds (the passes bind their own later).
  static uint32_t material = 0;
  gFrameHooks.updateUnits = [](FrameContext& f) {
    f.device->GetLightState(plat::D3DLIGHTSTATE_MATERIAL, &material);
  };
  for (const Vector3 p : {Vector3{100.0f, 50.0f, -200.0f}, Vector3{-300.0f, 900.0f, 40.0f}}) {
    gCamera->position = p;
    d.SetLightState(plat::D3DLIGHTSTATE_MATERIAL, 0);
    material = 0;
    ASSERT_EQ(screen_.objects.RenderSceneFrame(), plat::kOk);
    plat::D3DLIGHT2 slot, device;
    ASSERT_EQ(gLights[0].GetLight(&slot), plat::kOk);
    ASSERT_EQ(d.GetLight(0, &device), plat::kOk);
    for (const plat::D3DLIGHT2& l : {slot, device}) {
      EXPECT_FLOAT_EQ(l.position.x, gCamera->eye.x);
      EXPECT_FLOAT_EQ(l.position.y, gCamera->eye.y);
      EXPECT_FLOAT_EQ(l.position.z, gCamera->eye.z);
    }
    EXPECT_EQ(material, gSharedMaterialHandle);
  }
  plat::D3DMATERIAL want{};
  want.diffuse = {0.4f, 0.4f, 0.69f, 0.0f};
  want.ambient = {1.0f, 1.0f, 1.0f, 0.0f};
  want.rampSize = 1;
  plat::D3DMATERIAL onDevice{};
  ASSERT_EQ(d.GetMaterial(gBackgroundMaterialHandle, &onDevice), plat::kOk);
  for (const plat::D3DMATERIAL& m : {gBackgroundMaterial, onDevice})
    EXPECT_EQ(std::memcmp(&m, &want, sizeof want), 0);

  // A light that cannot be set fails the frame with its code.
  gLights[0].Release();
  EXPECT_EQ(screen_.objects.RenderSceneFrame(), plat::E_FAIL);
  ASSERT_EQ(gLights[0].Create(&d, 0), plat::kOk);
  ASSERT_EQ(gLights[0].AddToViewport(), plat::kOk);
  EXPECT_EQ(screen_.objects.RenderSceneFrame(), plat::kOk);
}

// The alpha test, blending, dithering and range fog of the frame's states
// follow the device's colour model. The software device is an RGB emulation
// device: it takes them as a hardware device does.
TEST_F(FrameRoadTest, TheRgbStatesFollowTheDevicesColourModel) {
  std::vector<plat::DisplayDriverInfo> drivers;
  ASSERT_EQ(plat::EnumerateDisplayDrivers(drivers), plat::kOk);
  bool software = false;
  for (const plat::DrawDeviceInfo& dev : drivers[0].devices)
    if (dev.guid == plat::kGuidRgbDevice) {
      software = true;
      EXPECT_EQ(dev.hardwareDesc.colorModel, 0u);
      EXPECT_EQ(dev.emulationDesc.colorModel, plat::D3DCOLOR_RGB);
    }
  EXPECT_TRUE(software);
  EXPECT_EQ(gDeviceDesc.colorModel, plat::D3DCOLOR_RGB);  // whichever device the framework took

  const plat::DeviceDesc taken = gDeviceDesc;
  plat::Device3D& d = *screen_.Device();
  struct Kind {
    const char* what;
    uint32_t colourModel;
    uint32_t set;
  } kinds[] = {{"hardware or software RGB device", plat::D3DCOLOR_RGB, 1},
               {"mono device", plat::D3DCOLOR_MONO, 0},
               {"no colour model", 0, 0}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.what);
    gDeviceDesc.colorModel = k.colourModel;
    for (uint32_t state : {plat::D3DRENDERSTATE_ALPHATESTENABLE, plat::D3DRENDERSTATE_DITHERENABLE,
                           plat::D3DRENDERSTATE_RANGEFOGENABLE, plat::D3DRENDERSTATE_ALPHAREF})
      d.SetRenderState(state, 0);
    ASSERT_EQ(screen_.objects.RenderSceneFrame(), plat::kOk);
    for (uint32_t state : {plat::D3DRENDERSTATE_ALPHATESTENABLE, plat::D3DRENDERSTATE_DITHERENABLE,
                           plat::D3DRENDERSTATE_RANGEFOGENABLE, plat::D3DRENDERSTATE_ALPHAREF}) {
      uint32_t value = 7;
      d.GetRenderState(state, &value);
      EXPECT_EQ(value, k.set) << state;
    }
  }
  gDeviceDesc = taken;
}

// An alpha-keyed quad drawn through the frame: its clear texels leave no
// depth behind, so a quad further back shows through them.
TEST_F(FrameRoadTest, AnAlphaKeyedQuadIsCutOutOnTheSoftwareDevice) {
  plat::SurfaceDesc desc;
  desc.flags = plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT | plat::DDSD_CAPS;
  desc.width = desc.height = 16;
  desc.pixelFormat = plat::PixelFormatOf(plat::PixelLayout::kArgb4444);
  desc.caps = plat::DDSCAPS_TEXTURE;
  static std::unique_ptr<plat::Surface> keyed;
  ASSERT_EQ(plat::Surface::Create(desc, &keyed), plat::kOk);
  plat::LockedRect lr;
  ASSERT_EQ(keyed->Lock(nullptr, &lr), plat::kOk);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint16_t texel = x < 8 ? 0xFF00 : 0x00F0;  // opaque red | clear green
      std::memcpy(lr.bits + y * lr.pitch + 2 * x, &texel, 2);
    }
  ASSERT_EQ(keyed->Unlock(), plat::kOk);

  gFrameHooks = DefaultFrameHooks();
  gFrameHooks.updateCamera = nullptr;
  gCamera->SetPose(0.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  // The keyed quad near the eye, then a blue one further back, drawn where
  // the units are (so the units' stage state: the texture's own alpha).
  gFrameHooks.drawUnits = [](FrameContext& f) {
    plat::Device3D& d = *f.device;
    const Vector3 e = gCamera->eye;
    d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, MakeTranslation(e.x, e.y, e.z));
    d.SetTextureStageState(0, plat::D3DTSS_ALPHAOP, plat::D3DTOP_SELECTARG1);
    const auto quad = [&d](float z, uint32_t colour) {
      const plat::LVertex v[4] = {{-50, 50, z, 0, colour, 0, 0, 0},
                                  {50, 50, z, 0, colour, 0, 1, 0},
                                  {50, -50, z, 0, colour, 0, 1, 1},
                                  {-50, -50, z, 0, colour, 0, 0, 1}};
      const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
      d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_LVERTEX, v, 4, indices, 6);
    };
    d.SetTexture(0, keyed.get());
    quad(5.0f, 0xFFFFFFFF);
    d.SetTexture(0, nullptr);
    quad(20.0f, 0xFF0000FF);
  };
  settings_.clearColour = 0xFF000000;
  const plat::DeviceDesc taken = gDeviceDesc;
  struct Kind {
    uint32_t colourModel;
    uint32_t right;  // what the quad's clear half shows
  } kinds[] = {{plat::D3DCOLOR_RGB, 0x0000FFu}, {0, 0x000000u}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.colourModel);
    gDeviceDesc.colorModel = k.colourModel;
    screen_.Device()->SetRenderState(plat::D3DRENDERSTATE_ALPHATESTENABLE, 0);  // as a new device has it
    ASSERT_EQ(screen_.objects.RenderSceneFrame(), plat::kOk);
    EXPECT_EQ(BackPixel(40, 120), 0xFF0000u);
    EXPECT_EQ(BackPixel(280, 120), k.right);
  }
  gDeviceDesc = taken;
  keyed.reset();
}

TEST_F(FrameRoadTest, ClearsToTheSettingsColourUnlessKeysAreIgnored) {
  settings_.clearColour = 0xFF336699;
  ASSERT_EQ(screen_.objects.RenderSceneFrame(), plat::kOk);
  EXPECT_EQ(BackPixel(10, 100), 0x336699u);
  EXPECT_EQ(BackPixel(300, 200), 0x336699u);

  // With keys ignored only the depth buffer is cleared: the colour stays.
  settings_.ignoreKeys = 1;
  settings_.clearColour = 0xFF00FF00;
  ASSERT_EQ(screen_.objects.RenderSceneFrame(), plat::kOk);
  EXPECT_EQ(BackPixel(10, 100), 0x336699u);
}

TEST_F(FrameRoadTest, OptionLinePrintsOnALightBlueBackgroundAtTheTopLeft) {
  gNoCollision = 1;
  settings_.clearColour = 0xFF000000;
  ASSERT_EQ(screen_.objects.RenderSceneFrame(), plat::kOk);
  gNoCollision = 0;
  int lightBlue = 0;
  for (int x = 2; x < 60; ++x) lightBlue += BackPixel(x, 4) == 0xADC1FFu || BackPixel(x, 4) == 0xFFC1ADu;
  EXPECT_GT(lightBlue, 10);
  EXPECT_EQ(BackPixel(10, 100), 0u);
}

TEST_F(FrameRoadTest, BaseStatesAreRestoredAtTheStartOfEveryFrame) {
  // A pass that leaves the depth test and writes off (as the flag banner does).
  gFrameHooks.soundListener = [](FrameContext& f) {
    f.device->SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 0);
    f.device->SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 0);
  };
  gFrameHooks.updateUnits = [](FrameContext& f) { Record("updateUnits", f); };
  ASSERT_EQ(screen_.objects.RenderSceneFrame(), plat::kOk);
  gSeen.clear();
  ASSERT_EQ(screen_.objects.RenderSceneFrame(), plat::kOk);
  ASSERT_EQ(gSeen.size(), 1u);
  EXPECT_EQ(gSeen[0].zEnable, 1u);
  uint32_t zFunc = 0;
  screen_.framework.device->GetRenderState(plat::D3DRENDERSTATE_ZFUNC, &zFunc);
  EXPECT_EQ(zFunc, plat::D3DCMP_LESSEQUAL);
}

TEST_F(FrameRoadTest, EyeStaysAboveTheGroundAndBelowTheCeilingWhileThePositionKeepsItsHeight) {
  struct Case {
    float y, eye;
  } cases[] = {{-50.0f, 1.6f}, {0.0f, 1.6f}, {1.7f, 1.7f}, {300.0f, 300.0f},
               {40000.0f, 25000.6f}};
  gFrameHooks.updateCamera = nullptr;  // the camera's own height limits are not the eye's
  for (const Case& c : cases) {
    gCamera->position = {100.0f, c.y, -100.0f};  // no height grid: the ground is at 0
    ASSERT_EQ(screen_.objects.RenderSceneFrame(), plat::kOk);
    EXPECT_FLOAT_EQ(gCamera->eye.y, c.eye) << c.y;
    EXPECT_FLOAT_EQ(gCamera->position.y, c.y);
    EXPECT_FLOAT_EQ(gCamera->lookAt.z - gCamera->eye.z, 10.0f * std::cos(gCamera->yaw));
  }
}

TEST_F(FrameRoadTest, WithoutAFullFrameworkTheFrameFails) {
  DeviceObjects detached;
  EXPECT_EQ(RenderSceneFrame(detached), plat::E_FAIL);
}

// A unit whose drawing is one pre-lit triangle at the given corners (or none).
class DrawnUnit : public SceneUnit {
 public:
  DrawnUnit(Vector3 centre, float r, std::vector<plat::LVertex> tri) : tri_(std::move(tri)) {
    position = centre;
    radius = r;
  }
  int Update(float) override { return 0; }
  int Render(plat::Device3D* device) override {
    ++renders;
    ++gImpostorRenders;
    if (!tri_.empty())
      device->DrawPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_LVERTEX, tri_.data(), 3);
    return 0;
  }
  int renders = 0;

 private:
  std::vector<plat::LVertex> tri_;
};

std::vector<plat::LVertex> Triangle(float x0, float x1, float y0, float y1, float z) {
  return {{x0, y1, z, 0, 0xFFFFFFFFu, 0, 0, 0}, {x1, y1, z, 0, 0xFFFFFFFFu, 0, 0, 0},
          {x0, y0, z, 0, 0xFFFFFFFFu, 0, 0, 0}};
}

class UnitPassTest : public FrameRoadTest {
 protected:
  void SetUp() override {
    FrameRoadTest::SetUp();
    plat::Device3D& d = *screen_.framework.device;
    // Identity view; near 1, far 10: at depth z the frame spans -z..z both ways.
    Matrix4 p;
    p.m[2][2] = 10.0f / 9.0f;
    p.m[2][3] = 1.0f;
    p.m[3][2] = -10.0f / 9.0f;
    p.m[3][3] = 0.0f;
    ASSERT_EQ(d.SetTransform(plat::D3DTRANSFORMSTATE_PROJECTION, p), plat::kOk);
    ASSERT_EQ(d.SetTransform(plat::D3DTRANSFORMSTATE_VIEW, Matrix4{}), plat::kOk);
    gWorld.visibleUnits.clear();
  }
  void TearDown() override {
    gWorld.visibleUnits.clear();
    gWorld.shownUnitCount = 0;
    gWorld.selectedCount = 0;
    FrameRoadTest::TearDown();
  }
  void Draw(std::vector<DrawnUnit>& units) {
    for (DrawnUnit& u : units) gWorld.visibleUnits.push_back(&u);
    gWorld.shownUnitCount = static_cast<int32_t>(units.size());
    plat::Device3D& d = *screen_.framework.device;
    ASSERT_EQ(d.BeginScene(), plat::kOk);
    gWorld.DrawUnits(&d);
    ASSERT_EQ(d.EndScene(), plat::kOk);
  }
};

TEST_F(UnitPassTest, CullsDrawsAndRecordsOnlyUnitsThatReachTheScreen) {
  std::vector<DrawnUnit> units;
  units.emplace_back(Vector3{100, 0, 5}, 1.0f, Triangle(99, 101, -1, 1, 5));  // right of the view
  units.emplace_back(Vector3{0, 0, 5}, 1.0f, Triangle(-1, 1, -1, 1, 5));     // in the middle
  units.emplace_back(Vector3{0, 0, 5}, 1.0f, std::vector<plat::LVertex>{});  // draws nothing
  units.emplace_back(Vector3{0, 0, 5}, 1.0f, Triangle(60, 62, -1, 1, 5));    // beyond x 1900
  gImpostorRenders = 50;  // what the last frame left
  Draw(units);

  EXPECT_EQ(units[0].renders, 0);
  EXPECT_EQ(units[0].stateFlags & kUnitDrawn, 0u);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(units[i].renders, 1) << i;
    EXPECT_EQ(units[i].stateFlags & kUnitDrawn, kUnitDrawn) << i;
  }
  ASSERT_EQ(gWorld.shownUnitCount, 1);
  EXPECT_EQ(gWorld.drawnUnits[0], &units[1]);
  // x -1..1 and y 1..-1 at depth 5: a fifth of the 320-pixel-wide square
  // viewport, centred on the 320 x 240 frame.
  const auto& r = gWorld.drawnRects[0];
  EXPECT_NEAR(r[0], 128, 1);
  EXPECT_NEAR(r[2], 192, 1);
  EXPECT_NEAR(r[1], 88, 1);
  EXPECT_NEAR(r[3], 152, 1);
  EXPECT_EQ(gImpostorRenders, 3);  // counted from 0 for this frame's draws

  // Last frame's rectangles are what a click picks from.
  EXPECT_EQ(gWorld.SelectUnitsAt(160, 120), 1);
  ASSERT_EQ(gWorld.selectedCount, 1);
  EXPECT_EQ(gWorld.selectedUnits[0], &units[1]);
}

TEST_F(UnitPassTest, AtMostAThousandGatheredUnitsAreDrawn) {
  std::vector<DrawnUnit> units;
  units.reserve(1005);
  for (int i = 0; i < 1005; ++i)
    units.emplace_back(Vector3{0, 0, 5}, 1.0f, std::vector<plat::LVertex>{});
  Draw(units);
  EXPECT_EQ(units[999].renders, 1);
  EXPECT_EQ(units[1000].renders, 0);
  EXPECT_EQ(gWorld.shownUnitCount, 0);
}

}  // namespace
