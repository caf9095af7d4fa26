// Shells and missiles on a small flat world, through the pool the scene's
// start-up makes: flight and bursts, the damage of each kind, the pool's
// limits and the order it keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/world/world_fixture.h"
#include "units/group_instance.h"
#include "units/projectiles.h"
#include "units/sprite_effects.h"
#include "units/unit_effects.h"
#include "units/unit_scene.h"

namespace {

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Fixture that gives each test a flat world, a sprite effect pool and a projectile pool, all
// without a device. A test launches through pool_ or gUnitEffects, steps time with UpdateAndDraw,
// then reads the records, the units' hit points or the sprite count. The pools and gWorld are
// globals, so what one test leaves in them must be undone before the next.
class ProjectileTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    gHeightGrid = gWorld.AllocateGrids();
    MakeSpriteEffects(nullptr);  // the sets without pictures: spawns still count
    MakeProjectiles(nullptr);
    pool_ = gProjectiles;
  }
  // Takes down in the reverse of SetUp's order. The visible range is zeroed because SeeEverything
  // may have opened it, and tests that count bursts out of view rely on starting with it closed.
  void TearDown() override {
    DeleteProjectiles();
    DeleteSpriteEffects();
    gWorld.visibleMinCol = gWorld.visibleMaxCol = gWorld.visibleMinRow = gWorld.visibleMaxRow = 0;
    WorldTest::TearDown();
  }
  // A unit filed in the grid cell of (x, z).
  TestUnit& Spawn(float x, float y, float z, float armour = 5.0f) {
    // Rows count toward negative z, hence the sign change. Bursts find units through their cell,
    // so the cell and the position set below must agree.
    const int column = int(x / gWorld.cellSize), row = int(-z / gWorld.cellSize);
    EXPECT_NE(gWorld.SpawnUnit(column, row, 0, nullptr), 0);
    // The new unit is the one at index unitCount, so this must be read before anything else is
    // spawned.
    auto& u = *static_cast<TestUnit*>(gWorld.units[gWorld.unitCount]);
    u.cellColumn = column, u.cellRow = row;
    u.position = {x, y, z};
    u.armour = armour;
    return u;
  }
  // Bursts of shells show a sprite only inside the visible range. SetUp leaves that range closed,
  // so a test that expects such a sprite must call this first.
  void SeeEverything() {
    gWorld.visibleMinCol = gWorld.visibleMinRow = 0;
    gWorld.visibleMaxCol = gWorld.GridColumns();
    gWorld.visibleMaxRow = gWorld.GridRows();
  }
  // The newest launch is at the end of the active list, which must not be empty. The reference can
  // still be read after the projectile bursts, because its record goes back to the pool; a later
  // launch may reuse it, and DeleteProjectiles ends it.
  Projectile& Last() { return *pool_->active[static_cast<size_t>(pool_->activeCount - 1)]; }

  ProjectilePool* pool_ = nullptr;
};

TEST_F(ProjectileTest, TheStartUpPoolIsWiredToTheUnitsWeapons) {
  ASSERT_NE(pool_, nullptr);
  EXPECT_EQ(pool_->capacity, 2000);
  EXPECT_EQ(pool_->freeCount, 2000);
  EXPECT_EQ(pool_->kindCount, 2);
  ASSERT_NE(gUnitEffects.launchShell, nullptr);
  TestUnit& shooter = Spawn(1000, 0, -1000);
  gUnitEffects.launchShell(shooter, {1000, 2, -1000}, {1400, 2, -1000}, 0.4f);
  gUnitEffects.launchHoming(shooter, {1000, 2, -1000}, {1, 0, 0}, &shooter, 50.0f);
  gUnitEffects.launchAlong(shooter, {1000, 2, -1000}, {1, 0, 0}, {3000, 2, -1000}, 50.0f);
  ASSERT_EQ(pool_->activeCount, 3);
  EXPECT_EQ(pool_->active[0]->kind, kProjectileShell);
  EXPECT_EQ(pool_->active[1]->kind, kProjectileMissile);
  EXPECT_EQ(pool_->active[1]->targetUnit, &shooter);
  EXPECT_EQ(pool_->active[2]->targetPoint.x, 3000.0f);
  DeleteProjectiles();
  EXPECT_EQ(gUnitEffects.launchShell, nullptr) << "no launches into a deleted pool";
  // TearDown deletes the pool once more, so a new one is made, and pool_ is read again because the
  // old pointer is dead.
  MakeProjectiles(nullptr);
  pool_ = gProjectiles;
}

