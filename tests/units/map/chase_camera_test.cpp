// The chase camera over a scripted group on an injected clock: the idle
// timeline, the distance bounds, each mode's pose, Tab and Ctrl+Tab, and a
// group without members.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "frame/settings_store.h"
#include "frame/shell.h"
#include "tests/units/map/map_fixture.h"
#include "units/flying_unit.h"
#include "units/heading.h"
#include "world/camera_transition.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

std::set<uint32_t> gKeysDown;
bool ProbeKeys(uint32_t vk) { return gKeysDown.count(vk) != 0; }

class ChaseTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    gKeysDown.clear();
    gMapKeyDown = ProbeKeys;
    settings_.SetDefaults();
    gSettings = &settings_;
    gTransition = new CameraTransition;
    gIdleCounter = 0;
    gChaseAutoCount = 0;
    gChaseTabTimer = 0.0f;
    gChaseCurrentDistance = 1000.0f;
    gChaseLastHeading = 0.0f;
    gChaseCameraPoint = {};
    // Row 57: two aircraft, units 1 and 2.
    ASSERT_EQ(gGroups->CreateGroup(1, 57, 4000, -4000, 0.0f, nullptr), 1);
    group_ = gGroups->At(0);
    ASSERT_EQ(group_->allMembers.size(), 2u);
    unit_ = group_->allMembers[0];
    map_->selectedGroup = 0;
    gInput.chaseMode = 1;
  }
  void TearDown() override {
    gMapKeyDown = nullptr;
    delete gTransition;
    gTransition = nullptr;
    gHelpVisible = 0;
    gIdleCounter = 0;
    gWorld.selectedCount = 0;
    MapTest::TearDown();
    gSettings = nullptr;
  }
  void Step(float dt) { map_->UpdateEditAndChase(dt); }
  // Steps while the user keeps touching the input (no idle changes).
  void Busy(int steps, float dt) {
    for (int i = 0; i < steps; ++i) {
      gIdleCounter = 0;
      Step(dt);
    }
  }

  SettingsStore settings_;
  GroupInstance* group_ = nullptr;
  SceneUnit* unit_ = nullptr;
};

// With no input: at 30 s the help panel and the map close; then every 10 s
// the mode steps, and every second automatic step is a 5-second fade to a
// random view, after which the mode steps one frame later.
TEST_F(ChaseTest, IdleTimelineStepsModesAndFades) {
  gHelpVisible = 1;
  Open(0.3f);
  struct Event {
    float time;
    std::string what;
  };
  std::vector<Event> events;
  int mode = gInput.chaseMode;
  std::vector<float> distances;
  std::vector<int> fadeKinds, settingKinds;
  for (int i = 1; i <= 950; ++i) {
    const float t = 0.1f * static_cast<float>(i);
    Step(0.1f);
    if (std::fabs(t - 29.9f) < 0.01f) {
      EXPECT_EQ(gHelpVisible, 1);
      EXPECT_GT(map_->windowWidth, 0);
    }
    if (std::fabs(t - 30.1f) < 0.01f) {
      EXPECT_EQ(gHelpVisible, 0);
      EXPECT_EQ(map_->windowWidth, 0);
      EXPECT_EQ(map_->windowHeight, 0);
    }
    if (gTransition->kinds) {
      events.push_back({t, "fade " + std::to_string(gTransition->kinds)});
      EXPECT_EQ(gTransition->durationMs, 5000);
      fadeKinds.push_back(gTransition->kinds);
      settingKinds.push_back(settings_.lastFadeKind);
      gTransition->kinds = 0;
    }
    if (gInput.chaseMode != mode) {
      mode = gInput.chaseMode;
      events.push_back({t, "mode " + std::to_string(mode)});
      distances.push_back(map_->chaseDistance);
    }
  }
  const std::vector<Event> expected = {
      {40.1f, "mode 2"}, {50.1f, "mode 3"}, {60.1f, "fade 2"}, {60.2f, "mode 4"},
      {70.1f, "fade 1"}, {70.2f, "mode 1"}, {80.1f, "fade 2"}, {80.2f, "mode 2"},
      {90.1f, "mode 3"},
  };
  ASSERT_EQ(events.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(events[i].what, expected[i].what) << i;
    EXPECT_NEAR(events[i].time, expected[i].time, 0.05f) << events[i].what;
  }
  // The setting records (s mod 2) + 1 of the step's next mode s.
  EXPECT_EQ(settingKinds, (std::vector<int>{1, 2, 1}));
  // Each step without a fade resets the distance: 100 -> 1000 -> 2 m (m =
  // radius + 5 = 5) -> 100 ...
  ASSERT_GE(distances.size(), 3u);
  EXPECT_EQ(distances[0], 1000.0f);
  EXPECT_EQ(distances[1], 10.0f);
  EXPECT_EQ(distances[2], 100.0f);
}

