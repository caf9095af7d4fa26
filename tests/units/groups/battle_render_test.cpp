// Two groups of the two sides meeting over a flat world of the generated
// data set: the group manager sets them on each other, their aircraft fire
// shells and missiles, units are destroyed, and the shells' bursts, the
// missiles, the smoke trails and the wreck's crash are drawn on a real
// (hidden-display) device and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numbers>

#include "frame/device_objects.h"
#include "frame/texture_registry.h"
#include "tests/world/data_set_folder.h"
#include "tests/world/offscreen_framework.h"
#include "units/group_manager.h"
#include "units/projectiles.h"
#include "units/scene_unit.h"
#include "units/sprite_effects.h"
#include "units/trail_effects.h"
#include "units/unit_effects.h"
#include "units/unit_scene.h"
#include "world/camera.h"
#include "world/frame_clock.h"
#include "world/scene_world.h"

namespace {

constexpr int kSize = 256;
constexpr uint32_t kClear = 0x000040;
constexpr float kPi = std::numbers::pi_v<float>;

class BattleRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
    ResetTextureSlots();
    ASSERT_TRUE(data_.Make("battle_render"));
    ASSERT_TRUE(off_.Open("BattleRenderTestClass", kSize, kSize));
    device_ = off_.Device();
    gWorld.bucketCols = 30;
    gWorld.bucketRows = 25;
    gWorld.cellSize = 40.0f;
    gHeightGrid = gWorld.AllocateGrids();
    gCamera = std::make_unique<Camera>();
    MakeMeshTable();
    MakeAircraftTypes("F15.cu\0F16.cu\0Su27.cu\0");
    MakeGroupDefinitions();
    MakeSpriteEffects(device_);
    MakeProjectiles(device_);
    MakeTrails(20);
    MakeGroupManager();
    ReloadAllTextures(device_);
    gWorld.visibleMinCol = gWorld.visibleMinRow = 0;
    gWorld.visibleMaxCol = gWorld.visibleMaxRow = 300;
  }
  void TearDown() override {
    gWorld.visibleMinCol = gWorld.visibleMinRow = gWorld.visibleMaxCol = gWorld.visibleMaxRow = 0;
    DeleteGroupManager();
    gWorld.FreeGrids();  // the units give their emitters back before the trails go
    DeleteTrails();
    DeleteProjectiles();
    DeleteSpriteEffects();
    DeleteGroupDefinitions();
    DeleteAircraftTypes();
    DeleteMeshTable();
    gCamera.reset();
    gFrameTimer.deltaSeconds = 0.0f;
    off_.Close();
  }

  // One frame of the scene's update half: units, then the groups.
  void Step(float dt) {
    gFrameTimer.deltaSeconds = dt;
    gFrameTimer.now += static_cast<uint32_t>(dt * 1000.0f);
    for (int id = 1; id <= gWorld.unitCount; ++id)
      if (SceneUnit* u = gWorld.units[id]) u->Update(dt);
    gGroups->UpdateAll(dt);
  }

  // Draws one pass from eye toward at and counts the pixels it covered.
  int Covered(const std::function<void(plat::Device3D&)>& draw, const Vector3& eye,
              const Vector3& at) {
    plat::Device3D& d = *device_;
    gCamera->position = eye;
    d.SetTransform(plat::D3DTRANSFORMSTATE_VIEW, MakeViewMatrix(eye, at, {0, 1, 0}, 0.0f));
    d.SetTransform(plat::D3DTRANSFORMSTATE_PROJECTION, MakePerspective(1.0f, 50000.0f, 1.3f));
    EXPECT_EQ(d.BeginScene(), plat::kOk);
    d.Clear(0, nullptr, plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER, 0xFF000000 | kClear, 1.0f);
    d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 1);
    d.SetLightState(plat::D3DLIGHTSTATE_AMBIENT, 0x00A0A0A0);
    d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, MakeIdentity());
    draw(d);
    EXPECT_EQ(d.EndScene(), plat::kOk);
    plat::Surface& s = *off_.framework.backBuffer;
    plat::LockedRect lr;
    EXPECT_EQ(s.Lock(nullptr, &lr), plat::kOk);
    const int bytes = plat::BytesPerPixel(s.Layout());
    int covered = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        uint32_t v = 0;
        std::memcpy(&v, lr.bits + y * lr.pitch + x * bytes, bytes);
        covered += (v & 0xFFFFFF) != kClear;
      }
    s.Unlock();
    return covered;
  }

  DataSetFolder data_;
  OffscreenFramework off_;
  plat::Device3D* device_ = nullptr;
};

