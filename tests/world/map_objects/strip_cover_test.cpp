// Which grid cells the strips of a frame cover whole, and what the terrain
// then leaves out: never a cell that no drawn strip covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "roomview/room_viewer.h"
#include "tests/world/world_fixture.h"
#include "world/map_object_geometry.h"
#include "world/strip_cover.h"

namespace {

TEST(StripCover, ACellIsCoveredOnlyWhenTrianglesFillItWhole) {
  StripCover cover;
  cover.Reset(10, 20, 5, 5, 40.0f);
  // Cell (11, 21) spans x 440..480, z -880..-840: two triangles fill it,
  // from either winding.
  cover.AddTriangle(440, -880, 480, -880, 480, -840);
  EXPECT_FALSE(cover.Covers(11, 21)) << "half a cell";
  cover.AddTriangle(440, -880, 440, -840, 480, -840);
  EXPECT_TRUE(cover.Covers(11, 21));
  // Two triangles over cells (12, 21) and (13, 21); two over (14, 21) that
  // leave a wedge at its far corner; and over (12, 22) a side split at a
  // point a float's rounding off the line, which leaves only a sliver.
  cover.AddTriangle(480, -880, 560, -880, 480, -840);
  cover.AddTriangle(560, -880, 560, -840, 480, -840);
  cover.AddTriangle(560, -880, 600, -880, 600, -843);
  cover.AddTriangle(560, -880, 600, -843, 560, -840);
  EXPECT_TRUE(cover.Covers(12, 21));
  EXPECT_TRUE(cover.Covers(13, 21));
  EXPECT_FALSE(cover.Covers(14, 21)) << "a wedge 40 x 3 is open";
  cover.AddTriangle(480, -920, 520, -920, 480, -880);
  cover.AddTriangle(520, -920, 500.00003f, -899.99997f, 520, -880);
  cover.AddTriangle(500.00003f, -899.99997f, 480, -880, 520, -880);
  EXPECT_TRUE(cover.Covers(12, 22));
  // Cells outside the window are never covered, however large the triangle.
  cover.AddTriangle(-1e5f, 1e5f, 1e5f, 1e5f, 0, -1e5f);
  EXPECT_TRUE(cover.Covers(14, 24));
  EXPECT_FALSE(cover.Covers(15, 24));
  EXPECT_FALSE(cover.Covers(9, 22));
  EXPECT_FALSE(cover.Covers(12, 25));
  // A reset forgets everything; a flat triangle covers nothing.
  cover.Reset(10, 20, 5, 5, 40.0f);
  cover.AddTriangle(440, -880, 480, -840, 460, -860);
  EXPECT_FALSE(cover.Covers(11, 21));
}

class StripCoverWorld : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    gWorld.AllocateGrids();
    gGridColumns = gWorld.GridColumns(), gGridRows = gWorld.GridRows();
    for (int c = 0; c < gWorld.GridColumns(); ++c)
      for (int r = 0; r < gWorld.GridRows(); ++r) Word(c, r) = kCellLand | 100;
    // A flat 40 x 40 near window at the grid's corner: strips are drawn
    // with both ends in cells 4 .. 35.
    gWorld.nearCols = gWorld.nearRows = 40;
    gWorld.AllocateNearWindow();
    const float s = gWorld.cellSize;
    for (int c = 0; c < 40; ++c)
      for (int r = 0; r < 40; ++r) {
        NearVertex* v = gWorld.NearVertexAt(c, r);
        v->x = c * s, v->z = -r * s, v->y = 15.0f;
        v->nx = v->nz = 0, v->ny = 1;
        v->colour = 0xFFFFFFFFu;
      }
    // No camera: the map-object pass gathers from the whole grid.
    gCamera.reset();
    gWorld.visibleMinCol = gWorld.visibleMinRow = 0;
    gWorld.visibleMaxCol = gWorld.GridColumns() - 1;
    gWorld.visibleMaxRow = gWorld.GridRows() - 1;
    gRoomViewer.modelCount = 10;  // so the editor offers rails and fire walls
  }
  void TearDown() override {
    gRoomViewer.modelCount = 0;
    gGridColumns = gGridRows = 0;
    gWorld.editHeight = 10;
    gWorld.editRadius = 1;
    WorldTest::TearDown();
  }
  // A chain of the given kind through the points, placed as the editor does.
  static void Chain(int kind, std::initializer_list<std::pair<float, float>> points) {
    gWorld.editRadius = kind;
    gWorld.editHeight = 0;
    for (auto [x, z] : points) {
      ASSERT_EQ(gWorld.PlaceMapObject(x, z), 1) << x << ", " << z;
      gWorld.editHeight = 1;
    }
  }
  // Whether the strips the map-object pass draws cover cell (c, r), tested
  // at 41 x 41 points against every triangle they draw.
  static bool DrawnStripsCover(int column, int row) {
    std::vector<MapObject*> gathered;
    gathered.reserve(SceneWorld::kVisibleCapacity);
    gWorld.GatherMapObjects(&gathered);
    static StripSegment g;
    const float s = gWorld.cellSize;
    constexpr int kPoints = 41;
    std::vector<bool> hit(kPoints * kPoints, false);
    for (const MapObject* o : gathered) {
      if (o->kind < kMapObjectRoadAlias || o->kind > kMapObjectRail || !o->BuildDrawnStrip(&g))
        continue;
      for (int t = 0; t + 2 < g.indexCount; t += 3) {
        const StripVertex& a = g.vertices[g.indices[t]];
        const StripVertex& b = g.vertices[g.indices[t + 1]];
        const StripVertex& c = g.vertices[g.indices[t + 2]];
        const float det = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
        if (std::fabs(det) < 1e-6f) continue;
        for (int i = 0; i < kPoints; ++i)
          for (int j = 0; j < kPoints; ++j) {
            const float x = (column + (i + 0.5f) / kPoints) * s;
            const float z = -(row + (j + 0.5f) / kPoints) * s;
            const float w1 = ((x - a.x) * (c.z - a.z) - (c.x - a.x) * (z - a.z)) / det;
            const float w2 = ((b.x - a.x) * (z - a.z) - (x - a.x) * (b.z - a.z)) / det;
            if (w1 >= -1e-5f && w2 >= -1e-5f && 1 - w1 - w2 >= -1e-5f) hit[i * kPoints + j] = true;
          }
      }
    }
    return std::find(hit.begin(), hit.end(), false) == hit.end();
  }
};

