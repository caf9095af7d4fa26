// The hidden editor: placing map objects and chains, the height brush and
// the texture-class brush.
#include <gtest/gtest.h>

#include "frame/input_state.h"
#include "frame/shell.h"
#include "roomview/room_viewer.h"
#include "units/group_definitions.h"
#include "units/puff_ring.h"
#include "units/tactical_map.h"
#include "tests/world/world_fixture.h"

namespace {

// Gives each editor test an empty grid, a near window and known brush settings. Height and Class
// read the packed grid word, while Vertex reads the near window's copy, so a test can check that
// an edit reached both.
class EditorTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    gWorld.AllocateGrids();
    gWorld.nearCols = gWorld.nearRows = 40;
    // The window's 40 by 40 size is set before the call that allocates it.
    gWorld.AllocateNearWindow();
    gWorld.editHeight = 10;
    gWorld.editRadius = 1;
    gEditOptionM1 = 0;
  }
  void TearDown() override {
    // The editor settings are globals that outlive the test, so they go back to the same values
    // SetUp uses.
    gEditOptionM1 = 0;
    gWorld.editHeight = 10;
    gWorld.editRadius = 1;
    WorldTest::TearDown();
  }
  static NearVertex* Vertex(int c, int r) { return gWorld.NearVertexAt(c, r); }
  static int Height(int c, int r) { return static_cast<int>(Word(c, r) & kCellHeightMask); }
  static int Class(int c, int r) { return static_cast<int>((Word(c, r) & kCellClassMask) >> 20); }
};

TEST_F(EditorTest, KindsByRadius) {
  // For placement the two brush settings have other meanings: editRadius is the kind to place, and
  // editHeight is the mode, with 0 for a free-standing object and 1 for one linked to a chain.
  gWorld.editHeight = 0;
  gWorld.editRadius = 0;
  EXPECT_EQ(gWorld.PlaceMapObject(100, -100), 0);
  gWorld.editRadius = 5;  // no room models loaded: kinds 1..4 only
  EXPECT_EQ(gWorld.PlaceMapObject(100, -100), 0);
  gWorld.editRadius = 1;
  ASSERT_EQ(gWorld.PlaceMapObject(100, -100), 1);
  const MapObject* house = gWorld.MapObjectById(1);
  EXPECT_EQ(house->kind, kMapObjectHouse);
  // A house has no chain, so its link words hold its cell instead: 100 / 40 truncates to column 2,
  // and z = -100 gives row 2 because rows grow toward negative z.
  EXPECT_EQ(house->prev, 2) << "column of the placement";
  EXPECT_EQ(house->next, 2) << "row of the placement";
  EXPECT_EQ(gWorld.mapObjectCount, 1);
}

TEST_F(EditorTest, ChainModeWithNoObjectPlacesNothing) {
  gWorld.editRadius = kMapObjectRoad;
  gWorld.editHeight = 1;
  EXPECT_EQ(gWorld.PlaceMapObject(100, -100), 0);
  EXPECT_EQ(gWorld.mapObjectCount, 0);
}

