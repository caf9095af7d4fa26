// Units on a small flat world: weapons, damage, arrival, re-targeting,
// piloting limits, crashes and figures of zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "frame/input_state.h"
#include "frame/settings_store.h"
#include "frame/sound_manager.h"
#include "frame/string_list.h"
#include "tests/world/world_fixture.h"
#include "units/flying_unit.h"
#include "units/aircraft_types.h"
#include "units/group_instance.h"
#include "units/unit_effects.h"
#include "world/frame_clock.h"

namespace {

// Drives single units step by step on the test world and checks the state each step leaves behind.
// The fixture installs a unit maker and clears pilot and input state; Spawn then files a unit in
// the grid and gives it matching coordinates, and the tests set its fields and call Update or
// FireWeapons directly. World, input, settings, pilot state and effect hooks are globals shared by
// the tests, so what a test changes there must be put back. World z is negative inside the map
// while grid rows count upward.
constexpr float kPi = std::numbers::pi_v<float>;

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class UnitsTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Spawn casts to its type parameter without a check, so the name must fit: "ground" makes a
    // plain SceneUnit, and every other name, or null, makes a FlyingUnit.
    gUnitMaker = [](const char* name) -> SceneUnit* {
      if (name && std::string(name) == "ground") return new SceneUnit;
      return new FlyingUnit;
    };
    gHeightGrid = gWorld.AllocateGrids();
    // Pilot rates and the flight frame are globals, so one test's flight must not steer the next.
    ResetPilotState();
    gInput = InputState{};
  }
  void TearDown() override {
    gInput = InputState{};
    WorldTest::TearDown();
  }
  // A unit filed at (x, z) on the flat ground.
  template <typename T>
  T& Spawn(const char* kind, float x, float y, float z) {
    // Rows grow as z falls, hence the minus sign.
    const int column = int(x / gWorld.cellSize), row = int(-z / gWorld.cellSize);
    EXPECT_NE(gWorld.SpawnUnit(column, row, 0, kind), 0);
    // Ids start at 1, so the newest unit sits at index unitCount, not one before it.
    T& u = *static_cast<T*>(gWorld.units[gWorld.unitCount]);
    u.cellColumn = column, u.cellRow = row;
    // Both positions are set alike, so the unit starts without apparent movement.
    u.position = u.previousPosition = {x, y, z};
    u.halfExtent = {2, 1, 2};
    u.radius = 3;
    return u;
  }
};

TEST_F(UnitsTest, AHaltedUnitFiresOnlyWhenFacingItsAim) {
  SceneUnit& shooter = Spawn<SceneUnit>("ground", 500, 0, -500);
  SceneUnit& target = Spawn<SceneUnit>("ground", 800, 0, -500);  // bearing 0
  GroupInstance ours, theirs;
  theirs.position = target.position;
  ours.targetGroup = &theirs;
  ours.targetUnits[0] = &target;
  shooter.group = &ours;
  shooter.weaponFlags = kWeaponGuns;
  shooter.range = 1000;
  shooter.stateFlags = kUnitHalted;
  // The target lies at bearing 0, so 0.2 and 2 pi - 0.2 are both 0.2 off the aim. The second pair
  // of cases fails if the difference is not wrapped around the full circle.
  struct {
    float heading;
    int fired;
  } cases[] = {{0.4f, 0}, {0.2f, 1}, {2 * kPi - 0.2f, 1}, {2 * kPi - 0.4f, 0}, {kPi, 0}};
  for (const auto& c : cases) {
    shooter.heading = c.heading;
    EXPECT_EQ(shooter.FireWeapons(), c.fired) << c.heading;
  }
  // A moving unit fires whatever its heading.
  shooter.stateFlags = 0;
  shooter.heading = kPi;
  EXPECT_EQ(shooter.FireWeapons(), 1);
  // A target at exactly the range is out of reach: not even aimed at.
  shooter.range = 300;
  // The target is 300 away. The marker value 1.0 shows that a refused shot leaves the aim alone;
  // at range 300.5 the aim is then set to the real bearing, 0.
  shooter.targetHeading = 1.0f;
  EXPECT_EQ(shooter.FireWeapons(), 0);
  EXPECT_EQ(shooter.targetHeading, 1.0f);
  shooter.range = 300.5f;
  EXPECT_EQ(shooter.FireWeapons(), 1);
  EXPECT_NEAR(shooter.targetHeading, 0.0f, 1e-4f);
}

