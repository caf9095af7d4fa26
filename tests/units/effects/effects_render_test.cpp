// The effects drawn on a real (hidden-display) device from the generated
// data set and read back: a shell's burst, a missile with its flame, a
// burning wreck's fire, a smoke trail, the afterburner flame and a puff
// ring each leave their pixels, in their colours; what must draw nothing
// does not.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <functional>

#include "frame/device_objects.h"
#include "frame/texture_registry.h"
#include "tests/world/data_set_folder.h"
#include "tests/world/offscreen_framework.h"
#include "units/projectiles.h"
#include "units/puff_ring.h"
#include "units/sprite_effects.h"
#include "units/trail_effects.h"
#include "units/unit_effects.h"
#include "units/unit_scene.h"
#include "world/camera.h"
#include "world/frame_clock.h"
#include "world/scene_world.h"

namespace {

constexpr int kSize = 128;
constexpr uint32_t kClear = 0x000040;  // dark blue

struct Pixels {
  int covered = 0;          // not the clear colour
  int lowCovered = 0;       // of them in the bottom quarter of the picture
  long red = 0, green = 0, blue = 0;  // summed over the covered ones
};

class EffectsRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
    ResetTextureSlots();
    ASSERT_TRUE(data_.Make("effects_render"));
    ASSERT_TRUE(off_.Open("EffectsRenderTestClass", kSize, kSize));
    device_ = off_.Device();
    gCamera = std::make_unique<Camera>();
    gCamera->yaw = 0.0f;  // looking along +z
    MakeMeshTable();
    MakeAircraftTypes("F16.cu\0");
    MakeGroupDefinitions();
    MakeSpriteEffects(device_);
    MakeProjectiles(device_);
    MakeTrails(10);
    ReloadAllTextures(device_);
    gWorld.visibleMinCol = gWorld.visibleMinRow = -100;
    gWorld.visibleMaxCol = gWorld.visibleMaxRow = 100;
    gFrameTimer.deltaSeconds = 0.0f;
  }
  void TearDown() override {
    gWorld.visibleMinCol = gWorld.visibleMinRow = gWorld.visibleMaxCol = gWorld.visibleMaxRow = 0;
    DeleteTrails();
    DeleteProjectiles();
    DeleteSpriteEffects();
    DeleteGroupDefinitions();
    DeleteAircraftTypes();
    DeleteMeshTable();
    gCamera.reset();
    off_.Close();
  }

  // Runs draw between a clear and the end of the scene, seen from `eye`
  // toward +z, and reads the back buffer.
  Pixels Frame(const std::function<void(plat::Device3D&)>& draw, Vector3 eye = {0, 0, -40}) {
    plat::Device3D& d = *device_;
    gCamera->position = gCamera->eye = eye;
    d.SetTransform(plat::D3DTRANSFORMSTATE_VIEW,
                   MakeViewMatrix(eye, {eye.x, eye.y, eye.z + 10}, {0, 1, 0}, 0.0f));
    d.SetTransform(plat::D3DTRANSFORMSTATE_PROJECTION, MakePerspective(0.5f, 5000.0f, 1.2f));
    EXPECT_EQ(d.BeginScene(), plat::kOk);
    d.Clear(0, nullptr, plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER, 0xFF000000 | kClear, 1.0f);
    d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 1);
    d.SetRenderState(plat::D3DRENDERSTATE_CULLMODE, plat::D3DCULL_CCW);
    d.SetLightState(plat::D3DLIGHTSTATE_AMBIENT, 0x00808080);
    d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, MakeIdentity());
    d.ResetCounters();
    draw(d);
    calls_ = d.Counters().calls;
    EXPECT_EQ(d.EndScene(), plat::kOk);
    Pixels p;
    plat::Surface& s = *off_.framework.backBuffer;
    plat::LockedRect lr;
    EXPECT_EQ(s.Lock(nullptr, &lr), plat::kOk);
    const int bytes = plat::BytesPerPixel(s.Layout());
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        uint32_t v = 0;
        std::memcpy(&v, lr.bits + y * lr.pitch + x * bytes, bytes);
        v &= 0xFFFFFF;
        if (v == kClear) continue;
        ++p.covered;
        if (y >= kSize * 3 / 4) ++p.lowCovered;
        p.red += v >> 16 & 0xFF, p.green += v >> 8 & 0xFF, p.blue += v & 0xFF;
      }
    // EFFECTS_DUMP=folder keeps each frame as a picture to look at.
    if (const char* dump = std::getenv("EFFECTS_DUMP")) {
      const std::string name = std::string(dump) + "/" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                               std::to_string(dumped_++) + ".ppm";
      if (FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fprintf(f, "P6 %d %d 255\n", kSize, kSize);
        for (int y = 0; y < kSize; ++y)
          for (int x = 0; x < kSize; ++x) {
            uint32_t v = 0;
            std::memcpy(&v, lr.bits + y * lr.pitch + x * bytes, bytes);
            const unsigned char rgb[3] = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
            std::fwrite(rgb, 1, 3, f);
          }
        std::fclose(f);
      }
    }
    s.Unlock();
    return p;
  }

  DataSetFolder data_;
  OffscreenFramework off_;
  plat::Device3D* device_ = nullptr;
  uint64_t calls_ = 0;
  int dumped_ = 0;
};