TEST_F(EditorTest, PuffRingsAndModelMarkers) {
  gWorld.editHeight = 0;
  // Only the count is raised, which is enough for kinds above 4 to be accepted.
  gRoomViewer.modelCount = 200;
  gWorld.editRadius = kMapObjectPuffRing;
  ASSERT_EQ(gWorld.PlaceMapObject(100, -100), 1);
  const MapObject* ring = gWorld.MapObjectById(1);
  EXPECT_NE(ring->puffRing, nullptr);
  EXPECT_EQ(ring->prev, 2) << "the link word keeps the column";

  // Options 8..149 take the model the group table's word names, plus 8.
  GroupDefinitionTable table;
  // Each entry holds 1000 plus its own index, so the kind of a placed object reveals which entry
  // was read.
  for (int i = 0; i < kModelNameCount; ++i) table.modelIndex[static_cast<size_t>(i)] = 1000 + i;
  gGroupDefs = &table;
  struct Case {
    // The cases sit where the offset from option to word changes: plus 38 at 8 and 9, plus 42 at
    // 10 and 24, plus 48 at 25, plus 58 at 31, 37 and 123. Option 36 breaks that last run with 71,
    // and 124 and 149 share word 8.
    int option, word;
  } cases[] = {{8, 46}, {9, 47}, {10, 52}, {24, 66}, {25, 73}, {31, 89}, {36, 71},
               {37, 95}, {123, 181}, {124, 8}, {149, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(ModelWordForKind(c.option), c.word) << c.option;
    gWorld.editRadius = c.option;
    ASSERT_EQ(gWorld.PlaceMapObject(100, -100), 1) << c.option;
    // The table is indexed by the word minus 3: option 8 gives word 46, entry 43 holds 1043, and
    // adding 8 makes kind 1051.
    EXPECT_EQ(gWorld.MapObjectById(gWorld.mapObjectCount)->kind, 1000 + c.word - 3 + 8) << c.option;
  }
  EXPECT_EQ(ModelWordForKind(150), -1);
  gWorld.editRadius = 150;
  ASSERT_EQ(gWorld.PlaceMapObject(100, -100), 1);
  EXPECT_EQ(gWorld.MapObjectById(gWorld.mapObjectCount)->kind, 150) << "stored as it is";
  // The table is a local, so the global pointer must be cleared before it goes out of scope.
  gGroupDefs = nullptr;
  gRoomViewer.modelCount = 0;
}

TEST_F(EditorTest, ChainModeLinksNodesAndMarksTheCompletedSegment) {
  gWorld.editRadius = kMapObjectRoad;
  gWorld.editHeight = 0;
  ASSERT_EQ(gWorld.PlaceMapObject(100, -400), 1);  // starts a chain
  gWorld.editHeight = 1;
  // The distance is 2000 - 100 = 1900. The refused click uses up no id and leaves node 1 the
  // newest, so the next node becomes id 2 and links to it.
  EXPECT_EQ(gWorld.PlaceMapObject(2000, -400), 0) << "more than 1400 from the newest";
  ASSERT_EQ(gWorld.PlaceMapObject(300, -400), 1);
  ASSERT_EQ(gWorld.PlaceMapObject(500, -400), 1);
  EXPECT_FALSE(Word(10, 10) & kCellRoad) << "no segment has both neighbours yet";
  // Node 4 gives node 3 a next link, so the segment from node 2 to node 3 now has a neighbour at
  // both ends. It runs from x = 300 to 500, columns 7 to 12, which includes the cell checked here.
  ASSERT_EQ(gWorld.PlaceMapObject(700, -400), 1);
  const MapObject* first = gWorld.MapObjectById(1);
  const MapObject* second = gWorld.MapObjectById(2);
  EXPECT_EQ(first->prev, 0);
  EXPECT_EQ(first->next, 2);
  EXPECT_EQ(second->prev, 1);
  EXPECT_EQ(gWorld.MapObjectById(4)->next, 0);
  EXPECT_TRUE(Word(10, 10) & kCellRoad) << "the second segment is marked";
  // Column 4 lies between nodes 1 and 2, and node 1 has no previous node.
  EXPECT_FALSE(Word(4, 10) & kCellRoad) << "the first segment never is";
}

TEST_F(EditorTest, ClicksOverTheTacticalMapPlaceWhereTheMapShows) {
  // An 800-wide frame with a 200 x 150 map window in its top-right corner,
  // scrolled by (3, 4) cells; no screen size, so the terrain pick finds nothing.
  TacticalMap map;
  map.screenWidth = 800, map.screenHeight = 600;
  map.mapWidth = gWorld.GridColumns(), map.mapHeight = gWorld.GridRows();
  map.windowWidth = 200, map.windowHeight = 150;
  map.scrollX = 3, map.scrollY = 4;
  gTacticalMap = &map;
  const int savedWidth = gBackBufferWidth, savedMode = gRoomMode;
  gBackBufferWidth = 0;
  gRoomMode = 0;
  // The height of 100 is what the placed house's y is checked against below.
  Word(10, 12) = kCellLand | 100;
  gInput.editTool = 2;
  gWorld.editHeight = 0;
  gWorld.editRadius = kMapObjectHouse;

  // Over the window: map pixel (607 + 3 + 200 - 800, 8 + 4) = cell (10, 12).
  gInput.mouseX = gWorld.editMouseX = 607;
  gInput.mouseY = gWorld.editMouseY = 8;
  gWorld.editClickPending = 1;
  gWorld.RunEditor();
  // RunEditor consumes the click, so the flag must be raised again for the next one.
  EXPECT_EQ(gWorld.editClickPending, 0);
  ASSERT_EQ(gWorld.mapObjectCount, 1);
  const MapObject* house = gWorld.MapObjectById(1);
  // The object lands on the cell's corner: 10 x 40 = 400, and row 12 gives -480.
  EXPECT_FLOAT_EQ(house->position.x, 400.0f);
  EXPECT_FLOAT_EQ(house->position.z, -480.0f);
  EXPECT_NEAR(house->position.y, 100 * gHeightScale, 0.01);

  // Beside the window the terrain pick decides, and here it finds nothing.
  gInput.mouseX = gWorld.editMouseX = 590;
  gWorld.editClickPending = 1;
  gWorld.RunEditor();
  EXPECT_EQ(gWorld.mapObjectCount, 1);

  // The brush held over the window shapes the cell the map shows.
  gEditOptionM1 = 1;
  gWorld.editRadius = 1;
  gWorld.editHeight = 10;
  gInput.editTool = 4;
  // The brush works from the held button, not from a pending click as placement does.
  gInput.leftButtonDown = 1;
  gInput.mouseX = gWorld.editMouseX = 605;  // cell (8, 12)
  gWorld.RunEditor();
  EXPECT_EQ(Height(8, 12), 10);
  gInput.leftButtonDown = 0;
  gInput.editTool = 0;
  gBackBufferWidth = savedWidth;
  gRoomMode = savedMode;
  gTacticalMap = nullptr;
}

TEST_F(EditorTest, AdditiveBrushFallsOffFromTheCentre) {
  gEditOptionM1 = 1;
  gWorld.editRadius = 3;
  gWorld.editHeight = 10;
  // Brush takes both coordinates as positive distances, unlike PlaceMapObject with its negative z.
  // The extra 5 puts the point inside cell 10 rather than on its border.
  gWorld.Brush(10 * 40 + 5, 10 * 40 + 5);
  EXPECT_EQ(Height(10, 10), 10);
  EXPECT_EQ(Height(9, 10), 8);
  EXPECT_EQ(Height(10, 11), 8);
  EXPECT_EQ(Height(9, 9), 6);
  EXPECT_EQ(Height(11, 11), 6);
  // The drop is 2 for a side neighbour and 4 for a diagonal one, but two columns out the brush has
  // no effect at all.
  EXPECT_EQ(Height(12, 10), 0);
  EXPECT_NEAR(Vertex(10, 10)->y, 10 * gHeightScale, 1e-5);
}

TEST_F(EditorTest, BrushPastTheTopPunchesAFlatHole) {
  gEditOptionM1 = 1;
  gWorld.editRadius = 1;
  // Adding the brush's 10 makes 65540, past what 16 bits hold. The height must become 0, not the 4
  // that wrapping round would give.
  Word(10, 10) = kCellLand | 65530;
  gWorld.Brush(10 * 40 + 5, 10 * 40 + 5);
  EXPECT_EQ(Height(10, 10), 0);
  EXPECT_FLOAT_EQ(Vertex(10, 10)->y, 0.0f);
}

TEST_F(EditorTest, SetBrushChangesFlatGroundWithoutLandOnly) {
  gWorld.editRadius = 1;
  gWorld.editHeight = 20;
  // SetUp leaves gEditOptionM1 at 0, which selects the set brush. The two words differ only in the
  // land bit, so that bit alone decides which cell changes.
  Word(10, 10) = kCellFlat | 100;
  Word(12, 10) = kCellFlat | kCellLand | 100;
  gWorld.Brush(10 * 40 + 5, 10 * 40 + 5);
  gWorld.Brush(12 * 40 + 5, 10 * 40 + 5);
  EXPECT_EQ(Height(10, 10), 120) << "b + trunc((1 - 0 / 4) x 20)";
  EXPECT_EQ(Height(12, 10), 100);
}

TEST_F(EditorTest, BrushAtTheGridEdgeStaysInside) {
  gEditOptionM1 = 1;
  gWorld.editRadius = 9;
  // The centre is cell (0, 0), so most of a radius 9 brush falls at negative columns or rows; the
  // cells inside must still be shaped.
  gWorld.Brush(1, 1);
  gWorld.Brush(static_cast<float>(gWorld.GridColumns() * 40 - 1),
               static_cast<float>(gWorld.GridRows() * 40 - 1));
  // Here the centre itself is far outside the grid.
  gWorld.Brush(-5000, -5000);
  EXPECT_EQ(Height(0, 0), 10);
  gWorld.editRadius = 0;
  gWorld.Brush(400, 400);  // nothing to shape, nothing divided by zero
}

TEST_F(EditorTest, PaintingSetsClassesAndBlendsButWaterKeepsItsClass) {
  gWorld.editRadius = 1;
  Word(11, 10) = 7u << 20;
  // While painting, editHeight is the class to write, not a height.
  gWorld.editHeight = 3;
  gWorld.PaintTextureClass(10 * 40 + 5, 10 * 40 + 5);
  gWorld.PaintTextureClass(11 * 40 + 5, 10 * 40 + 5);
  EXPECT_EQ(Class(10, 10), 3);
  EXPECT_EQ(Class(11, 10), 7);
  // Class 3 with class 0 around it (and 7, which is higher): blends with 0.
  EXPECT_EQ(Vertex(10, 10)->groundTexture, 0x20000u + 0 * 256 + 3 * 16);
  EXPECT_EQ(Vertex(10, 10)->colour >> 24, 0x10u) << "differs from its neighbours";
  // The value 32 acts differently from the class 3 painted above: the painted cell must end
  // without the land bit, and the three by three block around it must be flat.
  gWorld.editHeight = 32;
  gWorld.PaintTextureClass(5 * 40 + 5, 5 * 40 + 5);
  EXPECT_FALSE(Word(5, 5) & kCellLand);
  for (int c = 4; c <= 6; ++c)
    for (int r = 4; r <= 6; ++r) EXPECT_TRUE(Word(c, r) & kCellFlat) << c << "," << r;
  // Column 7 is two cells from the centre, just outside that block.
  EXPECT_FALSE(Word(7, 5) & kCellFlat);
}

}  // namespace