TEST_F(UnitsTest, MachineGunKillsAtTenHitPointsAndLowersTheGroupCount) {
  SceneUnit& shooter = Spawn<SceneUnit>("ground", 500, 0, -500);
  SceneUnit& target = Spawn<SceneUnit>("ground", 600, 0, -500);
  GroupInstance ours, theirs;
  theirs.position = target.position;
  theirs.aliveMembers = 1;
  ours.targetGroup = &theirs;
  ours.targetUnits[0] = &target;
  shooter.group = &ours;
  target.group = &theirs;
  shooter.weaponFlags = kWeaponMachineGun;

  // Eleven is one point above the sure kill. A burst here takes 0 to 7 points, so the result is
  // checked as a range from 4 to 11, and the group keeps its member.
  target.hitPoints = 11;
  EXPECT_EQ(shooter.FireWeapons(), 1);
  EXPECT_GE(target.hitPoints, 11 - 7);
  EXPECT_LE(target.hitPoints, 11);
  EXPECT_TRUE(shooter.stateFlags & kUnitMuzzleFlash);
  EXPECT_EQ(theirs.aliveMembers, 1);

  // At ten points or fewer the same burst kills outright, leaving exactly 0. As this was the last
  // living member, the group also stops being active.
  target.hitPoints = 10;
  shooter.FireWeapons();
  EXPECT_EQ(target.hitPoints, 0);
  EXPECT_EQ(theirs.aliveMembers, 0);
  EXPECT_EQ(theirs.active, 0);

  // Against a wreck: only the flash.
  shooter.stateFlags = 0;
  EXPECT_EQ(shooter.FireWeapons(), 1);
  EXPECT_TRUE(shooter.stateFlags & kUnitMuzzleFlash);
  EXPECT_EQ(target.hitPoints, 0);
  EXPECT_EQ(theirs.aliveMembers, 0);

  // A kill of a unit outside any group is safe.
  SceneUnit loner;
  loner.hitPoints = 5;
  // TakeDamage returns true only for the hit that kills. The second hit on the dead unit returns
  // false, so a kill is not counted twice.
  EXPECT_TRUE(loner.TakeDamage(5));
  EXPECT_FALSE(loner.TakeDamage(5));
}

TEST_F(UnitsTest, FiringClocksSetTheNextShot) {
  GroupInstance group;  // no target: the clock still runs
  struct {
    uint32_t weapons;
    float lo, hi;  // the next shot after 5 - clock seconds
    bool flying;
  } cases[] = {{kWeaponMachineGun, 0.2f, 0.6f, false}, {kWeaponMachineGun, 0.2f, 0.6f, true},
               {kWeaponMissiles, 5.0f, 8.5f, true},    {kWeaponGuns, 2.5f, 5.0f, true}};
  for (const auto& c : cases) {
    for (float x : {1.0f, 137.3f, 222.9f, 731.05f}) {
      SceneUnit& u = c.flying ? Spawn<FlyingUnit>("air", x, 500, -400) : Spawn<SceneUnit>("ground", x, 0, -400);
      u.group = &group;
      u.weaponFlags = c.weapons;
      u.targetPoint = {x + 300, 500, -400};
      // The clock starts past the firing mark of 5 and Update gets no time, so only the reset for
      // the next shot moves it. A clock set back to 4.6, for example, means a wait of 0.4 seconds,
      // inside the machine gun's 0.2 to 0.6.
      u.clock = 5.5f;
      u.Update(0.0f);
      EXPECT_GE(5.0f - u.clock, c.lo - 1e-3f) << c.weapons << " at " << x;
      EXPECT_LE(5.0f - u.clock, c.hi + 1e-3f) << c.weapons << " at " << x;
    }
  }
}

