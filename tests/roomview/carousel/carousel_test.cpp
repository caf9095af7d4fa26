// The carousel's motion and buttons with the mouse placed by the test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "dataset/carousel_pictures.h"
#include "dataset/file_writers.h"
#include "dataset/textures.h"
#include "frame/input_state.h"
#include "frame/texture_registry.h"
#include "platform/sys/paths.h"
#include "roomview/picture_carousel.h"
#include "roomview/room_viewer.h"
#include "tests/world/offscreen_framework.h"
#include "world/camera.h"
#include "world/camera_transition.h"
#include "world/frame_clock.h"
#include "world/scene_world.h"

namespace {

namespace fs = std::filesystem;

// A 640 x 480 view with a 90-degree field of view: at distance d the mouse
// maps to a = d (mx - 320) / 320 and b = d (240 - my) / 320.
class CarouselTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedFov_ = gFieldOfView;
    gFieldOfView = 1.5707964f;
    gInput = InputState{};
    c_.pictureCount = 5;
    c_.slotCount = 8;
    c_.viewWidth = 640;
    c_.viewHeight = 480;
    c_.pitch = 1.2f;
    c_.stripHeight = 1.0f;
    c_.distance = c_.distanceTarget = 3.0f;
    c_.minDistance = 1.5f;
    c_.maxDistance = 8.0f;
    c_.buttonPitch = 0.16f;
    c_.buttonDistance = 2.0f;
    c_.BuildGeometry();
    Mouse(320, 240);
    savedTransition_ = gTransition;
    gTransition = &transition_;
  }
  void TearDown() override {
    gTransition = savedTransition_;
    gFieldOfView = savedFov_;
    gInput = InputState{};
  }
  void Mouse(int x, int y) { gInput.mouseX = x, gInput.mouseY = y; }
  // The mouse over button j of the full row (j from 0) or of the small row.
  void OverButton(int j, int count) {
    // At distance 2 the row spans a' from 2 - count x 0.16 to 2; its bottom
    // band is b' < 0.16 - 1.5.
    const float a = 2.0f - static_cast<float>(count) * 0.16f + (static_cast<float>(j) + 0.5f) * 0.16f;
    Mouse(static_cast<int>(std::lround(320 + a * 160)), 470);
  }
  void Click() { gInput.leftButtonReleased = 1; }
  void At(float scroll) { c_.scroll = c_.scrollTarget = scroll; }

  PictureCarousel c_;
  CameraTransition transition_;
  CameraTransition* savedTransition_ = nullptr;
  float savedFov_ = 0;
  int house_ = -1;
};

TEST_F(CarouselTest, PushingAgainstAnEdgeScrollsAndThePositionEasesAfter) {
  At(0.6f);
  Mouse(639, 240);  // the right edge, over the strip
  c_.Update(0.05f, &house_);
  EXPECT_FLOAT_EQ(c_.scrollTarget, 1.6f);  // 20 units a second
  EXPECT_FLOAT_EQ(c_.scroll, 0.6f + 0.3f * 1.0f);
  c_.Update(0.05f, &house_);
  EXPECT_FLOAT_EQ(c_.scrollTarget, 2.6f);
  EXPECT_NEAR(c_.scroll, 0.9f + 0.3f * (2.6f - 0.9f), 1e-5);
  // Held there, the target wraps round the ring's end (5 pictures, 6.0
  // long) and the position follows forwards across the seam.
  for (int i = 0; i < 40; ++i) {
    const float before = c_.scroll;
    c_.Update(0.02f, &house_);
    const float moved = std::fmod(c_.scroll - before + 6.0f, 6.0f);
    ASSERT_GT(moved, 0.0f) << i;
    ASSERT_LT(moved, 2.0f) << i;
    ASSERT_GE(c_.scrollTarget, 0.0f);
    ASSERT_LE(c_.scrollTarget, 6.0f);
  }
  // The left edge scrolls back; the edge above or below the strip does not.
  Mouse(0, 240);
  const float target = c_.scrollTarget;
  c_.Update(0.05f, &house_);
  EXPECT_NEAR(c_.scrollTarget, std::fmod(target - 1.0f + 6.0f, 6.0f), 1e-4);
  Mouse(639, 10);
  const float still = c_.scrollTarget;
  c_.Update(0.1f, &house_);
  EXPECT_FLOAT_EQ(c_.scrollTarget, still);
}

