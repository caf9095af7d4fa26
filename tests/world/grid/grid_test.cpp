#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <utility>

#include "../world_fixture.h"

namespace {

int32_t Link(int32_t offset) { return SceneWorld::kLink | offset; }

TEST_F(WorldTest, AllocatedPoolsHaveTheirCapacitiesAndFreeStacks) {
  EXPECT_EQ(gWorld.unitCellTableCapacity, 1000);
  EXPECT_EQ(gWorld.unitListCapacity, 5000);
  EXPECT_EQ(gWorld.decorationCellTableCapacity, 1000);
  EXPECT_EQ(gWorld.decorationListCapacity, 5000);
  EXPECT_EQ(gWorld.maxIdsPerList, 65);
  EXPECT_EQ(gWorld.unitCapacity, 10000);
  EXPECT_EQ(gWorld.mapObjectCapacity, 10000);

  uint32_t* grid = gWorld.AllocateGrids();
  ASSERT_EQ(grid, gHeightGrid);
  EXPECT_EQ(gWorld.GridColumns(), 300);
  EXPECT_EQ(gWorld.GridRows(), 250);
  EXPECT_EQ(gWorld.unitBuckets.size(), 750u);
  EXPECT_EQ(gWorld.unitCellTables.size(), 1000u * 100);
  EXPECT_EQ(gWorld.unitLists.size(), 5000u * 66);
  EXPECT_EQ(gWorld.mapObjectLists.size(), 5000u * 66);
  EXPECT_EQ(gWorld.visibleUnits.size(), 10000u);
  // Slot 0 is on top; the last slot is never handed out.
  const auto& tables = gWorld.unitCellTableFree;
  EXPECT_EQ(tables[0], 1000);
  EXPECT_EQ(tables[999], 0);
  EXPECT_EQ(tables[1], 998 * 100);
  EXPECT_EQ(gWorld.unitListFree[4999], 0);
  EXPECT_EQ(gWorld.unitListFree[4998], 66);

  // A second scene in the same process starts from empty grids.
  ASSERT_EQ(gWorld.SpawnUnit(3, 3, 0, "f16"), 1);
  gWorld.AllocateGrids();
  EXPECT_EQ(gWorld.unitCount, 0);
  EXPECT_EQ(TestUnit::live, 0);
  EXPECT_EQ(gWorld.unitBuckets[0], 0);
}

TEST_F(WorldTest, UnitsSplitBucketsIntoCellsAndLists) {
  gWorld.AllocateGrids();
  ASSERT_EQ(gWorld.SpawnUnit(12, 13, 0, "a"), 1);  // bucket (1, 1), cell 32
  const int bucket = 1 + 1 * 30;
  EXPECT_EQ(gWorld.unitBuckets[bucket], 1);
  EXPECT_EQ(gWorld.units[1]->cellColumn, 12);

  ASSERT_EQ(gWorld.SpawnUnit(15, 17, 0, "b"), 1);  // same bucket, cell 75
  EXPECT_EQ(gWorld.unitBuckets[bucket], Link(0)) << "the first cell table is slot 0";
  EXPECT_EQ(gWorld.unitCellTables[32], 1);
  EXPECT_EQ(gWorld.unitCellTables[75], 2);
  EXPECT_EQ(gWorld.unitCellTableCounts[0], 2);

  ASSERT_EQ(gWorld.SpawnUnit(15, 17, 0, "c"), 1);  // into cell 75 beside unit 2
  EXPECT_EQ(gWorld.unitCellTables[75], Link(0)) << "the first list is slot 0";
  EXPECT_EQ(gWorld.unitLists[0], 2);
  EXPECT_EQ(gWorld.unitLists[1], 2);
  EXPECT_EQ(gWorld.unitLists[2], 3);
  EXPECT_EQ(gWorld.unitCellTableCounts[0], 3);

  // Outside the grid a unit is made but filed nowhere; adds there are ignored.
  ASSERT_EQ(gWorld.SpawnUnit(-1, 5, 0, "d"), 1);
  EXPECT_EQ(gWorld.unitCount, 4);
  EXPECT_EQ(gWorld.GridAddUnit(300, 0, 4), 1);
  EXPECT_EQ(gWorld.GridAddUnit(5, 5, 0), 1);
  EXPECT_EQ(gWorld.GridAddUnit(5, 5, 99), 1) << "no such unit";
  EXPECT_EQ(gWorld.GridRemoveUnit(5, 250, 4), 1);
  EXPECT_EQ(gWorld.unitBuckets[0], 0);

  // A unit moving into a split bucket.
  EXPECT_EQ(gWorld.GridAddUnit(18, 11, 4), 1);
  EXPECT_EQ(gWorld.unitCellTables[18], 4);
  EXPECT_EQ(gWorld.unitCellTableCounts[0], 4);
}

TEST_F(WorldTest, SixtySixthIdInOneCellIsRefused) {
  gWorld.AllocateGrids();
  for (int i = 0; i < 65; ++i) ASSERT_EQ(gWorld.SpawnUnit(7, 7, 0, "a"), 1) << i;
  const int32_t cell = gWorld.unitCellTables[77];
  ASSERT_LT(cell, 0);
  const int32_t* list = &gWorld.unitLists[cell & 0x7FFFFFFF];
  EXPECT_EQ(list[0], 65);

  EXPECT_EQ(gWorld.SpawnUnit(7, 7, 0, "a"), 0);
  EXPECT_EQ(gWorld.unitCount, 65) << "the spawn is undone";
  EXPECT_EQ(gWorld.units[66], nullptr);
  EXPECT_EQ(TestUnit::live, 65) << "the refused unit is destroyed";
  EXPECT_EQ(list[0], 65);
  EXPECT_EQ(list[65], 65);

  // An existing unit moved into the full cell is refused as well.
  ASSERT_EQ(gWorld.SpawnUnit(100, 100, 0, "b"), 1);
  EXPECT_EQ(gWorld.GridAddUnit(7, 7, 66), 0);
  EXPECT_EQ(list[0], 65);
  EXPECT_EQ(gWorld.unitCellTableCounts[0], 65);
}

TEST_F(WorldTest, RemovingCollapsesBucketsAndReturnsSlots) {
  gWorld.AllocateGrids();
  const int tablesFree = FreeSlots(gWorld.unitCellTableFree);
  const int listsFree = FreeSlots(gWorld.unitListFree);

  // Two units in one cell: removing one puts the other back in the bucket word.
  ASSERT_EQ(gWorld.SpawnUnit(3, 4, 0, "a"), 1);
  ASSERT_EQ(gWorld.SpawnUnit(3, 4, 0, "b"), 1);
  EXPECT_EQ(FreeSlots(gWorld.unitCellTableFree), tablesFree - 1);
  EXPECT_EQ(FreeSlots(gWorld.unitListFree), listsFree - 1);
  EXPECT_EQ(gWorld.GridRemoveUnit(3, 4, 1), 0);
  EXPECT_EQ(gWorld.unitBuckets[0], 2);
  EXPECT_EQ(FreeSlots(gWorld.unitCellTableFree), tablesFree);
  EXPECT_EQ(FreeSlots(gWorld.unitListFree), listsFree);
  EXPECT_EQ(gWorld.unitCellTables[43], 0) << "a returned table is clean";
  EXPECT_EQ(gWorld.unitLists[0], 0);

  // Two units in different cells collapse the same way.
  ASSERT_EQ(gWorld.SpawnUnit(9, 9, 0, "c"), 1);
  EXPECT_EQ(gWorld.GridRemoveUnit(3, 4, 2), 0);
  EXPECT_EQ(gWorld.unitBuckets[0], 3);
  EXPECT_EQ(FreeSlots(gWorld.unitCellTableFree), tablesFree);

  // Three units: one leaves, the table stays with two.
  ASSERT_EQ(gWorld.SpawnUnit(1, 1, 0, "d"), 1);
  ASSERT_EQ(gWorld.SpawnUnit(1, 1, 0, "e"), 1);
  ASSERT_LT(gWorld.unitBuckets[0], 0);
  EXPECT_EQ(gWorld.unitCellTableCounts[0], 3);
  EXPECT_EQ(gWorld.GridRemoveUnit(1, 1, 4), 0);
  EXPECT_EQ(gWorld.unitCellTableCounts[0], 2);
  EXPECT_EQ(gWorld.unitCellTables[11], 5) << "the list of two became one id";
  EXPECT_EQ(FreeSlots(gWorld.unitListFree), listsFree);
  EXPECT_EQ(gWorld.GridRemoveUnit(1, 1, 5), 0);
  EXPECT_EQ(gWorld.unitBuckets[0], 3);
  EXPECT_EQ(FreeSlots(gWorld.unitCellTableFree), tablesFree);

  // A longer list loses one entry in place.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(gWorld.SpawnUnit(20, 20, 0, "f"), 1);
  const int32_t id = gWorld.unitCount - 1;  // the middle one
  EXPECT_EQ(gWorld.GridRemoveUnit(20, 20, id), 0);
  // Point (20, 20) is cell 0 of bucket (2, 2).
  const int32_t cell = gWorld.unitCellTables[gWorld.unitBuckets[2 + 2 * 30] & 0x7FFFFFFF];
  ASSERT_LT(cell, 0);
  const int32_t* list = &gWorld.unitLists[cell & 0x7FFFFFFF];
  EXPECT_EQ(list[0], 2);
  EXPECT_EQ(list[1], id - 1);
  EXPECT_EQ(list[2], id + 1);

  // An id that is not filed there changes nothing.
  EXPECT_EQ(gWorld.GridRemoveUnit(9, 9, 77), 0);
  EXPECT_EQ(gWorld.unitBuckets[0], 3);
  EXPECT_EQ(gWorld.GridRemoveUnit(20, 20, 77), 0);
  EXPECT_EQ(list[0], 2);
}

TEST_F(WorldTest, PoolExhaustionUndoesTheSpawnAndKeepsTheGrid) {
  gWorld.bucketCols = 40;  // 1000 buckets: one more than there are tables to hand out
  gWorld.AllocateGrids();
  for (int b = 0; b < 999; ++b) {
    const int column = (b % 40) * 10, row = (b / 40) * 10;
    ASSERT_EQ(gWorld.SpawnUnit(column, row, 0, "a"), 1);
    ASSERT_EQ(gWorld.SpawnUnit(column + 1, row, 0, "b"), 1) << b;
  }
  EXPECT_EQ(FreeSlots(gWorld.unitCellTableFree), 0);
  const int lastColumn = (999 % 40) * 10, lastRow = (999 / 40) * 10;
  ASSERT_EQ(gWorld.SpawnUnit(lastColumn, lastRow, 0, "c"), 1);
  const int32_t filed = gWorld.unitCount;
  EXPECT_EQ(gWorld.SpawnUnit(lastColumn + 1, lastRow, 0, "d"), 0);
  EXPECT_EQ(gWorld.unitCount, filed);
  EXPECT_EQ(TestUnit::live, filed);
  EXPECT_EQ(gWorld.unitBuckets[999], filed) << "the bucket keeps its one unit";
  EXPECT_EQ(gWorld.GridRemoveUnit(0, 0, 1), 0);
  EXPECT_EQ(FreeSlots(gWorld.unitCellTableFree), 1) << "a collapse frees a table";
  EXPECT_EQ(gWorld.SpawnUnit(lastColumn + 1, lastRow, 0, "d"), 1);
}

TEST_F(WorldTest, ListExhaustionLeavesTheGridAsItWas) {
  gWorld.unitListCapacity = 3;  // two lists to hand out
  gWorld.AllocateGrids();
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(gWorld.SpawnUnit(i, 0, 0, "a"), 1);
    ASSERT_EQ(gWorld.SpawnUnit(i, 0, 0, "a"), 1);
  }
  EXPECT_EQ(FreeSlots(gWorld.unitListFree), 0);
  // A split bucket's cell that would need a third list.
  ASSERT_EQ(gWorld.SpawnUnit(2, 0, 0, "a"), 1);
  const int32_t before = gWorld.unitCellTables[2];
  const int32_t count = gWorld.unitCellTableCounts[0];
  EXPECT_EQ(gWorld.SpawnUnit(2, 0, 0, "a"), 0);
  EXPECT_EQ(gWorld.unitCellTables[2], before);
  EXPECT_EQ(gWorld.unitCellTableCounts[0], count);

