// Block vertices and triangles written through the block context by hand:
// texture coordinates, haze with its clamps, capacity and index checks.
#include <gtest/gtest.h>

#include <vector>

#include "world/scene_world.h"
#include "world/terrain_engine.h"
#include "world/terrain_node.h"

namespace {

class BlockVertexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TerrainBlockContext& b = gBlockContext;
    b = TerrainBlockContext{};
    b.vertices = vertices_.data();
    b.vertexCapacity = static_cast<int32_t>(vertices_.size());
    b.listCapacity = 3;
    b.cellSize = 10.0f;
    b.litLevel = 0;
    b.litTexelScale = 1.0f / 64;
    b.inverseCellArea = 1.0f / 100;
    b.vertexHazeWeight = 1.0f;
    for (int i = 0; i < 16; ++i) table_[i] = static_cast<uint16_t>(100 * i);
    b.distanceTable = table_;
    b.distanceTableSize = 16;
    b.distanceShift = 0;
    gHeightScale = 1.0f;
    gDetailMask = -4;
    gDetailScale = 0.25f;
    gHazeHeightFactor = 255.0f / kHazeHeightBase;
    gHazeRamp[25] = 0x80FF8040;
    gHazeRamp[kHazeRampSize - 1] = 0x3A102030;
    gTerrainIndexLists[0].reset(new uint16_t[kTerrainIndexListCapacity]);
    gTerrainIndexLists[6].reset(new uint16_t[kTerrainIndexListCapacity]);
  }
  void TearDown() override {
    gBlockContext = TerrainBlockContext{};
    gTerrainIndexLists[0].reset();
    gTerrainIndexLists[6].reset();
  }

  std::vector<BlockVertex> vertices_ = std::vector<BlockVertex>(2);
  uint16_t table_[16];
};

}  // namespace

TEST_F(BlockVertexTest, VerticesCarryPositionTextureCoordinatesAndHaze) {
  // Point (6, 2) of the cell centred on (5, 3), raw height 100.
  ASSERT_EQ(BlockWriteVertex(5, 3, 1, -1, 100, 0xFF), 0);
  const BlockVertex& v = vertices_[0];
  EXPECT_FLOAT_EQ(v.x, 60.0f);
  EXPECT_FLOAT_EQ(v.y, 100.0f);
  EXPECT_FLOAT_EQ(v.z, 20.0f);
  EXPECT_FLOAT_EQ(v.tu1, 6.0f / 64 + 0.000078f);
  EXPECT_FLOAT_EQ(v.tv1, 62.0f / 64 + 0.0078f);
  EXPECT_FLOAT_EQ(v.tu2, 1.5f);
  EXPECT_FLOAT_EQ(v.tv2, 0.5f);
  // d2 = (3600 + 0.01 x 10000 + 400) / 100 = 41: beyond the 16-entry table,
  // so its last entry 1500; f = 1500 x 8921 x 255 / 9021 >> 14 = 23.
  EXPECT_EQ(v.diffuse, 0xFFE8E8E8u);
  EXPECT_EQ(v.specular, (22u << 16) | (11u << 8) | 5u);
  EXPECT_EQ(gBlockContext.vertexCount, 1);
}

TEST_F(BlockVertexTest, AboveTheHazeBaseTheRampAlphaOfTheTopEntryCaps) {
  // 9500: a negative product, and a ramp index (2375) past the ramp's end.
  ASSERT_EQ(BlockWriteVertex(5, 3, 0, 0, 9500, 0x05), 0);
  EXPECT_EQ(vertices_[0].diffuse, 0x05C5C5C5u) << "f = 0x3A = 58, the given alpha kept";
  EXPECT_EQ(vertices_[0].specular, (3u << 16) | (7u << 8) | 10u);
}

TEST_F(BlockVertexTest, FullBuffersAndListsDropWhatDoesNotFit) {
  EXPECT_EQ(BlockWriteVertex(1, 1, 0, 0, 0, 0xFF), 0);
  EXPECT_EQ(BlockWriteVertex(1, 1, 1, 0, 0, 0xFF), 1);
  EXPECT_EQ(BlockWriteVertex(1, 1, 0, 1, 0, 0xFF), 0xFFFF) << "the buffer is full";
  EXPECT_EQ(gBlockContext.vertexCount, 2);

  BlockAddTriangle(0, 0, 1, 0xFFFF);
  BlockAddTriangle(0, 0, 1, 2);
  EXPECT_EQ(gBlockContext.listCount[0], 0) << "no index past the written vertices";
  BlockAddTriangle(6, 0, 1, 1);
  EXPECT_EQ(gBlockContext.listCount[6], 3);
  EXPECT_EQ(gTerrainIndexLists[6][1], 1);
  BlockAddTriangle(6, 1, 0, 0);
  EXPECT_EQ(gBlockContext.listCount[6], 3) << "the list is full";
  BlockAddTriangle(49, 0, 1, 1);
  BlockAddTriangle(-1, 0, 1, 1);
  BlockAddTriangle(12, 0, 1, 1);  // a list that was never made
  EXPECT_EQ(gBlockContext.listCountMax, 3);

  // With no device to draw a full part on, a cell that needs room is skipped.
  EXPECT_FALSE(BlockReserve(1, 0));
}

TEST_F(BlockVertexTest, TheSlotTableWritesEachBlockPointOnce) {
  gBlockContext.blockLevel = 1;  // points 2 cells apart
  for (auto& s : gBlockContext.vertexSlots) s = 0xFFFF;
  const uint16_t a = BlockSlotVertex(0, 0, 3, 3, 1, 1, 7, 0xFF);   // point (4, 4)
  const uint16_t b = BlockSlotVertex(0, 0, 5, 5, -1, -1, 7, 0xFF); // the same point
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(gBlockContext.vertexSlots[2 * kBlockSlotsPerSide + 2], 0);
  EXPECT_EQ(BlockSlotVertex(0, 0, 5, 5, 1, -1, 7, 0xFF), 1);  // point (6, 4)
  EXPECT_EQ(gBlockContext.vertexCount, 2);
}
