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

#define RECORD(name) h.name = [](FrameContext& f) { Record(#name, f); }

FrameHooks RecordingHooks() {
  FrameHooks h;
  RECORD(updateUnits); RECORD(updateGroups); RECORD(updateCamera); RECORD(frameMaterials);
  RECORD(eyeLight); RECORD(sky); RECORD(skyTimeOfDay); RECORD(groundMaterial); RECORD(terrain);
  RECORD(sunHalo); RECORD(visibleCells); RECORD(drawUnits); RECORD(mapObjects);
  RECORD(roomMouse); RECORD(decorations); RECORD(spriteEffects); RECORD(projectiles);
  RECORD(clouds); RECORD(trails); RECORD(tacticalMap); RECORD(cameraTransition);
  RECORD(helpPanel); RECORD(soundVisual); RECORD(flagBanner); RECORD(soundListener);
  h.drawOverlay = [](FrameContext& f, const FrameTimer::OverlayLine*, int) {
    Record("overlay", f);
  };
  return h;
}
#undef RECORD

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

TEST_F(FrameRoadTest, OneFrameRunsItsStepsInTheDocumentedOrder) {
  gFrameHooks = RecordingHooks();
  settings_.trailsEnabled = 1;
  gHelpVisible = 1;
  ASSERT_EQ(screen_.objects.RenderSceneFrame(), plat::kOk);
  const std::vector<std::string> expected = {
      "frameMaterials", "updateUnits", "updateGroups", "updateCamera", "eyeLight",
      "sky", "skyTimeOfDay", "groundMaterial", "terrain", "sunHalo", "visibleCells",
      "drawUnits", "mapObjects", "roomMouse", "decorations", "spriteEffects", "projectiles",
      "clouds", "trails", "tacticalMap", "cameraTransition", "helpPanel", "soundVisual",
      "flagBanner", "soundListener", "overlay"};
  std::vector<std::string> order;
  for (const Seen& s : gSeen) order.push_back(s.step);
  EXPECT_EQ(order, expected);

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
  EXPECT_EQ(at("tacticalMap").zWrite, 1u);
}

TEST_F(FrameRoadTest, TrailsAndHelpRunOnlyWhileSwitchedOn) {
  gFrameHooks = RecordingHooks();
  settings_.trailsEnabled = 0;
  gHelpVisible = 0;
  ASSERT_EQ(screen_.objects.RenderSceneFrame(), plat::kOk);
  for (const Seen& s : gSeen) {
    EXPECT_NE(s.step, "trails");
    EXPECT_NE(s.step, "helpPanel");
  }
  EXPECT_EQ(gSeen.size(), 24u);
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
    ++gUnitSlotBuildCount;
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
  EXPECT_EQ(gUnitSlotBuildCount, 0);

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