  // A bucket's second unit in its first unit's cell needs a table and a
  // list; with no list the table goes back and the bucket keeps its unit.
  ASSERT_EQ(gWorld.SpawnUnit(50, 50, 0, "a"), 1);
  const int32_t single = gWorld.unitCount;
  const int tablesFree = FreeSlots(gWorld.unitCellTableFree);
  EXPECT_EQ(gWorld.SpawnUnit(50, 50, 0, "a"), 0);
  EXPECT_EQ(gWorld.unitBuckets[5 + 5 * 30], single);
  EXPECT_EQ(FreeSlots(gWorld.unitCellTableFree), tablesFree);
  EXPECT_EQ(gWorld.unitCount, single);

  // Without a maker or with a full table no unit is made.
  gWorld.unitCapacity = 3;
  gWorld.AllocateGrids();
  EXPECT_EQ(gWorld.SpawnUnit(1, 1, 0, "a"), 1);
  EXPECT_EQ(gWorld.SpawnUnit(1, 1, 0, "a"), 1);
  EXPECT_EQ(gWorld.SpawnUnit(1, 1, 0, "a"), 0);
  EXPECT_EQ(gWorld.unitCount, 2);
  gUnitMaker = nullptr;
  gWorld.AllocateGrids();
  EXPECT_EQ(gWorld.SpawnUnit(1, 1, 0, "a"), 0);
}

