// The free-flight controller: which keys act, accelerations and turn speeds,
// damping, caps, levelling, the area and height limits and the time step.
#include <cmath>

#include "camera_fixture.h"
#include "world/frame_road.h"

namespace {

using CameraTest = CameraWorldTest;

// Drives the global camera through single updates on a clock the test sets, and compares its
// motion with values worked out by hand. Input reaches it by two routes, the held flags in the
// global input state and a separate probe for the Shift key, and the tests set them apart to show
// what each controls. Position, velocity and rates carry over from one update to the next, so a
// loop resets what its next case depends on. The fixture starts in free flight with collision on;
// tests of walking switch that off themselves.
struct KeyCase {
  const char* name;
  // A pointer to member lets one loop set whichever key the row names; it must be tested for null
  // before use.
  int32_t InputState::*key;  // null: no key
  bool shiftDown;            // physically
  // These are the input flags, independent of the probe above: the probe lets keys act, while the
  // Shift flag halves the push, stops velocity damping and changes the turn divisor.
  bool shiftHeld, ctrlHeld;
  int freeFlight;
  // With the Shift flag clear, 0.0395 x (1 - 0.45) = 0.021725. A left turn with it set is 0.01975
  // / 300 x (1 - 0.1215) = 5.783458e-5.
  Vector3 velocity;  // after one 50 ms step from rest, facing +z
  float yawRate, pitchRate, rollRate;
};

// 50 ms: velocity damping 0.45, turn damping 0.405 (0.1215 while turning).
// Pushes: 0.00079 x 50 = 0.0395, halved with Shift or Ctrl held; turns
// divide the push by 900, by 300 with Shift held.
const KeyCase kKeyCases[] = {
    {"up without Shift down", &InputState::upHeld, false, true, false, 1, {}, 0, 0, 0},
    {"left without Shift down", &InputState::leftHeld, false, false, false, 1, {}, 0, 0, 0},
    {"Shift down alone", nullptr, true, true, false, 1, {}, 0, 0, 0},
    {"up, Shift held: half push, no damping", &InputState::upHeld, true, true, false, 0,
     {0, 0, 0.01975f}, 0, 0, 0},
    {"up, flag clear: full push, damped", &InputState::upHeld, true, false, false, 1,
     {0, 0, 0.021725f}, 0, 0, 0},
    {"up, flag clear, walking cap", &InputState::upHeld, true, false, false, 0,
     {0, 0, 0.005f}, 0, 0, 0},
    {"up, Ctrl held: half push, damped", &InputState::upHeld, true, false, true, 1,
     {0, 0, 0.0108625f}, 0, 0, 0},
    {"down", &InputState::downHeld, true, true, false, 1, {0, 0, -0.01975f}, 0, 0, 0},
    {"page up", &InputState::pageUpHeld, true, true, false, 1, {-0.01975f, 0, 0}, 0, 0, 0},
    {"page down", &InputState::pageDownHeld, true, true, false, 1, {0.01975f, 0, 0}, 0, 0, 0},
    {"home", &InputState::homeHeld, true, true, false, 1, {0, -0.01975f, 0}, 0, 0, 0},
    {"end", &InputState::endHeld, true, true, false, 1, {0, 0.01975f, 0}, 0, 0, 0},
    {"left, Shift held: divisor 300", &InputState::leftHeld, true, true, false, 1, {},
     5.783458e-5f, 0, 0},
    {"left, flag clear: divisor 900", &InputState::leftHeld, true, false, false, 1, {},
     3.855639e-5f, 0, 0},
    {"right", &InputState::rightHeld, true, true, false, 1, {}, -5.783458e-5f, 0, 0},
    {"delete", &InputState::deleteHeld, true, true, false, 1, {}, 0, 5.783458e-5f, 0},
    {"insert", &InputState::insertHeld, true, true, false, 1, {}, 0, -5.783458e-5f, 0},
    {"pad 4: half turn", &InputState::numpad4Held, true, true, false, 1, {}, 0, 0, -2.891729e-5f},
    {"pad 6", &InputState::numpad6Held, true, true, false, 1, {}, 0, 0, 2.891729e-5f},
};

TEST_F(CameraTest, HeldKeysPushAndTurnOnlyWhileShiftIsDown) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    gInput = InputState();
    if (c.key) gInput.*c.key = 1;
    gInput.shiftHeld = c.shiftHeld;
    gInput.ctrlHeld = c.ctrlHeld;
    shiftDown = c.shiftDown;
    gFreeFlight = c.freeFlight;
    // A new camera starts each row from rest, and setting its last time to now makes the step
    // exactly 50 ms.
    gCamera = std::make_unique<Camera>();
    gCamera->lastTime = now;
    gCamera->yaw = 0.0f;
    gCamera->position = {4000.0f, 500.0f, -4000.0f};
    // Home moves down from the eye when that is lower than the camera, so both start level and the
    // home row ends at 500 - 0.9875.
    gCamera->eye = gCamera->position;
    Step(50);
    const Camera& cam = *gCamera;
    EXPECT_NEAR(cam.velocity.x, c.velocity.x, 1e-7);
    EXPECT_NEAR(cam.velocity.y, c.velocity.y, 1e-7);
    EXPECT_NEAR(cam.velocity.z, c.velocity.z, 1e-7);
    EXPECT_NEAR(cam.yawRate, c.yawRate, 1e-10);
    EXPECT_NEAR(cam.pitchRate, c.pitchRate, 1e-10);
    EXPECT_NEAR(cam.rollRate, c.rollRate, 1e-10);
    // Outside free flight the height is also pulled toward the floor, so velocity x time no longer
    // predicts the position.
    if (c.freeFlight) {
      // Free flight takes every move as it is.
      EXPECT_NEAR(cam.position.x, 4000.0f + c.velocity.x * 50.0f, 1e-3);
      EXPECT_NEAR(cam.position.y, 500.0f + c.velocity.y * 50.0f, 1e-3);
      EXPECT_NEAR(cam.position.z, -4000.0f + c.velocity.z * 50.0f, 1e-3);
      EXPECT_NEAR(cam.yaw, c.yawRate * 50.0f, 1e-7);
      EXPECT_NEAR(cam.roll, c.rollRate * 50.0f, 1e-7);
    }
  }
}