TEST_F(UnitsTest, GroundUnitHaltsAtItsTargetAndSlowsNearIt) {
  SceneUnit& u = Spawn<SceneUnit>("ground", 500, 0, -500);
  u.turnRate = 0.5f;
  // One unit away counts as arrived: the unit halts and turns on the spot, so x must not change.
  u.targetPoint = {501, 0, -500};
  u.targetHeading = 1.0f;
  u.Update(0.1f);
  EXPECT_TRUE(u.stateFlags & kUnitHalted);
  EXPECT_NEAR(u.heading, 0.05f, 1e-6f);  // dt x turnRate toward targetHeading
  EXPECT_EQ(u.position.x, 500.0f);

  SceneUnit& v = Spawn<SceneUnit>("ground", 300, 0, -500);
  v.speed = 10;
  v.targetPoint = {320, 0, -500};  // 20 ahead, along heading 0
  const float shade = gWorld.ShadeAt(v.cellColumn, v.cellRow);
  v.Update(0.1f);
  const float d = 20.01f;
  // The full step of 0.1 x 10 = 1 is scaled by the cell's shade to the fourth power and by
  // closeness. At distance 20.01 the last factor is 450.4 / 450, about 1; at distance 10 it would
  // be 150 / 450, a third of the speed.
  EXPECT_NEAR(v.position.x - 300.0f, 0.1f * 10 * std::pow(shade, 4.0f) * (d * d + 50) / 450, 1e-3f);
  EXPECT_FALSE(v.stateFlags & kUnitHalted);
}

TEST_F(UnitsTest, AFlyingUnitRetargetsWithinTwentyUnits) {
  // From x = 0 the distance is exactly the float 20.1.
  FlyingUnit& u = Spawn<FlyingUnit>("air", 0, 800, -500);
  u.speed = 100;
  u.velocity = {100, 0, 0};
  u.turnRate = 0.2f;
  u.targetPoint = {20.1f, 800, -500};
  // With no time passing the unit stays put, so the distance tested is exactly the one set up.
  u.Update(0.0f);
  EXPECT_EQ(u.targetPoint.x, 20.1f);  // 20.1 away: kept
  EXPECT_EQ(u.targetPoint.y, 800.0f);
  // The new target varies from call to call, so the setup is restored and tried twenty times.
  for (int i = 0; i < 20; ++i) {
    u.position = {500, 800, -500};
    u.targetPoint = {519.0f, 800.0f, -500.0f};
    u.Update(0.0f);
    // One coordinate moved by at most 50, the other two taken from the unit.
    const Vector3 t = u.targetPoint;
    const int fromUnit = (t.x == 500.0f) + (t.y == 800.0f) + (t.z == -500.0f);
    EXPECT_GE(fromUnit, 2) << i;
    // The worst case is y or z moving by 50 while x drops from 519 to the unit's 500: 50 + 19 =
    // 69.
    EXPECT_LE(std::fabs(t.x - 519.0f) + std::fabs(t.y - 800.0f) + std::fabs(t.z + 500.0f), 50.0f + 19.0f + 1e-3f);
  }
}

TEST(FlyingUnitLevels, SizeRatioChoosesTheLevelOfDetail) {
  struct {
    float ratio;
    int level;
  } cases[] = {{0.2f, 0}, {0.07f, 1}, {0.02f, 2}, {0.005f, 3}, {0.0005f, -1}, {0.1f, 1}, {0.001f, 3}};
  // The cases on a limit fix which side it belongs to: 0.1 is no longer level 0, while 0.001 still
  // gets level 3. Below that the result is -1.
  for (const auto& c : cases) EXPECT_EQ(FlyingUnit::LevelForRatio(c.ratio), c.level) << c.ratio;
}