TEST_F(ChaseTest, FadesMoveTheSelectionToTheNextUnit) {
  SceneUnit* second = group_->allMembers[1];
  gIdleCounter = 40001;
  gChaseAutoCount = 1;
  Step(0.0f);  // a fade: the empty selection becomes unit 1
  ASSERT_EQ(gWorld.selectedCount, 1);
  EXPECT_EQ(gWorld.selectedUnits[0], gWorld.units[1]);
  gIdleCounter = 40001;
  gChaseAutoCount = 1;
  Step(0.0f);  // the next one: the unit after the chased one
  EXPECT_EQ(gWorld.selectedUnits[0], second);
  Step(0.0f);  // it belongs to the group: the camera chases it now
  EXPECT_EQ(gChasedUnit, second);
  EXPECT_EQ(second->pilotFlags & (kPilotKeyboard | kPilotRealign), kPilotKeyboard | kPilotRealign);
  EXPECT_EQ(unit_->pilotFlags & kPilotKeyboard, 0u);
}

TEST_F(ChaseTest, DistanceStaysBetweenRadiusPlusFiveAnd2500) {
  struct Case {
    float radius;
    bool home, shift;
    float seconds, expected;
  } cases[] = {
      {0.0f, true, false, 100.0f, 5.0f},       // 20 a second down to the radius + 5
      {30.0f, true, true, 100.0f, 35.0f},      // 200 a second with Shift
      {30.0f, false, true, 100.0f, 2500.0f},   // End: up to 2500
      {30.0f, true, false, 2.0f, 60.0f},       // 100 - 2 x 20
  };
  for (const Case& c : cases) {
    map_->chaseDistance = 100.0f;
    unit_->radius = c.radius;
    gInput.homeHeld = c.home ? 1 : 0;
    gInput.endHeld = c.home ? 0 : 1;
    gInput.shiftHeld = c.shift ? 1 : 0;
    Busy(static_cast<int>(std::lround(c.seconds * 10)), 0.1f);
    EXPECT_NEAR(map_->chaseDistance, c.expected, 0.01f) << c.radius << " " << c.seconds;
  }
}

