// Map objects in the world: moving and refiling, marking road cells, the
// gathering around the visible cells, and the strip height under a road.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/world/world_fixture.h"
#include "world/map_object_geometry.h"

namespace {

class MapObjectTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    gWorld.AllocateGrids();
  }
  // A node at (x, z) of the given kind, filed under its cell.
  MapObject* Node(float x, float z, int kind, int prev = 0) {
    EXPECT_EQ(gWorld.AddMapObject(static_cast<int>(x / 40), static_cast<int>(-z / 40)), 1);
    MapObject* o = gWorld.MapObjectById(gWorld.mapObjectCount);
    o->position = {x, 0, z};
    o->kind = kind;
    o->prev = prev;
    if (MapObject* p = gWorld.MapObjectById(prev)) p->next = o->id;
    return o;
  }
  static bool Filed(int column, int row, int id) {
    std::vector<MapObject*> found;
    found.reserve(100);
    gWorld.visibleMinCol = gWorld.visibleMaxCol = column;
    gWorld.visibleMinRow = gWorld.visibleMaxRow = row;
    gWorld.GatherMapObjects(&found);
    for (MapObject* o : found)
      if (o->id == id) return true;
    return false;
  }
};

TEST_F(MapObjectTest, MoveToRefilesAcrossBucketsAndLimitsRotation) {
  MapObject* o = Node(100, -100, kMapObjectHouse);
  EXPECT_EQ(o->MoveTo(120, 5, -110, 150.0f), 1);
  EXPECT_FLOAT_EQ(o->rotation, 0.0f);
  EXPECT_EQ(o->MoveTo(120, 5, -110, -10.0f), 1);
  EXPECT_FLOAT_EQ(o->rotation, -10.0f);
  // Ten buckets over: filed under the new bucket only.
  EXPECT_EQ(o->MoveTo(4100, 5, -4100, 3.0f), 1);
  EXPECT_EQ(o->position.x, 4100.0f);
  EXPECT_EQ(gWorld.mapObjectBuckets[10 + 10 * gWorld.bucketCols], o->id);
  EXPECT_EQ(gWorld.mapObjectBuckets[0], 0);
  // Outside the grid the add fails: refused, still filed where it was.
  EXPECT_EQ(o->MoveTo(-500000, 0, 0, 0), 0);
  EXPECT_EQ(o->position.x, 4100.0f);
  EXPECT_EQ(gWorld.mapObjectBuckets[10 + 10 * gWorld.bucketCols], o->id);
}

TEST_F(MapObjectTest, GatherTakesOneBucketOfMargin) {
  MapObject* near = Node(15 * 40, -15 * 40, kMapObjectRoad);  // bucket (1, 1)
  MapObject* far = Node(35 * 40, -5 * 40, kMapObjectRoad);    // bucket (3, 0)
  EXPECT_TRUE(Filed(5, 5, near->id)) << "bucket (0, 0) plus margin reaches (1, 1)";
  EXPECT_FALSE(Filed(5, 5, far->id));
  EXPECT_TRUE(Filed(25, 5, far->id));
}

TEST_F(MapObjectTest, MarkStripCellsNeedsBothNeighboursAndMarksTheWholeWidth) {
  gWorld.nearCols = gWorld.nearRows = 0;
  MapObject* a = Node(100, -400, kMapObjectRoad);
  MapObject* b = Node(300, -400, kMapObjectRoad, a->id);
  b->MarkStripCells();  // no successor yet
  for (int c = 0; c < 20; ++c)
    for (int r = 0; r < 20; ++r) ASSERT_FALSE(Word(c, r) & kCellRoad);
  MapObject* c = Node(500, -400, kMapObjectRoad, b->id);
  Node(700, -400, kMapObjectRoad, c->id);
  b->MarkStripCells();
  // From x 300 to 500, z from -420 to -380: rows 9..10, columns 7..12.
  for (int col = 8; col <= 11; ++col) {
    EXPECT_TRUE(Word(col, 9) & kCellRoad) << col;
    EXPECT_TRUE(Word(col, 10) & kCellRoad) << col;
    EXPECT_FALSE(Word(col, 8) & kCellRoad) << col;
    EXPECT_FALSE(Word(col, 11) & kCellRoad) << col;
  }
  EXPECT_FALSE(Word(5, 10) & kCellRoad) << "the first segment is not marked";
}