TEST_F(CameraTest, ForwardFollowsTheHeading) {
  gCamera->yaw = 0.5f;
  gCamera->position = {4000.0f, 500.0f, -4000.0f};
  gInput.upHeld = gInput.shiftHeld = 1;
  shiftDown = true;
  Step(50);
  // Forward is (-sin yaw, cos yaw): a positive yaw turns from +z toward -x. The Shift flag leaves
  // the half push of 0.01975 undamped.
  EXPECT_NEAR(gCamera->velocity.x, -std::sin(0.5f) * 0.01975f, 1e-7);
  EXPECT_NEAR(gCamera->velocity.z, std::cos(0.5f) * 0.01975f, 1e-7);
}

TEST_F(CameraTest, HomeDropsToTheEyeAndEndRisesToTheGround) {
  // The camera at x = 4000, z = -4000 is over column 100, row 100 with cells of 40; rows grow
  // toward -z. The stored 2000 x 0.15 gives the 300.
  gHeightGrid[100 + 100 * gWorld.GridColumns()] = 2000;  // 300 world units, under the camera
  gInput.shiftHeld = 1;
  shiftDown = true;

  gInput.homeHeld = 1;
  gCamera->position = {4000.0f, 500.0f, -4000.0f};
  gCamera->eye = {4000.0f, 320.0f, -4000.0f};
  Step(50);
  // The drop starts from the eye at 320, not from the camera at 500, and then moves 0.01975 x 50 =
  // 0.9875 down.
  EXPECT_NEAR(gCamera->position.y, 320.0f - 0.9875f, 1e-3);

  gInput.homeHeld = 0;
  gInput.endHeld = 1;
  // Shift keeps the glide, so the downward speed left by Home would cancel End's equal push
  // upward.
  gCamera->velocity = {};
  gCamera->position.y = 100.0f;
  Step(50);
  // HeightAt takes the depth as a positive number, the opposite sign of the camera's z.
  const float ground = gWorld.HeightAt(4000.0f, 4000.0f);
  ASSERT_GT(ground, 299.0f);
  EXPECT_NEAR(gCamera->position.y, ground + 0.9875f, 1e-3);
}

TEST_F(CameraTest, WithoutKeysDampingRunsAndShiftKeepsTheGlide) {
  gInput.upHeld = 1;  // no effect: Shift is not down
  for (int shiftHeld : {0, 1}) {
    gInput.shiftHeld = shiftHeld;
    gCamera->velocity = {0.5f, 0.25f, -0.5f};
    gCamera->yawRate = gCamera->pitchRate = 0.004f;
    gCamera->rollRate = -0.004f;
    Step(50);
    // The Shift flag spares the velocity alone; the turn rates lose 0.405 of their value either
    // way and keep 0.595.
    const float keep = shiftHeld ? 1.0f : 0.55f;
    EXPECT_NEAR(gCamera->velocity.x, 0.5f * keep, 1e-6) << shiftHeld;
    EXPECT_NEAR(gCamera->velocity.y, 0.25f * keep, 1e-6) << shiftHeld;
    EXPECT_NEAR(gCamera->velocity.z, -0.5f * keep, 1e-6) << shiftHeld;
    EXPECT_NEAR(gCamera->yawRate, 0.004f * 0.595f, 1e-8) << shiftHeld;
    EXPECT_NEAR(gCamera->pitchRate, 0.004f * 0.595f, 1e-8) << shiftHeld;
    EXPECT_NEAR(gCamera->rollRate, -0.004f * 0.595f, 1e-8) << shiftHeld;
  }
}