TEST_F(ChaseTest, ModeOneFollowsBehindAtItsBearingAndLevelsTheRoll) {
  unit_->position = {5000, 800, -5000};
  unit_->velocity = {50, 0, -20};
  gCamera->yaw = 0.4f;
  gCamera->pitch = 0.3f;
  gCamera->roll = 0.5f;
  for (int i = 0; i < 400; ++i) {
    unit_->position.x += 0.05f * unit_->velocity.x;
    unit_->position.z += 0.05f * unit_->velocity.z;
    Step(0.05f);
  }
  EXPECT_NEAR(gChaseCurrentDistance, 100.0f, 0.01f);
  const float g = 0.4f - kPi / 2, p = 0.3f;
  const Vector3 want{unit_->position.x + 100 * std::cos(p) * std::cos(g),
                     unit_->position.y + 100 * std::sin(p),
                     unit_->position.z + 100 * std::cos(p) * std::sin(g)};
  EXPECT_NEAR(gCamera->position.x, want.x, 0.5f);
  EXPECT_NEAR(gCamera->position.y, want.y, 0.5f);
  EXPECT_NEAR(gCamera->position.z, want.z, 0.5f);
  EXPECT_NEAR(gCamera->roll, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(gCamera->yaw, 0.4f);
  // The camera looks along its bearing, so the unit lies straight ahead:
  // forward on the ground is (-sin yaw, cos yaw).
  const float dx = unit_->position.x - gCamera->position.x;
  const float dz = unit_->position.z - gCamera->position.z;
  const float ahead = (dx * -std::sin(0.4f) + dz * std::cos(0.4f)) / std::sqrt(dx * dx + dz * dz);
  EXPECT_NEAR(ahead, 1.0f, 1e-3f);
}

TEST_F(ChaseTest, ModeTwoTurnsByTheSmallDifferenceAcrossHeadingZero) {
  gInput.chaseMode = 2;
  gCamera->yaw = 1.0f;
  unit_->heading = 6.2f;
  gChaseLastHeading = 6.2f;
  unit_->heading = 0.05f;  // crossed 0 turning left (heading growing)
  Step(0.1f);
  EXPECT_NEAR(gCamera->yaw, 1.0f + (0.05f + 2 * kPi - 6.2f), 1e-4f);
  EXPECT_FLOAT_EQ(gChaseLastHeading, 0.05f);
  unit_->heading = 6.2f;  // and back: the camera turns the other way
  Step(0.1f);
  EXPECT_NEAR(gCamera->yaw, 1.0f, 1e-4f);
  unit_->heading = 2.0f;  // a big jump turns the short way, at most 3 radians a second
  Step(0.1f);
  EXPECT_NEAR(gCamera->yaw, 1.0f + 0.3f, 1e-4f);
}

TEST_F(ChaseTest, ModeThreeStaysAndWatches) {
  gInput.chaseMode = 3;
  gCamera->position = {1000, 500, -1000};
  unit_->position = {1300, 100, -1400};
  Step(0.1f);
  EXPECT_EQ(gCamera->position.x, 1000.0f);
  EXPECT_EQ(gCamera->position.y, 500.0f);
  const float h = std::sqrt(300.f * 300 + 400.f * 400 + 0.01f), l = std::sqrt(h * h + 400.f * 400);
  EXPECT_NEAR(gCamera->pitch, std::asin(400 / l), 1e-5f);
  EXPECT_NEAR(gCamera->yaw, HeadingOf(300, -400, h) - kPi / 2, 1e-5f);
  EXPECT_NEAR(gChaseCurrentDistance, l, 1e-3f);
  // Looking along (-sin yaw, cos yaw) is looking at the unit.
  EXPECT_NEAR(-std::sin(gCamera->yaw), 300 / h, 1e-4f);
  EXPECT_NEAR(std::cos(gCamera->yaw), -400 / h, 1e-4f);
}

TEST_F(ChaseTest, ModeFourFliesAlong) {
  gInput.chaseMode = 4;
  gCamera->yaw = 0.0f;
  gCamera->pitch = 0.0f;
  unit_->heading = 3.0f;
  unit_->pitch = 0.2f;
  unit_->roll = 0.4f;
  Step(0.1f);
  // e = 3 - pi/2 = 1.43; e x 0.099 = 0.1416, inside the 0.3 limit.
  EXPECT_NEAR(gCamera->yaw, (3.0f - kPi / 2) * 0.099f, 1e-4f);
  EXPECT_NEAR(gCamera->pitch, -0.2f * 0.099f, 1e-5f);
  EXPECT_EQ(gCamera->roll, 0.4f);
  Busy(2000, 0.1f);
  EXPECT_NEAR(gCamera->yaw, 3.0f - kPi / 2, 1e-3f);
  EXPECT_NEAR(gCamera->pitch, -0.2f, 1e-3f);
  // Headings just above 0 pull the yaw into [0, 2 pi) across the seam.
  unit_->heading = kPi / 2 - 0.1f;
  Busy(2000, 0.1f);
  EXPECT_NEAR(gCamera->yaw, 2 * kPi - 0.1f, 1e-3f);
  EXPECT_GE(gCamera->yaw, 0.0f);
  EXPECT_LT(gCamera->yaw, 2 * kPi);
}

TEST_F(ChaseTest, TabStepsTheUnitsAndCtrlTabTheModes) {
  gKeysDown = {plat::VK_TAB};
  Step(0.1f);  // the timer has not passed 0.2 s
  EXPECT_EQ(gWorld.selectedCount, 0);
  Step(0.15f);
  ASSERT_EQ(gWorld.selectedCount, 1);
  EXPECT_EQ(gWorld.selectedUnits[0], gWorld.units[2]) << "an empty selection takes unit 2";
  Step(0.25f);
  EXPECT_EQ(gWorld.selectedUnits[0], gWorld.units[1]) << "after the last unit comes unit 1";
  gKeysDown = {plat::VK_TAB, plat::VK_CONTROL};
  std::vector<int> modes;
  for (int i = 0; i < 5; ++i) {
    Step(0.25f);
    modes.push_back(gInput.chaseMode);
  }
  EXPECT_EQ(modes, (std::vector<int>{2, 3, 4, 1, 2}));
}

TEST_F(ChaseTest, AGroupWithoutMembersIsNotChased) {
  ASSERT_EQ(gGroups->CreateGroup(1, 150, 4000, -4000, 0.0f, nullptr), 0);
  map_->selectedGroup = gGroups->count - 1;
  gCamera->position = {1, 2, 3};
  for (int mode = 1; mode <= 4; ++mode) {
    gInput.chaseMode = mode;
    Step(0.1f);
  }
  EXPECT_EQ(gCamera->position.x, 1.0f);
  EXPECT_EQ(gChasedUnit, nullptr);
}

// A wreck is watched all the way down; once it lies on the ground the camera
// takes the next aircraft of the group that still flies, and a group with
// none left keeps the last wreck.
TEST_F(ChaseTest, AWreckIsFollowedDownThenTheNextLiveMember) {
  SceneUnit* second = group_->allMembers[1];
  Step(0.1f);
  ASSERT_EQ(gChasedUnit, unit_);
  unit_->hitPoints = 0;  // shot down, still falling
  Step(0.1f);
  EXPECT_EQ(gChasedUnit, unit_);
  unit_->stateFlags |= kUnitHalted;  // down on the ground
  Step(0.1f);
  EXPECT_EQ(gChasedUnit, second);
  EXPECT_EQ(unit_->pilotFlags & kPilotKeyboard, 0u);
  EXPECT_NE(second->pilotFlags & kPilotKeyboard, 0u);
  second->hitPoints = 0;
  second->stateFlags |= kUnitHalted;
  Step(0.1f);
  EXPECT_EQ(gChasedUnit, unit_) << "nothing flies: the group's first member";
}

TEST_F(ChaseTest, ModeZeroLetsTheUnitGo) {
  Step(0.1f);
  ASSERT_EQ(gChasedUnit, unit_);
  gInput.chaseMode = 0;
  group_->target = {4000, 0, -4000};
  gCamera->position = {4000, 300, -4400};
  Step(0.1f);
  EXPECT_EQ(gChasedUnit, nullptr);
  EXPECT_EQ(unit_->pilotFlags & kPilotKeyboard, 0u);
  EXPECT_NEAR(gChaseCurrentDistance, 500.0f, 1e-3f);
}

}  // namespace