TEST_F(BattleRenderTest, TwoSidesMeetFireAndLoseAircraft) {
  // Red (side 1, 50044: two aircraft) and blue (side 2, 50063: two) head
  // for each other 900 apart; blue's aircraft carry missiles only.
  const char* red = "F16.cu\0F16.cu\0";
  const char* blue = "Su27.cu\0F15.cu\0";
  ASSERT_EQ(gGroups->CreateGroup(1, 44, 5000, -5000, 0.0f, &red), 1);
  ASSERT_EQ(gGroups->CreateGroup(1, 63, 5900, -5000, kPi, &blue), 1);
  GroupInstance& r = *gGroups->At(0);
  GroupInstance& b = *gGroups->At(1);
  ASSERT_EQ(r.side, 1);
  ASSERT_EQ(b.side, 2);
  ASSERT_NE(r.kind, 0) << "aircraft make air groups";
  r.AppendWaypoint(5900, -5000);
  b.AppendWaypoint(5000, -5000);
  for (SceneUnit* u : b.allMembers) u->weaponFlags = kWeaponMissiles;
  // Red is worn down: any hit destroys it.
  for (SceneUnit* u : r.allMembers) u->hitPoints = 5;
  for (SceneUnit* u : gGroups->At(0)->allMembers) u->position.y = 600;
  for (SceneUnit* u : gGroups->At(1)->allMembers) u->position.y = 600;

  // The fight runs until a red aircraft has crashed; each pass is drawn
  // looking at what it shows while it is there.
  bool shellsSeen = false, missileDrawn = false, burstDrawn = false, crashDrawn = false;
  int trailPixels = 0;
  SceneUnit* wreck = nullptr;
  for (int frame = 0; frame < 1200 && !crashDrawn; ++frame) {
    Step(0.05f);
    const Projectile* missile = nullptr;
    for (int i = 0; i < gProjectiles->activeCount; ++i) {
      const Projectile* p = gProjectiles->active[i];
      if (p->kind == kProjectileShell) shellsSeen = true;
      else if (!missile) missile = p;
    }
    if (missile && !missileDrawn) {
      const Vector3 m = missile->position;
      missileDrawn = Covered([](plat::Device3D& d) { gProjectiles->UpdateAndDraw(&d, 0.0f); },
                             {m.x - 30, m.y + 10, m.z - 30}, m) > 0;
    }
    gProjectiles->UpdateAndDraw(nullptr, 0.05f);  // flight and bursts
    if (!wreck)
      for (SceneUnit* u : r.allMembers)
        if (u->hitPoints <= 0) wreck = u;
    // The crash of the wreck at the ground, else a shell's or missile's burst.
    const bool crashed = wreck && (wreck->stateFlags & kUnitHalted);
    if (gSpriteEffects->liveCount > 0 && (crashed || !burstDrawn)) {
      const SpriteEffect& e = *gSpriteEffects->live[gSpriteEffects->liveCount - 1];
      const Vector3 at{e.x, e.y, e.z};
      const int n = Covered([](plat::Device3D& d) { gSpriteEffects->UpdateAndDraw(&d, 0.0f); },
                            {at.x - 150, at.y + 60, at.z - 150}, at);
      if (crashed) crashDrawn = e.set == kSpriteCrash && n > 0;
      else burstDrawn = n > 0;
    }
    gSpriteEffects->UpdateAndDraw(nullptr, 0.05f);
    if (frame % 20 == 0 && !b.allMembers.empty()) {
      const Vector3 c = b.allMembers[0]->position;
      trailPixels = std::max(trailPixels, Covered([](plat::Device3D& d) { gTrails->Draw(&d, gFrameTimer.now); },
                                                  {c.x - 600, c.y + 300, c.z - 600}, c));
    }
  }
  EXPECT_EQ(r.targetGroup, &b);
  EXPECT_EQ(b.targetGroup, &r);
  EXPECT_TRUE(shellsSeen) << "red fires shells";
  EXPECT_TRUE(missileDrawn) << "blue's missiles fly and are drawn";
  EXPECT_TRUE(burstDrawn) << "a burst is drawn";
  ASSERT_NE(wreck, nullptr) << "a red aircraft was destroyed";
  EXPECT_LT(r.aliveMembers, 2);
  EXPECT_TRUE(crashDrawn) << "the wreck crashed in flames";
  EXPECT_GT(trailPixels, 0) << "smoke trails";
  const Vector3 c = b.allMembers[0]->position;
  EXPECT_GT(Covered(
                [](plat::Device3D& d) {
                  for (int id = 1; id <= gWorld.unitCount; ++id) gWorld.units[id]->Render(&d);
                },
                {c.x - 60, c.y + 20, c.z - 60}, c),
            0)
      << "the aircraft";
}

}  // namespace