TEST_F(WorldTest, MapObjectsFileByBucketWithBoundedLists) {
  gWorld.AllocateGrids();
  EXPECT_EQ(gWorld.AddMapObject(-1, 0), 0);
  EXPECT_EQ(gWorld.AddMapObject(0, 250), 0);
  EXPECT_EQ(gWorld.mapObjectCount, 0);

  for (int i = 0; i < 65; ++i) ASSERT_EQ(gWorld.AddMapObject(i % 10, 3), 1) << i;
  ASSERT_LT(gWorld.mapObjectBuckets[0], 0);
  const int32_t* list = &gWorld.mapObjectLists[gWorld.mapObjectBuckets[0] & 0x7FFFFFFF];
  EXPECT_EQ(list[0], 65);
  EXPECT_EQ(gWorld.AddMapObject(5, 5), 0) << "a 66th object in one bucket";
  EXPECT_EQ(gWorld.mapObjectCount, 65);
  EXPECT_EQ(gWorld.mapObjects[66], nullptr);
  EXPECT_EQ(gWorld.GridAddMapObject(5, 5, 66), 0);
  EXPECT_EQ(list[0], 65);
  EXPECT_EQ(gWorld.mapObjects[65]->id, 65);

  // Removing: from a longer list, from a list of two, from a single word.
  EXPECT_EQ(gWorld.GridRemoveMapObject(0, 0, 10), 1);
  EXPECT_EQ(list[0], 64);
  EXPECT_EQ(list[10], 11);
  ASSERT_EQ(gWorld.AddMapObject(15, 15), 1);
  ASSERT_EQ(gWorld.GridAddMapObject(15, 15, 3), 1);
  const int freeLists = FreeSlots(gWorld.mapObjectListFree);
  EXPECT_EQ(gWorld.GridRemoveMapObject(15, 15, 66), 1);
  EXPECT_EQ(gWorld.mapObjectBuckets[1 + 30], 3);
  EXPECT_EQ(FreeSlots(gWorld.mapObjectListFree), freeLists + 1);
  EXPECT_EQ(gWorld.GridRemoveMapObject(15, 15, 4), 0) << "not filed there";
  EXPECT_EQ(gWorld.mapObjectBuckets[1 + 30], 3);
  EXPECT_EQ(gWorld.GridRemoveMapObject(15, 15, 3), 1);
  EXPECT_EQ(gWorld.mapObjectBuckets[1 + 30], 0);
  EXPECT_EQ(gWorld.GridRemoveMapObject(15, 15, 3), 0);
  EXPECT_EQ(gWorld.GridRemoveMapObject(400, 15, 3), 0);
  EXPECT_EQ(gWorld.GridAddMapObject(15, -2, 3), 0);
}