TEST_F(ProjectileTest, AShellFliesItsTimeAndBurstsExactlyAtItsAimPoint) {
  SeeEverything();
  const Vector3 aim{2000, 30, -3000};
  // Any direction, a point far off the line, and no direction at all.
  const Vector3 starts[] = {{1500, 30, -3000}, {2000, 530, -3000}, {1700, 100, -2600}, aim};
  for (const Vector3& from : starts) {
    pool_->LaunchAt(kProjectileShell, from, aim, 0.5f);
    Projectile& p = Last();
    const float length = VectorLength({aim.x - from.x, aim.y - from.y, aim.z - from.z});
    // Two steps of 0.25 add up to exactly 0.5 in binary, so the shell stands right at its flight
    // time. It bursts only once the time is past that, which the 0.01 step below brings about.
    pool_->UpdateAndDraw(nullptr, 0.25f);
    pool_->UpdateAndDraw(nullptr, 0.25f);
    ASSERT_EQ(pool_->activeCount, 1) << "still in flight at its last instant";
    const float flown = VectorLength({p.position.x - from.x, p.position.y - from.y, p.position.z - from.z});
    // Shells fly at 1000 units a second whatever the distance: 500 units in 0.5 s. The third start
    // is about 504.9 from the aim, so that shell is still short here. With start and aim the same
    // there is no direction, and it stays put.
    EXPECT_NEAR(flown, length > 0 ? 500.0f : 0.0f, 0.01f);
    EXPECT_TRUE(Finite(p.position));
    const int before = gSpriteEffects->liveCount;
    pool_->UpdateAndDraw(nullptr, 0.01f);
    EXPECT_EQ(pool_->activeCount, 0);
    // The burst moves the shell onto its aim point. By speed alone, 0.51 s would carry it 510
    // units, past an aim 500 or 504.9 away, so exact equality holds only through that move.
    EXPECT_EQ(p.position.x, aim.x);
    EXPECT_EQ(p.position.y, aim.y);
    EXPECT_EQ(p.position.z, aim.z);
    ASSERT_EQ(gSpriteEffects->liveCount, before + 1) << "a burst in view shows";
    // Drawn at the burst point itself, 30 above the flat ground here.
    const SpriteEffect& shown = *gSpriteEffects->live[gSpriteEffects->liveCount - 1];
    EXPECT_EQ(shown.set, 6);
    EXPECT_EQ(shown.x, aim.x);
    EXPECT_EQ(shown.y, aim.y);
    EXPECT_EQ(shown.z, aim.z);
    gSpriteEffects->UpdateAndDraw(nullptr, 10.0f);  // let it end
  }
  EXPECT_EQ(gSpriteEffects->sets.size(), 8u);
  // Out of view: no burst to see, the damage still done.
  gWorld.visibleMaxCol = 0;
  TestUnit& u = Spawn(2005, 30, -3000);
  pool_->LaunchAt(kProjectileShell, {1000, 30, -3000}, aim, 0.0f);
  // With a flight time of zero the first step is already past it, so the shell bursts 1000 units
  // away at once.
  pool_->UpdateAndDraw(nullptr, 0.01f);
  EXPECT_EQ(gSpriteEffects->liveCount, 0);
  EXPECT_EQ(u.hitPoints, 1000 - 600);
}

TEST_F(ProjectileTest, AShellBurstHurtsTheUnitsOfItsCellByDistanceArmourAndGroup) {
  struct Case {
    float distance, armour;
    bool named;
    int lost;
  } cases[] = {
      {5, 5, false, 600}, {5, 5, true, 60},   {14, 5, false, 60}, {0, 10, false, 450},
      {15, 5, false, 0},  {16, 5, false, 0},  {10, 5, true, 30},
  };
  for (const Case& c : cases) {
    GroupInstance group;
    group.isNamed = c.named;
    group.totalMembers = group.aliveMembers = 1;
    TestUnit& u = Spawn(1010 + c.distance, 20, -1020, c.armour);
    u.group = &group;
    // The result is 1 even when no unit is hurt, as in the cases at 15 and 16 units.
    EXPECT_EQ(ShellHitTest(1010, 20, -1020), 1);
    EXPECT_EQ(u.hitPoints, 1000 - c.lost) << c.distance << (c.named ? " named" : "");
    EXPECT_EQ(group.aliveMembers, 1);
    u.hitPoints = -1;  // out of the next cases: the dead take nothing
  }
}