TEST_F(CarouselTest, ThePositionMovesAtMostTwentyAFrame) {
  c_.pictureCount = 200;  // a ring of 240
  c_.scroll = 0;
  c_.scrollTarget = 100;
  c_.Update(0.0f, &house_);
  EXPECT_FLOAT_EQ(c_.scroll, 20.0f);
  // The short way round: 230 ahead is 10 behind.
  c_.scroll = 5;
  c_.scrollTarget = 235;
  c_.Update(0.0f, &house_);
  EXPECT_NEAR(c_.scroll, 2.0f, 1e-5);
}

TEST_F(CarouselTest, PreviousAndNextSnapToPictureCentres) {
  struct Case {
    int button;
    float scroll;
    float target;
  };
  const Case cases[] = {
      {1, 3.01f, 3.0f},   // just past picture 2's centre: back to it
      {1, 2.99f, 1.8f},   // just before it: the picture before
      {1, 0.3f, 5.4f},    // from picture 0: the last picture
      {2, 2.9f, 3.0f},    // before picture 2's centre: to it
      {2, 3.1f, 4.2f},    // past it: the next picture
      {2, 5.5f, 0.6f},    // past the last one's centre: the first picture
      {0, 4.0f, 0.6f},    // the first picture
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "button " << k.button << " at " << k.scroll);
    At(k.scroll);
    OverButton(k.button, kCarouselButtons);
    Click();
    c_.Update(0.0f, &house_);
    EXPECT_EQ(c_.hoveredButton, k.button);
    EXPECT_NEAR(c_.scrollTarget, k.target, 1e-5);
    EXPECT_EQ(gInput.leftButtonReleased, 0);
    EXPECT_EQ(house_, -1);  // a button picks no house
  }
}

TEST_F(CarouselTest, HeldZoomButtonsMoveTheStripWithinItsLimits) {
  OverButton(3, kCarouselButtons);
  gInput.leftButtonDown = 1;
  c_.Update(0.05f, &house_);  // E = 1
  EXPECT_FLOAT_EQ(c_.distanceTarget, 2.0f);
  EXPECT_FLOAT_EQ(c_.buttonLift[3], 0.1f);
  c_.Update(0.05f, &house_);
  EXPECT_FLOAT_EQ(c_.distanceTarget, 1.5f);  // not below the nearest
  EXPECT_LT(c_.distance, 3.0f);
  OverButton(4, kCarouselButtons);
  for (int i = 0; i < 20; ++i) c_.Update(0.05f, &house_);
  EXPECT_FLOAT_EQ(c_.distanceTarget, 8.0f);  // not beyond the farthest
  EXPECT_GT(c_.distance, 7.0f);
  EXPECT_LE(c_.distance, 8.0f);
  // Released, the lift sinks back.
  gInput.leftButtonDown = 0;
  c_.Update(0.05f, &house_);
  EXPECT_FLOAT_EQ(c_.buttonLift[4], 0.03f);
}

TEST_F(CarouselTest, AClickOnAPicturePicksItsHouse) {
  struct Case {
    float scroll;
    int mx;
    int house;
    bool fades;
  };
  const Case cases[] = {
      {3.0f, 320, 2, true},    // picture 2 in the middle
      {0.6f, 320, 0, false},   // picture 0: no house, no fade
      {0.6f, 150, 4, true},    // left of picture 0: the last picture, round the ring
      {5.9f, 400, 0, false},   // right of the last: picture 0 again
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.scroll << " " << k.mx);
    At(k.scroll);
    transition_.kinds = 0;
    Mouse(k.mx, 240);
    Click();
    house_ = -1;
    c_.Update(0.0f, &house_);
    EXPECT_EQ(house_, k.house);
    EXPECT_EQ(transition_.kinds != 0, k.fades);
    EXPECT_EQ(gInput.leftButtonReleased, 0);
  }
  // Hover: the unwrapped place under the mouse, none over picture 0 or off the strip.
  At(3.0f);
  Mouse(320, 240);
  c_.Update(0.0f, &house_);
  EXPECT_EQ(c_.hoveredSlot, 2);
  At(0.6f);
  Mouse(150, 240);
  c_.Update(0.0f, &house_);
  EXPECT_EQ(c_.hoveredSlot, -1);
  Mouse(320, 240);
  c_.Update(0.0f, &house_);
  EXPECT_EQ(c_.hoveredSlot, kNoHoveredSlot);
  Mouse(320, 100);
  c_.Update(0.0f, &house_);
  EXPECT_EQ(c_.hoveredSlot, kNoHoveredSlot);
}

}  // namespace