TEST_F(UnitsTest, PilotRatesStayWithinTheirLimitsAndShiftOnlyDamps) {
  FlyingUnit& u = Spawn<FlyingUnit>("air", 2000, 3000, -2000);
  u.cruiseSpeed = u.speed = 200;
  u.ceiling = 15000;
  u.velocity = {200, 0, 0};
  u.pilotFlags = kPilotKeyboard | kPilotRealign;
  gInput.upHeld = gInput.leftHeld = 1;
  // Ten seconds of held keys, long enough to reach the limits. Up and left drive the rates
  // negative, down and right positive, and pitch is limited unevenly: -0.18 one way, 0.3 the
  // other.
  for (int i = 0; i < 200; ++i) {
    u.Update(0.05f);
    ASSERT_GE(gPilotPitchRate, -0.18f);
    ASSERT_GE(gPilotRollRate, -3.0f);
  }
  EXPECT_EQ(gInput.chaseMode, 4);  // the first arrow key took the camera
  gInput.upHeld = gInput.leftHeld = 0;
  gInput.downHeld = gInput.rightHeld = 1;
  for (int i = 0; i < 200; ++i) {
    u.Update(0.05f);
    ASSERT_LE(gPilotPitchRate, 0.3f);
    ASSERT_LE(gPilotRollRate, 3.0f);
    ASSERT_TRUE(Finite(u.position));
  }
  // With Shift held the keys do nothing and the rates decay.
  gInput.shiftHeld = 1;
  const float roll = gPilotRollRate;
  u.Update(0.1f);
  // A tenth of a second leaves 80 percent of the rate, so 3.0 would fall to 2.4. Right is still
  // held here, so the fall also shows that the key is ignored.
  EXPECT_NEAR(gPilotRollRate, roll * 0.8f, 1e-5f);
  // The flight frame stays a right-angled unit frame.
  EXPECT_NEAR(VectorLength(gPilotForward), 1.0f, 1e-4f);
  EXPECT_NEAR(gPilotForward.x * gPilotUp.x + gPilotForward.y * gPilotUp.y + gPilotForward.z * gPilotUp.z, 0.0f, 1e-4f);
}

TEST_F(UnitsTest, AWreckFallsCrashesOnceAndRestsBelowTheGround) {
  FlyingUnit& u = Spawn<FlyingUnit>("air", 1000, 100, -1000);
  u.hitPoints = 0;
  // HeightAt takes the depth as a positive number, so the unit's z of -1000 is passed as 1000.
  const float ground = gWorld.HeightAt(1000, 1000);
  u.Update(1.0f);
  EXPECT_NEAR(u.position.y, 100 - 30.3f, 1e-3f);
  // Ten more seconds carry the wreck through the ground to its resting depth of 160.05 below it;
  // the extra step afterwards must not move it again.
  for (int i = 0; i < 10; ++i) u.Update(1.0f);
  EXPECT_NEAR(u.position.y, ground - 160.05f, 1e-3f);
  EXPECT_TRUE(u.stateFlags & kUnitHalted);
  u.Update(1.0f);
  EXPECT_NEAR(u.position.y, ground - 160.05f, 1e-3f);
  EXPECT_EQ(u.engineVoice, 0);
}

