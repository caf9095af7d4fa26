// Groups on a small flat world: creation from the definitions, the opening
// fleet, route following, formation speeds and the re-targeting windows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "platform/sys/random.h"
#include "tests/units/groups/groups_fixture.h"
#include "units/formation_patterns.h"
#include "world/map_object.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

TEST_F(GroupsTest, NestedDefinitionsMakeOneTreeWhoseUnitsBelongToTheLeader) {
  // 50001: one model member and three sub-groups of 50000 (three members each).
  ASSERT_EQ(gGroups->CreateGroup(1, 1, 4000, -4000, 0.0f, nullptr), 1);
  ASSERT_EQ(gGroups->count, 4);
  ASSERT_EQ(gGroups->leaderCount, 1);
  GroupInstance& g = *gGroups->At(0);
  EXPECT_EQ(g.memberCount, 1);
  EXPECT_EQ(g.subGroupCount, 3);
  EXPECT_EQ(g.totalMembers, 10);
  EXPECT_EQ(g.aliveMembers, 10);
  EXPECT_EQ(g.side, 1);
  ASSERT_EQ(g.allMembers.size(), 10u);
  EXPECT_EQ(g.allMembers[0], g.MemberUnit(0));
  for (SceneUnit* u : g.allMembers) {
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->group, &g) << "every unit records its top-level group";
  }
  for (int j = 0; j < 3; ++j) {
    const GroupInstance* sub = gGroups->At(g.subGroups[j]);
    EXPECT_EQ(sub->isLeader, 0);
    EXPECT_EQ(sub->parent, &g);
    EXPECT_EQ(sub->totalMembers, 3);
  }
  // Sub-group 0 sits at offset (0, 50) turned by heading - pi/2: 50 along +x.
  EXPECT_NEAR(gGroups->At(g.subGroups[0])->position.x, 4000 + 50, 1e-3);
  // The marker is a copy of the first member's unit outside the unit table.
  ASSERT_NE(g.marker, nullptr);
  EXPECT_EQ(g.marker->position.x, g.MemberUnit(0)->position.x);
  EXPECT_EQ(g.CollectMembers(nullptr), 10);

  // A row without members leaves an empty instance in the lists.
  EXPECT_EQ(gGroups->CreateGroup(1, 150, 4000, -4000, 0.0f, nullptr), 0);
  EXPECT_EQ(gGroups->count, 5);
  EXPECT_EQ(gGroups->At(4)->totalMembers, 0);
}

TEST_F(GroupsTest, FleetOfThreeAircraftFlyOutOnACircle) {
  SetAircraft({"a", "b", "c"});
  gWorld.cellSize = 400;  // the 1500 circle stays inside the grid wherever the fleet starts
  gWorld.AddMapObject(100, 100);
  gWorld.AddMapObject(120, 110);
  gWorld.mapObjects[1]->position = {4000, 0, -4100};
  gWorld.mapObjects[2]->position = {4800, 0, -4400};
  plat::SeedRand(3);
  CreateInitialFleet();
  ASSERT_EQ(gGroups->count, 2) << "a leader with one sub-group";
  EXPECT_EQ(gTacticalMap->selectedGroup, 0);
  GroupInstance& g = *gGroups->At(0);
  EXPECT_EQ(g.totalMembers, 3);
  EXPECT_EQ(g.subGroupCount, 1);
  EXPECT_EQ(gGroups->At(1)->memberCount, 3);
  ASSERT_EQ(g.allMembers.size(), 3u);
  const Vector3 centre = g.position;
  const std::string names[3] = {"a.cu", "b.cu", "c.cu"};
  for (int j = 0; j < 3; ++j) {
    const SceneUnit& u = *g.allMembers[j];
    EXPECT_EQ(static_cast<const NamedTestUnit&>(u).typeName, names[j]);
    const float a = j * 2 * kPi / 3;
    EXPECT_NEAR(u.position.x - centre.x, 1500 * std::cos(a), 0.05);
    EXPECT_NEAR(u.position.z - centre.z, 1500 * std::sin(a), 0.05);
    EXPECT_NEAR(u.heading, a + kPi, 1e-5);
    EXPECT_FLOAT_EQ(u.pitch, 0.01f * j);
    EXPECT_FLOAT_EQ(u.targetPoint.y, 3000);
    EXPECT_NEAR(u.velocity.x, -std::cos(a) * u.speed, 1e-3);
  }
  // The map objects became the route.
  ASSERT_EQ(g.routeLength, 2);
  EXPECT_FLOAT_EQ(g.route[0].x, centre.x);
  EXPECT_FLOAT_EQ(g.route[2].x, 4800);
  EXPECT_FLOAT_EQ(g.route[2].z, -4400);
}

