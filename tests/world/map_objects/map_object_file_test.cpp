// The map-object file: damaged images refused whole, a good one placed with
// its chains, road cells and puff rings, and the default data set's roads,
// rail, fire walls and water crossings loaded through the real readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/world/data_set_folder.h"
#include "tests/world/world_fixture.h"
#include "units/puff_ring.h"
#include "world/map_object_file.h"
#include "world/terrain_sources.h"

namespace {

// A road of four nodes across row 10, a puff ring and a house.
std::vector<MapObjectRecord> SmallMap() {
  std::vector<MapObjectRecord> m;
  for (int i = 0; i < 4; ++i)
    m.push_back({kMapObjectRoad, 0, 0, {100.0f + 200 * i, 3, -400}, i == 0 ? 0 : i, i == 3 ? 0 : i + 2});
  m.push_back({kMapObjectPuffRing, 0, 0, {900, 0, -900}, 0, 22});
  m.push_back({kMapObjectHouse, 0, 0, {500, 0, -500}, 12, 12});
  return m;
}

void PutWord(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

class MapObjectFileTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    gWorld.AllocateGrids();
  }
};

TEST_F(MapObjectFileTest, DamagedImagesAreRefusedWhole) {
  const std::vector<uint8_t> good = BuildMapObjectFile(SmallMap());
  ASSERT_EQ(good.size(), 4 + 6 * kMapObjectImageSize);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  uint32_t nanBits;
  std::memcpy(&nanBits, &nan, 4);
  struct Case {
    const char* what;
    size_t cut;       // bytes kept (0: all)
    size_t at;        // word to overwrite (0: none)
    uint32_t value;
  } cases[] = {
      {"empty", 3, 0, 0},
      {"one byte short", good.size() - 1, 0, 0},
      {"count beyond the size", 0, 0, 7},
      {"huge count", 0, 0, 0xFFFFFFFFu},
      {"ids out of order", 0, 4 + 40 + 4, 3},
      {"position not a number", 0, 4 + 20, nanBits},
      {"link past the end", 0, 4 + 32, 7},
      {"link to itself", 0, 4 + 40 + 32, 2},
      {"negative link", 0, 4 + 36, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    if (c.cut) bytes.resize(c.cut);
    if (c.at || c.value) PutWord(bytes, c.at, c.value);
    std::vector<MapObjectRecord> out(1);
    std::string error;
    EXPECT_FALSE(ParseMapObjectFile(bytes.data(), bytes.size(), &out, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(out.size(), 1u) << c.what << ": nothing written on failure";
  }
}

TEST_F(MapObjectFileTest, PlacesChainsAndPuffRingsAndMarksTheRoad) {
  const std::vector<uint8_t> image = BuildMapObjectFile(SmallMap());
  std::vector<MapObjectRecord> records;
  std::string error;
  ASSERT_TRUE(ParseMapObjectFile(image.data(), image.size(), &records, &error)) << error;
  ASSERT_EQ(gWorld.AddMapObjects(records, &error), 0) << error;
  ASSERT_EQ(gWorld.mapObjectCount, 6);
  EXPECT_EQ(gWorld.MapObjectById(2)->prev, 1);
  EXPECT_EQ(gWorld.MapObjectById(2)->next, 3);
  const MapObject* ring = gWorld.MapObjectById(5);
  EXPECT_NE(ring->puffRing, nullptr);
  EXPECT_EQ(ring->prev, 0) << "the ring is kept in its own field";
  EXPECT_EQ(gWorld.MapObjectById(6)->prev, 12) << "a house keeps its grid cell";
  // Only the middle segment (x 300..500) has both neighbours: it is marked.
  EXPECT_TRUE(Word(10, 10) & kCellRoad);
  EXPECT_FALSE(Word(4, 10) & kCellRoad);
  EXPECT_FLOAT_EQ(gWorld.HeightAt(400, 400), 3.0f) << "the strip's height over its cells";

  // A second load chains after what is there.
  ASSERT_EQ(gWorld.AddMapObjects(records, &error), 0) << error;
  EXPECT_EQ(gWorld.MapObjectById(8)->prev, 7);
  EXPECT_EQ(gWorld.MapObjectById(7)->prev, 0);

  gWorld.FreeMapObjects();
  EXPECT_EQ(gWorld.mapObjectCount, 0);
  EXPECT_EQ(gWorld.MapObjectById(1), nullptr);
  std::vector<MapObject*> found;
  found.reserve(100);
  gWorld.visibleMinCol = gWorld.visibleMinRow = 0;
  gWorld.visibleMaxCol = gWorld.visibleMaxRow = 40;
  EXPECT_EQ(gWorld.GatherMapObjects(&found), 0) << "the grid is empty again";
}

TEST_F(MapObjectFileTest, AnObjectOffTheTerrainLeavesNothingPlaced) {
  std::vector<MapObjectRecord> records = SmallMap();
  records.push_back({kMapObjectHouse, 0, 0, {-50, 0, 100}, 0, 0});
  std::string error;
  EXPECT_EQ(gWorld.AddMapObjects(records, &error), 1);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(gWorld.mapObjectCount, 0);
  EXPECT_EQ(gWorld.mapObjectBuckets[0], 0);
  for (int c = 0; c < 20; ++c) EXPECT_FALSE(Word(c, 10) & kCellRoad) << c;
}

TEST_F(MapObjectFileTest, TheDataSetLaysRoadsRailFireWallsAndBridgesOnTheDefaultTerrain) {
  DataSetFolder data;
  ASSERT_TRUE(data.Make("mapobjects"));
  std::string error;
  ASSERT_EQ(ReadTemFile(nullptr, "tem\\Default2.tem", 1, &error), 0) << error;
  uint32_t* grid = gWorld.AllocateGrids();
  ASSERT_EQ(ReadTemFile(grid, "tem\\Default2.tem", 0, &error), 0) << error;
  MarkFlatCells(grid);
  ASSERT_EQ(gWorld.LoadMapObjects(kMapObjectFileName, &error), 0) << error;

  int kinds[8] = {}, bridges = 0, roadCells = 0, lines = 0, buried = 0, highGround = 0;
  for (int id = 1; id <= gWorld.mapObjectCount; ++id) {
    const MapObject* o = gWorld.MapObjectById(id);
    ASSERT_NE(o, nullptr);
    ++kinds[std::clamp(o->kind, 0, 7)];
    if (o->kind < kMapObjectRoad || o->kind > kMapObjectRail) continue;
    const float ground = gWorld.GridHeight(static_cast<int>(o->position.x / gWorld.cellSize),
                                           static_cast<int>(-o->position.z / gWorld.cellSize));
    if (ground == 0.0f && o->position.y >= 14.0f) ++bridges;
    // Nodes ride on the terrain (the strip where one claims the point, else
    // the graded ground just below); only where two lines cross may the
    // other line's bed lie higher.
    ++lines;
    buried += o->position.y < gWorld.HeightAt(o->position.x, -o->position.z) - 0.5f;
    // The verges are drawn in the lowland's colours: lines keep off the
    // high ground, which the terrain draws as rock.
    const uint32_t* word = gWorld.GridWord(static_cast<int>(o->position.x / gWorld.cellSize),
                                           static_cast<int>(-o->position.z / gWorld.cellSize));
    highGround += word && ((*word & kCellClassMask) >> kCellClassShift) == 6;
  }
  for (int i = 0; i < gWorld.GridColumns() * gWorld.GridRows(); ++i)
    roadCells += (grid[i] & kCellRoad) != 0;
  EXPECT_GT(kinds[kMapObjectRoad], 500);
  EXPECT_GT(kinds[kMapObjectPath], 50);
  EXPECT_GT(kinds[kMapObjectRail], 200);
  EXPECT_GE(kinds[kMapObjectFire], 6 * 5);
  EXPECT_EQ(kinds[kMapObjectPuffRing], 6);
  EXPECT_GT(bridges, 5) << "the lines cross water";
  EXPECT_GT(roadCells, 1000);
  EXPECT_LT(buried * 50, lines) << buried << " of " << lines << " nodes under the ground";
  EXPECT_EQ(highGround, 0);
}

}  // namespace