TEST_F(ProjectileTest, AKillLowersTheGroupAndTheLastKillEndsIt) {
  GroupInstance group;
  group.totalMembers = group.aliveMembers = 2;
  TestUnit& a = Spawn(1010, 0, -1010);
  TestUnit& b = Spawn(1012, 0, -1010);
  a.group = b.group = &group;
  // Each unit is 1 away from the burst and would lose 14 * 60 = 840, so 100 hit points make one
  // burst kill both and take the group from 2 to 0.
  a.hitPoints = b.hitPoints = 100;
  ShellHitTest(1011, 0, -1010);
  EXPECT_LE(a.hitPoints, 0);
  EXPECT_LE(b.hitPoints, 0);
  EXPECT_EQ(group.aliveMembers, 0);
  EXPECT_EQ(group.active, 0);
  // A dead unit is not killed twice.
  ShellHitTest(1011, 0, -1010);
  EXPECT_EQ(group.aliveMembers, 0);
}

TEST_F(ProjectileTest, ABurstLooksAtItsOwnCellOnlyAndNeverOutsideTheGrid) {
  TestUnit& near = Spawn(1041, 0, -1010);  // next cell, 2 units away
  TestUnit& none = Spawn(20, 0, -20);
  // At 2 units the loss would be 13 * 60 = 780, so only the cell border between 1039 and 1041
  // spares the unit.
  ShellHitTest(1039, 0, -1010);
  EXPECT_EQ(near.hitPoints, 1000);
  // Bursts off the grid, or at no point at all, hurt nothing.
  for (const Vector3& p : {Vector3{-5, 0, -20}, Vector3{20, 0, 5}, Vector3{1e9f, 0, -20},
                           Vector3{NAN, 0, -20}, Vector3{20, 0, INFINITY}})
    EXPECT_EQ(ShellHitTest(p.x, p.y, p.z), 1);
  EXPECT_EQ(none.hitPoints, 1000);
}

TEST_F(ProjectileTest, AUnitWithoutArmourIsDestroyedByAnyBurst) {
  GroupInstance group;
  group.totalMembers = group.aliveMembers = 1;
  TestUnit& u = Spawn(1010, 0, -1010, 0.0f);
  u.group = &group;
  // Loss goes inversely with armour, so zero armour has no finite loss and needs an outcome of its
  // own. The kill must still be counted in the group.
  ShellHitTest(1010, 0, -1012);
  EXPECT_LE(u.hitPoints, 0);
  EXPECT_EQ(group.aliveMembers, 0);
}

TEST_F(ProjectileTest, AMissileSpeedsUpToItsTopSpeedAndNoFurther) {
  // The target is 10000 away and the flight is high and level, so nothing ends it during the 1.1 s
  // tested.
  pool_->LaunchAlong(kProjectileMissile, {1000, 1000, -1000}, {11000, 1000, -1000}, {1, 0, 0}, 300);
  Projectile& p = Last();
  for (int i = 0; i < 5; ++i) pool_->UpdateAndDraw(nullptr, 0.1f);
  // The missile gains 200 a second: 300 + 0.5 * 200 = 400.
  EXPECT_NEAR(p.speed, 400.0f, 0.01f);
  for (int i = 0; i < 5; ++i) pool_->UpdateAndDraw(nullptr, 0.1f);
  // Rounding may leave the speed just under 400 after five steps, and then one more full step of
  // 20 is added. The top speed may therefore be passed by less than one step, after which it stays
  // fixed.
  EXPECT_LT(p.speed, 400.0f + 0.1f * 200.0f);
  EXPECT_GE(p.speed, 400.0f);
  const float v = p.speed;
  pool_->UpdateAndDraw(nullptr, 0.1f);
  EXPECT_EQ(p.speed, v);
  EXPECT_NEAR(p.timer, 1.1f, 1e-4f);
  EXPECT_NEAR(p.yaw, 0.0f, 1e-3f);
}