TEST_F(MapObjectTest, HeightOverAMarkedRoadIsTheStripsOwn) {
  // Nodes at heights that differ from the (zero) terrain: the height query
  // over the road reads the strip the pass draws there.
  MapObject* a = Node(100, -400, kMapObjectRoad);
  MapObject* b = Node(300, -400, kMapObjectRoad, a->id);
  MapObject* c = Node(500, -400, kMapObjectRoad, b->id);
  MapObject* d = Node(700, -400, kMapObjectRoad, c->id);
  a->position.y = 2, b->position.y = 4, c->position.y = 8, d->position.y = 8;
  b->MarkStripCells();
  StripSegment s;
  ASSERT_TRUE(BuildStripSegment(&a->position, b->position, c->position, &d->position, 40, {}, &s));
  for (float t : {0.25f, 0.5f, 0.75f}) {
    for (int side : {1, 2}) {  // the half offsets, inside the strip
      const StripVertex& p = s.vertices[side];
      const StripVertex& q = s.vertices[4 + side];
      const float x = p.x + (q.x - p.x) * t, z = p.z + (q.z - p.z) * t;
      EXPECT_NEAR(gWorld.HeightAt(x, -z), p.y + (q.y - p.y) * t, 1e-3) << t << " " << side;
    }
  }
}

TEST_F(MapObjectTest, HeightOverTheGroundPatchIsThePatchAsDrawn) {
  // Hilly ground, a chain with a bend and a slope: every triangle of the
  // ground patch the strip pass draws lies where the height query says the
  // ground is.
  for (int c = 0; c < gWorld.GridColumns(); ++c)
    for (int r = 0; r < gWorld.GridRows(); ++r)
      Word(c, r) = static_cast<uint32_t>(200 + 37 * ((c * 7 + r * 3) % 11)) | kCellLand;
  // The chain's course after f is chosen so that the patch adds no closing
  // triangle at b: the height query's bands end at the strip's corners, the
  // closing triangles lie beyond them (the geometry tests check those).
  struct Chain {
    Vector3 p, a, b, f;
    const Vector3* g;
  };
  const Vector3 g1{840, 0, -750}, g2{50, 0, -150};
  const Chain chains[] = {
      {{130, 9, -410}, {330, 12, -395}, {560, 30, -470}, {700, 25, -610}, &g1},   // toward +x, -z
      {{700, 5, -300}, {560, 9, -330}, {350, 40, -250}, {200, 20, -200}, &g2},    // toward -x, +z
      {{400, 20, -200}, {410, 20, -380}, {395, 26, -590}, {380, 20, -760}, nullptr},  // nearly along -z
  };
  for (const Chain& ch : chains) {
    gWorld.FreeMapObjects();
    for (int c = 0; c < gWorld.GridColumns(); ++c)
      for (int r = 0; r < gWorld.GridRows(); ++r) Word(c, r) &= ~kCellRoad;
    MapObject* p = Node(ch.p.x, ch.p.z, kMapObjectRoad);
    MapObject* a = Node(ch.a.x, ch.a.z, kMapObjectRoad, p->id);
    MapObject* b = Node(ch.b.x, ch.b.z, kMapObjectRoad, a->id);
    MapObject* f = Node(ch.f.x, ch.f.z, kMapObjectRoad, b->id);
    p->position.y = ch.p.y, a->position.y = ch.a.y, b->position.y = ch.b.y, f->position.y = ch.f.y;
    a->MarkStripCells();
    p->next = 0;  // the segment before keeps out of the way: this one alone claims the ground
    const GridCornerLookup corner = [](int column, int row, StripVertex* out) {
      out->x = static_cast<float>(column) * 40.0f;
      out->z = -static_cast<float>(row) * 40.0f;
      out->y = gWorld.GridHeight(column, row);
      out->nx = out->nz = 0, out->ny = 1, out->colour = 0xFFFFFFFF;
      return true;
    };
    StripSegment s;
    ASSERT_TRUE(BuildStripSegment(&p->position, a->position, b->position, &f->position, 40, {}, &s,
                                  &corner, ch.g));
    ASSERT_GT(s.indexCount, StripSegment::kCrossIndices + 18) << "a patch along both edges";
    int checked = 0;
    for (int i = StripSegment::kCrossIndices; i + 2 < s.indexCount; i += 3) {
      const StripVertex& v0 = s.vertices[s.indices[i]];
      const StripVertex& v1 = s.vertices[s.indices[i + 1]];
      const StripVertex& v2 = s.vertices[s.indices[i + 2]];
      const float area = (v1.x - v0.x) * (v2.z - v0.z) - (v1.z - v0.z) * (v2.x - v0.x);
      EXPECT_LE(area, 0.0f) << "faces up, like the strip";
      if (std::fabs(area) < 1.0f) continue;  // a sliver along a grid line
      // Points inside the triangle: its centroid and toward each corner.
      for (float w0 : {1.0f / 3, 0.6f, 0.2f}) {
        const float w1 = (1 - w0) / 2, w2 = (1 - w0) / 2;
        const float x = w0 * v0.x + w1 * v1.x + w2 * v2.x;
        const float z = w0 * v0.z + w1 * v1.z + w2 * v2.z;
        const float y = w0 * v0.y + w1 * v1.y + w2 * v2.y;
        EXPECT_NEAR(gWorld.HeightAt(x, -z), y, 0.02f) << "at " << x << ", " << z;
        ++checked;
      }
    }
    EXPECT_GT(checked, 30);
  }
}

