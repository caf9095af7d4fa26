// Mouse editing on the tactical map: selecting, placing and turning groups,
// waypoints, targets, the right click and the M key.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/units/map/map_fixture.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

class MapEditTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    Open(0.5f);  // the whole map's width: 300 x 240 from (0, 0)
  }
  // The render-rectangle point of a map pixel.
  int32_t ScreenX(int32_t column) const {
    return column + map_->screenWidth - map_->windowWidth - map_->scrollX;
  }
  void ClickMap(int32_t column, int32_t row) { Click(ScreenX(column), row - map_->scrollY); }
};

TEST_F(MapEditTest, ClicksSelectTheFirstLeaderWithinFiveCells) {
  ASSERT_EQ(gGroups->CreateGroup(1, 100, 4000, -4000, 0.0f, nullptr), 1);  // pixel (100, 100)
  const int32_t second = gGroups->count;
  ASSERT_EQ(gGroups->CreateGroup(1, 100, 4100, -4000, 0.0f, nullptr), 1);
  ASSERT_EQ(gGroups->CreateGroup(1, 100, 8000, -4000, 0.0f, nullptr), 1);  // (200, 100)
  const int32_t third = gGroups->count - 15 - 1;
  ASSERT_TRUE(gGroups->At(third)->isLeader);
  struct Case {
    int32_t column, row, selected;
  } cases[] = {
      {100, 100, 0},       // both of the first two are near: the first wins
      {104, 96, 0},        // 4 cells off in each direction: still inside the square
      {200, 100, third},
      {150, 100, third},   // nothing within 5 cells: the selection stays
      {106, 100, second},  // 6 cells from the first, 3.5 from the second
  };
  for (const Case& c : cases) {
    ClickMap(c.column, c.row);
    map_->UpdateEditAndChase(0.0f);
    EXPECT_EQ(map_->selectedGroup, c.selected) << c.column << "," << c.row;
    EXPECT_EQ(gInput.leftButtonReleased, 0) << "the click is consumed";
  }

  // A click that ended a drag selects nothing.
  map_->selectedGroup = third;
  gInput.leftButtonDown = 1;
  gInput.mouseX = ScreenX(100), gInput.mouseY = 100;
  map_->UpdateEditAndChase(0.0f);
  gInput.mouseX += 3;
  map_->UpdateEditAndChase(0.0f);
  ASSERT_EQ(map_->dragged, 1);
  Click(gInput.mouseX, gInput.mouseY);
  map_->UpdateEditAndChase(0.0f);
  EXPECT_EQ(map_->selectedGroup, third);
  EXPECT_EQ(map_->dragged, 0);
  EXPECT_EQ(map_->dragStarted, 0);
}

TEST_F(MapEditTest, PlacingTurnsGroundGroupsAndKeepsPlacingFastOnes) {
  map_->HandleCommand(kCmdMapPlaceFirst + 14);  // row 54: eight rocket launchers
  ClickMap(100, 100);
  map_->UpdateEditAndChase(0.0f);
  ASSERT_EQ(gGroups->count, 1);
  EXPECT_EQ(map_->selectedGroup, 0);
  GroupInstance& g = *gGroups->At(0);
  EXPECT_EQ(g.row, 54);
  EXPECT_FLOAT_EQ(g.target.y, 0.0f);
  EXPECT_EQ(map_->editMode, kMapTurnGroup) << "speed 10 is a ground group";
  EXPECT_EQ(map_->turnEnabled, 1);

  // The group turns toward the mouse while the mode lasts.
  struct Turn {
    int32_t dx, dy;
    float heading;
  } turns[] = {{40, 0, 0.0f}, {0, -40, kPi / 2}, {-40, 0, kPi}, {0, 40, 1.5f * kPi}};
  for (const Turn& t : turns) {
    gInput.mouseX = ScreenX(100 + t.dx), gInput.mouseY = 100 + t.dy;
    map_->Update(0.0f);
    // asin of dy / (|d| + 0.01) falls a little short of a right angle.
    EXPECT_NEAR(g.heading, t.heading, 0.03f) << t.dx << "," << t.dy;
    EXPECT_NEAR(map_->turnHeading, t.heading, 0.03f);
  }
  // The next click fixes the heading and starts the waypoints.
  ClickMap(150, 100);
  map_->UpdateEditAndChase(0.0f);
  EXPECT_EQ(map_->editMode, kMapAddWaypoints);
  ClickMap(150, 120);
  map_->UpdateEditAndChase(0.0f);
  ASSERT_EQ(g.routeLength, 1);
  EXPECT_FLOAT_EQ(g.route[1].x, 6000.0f);
  EXPECT_FLOAT_EQ(g.route[1].z, -4800.0f);

  // A fast group keeps the mode: the next click places another.
  gUnitMaker = [](const char*) -> SceneUnit* {
    auto* u = new NamedTestUnit;
    u->cruiseSpeed = u->speed = 40.0f;
    return u;
  };
  map_->HandleCommand(kCmdMapPlaceFirst + 17);  // row 57: two attack aircraft
  const int32_t first = gGroups->count;
  ClickMap(120, 150);
  map_->UpdateEditAndChase(0.0f);
  EXPECT_EQ(map_->selectedGroup, first);
  EXPECT_EQ(map_->editMode, kMapPlaceGroup);
  ClickMap(160, 150);
  map_->UpdateEditAndChase(0.0f);
  EXPECT_EQ(gGroups->count, first + 2);
}

