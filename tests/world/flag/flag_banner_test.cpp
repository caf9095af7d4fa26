// The flag banner on an injected frame clock: its fade cycle and texts with
// a still mouse, the grab and release, the swing of a sideways move, the
// wandering, the pointer-only mode, and the font fit of its text texture.
#include <gtest/gtest.h>

#include <cmath>

#include "frame/input_state.h"
#include "frame/settings_store.h"
#include "frame/shell.h"
#include "frame/texture_registry.h"
#include "platform/text/text.h"
#include "tests/world/data_set_folder.h"
#include "tests/world/offscreen_framework.h"
#include "world/camera.h"
#include "world/flag_banner.h"
#include "world/frame_road.h"
#include "world/scene_objects.h"
#include "world/scene_world.h"

namespace {

class FlagBannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data_.Make("flag_banner"));
    while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
    ResetTextureSlots();
    ASSERT_TRUE(off_.Open("FlagBannerTestClass", 640, 480));
    gFramework = &off_.framework;
    gFieldOfView = 1.0f;
    gCamera = std::make_unique<Camera>();
    gInput.mouseX = gInput.mouseY = 0;
    gFlagSweepX = 0;
    gFlagSweepSpeed = 150;
    gFlagTextIndex = 0;
    FlagBanner::localMinute = [] { return 17; };
    SceneObjectHooks{}.makeFlag(1);
    ASSERT_NE(gFlag, nullptr);
  }
  void TearDown() override {
    SceneObjectHooks{}.deleteFlag();
    EXPECT_EQ(gFlag, nullptr);
    EXPECT_EQ(gFlagTexture, nullptr);
    gCamera.reset();
    gFramework = nullptr;
    off_.Close();
    data_.Remove();
  }
  // Frames of ms each up to the time t (ms since the banner was made).
  void RunTo(int t, int ms = 100) {
    while (clock_ + ms <= t) {
      gFlag->Update(nullptr, ms);
      clock_ += ms;
    }
  }

  DataSetFolder data_;
  OffscreenFramework off_;
  int clock_ = 0;
};

TEST_F(FlagBannerTest, AStillMouseShowsTheCycleOfFadesAndTexts) {
  FlagBanner& f = *gFlag;
  ASSERT_NE(gFlagTexture, nullptr);
  EXPECT_EQ(f.shownLine1, "Hello !");
  EXPECT_EQ(f.shownLine2, kProductLine);
  EXPECT_EQ(f.shownTextColour, 0x0000FFu) << "red as a text colour";
  EXPECT_EQ(f.shownBackground, 0xFFFFFFFFu);
  struct Mark {
    int t;          // ms since creation
    int phase;
    float pole, cloth;
    const char* line1;
    int textIndex;
  };
  // Frames of 100 ms: a phase ends on the frame after its five seconds.
  const Mark marks[] = {
      {100, 1, 0.0198f, 0.01f, "Hello !", 0},  // fading in from the first frame
      {2500, 1, 0.495f, 0.25f, "Hello !", 0},
      {5000, 1, 0.99f, 0.5f, "Hello !", 0},
      {5100, 2, 0.99f, 0.5f, "Hello !", 0},
      {5200, 3, 0.99f, 0.5f, "Hello !", 0},  // five still seconds: fading out
      {7500, 3, 0.99f - 2300 * 0.000198f, 0.5f - 2300 * 0.0001f, "Hello !", 0},
      {10300, 0, 0.0f, 0.0f, "Hello !", 0},  // hidden
      {15000, 0, 0.0f, 0.0f, "Hello !", 0},
      {15100, 0, 0.0f, 0.0f, "F1 for help", 1},  // the next text...
      {15200, 1, 0.0198f, 0.01f, "F1 for help", 1},  // ...fading in
      {30200, 0, 0.0f, 0.0f, "F1 for help", 2},  // index 2 keeps the text
      {30300, 1, 0.0198f, 0.01f, "F1 for help", 2},
      {45300, 0, 0.0f, 0.0f, kProductLine, 0},  // not minute 0: the product line
  };
  for (const Mark& m : marks) {
    SCOPED_TRACE(m.t);
    RunTo(m.t);
    EXPECT_EQ(f.phase, m.phase);
    if (m.phase != 0 && m.pole > 0.0f) {
      EXPECT_NEAR(f.poleLevel, m.pole, 1e-4f);
      EXPECT_NEAR(f.clothLevel, m.cloth, 1e-4f);
      EXPECT_TRUE(f.drawnCloth);
      EXPECT_EQ(f.drawnPoleVertices, 10);
    }
    EXPECT_EQ(f.shownLine1, m.line1);
    EXPECT_EQ(gFlagTextIndex, m.textIndex);
  }
  EXPECT_EQ(f.shownTextColour, 0x00FFFFu) << "yellow";
  EXPECT_EQ(f.shownBackground, 0xFF00FFFFu) << "cyan";
  // During minute 0 of an hour the greeting.
  FlagBanner::localMinute = [] { return 0; };
  RunTo(90600);
  EXPECT_EQ(gFlagTextIndex, 0);
  EXPECT_EQ(f.shownLine1, "Hi !");
}