TEST_F(CameraTest, SpeedAndTurnCapsByMode) {
  struct Case {
    int freeFlight, noCollision, shiftHeld;
    // The start values exceed the caps even after damping: the level speed of 5 falls to 2.75 and
    // the rate of 0.05 to 0.02975. The caps are therefore what is measured.
    float speed, rate;
  } cases[] = {{1, 0, 1, 1.951f, 0.015f},
               {0, 1, 0, 1.951f, 0.015f},
               {0, 0, 1, 0.02f, 0.01f},
               {0, 0, 0, 0.005f, 0.005f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.freeFlight << c.noCollision << c.shiftHeld);
    gFreeFlight = c.freeFlight, gNoCollision = c.noCollision;
    gInput.shiftHeld = c.shiftHeld;
    gCamera->velocity = {3.0f, 7.0f, -4.0f};
    gCamera->yawRate = 0.05f;
    gCamera->pitchRate = -0.05f;
    gCamera->rollRate = 0.05f;
    Step(50);
    const Vector3 v = gCamera->velocity;
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.z * v.z), c.speed, 1e-5);
    // Both level components shrink by the same factor, so 3 / -4 survives the cap.
    EXPECT_NEAR(v.x / v.z, -0.75f, 1e-5);  // the direction stays
    EXPECT_NEAR(v.y, 7.0f * (c.shiftHeld ? 1.0f : 0.55f), 1e-5);  // no cap upward
    EXPECT_FLOAT_EQ(gCamera->yawRate, c.rate);
    EXPECT_FLOAT_EQ(gCamera->pitchRate, -c.rate);
    EXPECT_NEAR(gCamera->rollRate, 0.05f * 0.595f, 1e-7);  // roll has no cap
  }
}

TEST_F(CameraTest, TinyValuesBecomeZero) {
  gInput.shiftHeld = 1;  // no velocity damping
  // The cutoff lies between 9e-7 and 1.1e-6 in size, whatever the sign. It comes after damping:
  // the pitch rate starts above it and is zeroed because 1.5e-6 x 0.595 falls below.
  gCamera->velocity = {9e-7f, -9e-7f, 1.1e-6f};
  gCamera->yawRate = 2e-6f;     // 1.19e-6 after damping
  gCamera->pitchRate = 1.5e-6f;  // 8.9e-7 after damping
  gCamera->rollRate = 1e-7f;
  Step(50);
  EXPECT_EQ(gCamera->velocity.x, 0.0f);
  EXPECT_EQ(gCamera->velocity.y, 0.0f);
  EXPECT_FLOAT_EQ(gCamera->velocity.z, 1.1e-6f);
  EXPECT_NEAR(gCamera->yawRate, 1.19e-6f, 1e-9);
  EXPECT_EQ(gCamera->pitchRate, 0.0f);
  EXPECT_NE(gCamera->rollRate, 0.0f);  // roll is left alone
}

TEST_F(CameraTest, OutsideFreeFlightPitchAndRollLevelOut) {
  const float halfPi = 1.5707962f;
  struct Case {
    int freeFlight;
    float pitch, roll;
    // The levelling pull is not a fixed share of the angle: it takes about 0.0451 from 0.5 but
    // 0.0053 from the limit. Pitch at 3.0 is still past the limit after its pull, so it ends
    // exactly there. Free flight drops the pull and the roll limit but keeps the pitch limit.
    float wantPitch, wantRoll;
  } cases[] = {
      {0, 0.5f, -0.5f, 0.4548943f, -0.4548943f},
      {0, 3.0f, 3.0f, halfPi, 1.5654700f},  // roll limited first, pitch after
      {0, -3.0f, -3.0f, -halfPi, -1.5654700f},
      {1, 0.5f, 3.0f, 0.5f, 3.0f},
      {1, 3.0f, -3.0f, halfPi, -3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.freeFlight << " " << c.pitch << " " << c.roll);
    gFreeFlight = c.freeFlight;
    gCamera->pitch = c.pitch;
    gCamera->roll = c.roll;
    // With both rates at zero, levelling and the limits are all that can change the angles.
    gCamera->pitchRate = gCamera->rollRate = 0.0f;
    Step(50);
    EXPECT_NEAR(gCamera->pitch, c.wantPitch, 2e-6);
    EXPECT_NEAR(gCamera->roll, c.wantRoll, 2e-6);
  }
}

