// The camera clamp (no house: the terrain rule; on the floor grid: steps,
// stairs, walls) and the floor brush.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>
#include <vector>

#include "frame/input_state.h"
#include "roomview/room_viewer.h"
#include "world/scene_world.h"

namespace {

struct Flags {
  Flags(int freeFlight, int noCollision) : savedFree(gFreeFlight), savedNo(gNoCollision) {
    gFreeFlight = freeFlight, gNoCollision = noCollision;
  }
  ~Flags() { gFreeFlight = savedFree, gNoCollision = savedNo; }
  int savedFree, savedNo;
};

TEST(RoomClamp, FreeFlightOrNoCollisionChangesNothing) {
  for (auto [f, n] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
    Flags flags(f, n);
    float x = 5, y = -300, z = 7;
    EXPECT_EQ(gRoomViewer.ClampCamera(0, 0, 0, &x, &y, &z), 1);
    EXPECT_EQ(y, -300.0f);
  }
}

TEST(RoomClamp, OutsideTheGridTheEyeGlidesTowardItsFloor) {
  Flags flags(0, 0);
  // The terrain here reads 0 (no heights loaded), so the floor is height 14.
  float x = 100, y = 40, z = 100;
  ASSERT_EQ(gRoomViewer.ClampCamera(x, y, z, &x, &y, &z), 1);
  EXPECT_FLOAT_EQ(y, 27.0f);
  ASSERT_EQ(gRoomViewer.ClampCamera(x, y, z, &x, &y, &z), 1);
  EXPECT_FLOAT_EQ(y, 20.5f);
  float low = 0;
  ASSERT_EQ(gRoomViewer.ClampCamera(x, 0, z, &x, &low, &z), 1);
  EXPECT_FLOAT_EQ(low, 7.0f);
  EXPECT_FLOAT_EQ(x, 100.0f);
  EXPECT_FLOAT_EQ(z, 100.0f);
}

// A grid of unit cells from the origin: every cell a floor of code 40 on
// level 0 and no floor on level 1, unless set otherwise.
struct Grid {
  Grid() {
    v.areaGrid.assign(kGridCells, 0xFFFFFF00u | 40u);
    v.cellSize = 1.0f;
    v.origin = {0, 100, 0};
    v.levelHeight = 0.01f;
  }
  void Set(int cx, int cz, uint32_t word) { v.areaGrid[static_cast<size_t>(cz * kGridSize + cx)] = word; }
  uint32_t At(int cx, int cz) const { return v.areaGrid[static_cast<size_t>(cz * kGridSize + cx)]; }
  float Floor(uint32_t code) const { return v.origin.y + v.eyeHeight + code * v.levelHeight; }
  RoomViewer v;
};

TEST(RoomClamp, StepsEaseByATenthOfTheGapAndStopOnTheFloor) {
  Flags flags(0, 0);
  Grid g;
  g.Set(6, 5, 0xFFFFFF00u | 60u);
  float x = 5.5f, y = g.Floor(40), z = 5.5f;
  ASSERT_EQ(g.v.ClampCamera(x, y, z, &x, &y, &z), 1);  // settles in cell (5, 5)
  EXPECT_FLOAT_EQ(y, g.Floor(40));
  // Into the cell of code 60: twenty codes up, a tenth per frame.
  std::vector<float> heights;
  for (int frame = 0; frame < 12; ++frame) {
    float nx = 6.5f, ny = y, nz = 5.5f;
    ASSERT_EQ(g.v.ClampCamera(x, y, z, &nx, &ny, &nz), 1);
    x = nx, y = ny, z = nz;
    heights.push_back(y);
  }
  EXPECT_NEAR(heights[0], g.Floor(40) + 0.02f, 1e-4);
  EXPECT_NEAR(heights[4], g.Floor(40) + 0.1f, 1e-4);
  EXPECT_NEAR(heights[9], g.Floor(60), 1e-4);
  EXPECT_EQ(heights[10], g.Floor(60));  // the last step stops exactly on the floor
  EXPECT_EQ(heights[11], g.Floor(60));
  // And down again.
  for (int frame = 0; frame < 12; ++frame) {
    float nx = 5.5f, ny = y, nz = 5.5f;
    g.v.ClampCamera(x, y, z, &nx, &ny, &nz);
    x = nx, y = ny, z = nz;
  }
  EXPECT_EQ(y, g.Floor(40));
}

TEST(RoomClamp, WallsStairsAndSliding) {
  Flags flags(0, 0);
  struct Case {
    const char* what;
    uint32_t ahead, left, behind;  // the cell moved into, (old x, z), (x, old z)
    int result, level;
    float x, z;
  } cases[] = {
      // A wall ahead with a level-1 floor near the eye: up the stairs.
      {"stairs here", 0xFFFF28FFu, 0xFFFFFF28u, 0xFFFFFF28u, 1, 1, 6.3f, 6.3f},
      // Level-1 floor far above the eye: slide along x instead.
      {"slide x", 0xFFFFC8FFu, 0xFFFFFF28u, 0xFFFFFFFFu, 1, 0, 5.9f, 6.3f},
      {"slide z", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFF28u, 1, 0, 6.3f, 5.9f},
      // Stairs found beside the move: keep the old x and climb.
      {"stairs beside", 0xFFFFFFFFu, 0xFFFF28FFu, 0xFFFFFFFFu, 1, 1, 5.9f, 6.3f},
      {"blocked", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 6.3f, 6.3f},
  };
  // Moves shorter than half a cell: one step of the clamp.
  for (const Case& c : cases) {
    Grid g;
    g.Set(6, 6, c.ahead);
    g.Set(5, 6, c.left);
    g.Set(6, 5, c.behind);
    float y = g.Floor(40);
    float x = 5.9f, z = 5.9f;
    g.v.ClampCamera(x, y, z, &x, &y, &z);
    float nx = 6.3f, ny = y, nz = 6.3f;
    EXPECT_EQ(g.v.ClampCamera(x, y, z, &nx, &ny, &nz), c.result) << c.what;
    EXPECT_EQ(g.v.level, c.level) << c.what;
    if (c.result) {
      EXPECT_EQ(nx, c.x) << c.what;
      EXPECT_EQ(nz, c.z) << c.what;
    }
  }
  // A longer move goes in steps: it comes up to the wall, then slides along
  // it; blocked on both sides, it stops at the wall rather than staying put.
  {
    Grid g;
    g.Set(6, 6, 0xFFFFFFFFu);
    g.Set(6, 5, 0xFFFFFFFFu);
    float y = g.Floor(40), x = 5.1f, z = 5.5f;
    float nx = 6.7f, ny = y, nz = 6.7f;
    ASSERT_EQ(g.v.ClampCamera(x, y, z, &nx, &ny, &nz), 1);
    EXPECT_GT(nx, 5.5f);  // further than the single step's old x
    EXPECT_LT(nx, 6.0f);  // but not into the wall
    EXPECT_NEAR(nz, 6.7f, 1e-4);
    g.Set(5, 6, 0xFFFFFFFFu);
    x = 5.1f, z = 5.1f, nx = 6.7f, nz = 6.7f;
    ASSERT_EQ(g.v.ClampCamera(x, y, z, &nx, &ny, &nz), 1);
    EXPECT_GT(nx, 5.5f);
    EXPECT_LT(nx, 6.0f);
    EXPECT_LT(nz, 6.0f);
  }
}

TEST(RoomClamp, CellsAndTheGridEdge) {
  Flags flags(0, 0);
  Grid g;
  int cx = -1, cz = -1;
  // Just below the corner counts as cell 0 (truncation toward zero).
  ASSERT_TRUE(g.v.CellOf(-0.5f, -0.9f, &cx, &cz));
  EXPECT_EQ(cx, 0);
  EXPECT_EQ(cz, 0);
  EXPECT_FALSE(g.v.CellOf(-1.0f, 0.5f, &cx, &cz));
  EXPECT_FALSE(g.v.CellOf(150.0f, 0.5f, &cx, &cz));
  EXPECT_FALSE(g.v.CellOf(NAN, 0.5f, &cx, &cz));
  EXPECT_FALSE(g.v.CellOf(1e30f, 0.5f, &cx, &cz));
  // Beyond the grid the terrain rule applies (terrain 0 here: floor 14).
  float x = 200, y = 40, z = 5;
  ASSERT_EQ(g.v.ClampCamera(x, y, z, &x, &y, &z), 1);
  EXPECT_FLOAT_EQ(y, 27.0f);
  // A wall whose side cell lies off the grid lets the move through.
  g.Set(0, 5, 0xFFFFFFFFu);
  float nx = 0.5f, ny = g.Floor(40), nz = 5.5f;
  EXPECT_EQ(g.v.ClampCamera(-3.0f, ny, 5.5f, &nx, &ny, &nz), 1);
}

// A walker at full walking speed (20 units a second, Shift held) wanders for
// a minute in the left half of a closed box on the demo house's grid (140
// cells over 10 units): outer walls 3 cells thick, a wall of 2 cells (0.14
// units, thinner than one frame's move at 60 fps) between the halves. At
// any frame rate it stays in its half, and it does come up to that wall.
TEST(RoomClamp, WallsHoldAtAnyFrameRate) {
  Flags flags(0, 0);
  constexpr int kLo = 20, kHi = 120, kInner = 70;  // the box's cells, the inner wall's first column
  RoomViewer v;
  v.cellSize = 10.0f / 140.0f;
  v.areaGrid.assign(kGridCells, 0xFFFFFF00u);  // floors of code 0, no level 1
  auto wall = [&](int c, int r) { v.areaGrid[static_cast<size_t>(r * kGridSize + c)] = 0xFFFFFFFFu; };
  for (int i = kLo; i < kHi; ++i)
    for (int t = 0; t < 3; ++t) wall(kLo + t, i), wall(kHi - 1 - t, i), wall(i, kLo + t), wall(i, kHi - 1 - t);
  for (int r = kLo; r < kHi; ++r) wall(kInner, r), wall(kInner + 1, r);
  // The walker's half: the floor cells reachable from its start, corners included.
  const int startC = 45, startR = 70;
  std::vector<bool> half(kGridCells, false);
  std::deque<std::pair<int, int>> open{{startC, startR}};
  half[startR * kGridSize + startC] = true;
  while (!open.empty()) {
    const auto [c, r] = open.front();
    open.pop_front();
    for (int dc = -1; dc <= 1; ++dc)
      for (int dr = -1; dr <= 1; ++dr) {
        const int nc = c + dc, nr = r + dr;
        const size_t i = static_cast<size_t>(nr * kGridSize + nc);
        if (nc < 0 || nr < 0 || nc >= kGridSize || nr >= kGridSize || half[i] || (v.areaGrid[i] & 0xFF) == 255)
          continue;
        half[i] = true;
        open.push_back({nc, nr});
      }
  }
  ASSERT_FALSE(half[70 * kGridSize + 90]);  // the other half is closed off

  for (const int fps : {5, 15, 30, 60}) {
    SCOPED_TRACE(fps);
    const float step = 20.0f / static_cast<float>(fps);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    float x = (startC + 0.5f) * v.cellSize, z = (startR + 0.5f) * v.cellSize, y = 1.2f;
    float heading = angle(random), nearest = 1e9f;
    for (int frame = 0; frame < 60 * fps; ++frame) {
      if (frame % (fps / 5 + 1) == 0) heading = angle(random);  // a new way every 0.2 s or so
      float nx = x + step * std::cos(heading), ny = y, nz = z + step * std::sin(heading);
      if (v.ClampCamera(x, y, z, &nx, &ny, &nz) == 0) {
        heading = angle(random);
        continue;
      }
      x = nx, y = ny, z = nz;
      int c = -1, r = -1;
      ASSERT_TRUE(v.CellOf(x, z, &c, &r));
      ASSERT_TRUE(half[static_cast<size_t>(r * kGridSize + c)])
          << "frame " << frame << " ended in cell " << c << "," << r << " beyond a wall";
      nearest = std::min(nearest, kInner * v.cellSize - x);
    }
    EXPECT_LT(nearest, 3 * v.cellSize);  // it walked up to the thin wall
  }
}

TEST(FloorBrush, PaintsTheCellsUnderItWithinItsCap) {
  Flags flags(0, 0);
  const int savedR = gWorld.editRadius, savedH = gWorld.editHeight, savedM = gEditOptionM1;
  struct Case {
    const char* what;
    int size, level, code, brushMode;
    bool held;
    int c0, c1;            // columns (and rows) edited
    uint32_t before, after;
  } cases[] = {
      {"size 1", 1, 0, 7, 1, true, 10, 10, 0x44332211u, 0x44332207u},
      {"size 4 starts two before", 4, 0, 7, 1, true, 8, 11, 0x44332211u, 0x44332207u},
      {"level 3 keeps the other bytes", 1, 3, 200, 1, true, 10, 10, 0x44332211u, 0xC8332211u},
      {"code clamped", 1, 1, 999, 1, true, 10, 10, 0x44332211u, 0x4433FF11u},
      {"level 5 walls every level", 1, 5, 7, 1, true, 10, 10, 0x44332211u, 0xFFFFFFFFu},
      {"wall mode on level 5", 1, 5, 7, 4, true, 10, 10, 0x44332211u, 0x4433FF11u},
      {"button up: preview only", 1, 0, 7, 1, false, 10, 10, 0x44332211u, 0x44332211u},
  };
  for (const Case& c : cases) {
    Grid g;
    g.v.areaGrid.assign(kGridCells, c.before);
    g.v.brushMode = c.brushMode;
    gWorld.editRadius = c.size, gWorld.editHeight = c.level, gEditOptionM1 = c.code;
    gInput.editTool = 0;
    gInput.leftButtonDown = c.held ? 1 : 0;
    ASSERT_EQ(g.v.EditFloor(10.5f, -10.5f), 0) << c.what;
    for (int cz = 6; cz < 15; ++cz)
      for (int cx = 6; cx < 15; ++cx) {
        const bool in = cx >= c.c0 && cx <= c.c1 && cz >= c.c0 && cz <= c.c1;
        EXPECT_EQ(g.At(cx, cz), in ? c.after : c.before) << c.what << " " << cx << "," << cz;
      }
    const int cells = (c.c1 - c.c0 + 1) * (c.c1 - c.c0 + 1);
    EXPECT_EQ(g.v.floorVertexCount, c.code < 255 ? 4 * cells : 0) << c.what;
  }
  // Any editor tool but 0 leaves the brush off.
  Grid g;
  gInput.editTool = 3;
  EXPECT_EQ(g.v.EditFloor(10.5f, -10.5f), 1);
  gInput.editTool = 0;
  // A huge brush is capped: its quads fit the floor buffers.
  gWorld.editRadius = 100000, gWorld.editHeight = 0, gEditOptionM1 = 3;
  gInput.leftButtonDown = 1;
  ASSERT_EQ(g.v.EditFloor(75.0f, -75.0f), 0);
  EXPECT_EQ(g.v.floorVertexCount, 4 * kMaxBrushSize * kMaxBrushSize);
  EXPECT_EQ(g.At(75 - kMaxBrushSize / 2, 75 - kMaxBrushSize / 2) & 0xFF, 3u);
  EXPECT_EQ(g.At(75 - kMaxBrushSize / 2 - 1, 75) & 0xFF, 40u);
  // At the grid's corner only the cells on the grid change.
  Grid corner;
  gWorld.editRadius = 6;
  ASSERT_EQ(corner.v.EditFloor(0.5f, -0.5f), 0);
  EXPECT_EQ(corner.At(0, 0) & 0xFF, 3u);
  EXPECT_EQ(corner.At(3, 3) & 0xFF, 40u);
  gInput = InputState();
  gWorld.editRadius = savedR, gWorld.editHeight = savedH, gEditOptionM1 = savedM;
}

}  // namespace