TEST_F(WorldTest, DecorationsPackPositionsIntoCells) {
  gWorld.AllocateGrids();
  EXPECT_EQ(gWorld.AddDecoration(-1, 0), 1);
  EXPECT_EQ(gWorld.AddDecoration(640 * 30, 0), 1);
  EXPECT_EQ(gWorld.AddDecoration(0, 640 * 25), 1);

  // A bucket's corner packs to 0: it reads as an empty word.
  EXPECT_EQ(gWorld.AddDecoration(640, 0), 0);
  EXPECT_EQ(gWorld.decorationBuckets[1], 0);

  // Bucket (2, 1): offsets (100, 200) -> cell 1 + 3 * 10.
  EXPECT_EQ(gWorld.AddDecoration(1280 + 100, 640 + 200), 0);
  const int bucket = 2 + 30;
  EXPECT_EQ(gWorld.decorationBuckets[bucket], 100 << 16 | 200);
  // A second position in the same cell: both kept in a list.
  EXPECT_EQ(gWorld.AddDecoration(1280 + 110, 640 + 210), 0);
  ASSERT_EQ(gWorld.decorationBuckets[bucket], Link(0));
  ASSERT_EQ(gWorld.decorationCellTables[31], Link(0));
  EXPECT_EQ(gWorld.decorationLists[0], 2);
  EXPECT_EQ(gWorld.decorationLists[1], 100 << 16 | 200);
  EXPECT_EQ(gWorld.decorationLists[2], 110 << 16 | 210);
  // Another cell of the bucket.
  EXPECT_EQ(gWorld.AddDecoration(1280 + 639, 640 + 5), 0);
  EXPECT_EQ(gWorld.decorationCellTables[9], 639 << 16 | 5);

  // A full list drops the position.
  for (int i = 0; i < 70; ++i) gWorld.AddDecoration(1280 + 101, 640 + 201);
  EXPECT_EQ(gWorld.decorationLists[0], 65);

  // Decoration items: one id per bucket, the newest wins.
  EXPECT_EQ(gWorld.AddDecorationItem(5, 5), 0);
  EXPECT_EQ(gWorld.AddDecorationItem(6, 6), 0);
  EXPECT_EQ(gWorld.AddDecorationItem(300, 6), 1);
  EXPECT_EQ(gWorld.decorationItemCount, 2);
  EXPECT_EQ(gWorld.decorationItemBuckets[0], 2);
  EXPECT_EQ(gWorld.decorationItems[2]->id, 2);
}