TEST_F(EffectsRenderTest, EveryFrameSetOfTheDataSetLoads) {
  ASSERT_EQ(gSpriteEffects->setCount, kSpriteSetCount);
  for (int s = 0; s < kSpriteSetCount; ++s)
    for (int k = 0; k < kSpriteSets[s].frameCount; ++k)
      EXPECT_NE(gSpriteEffects->FrameTexture(s, k), nullptr) << s << "/" << k;
  ASSERT_NE(gTrails->smokeTexture, nullptr);
  EXPECT_NE(*gTrails->smokeTexture, nullptr);
  EXPECT_NE(*gTrails->fireTexture, nullptr);
}

TEST_F(EffectsRenderTest, AShellBurstsIntoAFireballThatBurnsOut) {
  // The shell itself is never drawn; its burst is, at the aim point itself
  // (8 below the eye), lifted by its set's lift of 8.
  gProjectiles->LaunchAt(kProjectileShell, {-300, 0, 0}, {0, -8, 0}, 0.2f);
  const Pixels flying = Frame([](plat::Device3D& d) { gProjectiles->UpdateAndDraw(&d, 0.1f); });
  EXPECT_EQ(flying.covered, 0);
  Frame([](plat::Device3D& d) { gProjectiles->UpdateAndDraw(&d, 0.15f); });
  ASSERT_EQ(gSpriteEffects->liveCount, 1);
  const Pixels burst = Frame([](plat::Device3D& d) { gSpriteEffects->UpdateAndDraw(&d, 0.35f); });
  EXPECT_GT(burst.covered, 50);
  EXPECT_GT(burst.red, burst.blue) << "fire, not smoke";
  // Its fifteen frames last 1.5 s.
  const Pixels over = Frame([](plat::Device3D& d) { gSpriteEffects->UpdateAndDraw(&d, 1.2f); });
  EXPECT_EQ(over.covered, 0);
  EXPECT_EQ(gSpriteEffects->liveCount, 0);
}

TEST_F(EffectsRenderTest, ANearMissileShowsItsBodyAndItsFlameAFarOneOnlyItsFlame) {
  gProjectiles->LaunchAlong(kProjectileMissile, {-2, 0, 0}, {3000, 0, 0}, {1, 0, 0}, 100.0f);
  const Pixels near = Frame([](plat::Device3D& d) { gProjectiles->UpdateAndDraw(&d, 0.001f); },
                            {0, 0, -12});
  ASSERT_EQ(gProjectiles->activeCount, 1);
  EXPECT_EQ(gProjectiles->active[0]->visibility, 2);
  EXPECT_GT(near.covered, 100);
  const uint64_t nearCalls = calls_;
  // Seen from 600 away (the view pulled in to the same size) only the flame.
  const Pixels far = Frame([](plat::Device3D& d) { gProjectiles->UpdateAndDraw(&d, 0.001f); },
                           {0, 0, -600});
  EXPECT_EQ(gProjectiles->active[0]->visibility, 1);
  EXPECT_LT(calls_, nearCalls);
  EXPECT_GE(calls_, 1u);
  EXPECT_LT(far.covered, near.covered);
}

