#include <gtest/gtest.h>

#include "../world_fixture.h"

namespace {

constexpr float kCell = 40.0f;

class HeightTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    gWorld.AllocateGrids();
  }
  static void SetCode(int column, int row, uint32_t code) {
    Word(column, row) = (Word(column, row) & ~kCellHeightMask) | code;
  }
  // x and d for a point at offsets (fx, dz) inside cell (c, r); HeightAt adds
  // 0.01 to x, which the expectations' tolerance absorbs.
  static float At(int c, int r, float fx, float dz) {
    return gWorld.HeightAt(c * kCell + fx, r * kCell + dz);
  }
  // A chain node filed in the map-object grid.
  static MapObject* Node(float x, float y, float z, int32_t prev) {
    EXPECT_EQ(gWorld.AddMapObject(static_cast<int>(x / kCell), static_cast<int>(-z / kCell)), 1);
    MapObject* node = gWorld.mapObjects[gWorld.mapObjectCount];
    node->kind = kMapObjectRoad;
    node->position = {x, y, z};
    node->prev = prev;
    if (MapObject* before = gWorld.MapObjectById(prev)) before->next = node->id;
    return node;
  }
};

TEST_F(HeightTest, TrianglesFollowTheCellsSplitDiagonal) {
  EXPECT_EQ(At(10, 10, 20, 20), 0.0f);
  SetCode(3, 3, 1000);  // 150 world units at one grid point
  struct Case {
    int c, r;
    float fx, dz, expected;
  };
  const Case cases[] = {
      // Cell (2, 2), even: split (2,2)-(3,3); the point is its far corner.
      {2, 2, 30, 20, 75.0f},
      {2, 2, 20, 30, 75.0f},
      // Cell (2, 3), odd: split (3,3)-(2,4); the point is its top-right corner.
      {2, 3, 30, 5, 112.5f},   // lower triangle: rises along x only
      {2, 3, 30, 20, 75.0f},   // upper triangle: falls toward the far row
      // Cell (3, 2), odd: the point is its bottom-left corner (c, r+1).
      {3, 2, 5, 30, 112.5f},
      // Cell (3, 3), even: the point is its own corner (c, r).
      {3, 3, 0, 0, 150.0f},
      {3, 3, 30, 10, 37.5f},
      {3, 3, 10, 30, 37.5f},
      // A cell without that point stays flat.
      {5, 5, 20, 20, 0.0f},
  };
  for (const Case& k : cases)
    EXPECT_NEAR(At(k.c, k.r, k.fx, k.dz), k.expected, 0.05f) << k.c << "," << k.r << " "
                                                             << k.fx << "," << k.dz;
  // On a column line the point belongs to the cell on its right.
  EXPECT_NEAR(gWorld.HeightAt(3 * kCell, 3 * kCell + 20), 75.0f, 0.05f);
}

TEST_F(HeightTest, EdgesBorrowByLinearIndexAndOutsideReadsZero) {
  const int w = gWorld.GridColumns();
  // Column W-1 takes its right-hand corners from the next row's first points.
  SetCode(0, 8, 1000);
  EXPECT_NEAR(At(w - 1, 7, 30, 5), 93.75f, 0.05f) << "even cell: (0, 8) is its (c+1, r)";
  SetCode(0, 8, 0);
  // Above the first row only the first row's points are in range.
  SetCode(0, 0, 1000);
  EXPECT_NEAR(gWorld.HeightAt(20.0f, -10.0f), 150.0f - 150.0f * 20.01f / 40.0f, 0.05f);
  EXPECT_EQ(gWorld.HeightAt(-5000.0f, 300.0f), 0.0f);
  EXPECT_EQ(gWorld.HeightAt(1.0e30f, 1.0e30f), 0.0f);
  EXPECT_EQ(gWorld.HeightAt(w * kCell * 3, gWorld.GridRows() * kCell * 3), 0.0f);
}

TEST_F(HeightTest, GridPointHeightReadsTheLowBitsOnlyAndZeroOutsideTheGrid) {
  const int w = gWorld.GridColumns(), h = gWorld.GridRows();
  Word(w - 1, h - 1) = 2000 | kCellLand | kCellRoad | (6u << kCellClassShift);
  EXPECT_FLOAT_EQ(GridPointHeight(w - 1, h - 1), 300.0f);
  for (const auto& [c, r] : {std::pair{w, 0}, {0, h}, {-1, 0}, {0, -1}})
    EXPECT_EQ(GridPointHeight(c, r), 0.0f) << c << "," << r;
}

