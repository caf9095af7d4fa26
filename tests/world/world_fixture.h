/*
 * Sets the global world's sizes and a unit maker that yields counted units, then frees the world
 * and checks that no unit is left alive. SetUp allocates no grids, so a case must have them in
 * place before it calls Word.
 */
#pragma once
// A world of test units on freshly allocated grids, freed after each case.
#include <gtest/gtest.h>

#include "units/scene_unit.h"
#include "world/camera.h"
#include "world/map_object.h"
#include "world/scene_world.h"

class TestUnit : public SceneUnit {
 public:
  TestUnit() { ++live; }
  ~TestUnit() override { --live; }
  int Update(float) override { return 0; }
  int Render(plat::Device3D*) override { return 0; }
  static inline int live = 0;
};

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gUnitMaker = [](const char*) -> SceneUnit* { return new TestUnit; };
    gWorld.bucketCols = 30;
    gWorld.bucketRows = 25;
    gWorld.cellSize = 40.0f;
    gHeightScale = 0.15f;
    gCamera = std::make_unique<Camera>();
  }
  void TearDown() override {
    gWorld.FreeNearWindow();
    gWorld.FreeGrids();
    // gWorld outlives the case, so limits that one case shrinks would otherwise carry over to the
    // next.
    gWorld.unitCellTableCapacity = 1000;
    gWorld.unitListCapacity = 5000;
    gWorld.decorationCellTableCapacity = 1000;
    gWorld.decorationListCapacity = 5000;
    gWorld.unitCapacity = 10000;
    gWorld.mapObjectCapacity = 10000;
    gWorld.nearOriginCol = gWorld.nearOriginRow = 0;
    gWorld.nearScrollCol = gWorld.nearScrollRow = 0;
    gWorld.nearCols = gWorld.nearRows = 400;
    gCamera.reset();
    gUnitMaker = nullptr;
    EXPECT_EQ(TestUnit::live, 0) << "every unit is owned by the world";
  }

  static uint32_t& Word(int column, int row) {
    // Row-major: with 100 grid columns, column 2 of row 3 is index 302.
    return gHeightGrid[column + row * gWorld.GridColumns()];
  }
  // Element 0 holds one more than the free count, so 1 there means none left.
  static int FreeSlots(const std::vector<int32_t>& stack) { return stack[0] - 1; }
};