TEST_F(MapEditTest, PlacingKeepsFiftyCellsFromEveryEdge) {
  map_->HandleCommand(kCmdMapPlaceFirst + 14);
  struct Case {
    int32_t column, row;
    bool placed;
  } cases[] = {
      {50, 100, false}, {51, 100, true},  {249, 100, true}, {250, 100, false},
      {100, 50, false}, {100, 51, true},  {100, 199, true}, {100, 200, false},
      {100, 10, false},  // near the top edge, where z is close to 0
  };
  for (const Case& c : cases) {
    const int32_t before = gGroups->count;
    map_->editMode = kMapPlaceGroup;
    ClickMap(c.column, c.row);
    map_->UpdateEditAndChase(0.0f);
    EXPECT_EQ(gGroups->count > before, c.placed) << c.column << "," << c.row;
  }
  // A nearly full manager refuses.
  gGroups->count = gGroups->capacity - 20;
  map_->editMode = kMapPlaceGroup;
  ClickMap(100, 100);
  map_->UpdateEditAndChase(0.0f);
  EXPECT_EQ(gGroups->count, gGroups->capacity - 20);
  gGroups->count = 0;
}

TEST_F(MapEditTest, TargetClicksSetAPointOrAGroupAndEndTheMode) {
  ASSERT_EQ(gGroups->CreateGroup(1, 100, 4000, -4000, 0.0f, nullptr), 1);
  const int32_t enemy = gGroups->count;
  ASSERT_EQ(gGroups->CreateGroup(1, 101, 8000, -6000, 0.0f, nullptr), 1);  // pixel (200, 150)
  GroupInstance& g = *gGroups->At(0);

  // Without a selection the click only ends the mode.
  map_->editMode = kMapSetTarget;
  ClickMap(180, 100);
  map_->UpdateEditAndChase(0.0f);
  EXPECT_EQ(map_->editMode, kMapSelect);
  EXPECT_EQ(g.hasTargetPoint, 0);

  map_->selectedGroup = 0;
  map_->HandleCommand(kCmdMapSetTarget);
  ClickMap(180, 100);
  map_->UpdateEditAndChase(0.0f);
  EXPECT_EQ(map_->editMode, kMapSelect);
  EXPECT_EQ(g.hasTargetPoint, 1);
  EXPECT_FLOAT_EQ(g.targetPoint.x, 7200.0f);
  EXPECT_FLOAT_EQ(g.targetPoint.y, gWorld.HeightAt(7200.0f, 4000.0f));
  EXPECT_FLOAT_EQ(g.targetPoint.z, -4000.0f);
  EXPECT_EQ(g.targetGroup, nullptr);

  map_->HandleCommand(kCmdMapSetTarget);
  ClickMap(202, 152);
  map_->UpdateEditAndChase(0.0f);
  EXPECT_EQ(g.hasTargetPoint, 0);
  EXPECT_EQ(g.targetGroup, gGroups->At(enemy));
}

TEST_F(MapEditTest, RightClickEndsEveryModeAndMPausesTheFormations) {
  for (int mode : {kMapPlaceGroup, kMapAddWaypoints, kMapSetTarget, kMapTurnGroup}) {
    map_->editMode = mode;
    map_->turnEnabled = 1;
    gInput.rightButtonReleased = 1;
    map_->UpdateEditAndChase(0.0f);
    EXPECT_EQ(map_->editMode, kMapSelect);
    EXPECT_EQ(map_->turnEnabled, 0);
    EXPECT_EQ(gInput.rightButtonReleased, 0);
  }
  gInput.mReleased = 1;
  map_->UpdateEditAndChase(0.0f);
  EXPECT_EQ(gGroups->enabled, 0);
  EXPECT_EQ(gInput.mReleased, 0);
  gInput.mReleased = 1;
  map_->UpdateEditAndChase(0.0f);
  EXPECT_EQ(gGroups->enabled, 1);

  // The strip is never shown.
  map_->showStrip = 1;
  map_->UpdateEditAndChase(0.0f);
  EXPECT_EQ(map_->showStrip, 0);
}

}  // namespace