TEST_F(WorldTest, SelectionHitsByThePressPoint) {
  gWorld.AllocateGrids();
  TestUnit narrow, wide;
  gWorld.drawnRects[0] = {100, 100, 110, 110};  // 10 wide: a box of 20 around (105, 105)
  gWorld.drawnRects[1] = {200, 200, 300, 260};  // 100 wide: shrunk by 10 on each side
  gWorld.drawnUnits[0] = &narrow;
  gWorld.drawnUnits[1] = &wide;
  gWorld.shownUnitCount = 2;
  struct Case {
    int x, y;
    SceneUnit* hit;
  };
  const Case cases[] = {{105, 105, &narrow}, {96, 114, &narrow}, {95, 105, nullptr},
                        {115, 105, nullptr}, {211, 211, &wide},  {210, 230, nullptr},
                        {289, 249, &wide},   {250, 250, nullptr}, {290, 230, nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(gWorld.SelectUnitsAt(c.x, c.y), 1);
    if (c.hit) {
      EXPECT_EQ(gWorld.selectedCount, 1) << c.x << "," << c.y;
      EXPECT_EQ(gWorld.selectedUnits[0], c.hit) << c.x << "," << c.y;
    } else {
      EXPECT_EQ(gWorld.selectedCount, 0) << c.x << "," << c.y;
    }
  }
  gWorld.shownUnitCount = 5000;  // more than were drawn: only the table is read
  gWorld.SelectUnitsAt(-50, -50);
  EXPECT_EQ(gWorld.selectedCount, 0);
  gWorld.shownUnitCount = 0;
}

TEST_F(WorldTest, VisibleRectangleLookingDownIsWidenedAndClamped) {
  gWorld.AllocateGrids();
  gFieldOfView = 1.56f;
  gViewRange = 120.0f;
  Camera& camera = *gCamera;
  camera.pitch = static_cast<float>(std::numbers::pi / 2);
  camera.position = {6000.0f, 100.0f, -5000.0f};
  camera.eye = camera.position;
  // Straight down the view reaches tan(fov x 1.35 / 2) x height = 174 units each way.
  gWorld.ComputeVisibleCells();
  EXPECT_EQ(gWorld.visibleMinCol, 144 - 20);
  EXPECT_EQ(gWorld.visibleMaxCol, 155 + 20);
  EXPECT_EQ(gWorld.visibleMinRow, 120 - 20);
  EXPECT_EQ(gWorld.visibleMaxRow, 131 + 20);

  // Near a corner the widened rectangle still ends at the grid.
  camera.position = camera.eye = {100.0f, 100.0f, -9900.0f};
  gWorld.ComputeVisibleCells();
  EXPECT_EQ(gWorld.visibleMinCol, 0);
  EXPECT_EQ(gWorld.visibleMinRow, 243 - 20);
  EXPECT_EQ(gWorld.visibleMaxCol, 7 + 20);
  EXPECT_EQ(gWorld.visibleMaxRow, 250);

  // Level view far outside the grid: nothing past the grid's edges.
  camera.pitch = 0.0f;
  camera.position = camera.eye = {-90000.0f, 100.0f, 90000.0f};
  gWorld.ComputeVisibleCells();
  EXPECT_GE(gWorld.visibleMinCol, 0);
  EXPECT_GE(gWorld.visibleMinRow, 0);
  EXPECT_LE(gWorld.visibleMaxCol, 300);
  EXPECT_LE(gWorld.visibleMaxRow, 250);
}

TEST_F(WorldTest, FlattenAndRoadMarksStayInTheGrid) {
  gWorld.AllocateGrids();
  const uint32_t land = kCellLand | 3u << kCellClassShift | 500;
  for (int r = 0; r < 250; ++r)
    for (int c = 0; c < 300; ++c) Word(c, r) = land;

  gWorld.FlattenCell(5, 5);
  EXPECT_EQ(Word(5, 5), (3u << kCellClassShift) | kCellFlat);
  for (auto [c, r] : {std::pair{6, 5}, {5, 6}, {6, 6}})
    EXPECT_EQ(Word(c, r), land - 500 + kCellFlat) << c << "," << r;
  for (auto [c, r] : {std::pair{4, 4}, {4, 6}, {6, 4}})
    EXPECT_EQ(Word(c, r), land | kCellFlat) << c << "," << r;
  EXPECT_EQ(Word(7, 7), land);
  EXPECT_EQ(Word(3, 5), land);
  gWorld.FlattenCell(299, 249);  // corner: only what lies inside changes
  EXPECT_EQ(Word(299, 249) & kCellHeightMask, 0u);
  gWorld.FlattenCell(300, 0);
  EXPECT_EQ(Word(0, 1), land);

  const auto roads = [] {
    std::set<std::pair<int, int>> cells;
    for (int r = 0; r < 250; ++r)
      for (int c = 0; c < 300; ++c)
        if (Word(c, r) & kCellRoad) {
          cells.insert({c, r});
          EXPECT_EQ(Word(c, r) & kCellLand, 0u);
          Word(c, r) = land;
        }
    return cells;
  };
  const float s = gWorld.cellSize;
  gWorld.MarkRoadCells(1.5f * s, -1.5f * s, 4.5f * s, -4.5f * s);
  EXPECT_EQ(roads(), (std::set<std::pair<int, int>>{
                         {1, 1}, {1, 2}, {2, 2}, {2, 3}, {3, 3}, {3, 4}, {4, 4}}));
  gWorld.MarkRoadCells(6.5f * s, -3.5f * s, 2.5f * s, -3.5f * s);
  EXPECT_EQ(roads(), (std::set<std::pair<int, int>>{{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}));
  // Toward larger z (smaller rows) in one column.
  gWorld.MarkRoadCells(10.5f * s, -9.5f * s, 10.5f * s, -6.5f * s);
  EXPECT_EQ(roads(), (std::set<std::pair<int, int>>{{10, 6}, {10, 7}, {10, 8}, {10, 9}}));
  // An end outside the grid marks nothing.
  gWorld.MarkRoadCells(1.5f * s, -1.5f * s, 400.0f * s, -4.5f * s);
  EXPECT_TRUE(roads().empty());
  // Steep segments at the grid's edges stay inside it.
  gWorld.MarkRoadCells(299.999f * s, -0.01f, 298.0f * s, -249.99f * s);
  gWorld.MarkRoadCells(0.0f, -249.99f * s, 0.001f, -0.01f);
  EXPECT_FALSE(roads().empty());
}

TEST_F(WorldTest, DecorationMeshIsTwoCrossedQuads) {
  const auto mesh = BuildDecorationMesh();
  const auto indices = BuildDecorationIndices();
  EXPECT_FLOAT_EQ(mesh[1].y, 12.0f);
  EXPECT_FLOAT_EQ(mesh[0].x, -4.0f);
  EXPECT_FLOAT_EQ(mesh[6].z, -4.0f);
  EXPECT_FLOAT_EQ(mesh[7].tu, 0.99f);
  EXPECT_FLOAT_EQ(mesh[7].tv, 0.99f);
  EXPECT_FLOAT_EQ(mesh[5].nx, 0.7f);
  // Each quad in both windings: every triangle appears reversed too.
  for (int t = 0; t < 8; t += 2) {
    EXPECT_EQ(indices[t * 3 + 1], indices[t * 3 + 5]);
    EXPECT_EQ(indices[t * 3 + 2], indices[t * 3 + 4]);
  }
}

}  // namespace