TEST_F(MapObjectTest, PatchCornersTakeTheGroundsSlopeWhereTheWindowHasNoNormal) {
  // A 6 x 6 near window at (10, 20) over the plane y = 0.5 x - 0.25 z.
  gWorld.nearCols = gWorld.nearRows = 6;
  gWorld.nearOriginCol = 10, gWorld.nearOriginRow = 20;
  gWorld.AllocateNearWindow();
  const float s = gWorld.cellSize;
  for (int c = 10; c < 16; ++c)
    for (int r = 20; r < 26; ++r) {
      NearVertex* v = gWorld.NearVertexAt(c, r);
      v->x = c * s, v->z = -r * s, v->y = 0.5f * v->x - 0.25f * v->z;
      v->nx = v->ny = v->nz = 0;
      v->colour = 0xFF112233u;
    }
  const float n = std::sqrt(0.25f + 1.0f + 0.0625f);
  // Inside, and on the window's edges and corner (one-sided differences).
  for (auto [c, r] : {std::pair{12, 22}, std::pair{10, 23}, std::pair{15, 25}}) {
    SCOPED_TRACE(testing::Message() << c << ", " << r);
    StripVertex got{};
    ASSERT_TRUE(NearWindowCorner(gWorld, c, r, &got));
    EXPECT_FLOAT_EQ(got.y, 0.5f * c * s + 0.25f * r * s);
    EXPECT_EQ(got.colour, 0xFF112233u);
    EXPECT_NEAR(got.nx, -0.5f / n, 1e-5f);
    EXPECT_NEAR(got.ny, 1.0f / n, 1e-5f);
    EXPECT_NEAR(got.nz, 0.25f / n, 1e-5f);
  }
  // A normal the brush worked out is kept; outside the window there is no corner.
  gWorld.NearVertexAt(13, 23)->ny = 1.0f;
  StripVertex got{};
  ASSERT_TRUE(NearWindowCorner(gWorld, 13, 23, &got));
  EXPECT_EQ(got.nx, 0.0f);
  EXPECT_EQ(got.ny, 1.0f);
  EXPECT_FALSE(NearWindowCorner(gWorld, 16, 23, &got));
  EXPECT_FALSE(NearWindowCorner(gWorld, 12, 19, &got));
}

TEST_F(MapObjectTest, AUnitSelectionNeverNamesAMapObject) {
  Node(100, -100, kMapObjectHouse);
  gWorld.editedMapObject = 1;
  gWorld.SelectUnitsAt(10, 10);  // selects nothing: count 0
  EXPECT_EQ(gWorld.editedMapObject, 0);
  gWorld.selectedCount = 1;  // one unit selected
  EXPECT_EQ(gWorld.editedMapObject, 0) << "the unit count is not an object id";
}

}  // namespace
