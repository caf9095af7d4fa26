// The group definition table: model names resolved against the mesh table,
// the rows as listed, and the odd ids.
#include <gtest/gtest.h>

#include "dataset/aircraft.h"
#include "frame/texture_registry.h"
#include "units/group_definitions.h"
#include "units/mesh_table.h"

namespace {

class GroupDefinitionsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    delete gMeshTable;
    gMeshTable = nullptr;
  }
};

TEST_F(GroupDefinitionsTest, WithoutMeshesEveryModelIsZeroAndNestingStays) {
  GroupDefinitionTable t;
  ASSERT_EQ(t.BuildAll(), 0);
  EXPECT_EQ(t.nextId, 50102);
  for (int32_t index : t.modelIndex) EXPECT_EQ(index, 0);
  EXPECT_EQ(t.MemberCount(0), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t.memberType[0][i], 0);
  // 50001: "59.x" then three of group 50000, pattern P2.
  EXPECT_EQ(t.MemberCount(1), 4);
  EXPECT_EQ(t.memberType[1][0], 0);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(t.memberType[1][i], 50000);
  EXPECT_EQ(t.memberX[1][2], -100.0f);
  EXPECT_EQ(t.memberZ[1][2], -50.0f);
  EXPECT_EQ(t.memberY[1][2], 0.0f);
}

TEST_F(GroupDefinitionsTest, RowsSidesIdsAndOffsetsAreAsListed) {
  GroupDefinitionTable t;
  t.BuildAll();
  for (int k = 0; k < kGroupDefinitionCount; ++k)
    EXPECT_EQ(t.groupIds[k], k == 36 ? 50037 : k == 37 ? 50036 : 50000 + k) << k;
  // Row 91 fills all 16 members and has no end mark.
  EXPECT_EQ(t.MemberCount(91), 16);
  EXPECT_EQ(t.memberX[91][15], -60.0f);
  EXPECT_EQ(t.memberZ[91][15], 15.0f);
  for (int r = 102; r < kGroupRowCount; ++r) {
    EXPECT_EQ(t.MemberCount(r), 0);
    EXPECT_EQ(t.side[r], 0);
  }
  struct {
    int row, side, members;
  } rows[] = {{0, 1, 3}, {26, 2, 6}, {48, 1, 15}, {53, 1, 15}, {80, 2, 4},
              {98, 2, 10}, {100, 2, 15}, {101, 1, 4}};
  for (const auto& r : rows) {
    EXPECT_EQ(t.side[r.row], r.side) << r.row;
    EXPECT_EQ(t.MemberCount(r.row), r.members) << r.row;
  }
  // The opening fleet: fifteen lines of group 50074 spread along x.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(t.memberType[100][i], 50074);
  EXPECT_EQ(t.memberX[100][14], 1400.0f);
  // Heights where the pattern has them (P36 of 50098).
  EXPECT_EQ(t.memberX[98][1], -45.0f);
  EXPECT_EQ(t.memberY[98][1], 100.0f);
  EXPECT_EQ(t.memberZ[98][1], -25.0f);
  // A nested member is always a definition made before it.
  for (int r = 0; r < kGroupDefinitionCount; ++r)
    for (int i = 0; i < t.MemberCount(r); ++i)
      if (t.memberType[r][i] >= kFirstGroupId) {
        EXPECT_LT(t.memberType[r][i], kFirstGroupId + r);
      }
}

TEST_F(GroupDefinitionsTest, NamesResolveRegardlessOfCase) {
  ResetTextureSlots();
  gMeshTable = new MeshTable;
  std::vector<dataset::ModelMeshData> meshes;
  for (const char* name : {"f16.X", "M_aim9.x", "m3.x"}) {
    dataset::ModelMeshData m;
    m.name = name;
    meshes.push_back(m);
  }
  const auto block = dataset::EncodeMeshBlock(meshes);
  ASSERT_GT(gMeshTable->LoadBlock("", block.data(), block.size(), 0), 0);
  GroupDefinitionTable t;
  t.BuildAll();
  EXPECT_EQ(t.modelIndex[91], 3);  // "F16.x"
  EXPECT_EQ(t.modelIndex[kModelAim9], 4);
  EXPECT_EQ(t.modelIndex[kModelM3], 5);
  EXPECT_EQ(t.modelIndex[kModelM2], 0);
  EXPECT_EQ(t.memberType[98][0], 3);  // members take the mesh index, not the name
  EXPECT_EQ(t.memberType[98][3], 0);  // "F15.x" is missing: mesh 0
  EXPECT_EQ(t.memberType[26][5], 5);  // six "M3.x"
  EXPECT_STREQ(kModelNameList[178], "name68.x");
  EXPECT_STREQ(kModelNameList[111], "NAME1.x");
}

}  // namespace