TEST_F(HeightTest, RoadStripsCarryTheirOwnHeight) {
  // A straight road along z = -210 at height 100 rising to 200 at its third node.
  MapObject* a = Node(100, 100, -210, 0);
  MapObject* b = Node(300, 100, -210, a->id);
  MapObject* e = Node(500, 200, -210, b->id);
  Node(700, 200, -210, e->id);
  // The cells under the strip and its bands.
  for (int r = 4; r <= 6; ++r)
    for (int c = 2; c <= 18; ++c) Word(c, r) |= kCellRoad;

  EXPECT_NEAR(gWorld.HeightAt(200, 210), 100.0f, 1e-3f) << "on the flat segment";
  EXPECT_NEAR(gWorld.HeightAt(200, 225), 100.0f, 1e-3f) << "inside the half-width";
  EXPECT_NEAR(gWorld.HeightAt(400, 210), 150.0f, 0.1f) << "half way up the slope";
  // Just outside the strip the band between edge and grid blends down.
  // Just outside the strip the band between edge and grid blends down to the
  // terrain at the next row line on either side.
  EXPECT_NEAR(gWorld.HeightAt(200, 185), 100.0f * 25.0f / 30.0f, 0.1f);
  EXPECT_NEAR(gWorld.HeightAt(200, 235), 50.0f, 0.1f);
  EXPECT_NEAR(gWorld.HeightAt(230, 235), 50.0f, 0.1f);
  // Behind the first node (no predecessor: a square end) the terrain shows.
  EXPECT_EQ(gWorld.HeightAt(90, 210), 0.0f);
  // The last segment's end node has no successor: no strip.
  EXPECT_EQ(gWorld.HeightAt(600, 210), 0.0f);
  // A road cell that no strip covers falls back to the terrain.
  SetCode(2, 12, 400);
  Word(2, 11) |= kCellRoad;
  EXPECT_NEAR(At(2, 11, 0, 39.9f), 60.0f, 0.2f);
}

TEST_F(HeightTest, StripsBendWithMitresAndIgnoreBrokenLinks) {
  // Two segments meeting at a right angle keep their half-width at the corner.
  MapObject* a = Node(100, 50, -400, 0);
  MapObject* b = Node(300, 50, -400, a->id);
  MapObject* c = Node(300, 50, -600, b->id);
  Node(300, 50, -800, c->id);
  float h = -1;
  EXPECT_EQ(a->StripHeightAt(&h, 305, -390), 1) << "inside the mitred corner";
  EXPECT_FLOAT_EQ(h, 50.0f);
  EXPECT_EQ(b->StripHeightAt(&h, 300, -500), 1);

  // A link to a missing or reversed node claims nothing and reads nothing.
  a->next = 999;
  EXPECT_EQ(a->StripHeightAt(&h, 200, -400), 0);
  a->next = b->id;
  MapObject* d = Node(300, 50, -400, 0);  // on top of b: a segment without length
  d->next = b->id;
  EXPECT_EQ(d->StripHeightAt(&h, 300, -400), 0);
}

TEST_F(HeightTest, BandsFanFromTheEdgeToTheGridLine) {
  // An edge at height 100 across columns 2..4, falling through rows 2..8 of
  // column 3 (x 120..160). Its band lies toward larger x and z; the grid is 0.
  const Vector3 start{110, 100, -100}, end{170, 100, -400};
  struct Case {
    float x, z;
    int result;
    float height;
  };
  const Case cases[] = {
      {130, -400, 2, 0},      // the strip side
      {140, -195, 1, 50.0f},  // fans reach the band-side line at height 0
      {150, -260, 1, 25.0f},
      {130, -170, 1, 75.0f},
      {130, -130, 1, 100.0f / 3},  // above the edge's crossing of x = 120
      {159.9f, -300, 1, 0.25f},
      {150, -90, 0, 0},   // a row the edge does not reach in this column
      {250, -90, 0, 0},   // a column the edge does not reach
  };
  for (const Case& c : cases) {
    float h = -1;
    EXPECT_EQ(MapObject::EdgeHeightAt(&h, c.x, c.z, start, end), c.result) << c.x << "," << c.z;
    if (c.result == 1) {
      EXPECT_NEAR(h, c.height, 0.01f) << c.x << "," << c.z;
    }
  }
}

TEST_F(HeightTest, NearWindowHeightsAndShades) {
  gWorld.nearCols = gWorld.nearRows = 10;
  gWorld.AllocateNearWindow();
  gWorld.nearOriginCol = 20;
  gWorld.nearOriginRow = 30;
  gWorld.nearScrollCol = 7;
  gWorld.nearScrollRow = 4;
  // Window point (i, j) lives at ring ((7 + i) mod 10, (4 + j) mod 10).
  gWorld.nearVertices[(7 + 5 - 10) + 10 * (4 + 2)].y = 33.0f;
  Vector3 out{1, 2, 3};
  EXPECT_EQ(gWorld.NearHeightAt(25, 32, &out), 0);
  EXPECT_EQ(out.y, 33.0f);
  EXPECT_EQ(out.x, 1.0f) << "only y is written";
  EXPECT_EQ(gWorld.NearVertexAt(25, 32), &gWorld.nearVertices[2 + 60]);
  EXPECT_EQ(gWorld.NearVertexAt(45, 32), nullptr) << "past the window: no vertex of another row";
  EXPECT_EQ(gWorld.NearVertexAt(25, 55), nullptr);
  // Only the inner window counts.
  for (auto [c, r] : {std::pair{20, 32}, {29, 32}, {25, 30}, {25, 39}, {0, 0}}) {
    out.y = 5;
    EXPECT_EQ(gWorld.NearHeightAt(c, r, &out), 1) << c << "," << r;
    EXPECT_EQ(out.y, 0.0f);
  }
  gCamera->shadeMap[2 * ((7 + 1) + 10 * (4 + 1))] = 250;
  EXPECT_FLOAT_EQ(gWorld.ShadeAt(21, 31), 1.0f);
  gCamera->shadeMap.reset();
  EXPECT_FLOAT_EQ(gWorld.ShadeAt(21, 31), 0.9f);
}

}  // namespace