TEST_F(ProjectileTest, ADirectMissileHitDealsItsShareByDistance) {
  for (bool named : {false, true}) {
    GroupInstance group;
    group.isNamed = named;
    group.totalMembers = group.aliveMembers = 1;
    TestUnit& target = Spawn(2000, 100, -2000);
    target.group = &group;
    // Ten units short of the target, barely moving: L is 10 at the first update.
    pool_->LaunchHoming(kProjectileMissile, {1990, 100, -2000}, {1, 0, 0}, &target, 0.0f);
    // The step is tiny so that the missile is still 10 units off when the damage is worked out.
    pool_->UpdateAndDraw(nullptr, 0.0001f);
    EXPECT_EQ(pool_->activeCount, 0);
    EXPECT_NEAR(1000 - target.hitPoints, named ? 100 : 1000, 1) << named;
    // The first target ends near zero, perhaps just above it. This makes it surely dead before the
    // next one is placed on the same spot.
    target.hitPoints = -1;
  }
}

TEST_F(ProjectileTest, AMissileThatPassesItsTargetBurstsByItsFuse) {
  TestUnit& target = Spawn(5000, 500, -5000);
  pool_->LaunchHoming(kProjectileMissile, {4800, 500, -5030}, {1, 0, 0}, &target, 400.0f);
  Projectile& p = Last();
  // Flight values can be changed on the live record after launch. At 400 a second each update
  // covers 8 units, so the missile draws level after about 25 updates, and the limit of 200 only
  // stops an endless loop.
  p.turnRate = 0.0f;  // no steering: it misses by 30
  p.acceleration = 0.0f;
  int updates = 0;
  while (pool_->activeCount == 1 && updates < 200) {
    pool_->UpdateAndDraw(nullptr, 0.02f);
    ++updates;
    if (pool_->activeCount == 1) {
      EXPECT_EQ(target.hitPoints, 1000);
    }
  }
  EXPECT_EQ(pool_->activeCount, 0);
  EXPECT_GT(p.position.x, 4999.0f) << "it burst at the target once past it";
  // It flew along z = -5030, so the burst has moved it onto the target. The damage therefore
  // ignores the 30 units of the miss: 2000 against 1000 hit points.
  EXPECT_EQ(p.position.z, -5000.0f);
  EXPECT_LE(target.hitPoints, 0) << "10000 / 5 hit points";
}

TEST_F(ProjectileTest, MissilesWithoutATargetUnitDamageNothing) {
  TestUnit& bystander = Spawn(3000, 0, -3000);
  // Reaching its point.
  pool_->LaunchAlong(kProjectileMissile, {2985, 0.5f, -3000}, {3000, 0.5f, -3000}, {1, 0, 0}, 10);
  // This step moves it only about 0.1 of the 15 units left, yet it bursts: being that near counts
  // as arrival. The bystander stands at the very point and loses nothing.
  pool_->UpdateAndDraw(nullptr, 0.01f);
  EXPECT_EQ(pool_->activeCount, 0);
  // Into the ground on the way to a far point, bursting even unseen.
  pool_->LaunchAlong(kProjectileMissile, {3000, 30, -3005}, {9000, 30, -3000}, {0, -1, 0}, 400);
  Projectile& p = Last();
  pool_->UpdateAndDraw(nullptr, 0.1f);
  EXPECT_EQ(pool_->activeCount, 0);
  // The visible range is closed here, so the first missile's burst showed no sprite and the one
  // counted is the ground burst.
  EXPECT_EQ(gSpriteEffects->liveCount, 1);
  EXPECT_LT(p.position.y, 0.0f) << "it burst where it went in";
  EXPECT_EQ(bystander.hitPoints, 1000);
}