TEST_F(UnitsTest, FiguresOfZeroAndStackedUnitsProduceNoNaN) {
  FlyingUnit& a = Spawn<FlyingUnit>("air", 800, 300, -800);
  // Each zero here could end up under a division: the speeds, the ceiling, the way to a target at
  // the unit's own position, and the distance between two units in the same place.
  a.cruiseSpeed = a.speed = 0;
  a.ceiling = 0;
  a.turnRate = 0.2f;
  a.velocity = {0, 0, 0};
  a.targetPoint = {800, 300, -800};
  FlyingUnit& b = Spawn<FlyingUnit>("air", 800, 300, -800);
  b.cruiseSpeed = b.speed = 0;
  b.velocity = {0, 0, 0};
  b.pilotFlags = kPilotKeyboard;
  gPilotIdle = 0;
  gInput.upHeld = 1;
  for (int i = 0; i < 50; ++i) {
    // The global frame time is kept equal to the step passed in, so code reading either one sees
    // the same step.
    gFrameTimer.deltaSeconds = 0.05f;
    a.Update(0.05f);
    b.Update(0.05f);
    a.IsAreaClear();
    ASSERT_TRUE(Finite(a.position) && Finite(a.velocity)) << i;
    ASSERT_TRUE(Finite(b.position) && Finite(b.velocity)) << i;
    ASSERT_TRUE(std::isfinite(a.heading) && std::isfinite(a.roll) && std::isfinite(a.pitch));
    ASSERT_TRUE(std::isfinite(b.heading) && std::isfinite(b.roll) && std::isfinite(b.pitch));
  }
  // Below a third of cruise speed the nose drops by itself.
  EXPECT_LT(gPilotForward.y, 0.0f);
}

TEST_F(UnitsTest, UnitsStayInsideTheWorldAndTheirGridCell) {
  FlyingUnit& u = Spawn<FlyingUnit>("air", 100, 500, -100);
  u.speed = 200;
  u.turnRate = 0.2f;
  // The unit heads out over the corner at the origin. Ten seconds at this speed would take it far
  // past the edge 100 units away.
  u.velocity = {-200, 0, 200};
  u.targetPoint = {-5000, 500, 5000};
  for (int i = 0; i < 100; ++i) u.Update(0.1f);
  EXPECT_GE(u.position.x, 0.1f);
  EXPECT_LE(u.position.z, -0.1f);
  // The cell must follow the final position by the same rule Spawn uses, and the unit must be
  // listed there exactly once.
  EXPECT_EQ(u.cellColumn, int(u.position.x / gWorld.cellSize));
  EXPECT_EQ(u.cellRow, int(-u.position.z / gWorld.cellSize));
  int32_t ids[8];
  ASSERT_EQ(gWorld.UnitsInCell(u.cellColumn, u.cellRow, ids, 8), 1);
  EXPECT_EQ(ids[0], u.id);
}

// A position that is no longer a number never reaches the grid: the unit is
// taken out with one line, and the scene runs on without it.
TEST_F(UnitsTest, AUnitWhosePositionIsNotFiniteIsTakenOut) {
  const float nan = std::nanf(""), inf = INFINITY;
  struct {
    const char* what;
    const char* kind;
    Vector3 velocity;
    float speed, x;
  } cases[] = {
      {"flying, velocity not a number", "air", {nan, 0, 0}, 200, 500},
      {"flying, infinite climb", "air", {0, inf, 0}, 200, 500},
      {"ground, speed not a number", "ground", {}, nan, 500},
      {"ground, already off the map", "ground", {}, 200, nan},
  };
  for (const auto& c : cases) {
    SceneUnit& u = Spawn<SceneUnit>(c.kind, 500, 300, -500);
    GroupInstance group;
    group.aliveMembers = 1;
    group.active = 1;
    u.group = &group;
    u.speed = u.cruiseSpeed = c.speed;
    u.velocity = c.velocity;
    u.targetPoint = {900, 500, -900};
    // The bad coordinate goes in only after Spawn, because turning NaN into a cell number would be
    // undefined.
    u.position.x = c.x;
    const int column = u.cellColumn, row = u.cellRow;
    testing::internal::CaptureStderr();
    u.Update(0.1f);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("taken out: its position"), std::string::npos) << c.what << ": " << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
    EXPECT_TRUE(u.stateFlags & kUnitOutOfGrid) << c.what;
    // Being taken out counts as a death: no hit points remain and the group loses its member. The
    // stored cell stays valid, and the position is finite again.
    EXPECT_LE(u.hitPoints, 0) << c.what;
    EXPECT_EQ(group.aliveMembers, 0) << c.what;
    EXPECT_EQ(u.cellColumn, column) << c.what;
    EXPECT_EQ(u.cellRow, row) << c.what;
    EXPECT_TRUE(Finite(u.position)) << c.what;
    int32_t ids[8];
    const int n = gWorld.UnitsInCell(column, row, ids, 8);
    EXPECT_EQ(std::count(ids, ids + n, u.id), 0) << c.what;
    // The group lives only for this pass of the loop, while the unit stays in the world and is
    // updated again below.
    u.group = nullptr;
  }
  // The scene's own update passes leave the taken-out units alone.
  gFrameTimer.deltaSeconds = 0.05f;
  for (int i = 0; i < 20; ++i) gWorld.UpdateUnits();
  for (int32_t id = 1; id <= gWorld.unitCount; ++id)
    EXPECT_TRUE(Finite(gWorld.units[id]->position)) << id;
}