TEST_F(GroupsTest, EmptyAircraftListMakesAFleetWithoutMembersThatNothingMoves) {
  SetAircraft({});
  CreateInitialFleet();
  ASSERT_EQ(gGroups->count, 1);
  EXPECT_EQ(gGroups->At(0)->totalMembers, 0);
  EXPECT_EQ(gTacticalMap->selectedGroup, -1);
  EXPECT_EQ(gWorld.unitCount, 0);
  const int before = gPatternCallCount;
  gGroups->UpdateAll(0.1f);
  EXPECT_EQ(gGroups->At(0)->routeLength, 0);
  EXPECT_EQ(gPatternCallCount, before);
}

TEST_F(GroupsTest, RouteHoldsAtMost199WaypointsAndAFullerOneStartsOver) {
  ASSERT_EQ(gGroups->CreateGroup(1, 0, 4000, -4000, 0.0f, nullptr), 1);
  GroupInstance& g = *gGroups->At(0);
  for (int i = 0; i < 199; ++i) ASSERT_EQ(g.AppendWaypoint(100.0f + i, -100.0f), 1) << i;
  EXPECT_EQ(g.AppendWaypoint(1, 1), 0);
  EXPECT_EQ(g.routeLength, 199);
  EXPECT_FLOAT_EQ(g.route[0].x, 4000) << "point 0 is where the route started";

  // A route of 200 (only a damaged file has one) is cleared, never indexed.
  g.routeLength = 200;
  g.routeCursor = 200;
  plat::SeedRand(1);
  g.Update(0.01f);
  EXPECT_EQ(g.routeLength, 1) << "a fresh random waypoint";
  EXPECT_EQ(g.routeCursor, 1) << "point 0, where the group stands, is reached at once";
  EXPECT_GE(g.route[1].x, 4000);
  EXPECT_LE(-g.route[1].z, gWorld.cellSize * gWorld.GridRows() - 4000);
}

TEST_F(GroupsTest, LeaderReachesAWaypointAndAimsAlongTheNextLeg) {
  ASSERT_EQ(gGroups->CreateGroup(1, 0, 4000, -4000, 0.0f, nullptr), 1);
  GroupInstance& g = *gGroups->At(0);
  SceneUnit& lead = *g.allMembers[0];
  g.AppendWaypoint(lead.position.x + 10, lead.position.z);  // within 5 x base speed
  g.AppendWaypoint(lead.position.x + 2010, lead.position.z);
  g.aliveMembers = 0;  // no formation places: the leading unit keeps the aim
  const int calls = gPatternCallCount;
  // Point 0 is where the group stands: reached at once, the aim is point 1.
  g.Update(0.01f);
  EXPECT_EQ(g.routeCursor, 1);
  EXPECT_FLOAT_EQ(lead.targetPoint.x, g.route[1].x);
  EXPECT_FLOAT_EQ(lead.targetPoint.y, 20) << "20 above the ground";
  // Point 1 is 10 away: reached; t = 10 x 10 / 2000 < 0.8 aims 100 along the next leg.
  g.Update(0.01f);
  EXPECT_EQ(g.routeCursor, 2);
  EXPECT_NEAR(lead.targetPoint.x, g.route[1].x + 100, 1e-2);
  EXPECT_EQ(gPatternCallCount, calls + 2) << "each new aim arranges the formation";

  // Past the last point the route is used up and cleared at the next update.
  for (SceneUnit* u : g.allMembers) u->position = {g.route[2].x, 0, g.route[2].z};
  g.Update(0.01f);
  EXPECT_EQ(g.routeCursor, 3);
  g.Update(0.01f);
  EXPECT_EQ(g.routeLength, 1);
  EXPECT_EQ(g.routeCursor, 1);
}

