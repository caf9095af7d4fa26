// Camera transitions on an injected frame clock, without a device: the
// fade disc, the alpha schedule, when the camera change is asked for and
// applied, and what the settings allow.
#include <gtest/gtest.h>

#include <cmath>

#include "frame/settings_store.h"
#include "frame/shell.h"
#include "world/camera.h"
#include "world/camera_transition.h"
#include "world/frame_road.h"
#include "world/scene_objects.h"
#include "world/scene_world.h"

namespace {

class TransitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.SetDefaults();  // both fades allowed
    gSettings = &settings_;
    gFieldOfView = 1.0f;
    gCamera = std::make_unique<Camera>();
    gCameraChangePending = 0;
    t_ = std::make_unique<CameraTransition>();
  }
  void TearDown() override {
    t_.reset();
    gCamera.reset();
    gSettings = nullptr;
    gCameraChangePending = 0;
  }
  static int Alpha(uint32_t colour) { return static_cast<int>(colour >> 24); }
  int CentreAlpha() const { return Alpha(t_->vertices[0].colour); }
  int RimAlpha() const { return Alpha(t_->vertices[1 + 32 * 14 + 5].colour); }

  SettingsStore settings_;
  std::unique_ptr<CameraTransition> t_;
};

TEST_F(TransitionTest, TheDiscHasFifteenRingsAndClosedTriangleLists) {
  ASSERT_EQ(t_->vertices.size(), 481u);
  ASSERT_EQ(t_->indices.size(), 2784u);
  EXPECT_EQ(t_->vertexCount, 481);
  EXPECT_EQ(t_->indexCount, 2784);
  const float rim = std::tan(0.5f) * 200.0f;
  for (int i = 1; i <= 15; ++i) {
    const FadeVertex& v = t_->vertices[1 + 32 * (i - 1) + 8];
    EXPECT_NEAR(std::hypot(v.x, v.y), rim * i / 15.0f, 0.01f) << i;
    EXPECT_NEAR(std::atan2(v.y, v.x), 8 * 0.19625f, 1e-5f);
    EXPECT_EQ(Alpha(v.colour), 15 * i);
  }
  for (uint16_t i : t_->indices) ASSERT_LT(i, 481);
  EXPECT_EQ((std::vector<int>(t_->indices.begin() + 93, t_->indices.begin() + 96)), (std::vector<int>{0, 1, 32}));
  // The first ring pair starts and closes as laid out.
  EXPECT_EQ((std::vector<int>(t_->indices.begin() + 96, t_->indices.begin() + 102)),
            (std::vector<int>{1, 2, 34, 1, 34, 33}));
  EXPECT_EQ((std::vector<int>(t_->indices.begin() + 96 + 186, t_->indices.begin() + 96 + 192)),
            (std::vector<int>{32, 1, 33, 32, 33, 64}));
  EXPECT_FLOAT_EQ(t_->material.emissive.r, 1.0f);
  EXPECT_FLOAT_EQ(t_->material.power, 100.0f);
}

TEST_F(TransitionTest, StartSplitsTheDurationAndIgnoresTooShortOnes) {
  t_->Start(kTransitionBlackFade, 5000);
  EXPECT_EQ(t_->halfMs, 2500);
  EXPECT_EQ(t_->quarterMs, 1250);
  EXPECT_EQ(t_->threeQuarterMs, 3750);
  t_->Start(kTransitionBlackFade, 7);
  EXPECT_EQ(t_->halfMs, 3);
  EXPECT_EQ(t_->quarterMs, 1);
  EXPECT_EQ(t_->threeQuarterMs, 4);
  EXPECT_EQ(t_->remainingMs, 7);
  t_->Start(kTransitionCrossFade, 3);
  EXPECT_EQ(t_->kinds, kTransitionBlackFade) << "under 4 ms: ignored";
  EXPECT_EQ(t_->durationMs, 7);
}