TEST_F(CameraTest, TheCameraStaysInsideTheGridAndItsHeightRange) {
  // The grid: columns 0..299 and rows 0..249 of 40 units.
  struct Case {
    // The limits are the last grid points: 299 x 40 = 11960 in x and -249 x 40 = -9960 in z.
    // Height is held between -4 and 280000.
    Vector3 from, want;
  } cases[] = {
      {{-10.0f, -10.0f, 10.0f}, {0.0f, -4.0f, 0.0f}},
      {{1e6f, 3e5f, -1e6f}, {11960.0f, 280000.0f, -9960.0f}},
      {{500.0f, 100.0f, -500.0f}, {500.0f, 100.0f, -500.0f}},
  };
  for (const Case& c : cases) {
    gCamera->position = c.from;
    Step(50);
    EXPECT_FLOAT_EQ(gCamera->position.x, c.want.x);
    EXPECT_FLOAT_EQ(gCamera->position.y, c.want.y);
    EXPECT_FLOAT_EQ(gCamera->position.z, c.want.z);
  }
}

TEST_F(CameraTest, TheTimeStepIsTheClockDifferenceUpTo200Ms) {
  struct Case {
    uint32_t last, now;
    float dt;
  } cases[] = {{1000, 1100, 100.0f},
               {1000, 1500, 200.0f},
               {0xFFFFFFF0u, 0x10, 32.0f},  // the clock wrapped
               {7, 7, 0.0f}};
  gInput.shiftHeld = 1;  // glide without damping
  for (const Case& c : cases) {
    gCamera->position = {4000.0f, 500.0f, -4000.0f};
    gCamera->velocity = {0.001f, 0.0f, 0.0f};
    gCamera->lastTime = c.last;
    // The clock is set outright and Update called directly, because Step would add to it. In the
    // wrapped case unsigned subtraction gives 0x10 - 0xFFFFFFF0 = 0x20, which is 32 ms.
    now = c.now;
    gCamera->Update();
    EXPECT_NEAR(gCamera->position.x, 4000.0f + 0.001f * c.dt, 1e-3) << c.last;
    // The last time becomes the clock itself even when the step was cut, so the 300 ms beyond the
    // limit are dropped and not made up later.
    EXPECT_EQ(gCamera->lastTime, c.now);
  }
}

TEST_F(CameraTest, OutsideFreeFlightTheRoomViewerPullsTheHeight) {
  gFreeFlight = 0;
  gCamera->position = {4000.0f, 100.0f, -4000.0f};  // flat ground at 0: the floor is 14
  Step(50);
  // One 50 ms step covers half of the way down to the floor: (100 + 14) / 2 = 57.
  EXPECT_FLOAT_EQ(gCamera->position.y, 57.0f);
}

TEST_F(CameraTest, TheFrameMovesTheCameraOnceTheSceneIsLive) {
  const FrameHooks hooks = DefaultFrameHooks();
  ASSERT_NE(hooks.updateCamera, nullptr);
  FrameContext frame;
  gCamera->velocity = {0.01f, 0.0f, 0.0f};
  gInput.shiftHeld = 1;
  gCamera->position = {4000.0f, 500.0f, -4000.0f};
  now += 50;
  hooks.updateCamera(frame);
  EXPECT_FLOAT_EQ(gCamera->position.x, 4000.0f) << "no scene yet";
  // The window's size has to be set before it is allocated; once it exists, the hook starts moving
  // the camera.
  gWorld.nearCols = gWorld.nearRows = 10;
  gWorld.AllocateNearWindow();
  hooks.updateCamera(frame);
  // The clock has not moved since the first call, yet the camera travels 0.01 x 50 = 0.5. The
  // ignored call must have left the last time alone, or this step would be 0 ms.
  EXPECT_FLOAT_EQ(gCamera->position.x, 4000.5f);
}

TEST_F(CameraTest, SetPoseKeepsTheMotion) {
  gCamera->velocity = {1.0f, 2.0f, 3.0f};
  gCamera->yawRate = 0.01f;
  // The angles are passed as pitch, yaw, roll after the position. No update follows, so the values
  // are read back just as they were set.
  gCamera->SetPose(10.0f, 20.0f, -30.0f, 0.1f, 0.2f, 0.3f);
  EXPECT_FLOAT_EQ(gCamera->position.z, -30.0f);
  EXPECT_FLOAT_EQ(gCamera->pitch, 0.1f);
  EXPECT_FLOAT_EQ(gCamera->yaw, 0.2f);
  EXPECT_FLOAT_EQ(gCamera->roll, 0.3f);
  EXPECT_FLOAT_EQ(gCamera->velocity.y, 2.0f);
  EXPECT_FLOAT_EQ(gCamera->yawRate, 0.01f);
}

}  // namespace