TEST_F(GroupsTest, MemberOnScheduleOnlyRelaxesTowardItsBaseSpeed) {
  ASSERT_EQ(gGroups->CreateGroup(1, 0, 4000, -4000, 0.0f, nullptr), 1);
  GroupInstance& g = *gGroups->At(0);
  SceneUnit& u = *g.MemberUnit(0);
  SceneUnit& behind = *g.MemberUnit(1);
  u.cruiseSpeed = behind.cruiseSpeed = 100;
  u.speed = 120;
  u.targetPoint = {u.position.x + 500, u.position.y, u.position.z};
  behind.speed = 100;
  behind.targetPoint = {behind.position.x + 1500, behind.position.y, behind.position.z};
  g.KeepFormation(0, 500, 1.0f);
  EXPECT_NEAR(u.speed, 0.9f * 120 + 0.1f * 100, 1e-3) << "error 0: relaxation only";
  // 1000 behind: x (1 + 1000 x 0.05 x 0.001) = 105, then relaxed.
  EXPECT_NEAR(behind.speed, 0.9f * 105 + 0.1f * 100, 1e-3);
  behind.speed = 1000;
  g.KeepFormation(0, 500, 0.0f);
  EXPECT_FLOAT_EQ(behind.speed, 130) << "clamped to 1.3 x base";
}

TEST_F(GroupsTest, RetargetWindowsRunTenLeadersAFrame) {
  for (int i = 0; i < 25; ++i) gGroups->CreateGroup(1, 0, 4000.0f + 300 * i, -4000, 0, nullptr);
  ASSERT_EQ(gGroups->leaderCount, 25);
  const int expected[] = {10, 20, 0, 10};
  for (int cursor : expected) {
    gGroups->UpdateAll(0.0f);
    EXPECT_EQ(gGroups->retargetCursor, cursor);
  }
  gGroups->enabled = 0;
  gGroups->UpdateAll(0.0f);
  EXPECT_EQ(gGroups->retargetCursor, 10) << "a paused manager does nothing";
}

