#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "../world_fixture.h"
#include "frame/shell.h"

namespace {

constexpr float kCell = 40.0f;

// A near window of 100 x 100 points from grid point (0, 0), its heights from
// a plane h = base + gx x world x + gd x row distance.
class PickTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    gWorld.AllocateGrids();
    gWorld.nearCols = gWorld.nearRows = 100;
    gWorld.AllocateNearWindow();
    gBackBufferWidth = 640;
    gBackBufferHeight = 480;
    gFieldOfView = 1.56f;
  }
  void Plane(double base, double gx, double gd) {
    base_ = base;
    gx_ = gx;
    gd_ = gd;
    for (int j = 0; j < 100; ++j)
      for (int i = 0; i < 100; ++i)
        gWorld.nearVertices[i + 100 * j].y =
            static_cast<float>(base + gx * i * kCell + gd * j * kCell);
  }
  void Aim(double x, double y, double z, double pitch, double yaw) {
    gCamera->position = gCamera->eye = {static_cast<float>(x), static_cast<float>(y),
                                        static_cast<float>(z)};
    gCamera->pitch = static_cast<float>(pitch);
    gCamera->yaw = static_cast<float>(yaw);
  }
  // Where the pixel's ray meets the plane, from the camera's own axes:
  // forward, right and down scaled by the focal length and the pixel offset.
  Vector3 Expected(int sx, int sy) const {
    const double p = gCamera->pitch, y = gCamera->yaw;
    const double focal = 320.0 / std::tan(gFieldOfView / 2.0);
    const double mx = sx - 320, my = sy - 240;
    const double fwd[3] = {-std::sin(y) * std::cos(p), -std::sin(p), std::cos(y) * std::cos(p)};
    const double right[3] = {std::cos(y), 0, std::sin(y)};
    const double down[3] = {std::sin(y) * std::sin(p), -std::cos(p), -std::cos(y) * std::sin(p)};
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = focal * fwd[k] + mx * right[k] + my * down[k];
    const Vector3& e = gCamera->eye;
    // e.y + t d.y = base + gx (e.x + t d.x) + gd (-(e.z + t d.z))
    const double t = (base_ + gx_ * e.x - gd_ * e.z - e.y) / (d[1] - gx_ * d[0] + gd_ * d[2]);
    return {static_cast<float>(e.x + t * d[0]), static_cast<float>(e.y + t * d[1]),
            static_cast<float>(e.z + t * d[2])};
  }

  double base_ = 0, gx_ = 0, gd_ = 0;
};

TEST_F(PickTest, RaysMeetTheNearWindowWhereTheGeometrySays) {
  struct Case {
    double base, gx, gd;
    double pitch, yaw;
    int sx, sy;
  };
  const double quarter = std::numbers::pi / 4;
  const Case cases[] = {
      {50, 0, 0, 0.5, 0.3, 320, 240},         // flat, screen centre
      {50, 0, 0, 0.5, 0.3, 100, 400},         // flat, lower left
      {20, 0.05, 0.1, 0.4, -2.0, 500, 100},   // tilted plane, looking the other way
      {50, 0, 0, 0.6, -quarter, 320, 240},    // path along the grid's diagonals
      {50, 0, 0, 0.6, quarter, 320, 240},     // and across them
      {80, -0.02, 0.0, 0.35, std::numbers::pi / 2, 320, 300},  // along a row
      {80, 0.0, 0.03, 0.45, 0.0, 320, 240},   // along a column
  };
  for (const Case& c : cases) {
    Plane(c.base, c.gx, c.gd);
    Aim(2000, 400, -2000, c.pitch, c.yaw);
    const Vector3 want = Expected(c.sx, c.sy);
    Vector3 hit{};
    ASSERT_EQ(gWorld.PickTerrain(c.sx, c.sy, &hit), 0) << c.pitch << " " << c.yaw;
    EXPECT_NEAR(hit.x, want.x, 0.5f) << c.pitch << " " << c.yaw;
    EXPECT_NEAR(hit.y, want.y, 0.5f) << c.pitch << " " << c.yaw;
    EXPECT_NEAR(hit.z, want.z, 0.5f) << c.pitch << " " << c.yaw;
  }
}

TEST_F(PickTest, MissesLeaveTheOutputUntouched) {
  Plane(50, 0, 0);
  const Vector3 sentinel{-7, -8, -9};
  Vector3 out = sentinel;
  Aim(2000, 400, -2000, -0.3, 0.3);  // looking up
  EXPECT_EQ(gWorld.PickTerrain(320, 240, &out), 1);
  Aim(2000, 400, -2000, 0.0, 0.3);  // level: stays above the ground to its end
  EXPECT_EQ(gWorld.PickTerrain(320, 240, &out), 1);
  EXPECT_EQ(out.x, sentinel.x);
  EXPECT_EQ(out.y, sentinel.y);
  EXPECT_EQ(out.z, sentinel.z);

  // Without a back buffer, a camera or a cell size there is nothing to pick.
  Aim(2000, 400, -2000, 0.5, 0.3);
  gBackBufferWidth = 0;
  EXPECT_EQ(gWorld.PickTerrain(320, 240, &out), 1);
  gBackBufferWidth = 640;
  gCamera.reset();
  EXPECT_EQ(gWorld.PickTerrain(320, 240, &out), 1);
  EXPECT_EQ(out.y, sentinel.y);
}

TEST_F(PickTest, StraightDownStaysInOneCellAndReadsTheHeightGrid) {
  for (int r = 0; r < 250; ++r)
    for (int c = 0; c < 300; ++c) Word(c, r) = 1000;  // 150 world units everywhere
  Aim(2010, 400, -2010, std::numbers::pi / 2, 0.0);
  Vector3 hit{};
  ASSERT_EQ(gWorld.PickTerrain(320, 240, &hit), 0);
  EXPECT_NEAR(hit.y, 150.0f, 0.5f);
  EXPECT_NEAR(hit.x, 2010.0f, 1.0f);
  EXPECT_NEAR(hit.z, -2010.0f, 1.0f);
}

}  // namespace