TEST_F(EffectsRenderTest, AWreckBurnsWithTheLoopingFireFrames) {
  for (float t : {0.0f, 0.75f, 123.4f, -3.0f}) {
    const Pixels fire = Frame([t](plat::Device3D& d) {
      d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, MakeTranslation(0, 0, 0));
      gUnitEffects.drawFrame(&d, kSpriteBurning, t);
    });
    EXPECT_GT(fire.covered, 100) << t;
    EXPECT_GT(fire.red, fire.blue) << t;
  }
  // A set that does not exist draws nothing.
  Frame([](plat::Device3D& d) { gUnitEffects.drawFrame(&d, 8, 0.0f); });
  EXPECT_EQ(calls_, 0u);
}

TEST_F(EffectsRenderTest, ATrailIsAGreySmokeRibbonThatNeedsTwoSections) {
  TrailEmitter* e = gUnitEffects.acquireEmitter();
  ASSERT_NE(e, nullptr);
  gFrameTimer.now = 1000;
  gUnitEffects.addTrailPoint(e, {-20, -3, 10});
  const Pixels one = Frame([](plat::Device3D& d) { gTrails->Draw(&d, 1000); });
  EXPECT_EQ(one.covered, 0) << "the first point never draws";
  for (int k = 1; k <= 8; ++k) {
    gFrameTimer.now = 1000 + 50 * k;
    gUnitEffects.addTrailPoint(e, {-20.0f + 5 * k, -3.0f + (k & 1), 10});
  }
  const Pixels trail = Frame([](plat::Device3D& d) { gTrails->Draw(&d, 1400); });
  EXPECT_GT(trail.covered, 60);
  // Smoke: no channel far from the others.
  EXPECT_LT(std::abs(trail.red - trail.green), trail.covered * 40);
  EXPECT_LT(std::abs(trail.red - trail.blue), trail.covered * 80);
}

// From the wake of an aircraft 400 units ahead, one unit above its trail
// (long straight pieces, widened by a few seconds of age): the trail shows
// out toward the aircraft; the part beside the eye, which would spread from
// there to the bottom edge, is not drawn over the picture.
TEST_F(EffectsRenderTest, ATrailSeenFromItsWakeShowsTowardTheAircraftOnly) {
  TrailEmitter* e = gUnitEffects.acquireEmitter();
  ASSERT_NE(e, nullptr);
  for (int k = 0; k <= 14; ++k) {
    gFrameTimer.now = 1000 + 100 * k;
    gUnitEffects.addTrailPoint(e, {0, -1, -300.0f + 50 * k});
  }
  gFrameTimer.deltaSeconds = 1.0f;
  for (int i = 0; i < 3; ++i) e->Draw(nullptr, 2400);
  gFrameTimer.deltaSeconds = 0.0f;
  const auto draw = [](plat::Device3D& d) { gTrails->Draw(&d, 2400); };
  const Pixels wake = Frame(draw, {0, 0, 0});
  EXPECT_EQ(wake.lowCovered, 0);
  EXPECT_GT(wake.covered, 10) << "the trail farther out still shows";
  // From above, out of its way, the trail shows down to the picture's bottom.
  const Pixels above = Frame(draw, {0, 40, -150});
  EXPECT_GT(above.lowCovered, 20);
}

TEST_F(EffectsRenderTest, TheAfterburnerFlameIsAnAdditiveCone) {
  const Pixels flame = Frame([](plat::Device3D& d) {
    d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD,
                   ConcatMatrices(MakeTranslation(5, 0, 0), MakeUniformScale(2.0f)));
    gUnitEffects.drawFlame(&d, 20.0f);
  });
  EXPECT_GT(flame.covered, 200);
  EXPECT_GT(flame.red, flame.blue);
}

TEST_F(EffectsRenderTest, APuffRingGrowsAColumnOfSmoke) {
  PuffRing ring;
  gFrameTimer.deltaSeconds = 0.25f;
  Pixels p;
  for (int i = 0; i < 16; ++i)
    p = Frame([&ring](plat::Device3D& d) {
      d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, MakeTranslation(0, -15, 10));
      ring.Draw(&d, gSharedMaterialHandle);
    });
  EXPECT_EQ(ring.liveCount, 4);
  EXPECT_GT(p.covered, 100);
  // Added to the scene: nothing darker than what was behind it.
  EXPECT_GE(p.blue, static_cast<long>(p.covered) * (kClear & 0xFF));
}

}  // namespace