TEST_F(FlagBannerTest, AMouseMoveFadesInAgainFromTheLevelReached) {
  FlagBanner& f = *gFlag;
  RunTo(6000);  // shown, then 800 ms into the fade-out
  ASSERT_EQ(f.phase, 3);
  ASSERT_EQ(f.phaseMs, 800);
  gInput.mouseX = 40;
  RunTo(6100);  // the frame that sees the move restarts the text timer
  EXPECT_EQ(f.textMs, 0);
  EXPECT_EQ(f.phase, 3);
  RunTo(6200);  // the next one fades in from the level 900 ms out had reached
  EXPECT_EQ(f.phase, 1);
  EXPECT_NEAR(f.poleLevel, (5000 - 900 + 100) * 0.000198f, 1e-4f);
}

TEST_F(FlagBannerTest, AGrabPullsTheBannerInAndTheReleaseLetsItRelax) {
  FlagBanner& f = *gFlag;
  RunTo(1000);
  const float tilt = f.tilt;
  gInputTargets.grabFlag();  // the mouse button, through the dispatcher's target
  EXPECT_EQ(f.grabbed, 1);
  EXPECT_EQ(f.distance, 10.0f);
  EXPECT_NEAR(f.tilt, tilt + 1.2f, 1e-6f);
  EXPECT_EQ(f.lift, 0.3f);
  RunTo(1500);
  EXPECT_EQ(f.distance, 10.0f) << "held while grabbed";
  gInputTargets.releaseFlag();
  EXPECT_EQ(f.grabbed, 0);
  RunTo(1600);
  // One frame of 0.1 s: a tenth of the way back.
  EXPECT_NEAR(f.distance, 10.0f - 0.1f * 2.0f, 1e-5f);
  EXPECT_NEAR(f.lift, 0.3f * 0.9f, 1e-6f);
  RunTo(6600);
  EXPECT_NEAR(f.distance, 8.0f, 0.02f);
  EXPECT_NEAR(f.lift, 0.0f, 0.002f);
}

TEST_F(FlagBannerTest, ASidewaysMoveSwingsTheClothOverToItsBack) {
  FlagBanner& f = *gFlag;
  RunTo(1000);
  gInput.mouseX += 100;  // one frame of 0.1 s: about two radians
  RunTo(1100);
  EXPECT_NEAR(f.swing, 1.98f + 0.1f * (3.14f - 1.98f), 1e-3f);
  EXPECT_TRUE(f.drawnBack) << "past a quarter turn the back shows";
  RunTo(3100);
  EXPECT_NEAR(f.swing, 3.14f, 0.3f) << "past 1.57 it swings on to 3.14";
  EXPECT_TRUE(f.drawnBack);
}