TEST_F(StripCoverWorld, FireChainsAndLongSegmentsLeaveNoCellUndrawn) {
  // A six-node fire chain (its middle segments mark road cells, it draws no
  // strip), a road whose long third segment runs out of the near window,
  // and a road with a segment long enough to fill a strip's room.
  Chain(kMapObjectFire, {{300, -300}, {420, -300}, {540, -320}, {660, -300}, {780, -300}, {900, -300}});
  Chain(kMapObjectRoad, {{220, -700}, {420, -700}, {900, -720}, {1300, -700}, {2000, -700}, {2300, -700}});
  Chain(kMapObjectRail, {{200, -1000}, {230, -1100}, {1380, -1380}, {1400, -1200}, {1300, -1100}});
  int fireCells = 0, roadCells = 0, leftOut = 0;
  gWorld.PlanStripCover();
  for (int c = 0; c < gWorld.GridColumns(); ++c)
    for (int r = 0; r < gWorld.GridRows(); ++r) {
      if (!(Word(c, r) & kCellRoad)) continue;
      ++roadCells;
      if (r >= 6 && r <= 9) ++fireCells;
      if (!gWorld.StripsReach(c, r)) continue;
      ++leftOut;
      SCOPED_TRACE(testing::Message() << "cell " << c << ", " << r);
      EXPECT_TRUE(DrawnStripsCover(c, r)) << "left out with no strip over all of it";
      EXPECT_FALSE(r >= 6 && r <= 9) << "a fire chain's cell";
    }
  EXPECT_GT(fireCells, 6) << "the fire chain marks road cells";
  EXPECT_GT(leftOut, 20) << "the drawn roads still claim their cells";
  EXPECT_GT(roadCells, leftOut + 20) << "out of the window, the road is ground";
  // No cell past the window's strip area is ever left out.
  for (int c = 36; c < gWorld.GridColumns(); ++c)
    for (int r = 0; r < gWorld.GridRows(); ++r) EXPECT_FALSE(gWorld.StripsReach(c, r)) << c << ", " << r;
}

}  // namespace