TEST_F(GroupsTest, TargetsAreTheNearestEnemyAndItsLiveMembers) {
  // Ours (side 1) at 4000; enemies (side 2, 50026: six M3) at 6000 and 5000.
  ASSERT_EQ(gGroups->CreateGroup(1, 0, 4000, -4000, 0.0f, nullptr), 1);
  ASSERT_EQ(gGroups->CreateGroup(1, 26, 6000, -4000, 0.0f, nullptr), 1);
  ASSERT_EQ(gGroups->CreateGroup(1, 70, 5000, -4000, 0.0f, nullptr), 1);  // four M3
  GroupInstance& ours = *gGroups->At(0);
  GroupInstance& near = *gGroups->At(2);
  ours.range = 5000;
  gGroups->UpdateAll(0.0004f);  // s = trunc(1.2) mod 4 = 1
  ASSERT_EQ(ours.targetGroup, &near);
  EXPECT_EQ(ours.targetUnits[0], near.allMembers[1]);
  EXPECT_EQ(ours.targetUnits[1], near.allMembers[0]) << "s = 11: p = 7, from the start";
  EXPECT_EQ(ours.targetUnits[2], near.allMembers[0]);

  // A group of three: s = 1 picks member 1, then 11 and 21 give p = 8 and
  // 18, which take the first live member from the beginning.
  GroupInstance& three = *gGroups->At(0);
  GroupInstance& hunter = *gGroups->At(1);
  hunter.targetGroup = &three;
  hunter.range = 0;  // no scan result: the target stays
  gGroups->retargetCursor = 1;
  gGroups->UpdateAll(0.0004f);
  EXPECT_EQ(hunter.targetUnits[0], three.allMembers[1]);
  EXPECT_EQ(hunter.targetUnits[1], three.allMembers[0]);
  EXPECT_EQ(hunter.targetUnits[2], three.allMembers[0]);

  // Every member destroyed: the target group goes inactive, its units are let go.
  for (SceneUnit* u : three.allMembers) u->hitPoints = 0;
  gGroups->retargetCursor = 1;
  gGroups->UpdateAll(0.0004f);
  EXPECT_EQ(three.active, 0);
  EXPECT_EQ(three.aliveMembers, 0);
  for (SceneUnit* u : hunter.targetUnits) EXPECT_EQ(u, nullptr);
  // An empty target group counts as one without live members (no modulo by 0).
  GroupInstance empty;
  hunter.targetGroup = &empty;
  gGroups->retargetCursor = 1;
  gGroups->UpdateAll(0.0004f);
  EXPECT_EQ(empty.active, 0);
}

TEST_F(GroupsTest, AirGroupsAreTakenOnlyByGroupsThatEngageAir) {
  ASSERT_EQ(gGroups->CreateGroup(1, 0, 4000, -4000, 0.0f, nullptr), 1);
  ASSERT_EQ(gGroups->CreateGroup(1, 26, 4500, -4000, 0.0f, nullptr), 1);
  ASSERT_EQ(gGroups->CreateGroup(1, 26, 5000, -4000, 0.0f, nullptr), 1);
  GroupInstance& ours = *gGroups->At(0);
  ours.range = 5000;
  gGroups->At(1)->kind = 1;  // the nearer one flies
  gGroups->UpdateAll(0.0f);
  EXPECT_EQ(ours.targetGroup, gGroups->At(2)) << "ground only without the air bit";
  ours.flags |= kWeaponEngagesAir;
  gGroups->UpdateAll(0.0f);
  EXPECT_EQ(ours.targetGroup, gGroups->At(1)) << "the air list comes first";
  // A named group picks nothing.
  ours.targetGroup = nullptr;
  ours.isNamed = 1;
  gGroups->UpdateAll(0.0f);
  EXPECT_EQ(ours.targetGroup, nullptr);
}

TEST_F(GroupsTest, MoveToAndFormationTargetPlaceEveryMember) {
  ASSERT_EQ(gGroups->CreateGroup(1, 1, 4000, -4000, 0.0f, nullptr), 1);
  GroupInstance& g = *gGroups->At(0);
  g.MoveTo(6000, -5000, kPi / 2);
  // Heading pi/2 leaves the offsets unturned: sub-group 0 at (+0, +50).
  const GroupInstance& sub = *gGroups->At(g.subGroups[0]);
  EXPECT_FLOAT_EQ(sub.position.x, 6000);
  EXPECT_FLOAT_EQ(sub.position.z, -4950);
  for (SceneUnit* u : g.allMembers) {
    EXPECT_NEAR(u->position.x, 6000, 200);
    EXPECT_FLOAT_EQ(u->heading, kPi / 2);
  }
  g.SetFormationTarget(7000, 10, -6000, kPi / 2);
  EXPECT_FLOAT_EQ(g.marker->targetPoint.x, 7000);
  const SceneUnit& first = *g.MemberUnit(0);
  EXPECT_FLOAT_EQ(first.targetPoint.y, 10 + first.ceiling);
  EXPECT_FLOAT_EQ(g.target.x, first.targetPoint.x);
  EXPECT_NEAR(sub.MemberUnit(0)->targetPoint.z, -6000 + 50, 1e-3);
}

}  // namespace