TEST_F(TransitionTest, BlackFadeDarkensClosesOpensAndClearsOnTheFrameClock) {
  t_->SetNextPose(100.0f, 200.0f, -300.0f, 0.1f, 0.2f, 0.0f);
  t_->Start(kTransitionBlackFade, 5000);
  struct Step {
    int ms;           // frame time
    float inner, outer;
    int pending;      // gCameraChangePending after the frame
  };
  // Remaining after each frame: 4000, 3000, 2500, 2400, 2000, 1000.
  const Step steps[] = {{1000, 0.0f, 0.8f, 0},  {1000, 0.6f, 1.0f, 0}, {500, 1.0f, 1.0f, 0},
                        {100, 0.92f, 1.0f, -1}, {400, 0.6f, 1.0f, 0},  {1000, 0.0f, 0.8f, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(t_->remainingMs - s.ms);
    t_->Render(nullptr, s.ms);
    EXPECT_NEAR(CentreAlpha(), static_cast<int>(s.inner * 255), 1);
    EXPECT_NEAR(RimAlpha(), static_cast<int>((s.inner + 15 * (s.outer - s.inner) / 15) * 255), 1);
    EXPECT_EQ(gCameraChangePending, s.pending);
    // The idle step after the frame: the camera jumps at the darkest moment.
    if (gCameraChangePending) {
      EXPECT_EQ(gCamera->position.x, 0.0f);
      t_->Begin();
      EXPECT_EQ(gCamera->position.x, 100.0f);
      EXPECT_EQ(gCamera->yaw, 0.2f);
      EXPECT_EQ(gCameraChangePending, 0);
      EXPECT_EQ(t_->changeApplied, 1);
    }
  }
  // A frame longer than what is left ends it without drawing.
  t_->Render(nullptr, 1001);
  EXPECT_EQ(t_->kinds, 0);
  EXPECT_EQ(t_->changeApplied, 0);
  EXPECT_EQ(t_->Render(nullptr, 16), 0);
}

TEST_F(TransitionTest, CrossFadeAsksFirstThenFadesTheCaptureFromFull) {
  t_->SetNextPose(5.0f, 6.0f, 7.0f, 0.0f, 1.0f, 0.0f);
  t_->Start(kTransitionCrossFade, 2000);
  EXPECT_EQ(t_->Render(nullptr, 16), 0);
  EXPECT_EQ(gCameraChangePending, -1) << "frame 1 is the old view";
  EXPECT_EQ(t_->remainingMs, 1984);
  t_->Begin();  // no capture surface here: nothing to capture into
  EXPECT_EQ(gCamera->position.z, 7.0f);
  EXPECT_EQ(t_->restartPending, 1);
  t_->Render(nullptr, 16);
  EXPECT_EQ(t_->remainingMs, 2000) << "the countdown restarts from the full duration";
  EXPECT_EQ(t_->restartPending, 0);
  EXPECT_EQ(gCameraChangePending, 0);
  t_->Render(nullptr, 1000);
  EXPECT_EQ(t_->remainingMs, 1000);
  t_->Render(nullptr, 1001);
  EXPECT_EQ(t_->kinds, 0);
}

TEST_F(TransitionTest, AKindTheSettingsForbidDrawsNothingAndNeverMovesTheCamera) {
  for (const auto& [kind, allowed] : {std::pair{kTransitionBlackFade, kOptionCrossfade},
                                      std::pair{kTransitionCrossFade, kOptionBlackfade}}) {
    settings_.optionFlags = allowed;
    t_->SetNextPose(50.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    t_->Start(kind, 1000);
    for (int i = 0; i < 11; ++i) {
      EXPECT_EQ(t_->Render(nullptr, 100), i < 10 ? kind : 0);
      EXPECT_EQ(gCameraChangePending, 0);
    }
    EXPECT_EQ(t_->kinds, 0);
    EXPECT_EQ(gCamera->position.x, 0.0f);
  }
}

TEST_F(TransitionTest, AChangeWithoutANewPoseLeavesTheCameraWhereItIs) {
  // Nothing stored yet: the zero pose is not a pose.
  gCamera->position = {1.0f, 2.0f, 3.0f};
  gCameraChangePending = 5;  // as a command of the dispatcher may set it
  t_->Begin();
  EXPECT_EQ(gCamera->position.x, 1.0f);
  EXPECT_EQ(gCamera->position.z, 3.0f);
  EXPECT_EQ(gCameraChangePending, 0);
  // A stored pose is applied once; a later change without a new one does
  // not take the camera back to it.
  t_->SetNextPose(10.0f, 20.0f, 30.0f, 0.0f, 0.0f, 0.0f);
  t_->Begin();
  EXPECT_EQ(gCamera->position.x, 10.0f);
  gCamera->position.x = 99.0f;
  t_->Begin();
  EXPECT_EQ(gCamera->position.x, 99.0f);
}

TEST_F(TransitionTest, TheSceneMakesTheTransitionAndTheFrameRunsIt) {
  const SceneObjectHooks defaults;
  ASSERT_NE(defaults.makeTransition, nullptr);
  ASSERT_NE(defaults.deleteTransition, nullptr);
  defaults.makeTransition();
  ASSERT_NE(gTransition, nullptr);
  gTransition->Start(kTransitionCrossFade, 500);
  const FrameHooks frame = DefaultFrameHooks();
  ASSERT_NE(frame.cameraTransition, nullptr);
  FrameContext context{nullptr, 0.1f, 100};
  frame.cameraTransition(context);
  EXPECT_EQ(gTransition->remainingMs, 400);
  EXPECT_EQ(gCameraChangePending, -1);
  defaults.deleteTransition();
  EXPECT_EQ(gTransition, nullptr);
  BeginPendingCameraChange();
  EXPECT_EQ(gCameraChangePending, 0);
}

}  // namespace