// Trail points feed at most the unit's four trail slots; a wreck gives its
// engine voice back to the sound manager at once.
TEST_F(UnitsTest, AtMostFourTrailsAndAWreckGivesItsEngineVoiceBack) {
  SettingsStore settings;
  settings.SetDefaults();
  settings.aircraftList->Clear();
  for (int i = 0; i < 2; ++i) settings.aircraftList->Append("f16");
  settings.optionFlags |= kOptionSoundEffects;
  gSettings = &settings;
  gSoundOutput = plat::SoundOutput::kLoopback;
  ASSERT_EQ(gSoundManager.Init(nullptr), 1);

  // Static lists can be used by the hooks below without a capture. They outlive the test, so they
  // are cleared in case it runs again in the same process.
  static std::vector<TrailEmitter*> acquired;
  static std::vector<TrailEmitter*> fed;
  acquired.clear();
  fed.clear();
  gUnitEffects.acquireEmitter = [] {
    // Made-up addresses 16, 32, 48 and so on serve as emitters: distinct and not null, but only
    // compared here, never read through.
    acquired.push_back(reinterpret_cast<TrailEmitter*>(uintptr_t{16} * (acquired.size() + 1)));
    return acquired.back();
  };
  gUnitEffects.addTrailPoint = [](TrailEmitter* e, const Vector3&) { fed.push_back(e); };

  AircraftType type;
  // Six trail points are more than the four slots, so the limit is really put to work.
  type.exhausts.assign(6, ExhaustPoint{});
  for (ExhaustPoint& p : type.exhausts) p.kind = kPointTrail | kPointFlame;
  FlyingUnit& u = Spawn<FlyingUnit>("air", 1000, 300, -1000);
  u.type = &type;
  u.speed = 100;
  u.turnRate = 0.2f;
  u.targetPoint = {3000, 300, -3000};
  u.Update(0.05f);  // acquires
  u.Update(0.05f);  // feeds
  EXPECT_EQ(acquired.size(), 4u);
  EXPECT_EQ(fed, acquired);
  const int32_t voice = u.engineVoice;
  EXPECT_NE(voice, 0);

  u.hitPoints = 0;
  u.Update(0.05f);
  EXPECT_EQ(u.engineVoice, 0);
  int other = 0;
  // Getting the same voice number again shows that the wreck's voice is free, not merely forgotten
  // by the unit.
  EXPECT_EQ(gSoundManager.AcquireVoice(&other), voice) << "the wreck's voice went back";

  gUnitEffects = UnitEffectHooks{};
  gSoundManager.Release();
  gSoundOutput = plat::SoundOutput::kSystem;
  // settings is local to this test, so the global pointer must not outlive it.
  gSettings = nullptr;
}

}  // namespace
