// Map objects in the world: moving and refiling, marking road cells, the
// gathering around the visible cells, and the strip height under a road.
#include <gtest/gtest.h>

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

TEST_F(MapObjectTest, AUnitSelectionNeverNamesAMapObject) {
  Node(100, -100, kMapObjectHouse);
  gWorld.editedMapObject = 1;
  gWorld.SelectUnitsAt(10, 10);  // selects nothing: count 0
  EXPECT_EQ(gWorld.editedMapObject, 0);
  gWorld.selectedCount = 1;  // one unit selected
  EXPECT_EQ(gWorld.editedMapObject, 0) << "the unit count is not an object id";
}

}  // namespace
