/*
 * Checks which units one UpdateUnits call updates, and with how much elapsed time. Apart from the
 * empty-table case, the tests spawn counting units, set the visible cell rectangle, run one or
 * more frames and then inspect the units. Units inside the rectangle update on each call, while a
 * round robin works through the table in slices and keeps its place in gRoundRobinUnit. That
 * cursor and the slice times are globals, so the fixture zeroes them before each test.
 */
#include <gtest/gtest.h>

#include "../world_fixture.h"
#include "world/frame_clock.h"

namespace {

class CountingUnit : public TestUnit {
 public:
  int Update(float s) override {
    ++updates;
    last = s;
    return 0;
  }
  int updates = 0;
  float last = 0;
};

class UnitUpdatesTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    gUnitMaker = [](const char*) -> SceneUnit* { return new CountingUnit; };
    gWorld.AllocateGrids();
    gRoundRobinUnit = gRoundRobinSlice = 0;
    for (float& e : gSliceElapsed) e = 0;
    gFrameTimer.deltaSeconds = 0.02f;
  }
  // The cast holds only because SetUp installs a maker that returns CountingUnit; ids start at 1.
  CountingUnit& Unit(int id) { return *static_cast<CountingUnit*>(gWorld.units[id]); }
  void Spawn(int n, int column, int row) {
    // A failed ASSERT leaves only this helper, so the calling test still runs on.
    for (int i = 0; i < n; ++i) ASSERT_NE(gWorld.SpawnUnit(column, row, 0, nullptr), 0);
  }
  void ViewNothing() {
    // Shrinks the view to the last cell of the 300 by 250 grid, where no test spawns a unit.
    gWorld.visibleMinCol = gWorld.visibleMaxCol = 299;
    gWorld.visibleMinRow = gWorld.visibleMaxRow = 249;
  }
};

TEST_F(UnitUpdatesTest, EmptyTableUpdatesNothingAndKeepsTheCursorAtZero) {
  ViewNothing();
  EXPECT_EQ(gWorld.UpdateUnits(), 0);
  EXPECT_EQ(gRoundRobinUnit, 0);
}

TEST_F(UnitUpdatesTest, VisibleUnitsUpdateEveryFrameAndTheRoundRobinSkipsThemOnce) {
  Spawn(3, 5, 5);      // in view
  Spawn(2, 200, 200);  // out of view
  gWorld.visibleMinCol = gWorld.visibleMinRow = 0;
  gWorld.visibleMaxCol = gWorld.visibleMaxRow = 20;
  // The result counts the visible units only: unit 4 is updated in the same call but not included.
  EXPECT_EQ(gWorld.UpdateUnits(), 3);
  for (int id = 1; id <= 3; ++id) {
    EXPECT_EQ(Unit(id).updates, 1) << id;  // visible, then skipped by the round robin
    EXPECT_EQ(Unit(id).stateFlags & kUnitUpdatedVisible, 0u);
  }
  EXPECT_EQ(Unit(4).updates, 1);
  EXPECT_FLOAT_EQ(Unit(4).last, 0.02f);
}

TEST_F(UnitUpdatesTest, EightHundredUnitsTakeThreeFramesPerCycle) {
  // One unit per cell, from (100, 200) to (199, 207), stays clear of the limit on ids in a cell.
  for (int i = 0; i < 800; ++i) Spawn(1, 100 + i % 100, 200 + i / 100);
  ViewNothing();
  gWorld.UpdateUnits();
  EXPECT_EQ(gRoundRobinUnit, 400);
  gWorld.UpdateUnits();
  EXPECT_EQ(gRoundRobinUnit, 800);
  gWorld.UpdateUnits();  // steps past the last id: updates none
  EXPECT_EQ(gRoundRobinUnit, 0);
  // These ids are the first and last of each slice of 400, so a gap or overlap at a boundary would
  // show.
  for (int id : {1, 400, 401, 800}) EXPECT_EQ(Unit(id).updates, 1) << id;
}

TEST_F(UnitUpdatesTest, UnitsThatNeverUpdateOffScreenStillLoseTheirDrawnMark) {
  Spawn(1, 200, 200);
  ViewNothing();
  Unit(1).stateFlags = kUnitOutOfGrid | kUnitDrawn;
  gWorld.UpdateUnits();
  EXPECT_EQ(Unit(1).updates, 0);
  EXPECT_EQ(Unit(1).stateFlags, kUnitOutOfGrid);
}

TEST_F(UnitUpdatesTest, OnlyUnitsOnScreenArePushedApartFromTheirNeighbours) {
  // Two pairs one unit apart, one pair in view and one out of it; the units'
  // own update does nothing, so any push comes from the scene's unit pass.
  Spawn(2, 5, 5);
  Spawn(2, 200, 200);
  for (int id = 1; id <= 4; ++id) {
    // With cells 40 wide, 210 lies in cell 5 and 8010 in cell 200. Odd ids stand one unit further
    // along x, so unit 1 is at 211 and unit 2 at 210.
    const float base = id <= 2 ? 210.0f : 8010.0f;
    Unit(id).position = {base + static_cast<float>(id % 2), 100.0f, -base};
    Unit(id).cellColumn = id <= 2 ? 5 : 200;
    Unit(id).cellRow = id <= 2 ? 5 : 200;
    Unit(id).halfExtent = {5.0f, 2.0f, 5.0f};
    Unit(id).velocity = {0.0f, 0.0f, 1.0f};
  }
  gWorld.visibleMinCol = gWorld.visibleMinRow = 0;
  gWorld.visibleMaxCol = gWorld.visibleMaxRow = 20;
  gWorld.UpdateUnits();
  for (int id = 1; id <= 4; ++id) {
    const Vector3 v = Unit(id).velocity;
    const bool pushed = v.x != 0.0f || v.y != 0.0f || v.z != 1.0f;
    EXPECT_EQ(pushed, id <= 2) << id;
    EXPECT_EQ(Unit(id).updates, 1) << id;
  }
  // Apart along x: each is pushed away from the other.
  EXPECT_GT(Unit(1).velocity.x, 0.0f);
  EXPECT_LT(Unit(2).velocity.x, 0.0f);
}

}  // namespace