TEST_F(FlagBannerTest, TenIdleSecondsLetItWanderEvenOnShortFrames) {
  FlagBanner& f = *gFlag;
  RunTo(10000);
  EXPECT_EQ(gFlagSweepX, 0);
  // Frames of 5 ms: 0.75 pixel each; the remainder carries.
  RunTo(12000, 5);
  EXPECT_NEAR(gFlagSweepX, 300, 1) << "150 pixels a second";
  // At the right edge it turns.
  gFlagSweepX = 640;
  RunTo(13000, 5);
  EXPECT_NEAR(gFlagSweepX, 640 - 150, 1);
  EXPECT_EQ(gFlagSweepSpeed, -150);
  (void)f;
}

TEST_F(FlagBannerTest, HiddenByTheSettingsOnlyTheTipFollowsAndThenGoes) {
  SceneObjectHooks{}.makeFlag(0);
  FlagBanner& f = *gFlag;
  EXPECT_EQ(f.showFlag, 0);
  RunTo(500);
  EXPECT_EQ(f.drawnPoleVertices, 4);
  EXPECT_FALSE(f.drawnCloth);
  RunTo(10000);
  EXPECT_EQ(f.drawnPoleVertices, 4);
  RunTo(10100);
  EXPECT_EQ(f.drawnPoleVertices, 0) << "ten seconds after the last move";
  EXPECT_EQ(f.phase, 0);
  gInput.mouseY += 5;
  RunTo(10300);  // seen in one frame, fading in from the next
  EXPECT_EQ(f.drawnPoleVertices, 4);
}

TEST_F(FlagBannerTest, TheTextFontFitsTheWiderLineAndEmptyLinesAreSafe) {
  FlagBanner& f = *gFlag;
  const char* longLine = "A rather long line of banner text";
  f.RenderText(2, kFlagTextYellow, kFlagBackMagenta, longLine, "short", nullptr, nullptr);
  auto font = plat::Font::Create("Arial", f.fontHeight, true);
  ASSERT_NE(font, nullptr);
  const int w = font->Measure(longLine).cx;
  EXPECT_GE(w, 256 - 50);
  EXPECT_LT(w, 256 - 5);
  EXPECT_LT(f.fontHeight, 30) << "shrunk";
  // Nothing to measure: no division by a zero width, the start font stays.
  f.RenderText(2, kFlagTextYellow, kFlagBackMagenta, "", "", nullptr, nullptr);
  EXPECT_EQ(f.fontHeight, 30);
  // The background fills the part asked for, in the texture's format.
  f.RenderText(0, kFlagTextYellow, kFlagBackCyan, "", "", nullptr, nullptr);
  plat::LockedRect lr;
  ASSERT_EQ(gFlagTexture->Lock(nullptr, &lr), plat::kOk);
  const plat::PixelFormat pf = gFlagTexture->Format();
  uint32_t top = 0, bottom = 0;
  const uint32_t bytes = pf.rgbBitCount / 8;
  std::memcpy(&top, lr.bits + 10 * lr.pitch, bytes);
  std::memcpy(&bottom, lr.bits + 200 * lr.pitch, bytes);
  gFlagTexture->Unlock();
  EXPECT_EQ(top & pf.rMask, 0u) << "cyan has no red";
  EXPECT_NE(top & pf.gMask, 0u);
  EXPECT_NE(top & pf.bMask, 0u);
  EXPECT_NE(bottom & pf.rMask, 0u) << "the lower half keeps magenta";
  EXPECT_EQ(bottom & pf.gMask, 0u);
}

TEST_F(FlagBannerTest, TheFrameDrawsTheBanner) {
  const FrameHooks frame = DefaultFrameHooks();
  ASSERT_NE(frame.flagBanner, nullptr);
  FrameContext context{off_.Device(), 0.1f, 100};
  plat::Device3D& d = *off_.Device();
  ASSERT_EQ(d.BeginScene(), plat::kOk);
  frame.flagBanner(context);
  ASSERT_EQ(d.EndScene(), plat::kOk);
  EXPECT_EQ(gFlag->totalMs, 100);
  EXPECT_TRUE(gFlag->drawnCloth);
}

}  // namespace