TEST_F(ProjectileTest, TheTwoThousandAndFirstLaunchAndUnknownKindsAreRefused) {
  for (int i = 0; i < 2000; ++i)
    pool_->LaunchAt(kProjectileShell, {100, 0, -100}, {200, 0, -100}, 100.0f);
  EXPECT_EQ(pool_->activeCount, 2000);
  EXPECT_EQ(pool_->freeCount, 0);
  // Kept to show that a refused launch does not take over the newest record.
  const Projectile* last = pool_->active[1999];
  EXPECT_EQ(pool_->LaunchAt(kProjectileShell, {0, 0, 0}, {1, 0, 0}, 1.0f), 0);
  EXPECT_EQ(pool_->LaunchHoming(kProjectileMissile, {0, 0, 0}, {1, 0, 0}, nullptr, 1.0f), 0);
  EXPECT_EQ(pool_->activeCount, 2000);
  EXPECT_EQ(pool_->active[1999], last);
  DeleteProjectiles();
  MakeProjectiles(nullptr);
  pool_ = gProjectiles;
  // With two kinds, 0 and 1 are valid; -1 and 2 lie just outside. The free count below shows that
  // a refusal does not use up a record.
  for (int kind : {-1, 2, 1000}) pool_->LaunchAt(kind, {0, 0, 0}, {1, 0, 0}, 1.0f);
  // A homing launch with nothing to home on.
  pool_->LaunchHoming(kProjectileMissile, {0, 0, 0}, {1, 0, 0}, nullptr, 1.0f);
  EXPECT_EQ(pool_->activeCount, 0);
  EXPECT_EQ(pool_->freeCount, 2000);
}

TEST_F(ProjectileTest, FinishedProjectilesLeaveAndTheRestKeepTheirLaunchOrder) {
  const float times[] = {1, 0.05f, 1, 0.05f, 0.05f, 1};
  for (int i = 0; i < 6; ++i)
    pool_->LaunchAt(kProjectileShell, {100, 0, -100}, {200.0f + i, 0, -100}, times[i]);
  // This ends the three shells with 0.05 s, two of them neighbours in the list, so removal must
  // not skip the one that follows. The target x, 200 + i, tells the shells apart.
  pool_->UpdateAndDraw(nullptr, 0.1f);
  ASSERT_EQ(pool_->activeCount, 3);
  EXPECT_EQ(pool_->freeCount, 1997);
  std::vector<float> order;
  for (int i = 0; i < pool_->activeCount; ++i) order.push_back(pool_->active[i]->targetPoint.x);
  EXPECT_EQ(order, (std::vector<float>{200, 202, 205}));
  // A freed record is handed out again; every record is in exactly one list.
  pool_->LaunchAt(kProjectileShell, {100, 0, -100}, {300, 0, -100}, 1);
  std::vector<const Projectile*> all;
  for (int i = 0; i < pool_->activeCount; ++i) all.push_back(pool_->active[i]);
  for (int i = 0; i < pool_->freeCount; ++i) all.push_back(pool_->freeStack[i]);
  // Sorting brings equal pointers together, so a record held in both lists, or twice in one, shows
  // up as a neighbouring pair.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_EQ(all.size(), 2000u);
}

TEST_F(ProjectileTest, DegenerateMissilesStayFinite) {
  TestUnit& target = Spawn(4000, 300, -4000);
  // Launched on its own target, straight up with a long direction, and with
  // no direction at all.
  pool_->LaunchHoming(kProjectileMissile, {4000, 300, -4000}, {0, 0, 0}, &target, 0.0f);
  pool_->LaunchHoming(kProjectileMissile, {4000, 2000, -4000}, {0, 3, 0}, &target, 50.0f);
  pool_->LaunchAt(kProjectileMissile, {4000, 900, -3000}, {4000, 900, -3000}, 50.0f);
  for (int i = 0; i < 50 && pool_->activeCount; ++i) {
    pool_->UpdateAndDraw(nullptr, 0.05f);
    for (int k = 0; k < pool_->activeCount; ++k) {
      const Projectile& p = *pool_->active[k];
      // Directions and angles are checked as well as positions: normalising a zero direction, or
      // taking the yaw of a vertical one, is where a NaN could start and then spread.
      EXPECT_TRUE(Finite(p.position) && Finite(p.direction));
      EXPECT_TRUE(std::isfinite(p.yaw) && std::isfinite(p.pitch));
    }
  }
}

}  // namespace
