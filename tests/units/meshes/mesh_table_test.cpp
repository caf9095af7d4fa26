// The mesh table: built-in shapes, name lookup, and the mesh block reader
// over good, odd and damaged blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "dataset/aircraft.h"
#include "frame/texture_registry.h"
#include "units/mesh_table.h"

namespace {

// A mesh of `groups` one-triangle groups (3 vertices, 3 indices each; with
// odd set each group has 3 vertices and 3 indices but the group after it
// starts at an unaligned offset because 3 indices are 6 bytes).
dataset::ModelMeshData Triangle(const std::string& name, int groups, const std::string& texture) {
  dataset::ModelMeshData m;
  m.name = name;
  for (int g = 0; g < groups; ++g) {
    dataset::ModelGroup group;
    group.texture = texture;
    // Red is 0.25, 0.5, 0.75 for groups 0, 1, 2, so a reader that returned the same group twice
    // would be caught by its material.
    group.material.diffuse[0] = 0.25f * (g + 1);
    // Each vertex is eight floats, 32 bytes: position, normal, then texture coordinates. The
    // damage offsets further down count on that size.
    group.vertices = {{0, 0, 0, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 1, 0}, {0, 0, 1, 0, 1, 0, 0, 1}};
    group.indices = {0, 1, 2};
    m.groups.push_back(group);
  }
  // The bounds come from the vertices, so this has to follow the loop that adds the groups.
  m.ComputeBounds();
  return m;
}

// Overwrites four bytes in place without a bounds check, so at + 4 must not pass the vector's
// size. memcpy lets the offset be unaligned.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

class MeshTableTest : public ::testing::Test {
 protected:
  // Slots are shared by the whole process while the table is new for each test; without the reset,
  // textures registered by one test would still be there in the next.
  void SetUp() override { ResetTextureSlots(); }
  MeshTable table;
};

TEST_F(MeshTableTest, BuiltInShapesComeFirstWithTheirCounts) {
  ASSERT_EQ(table.count, 3);
  struct {
    const char* name;
    int vertices, indices;
    bool coloured;
  } expected[] = {{"null.x", 114, 672, false}, {"pull.x", 81, 864, true},
                  {"Propeller2.x", 109, 996, true}};
  for (int i = 0; i < 3; ++i) {
    const ModelMesh* m = table.Mesh(i);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(table.names[i], expected[i].name);
    ASSERT_EQ(m->groupCount, 1);
    // A mesh keeps its vertices in one of two arrays, and the coloured flag says which one to
    // count.
    const size_t vertices = expected[i].coloured ? m->colouredVertices[0].size() : m->vertices[0].size();
    EXPECT_EQ(vertices, size_t(expected[i].vertices)) << expected[i].name;
    // A closed triangle mesh of 114 vertices has 2 x 114 - 4 = 224 triangles, which gives the
    // sphere's 672 indices.
    EXPECT_EQ(m->indices[0].size(), size_t(expected[i].indices)) << expected[i].name;
    for (uint16_t index : m->indices[0]) ASSERT_LT(index, vertices);
  }
  // The name a mesh is found by and the name it carries are separate: entry 0 is listed as null.x.
  EXPECT_STREQ(table.Mesh(0)->name, "122.x");
  // Built along y and turned: the sphere's poles lie on the x axis.
  EXPECT_NEAR(table.Mesh(0)->vertices[0][0].x, -0.5f, 1e-6f);
  EXPECT_NEAR(table.Mesh(0)->vertices[0][113].x, 0.5f, 1e-6f);
  // The spinner's tip points forward.
  EXPECT_NEAR(table.Mesh(1)->colouredVertices[0][0].x, 0.3f, 1e-6f);
  // Soft blades: the outer ring's alpha varies, the spinner stays opaque.
  EXPECT_EQ(table.Mesh(1)->colouredVertices[0][1].colour, 0xFF505050u);
  // The product is 42.5 and is cut to 42, which is the 0x2A in the top byte.
  EXPECT_EQ(table.Mesh(1)->colouredVertices[0][49].colour, 0x2A505050u);  // 0.5 (0 + 1) 85
  EXPECT_EQ(table.Mesh(1)->colouredVertices[0][50].colour >> 24, 85u);    // sin(pi/2) = 1
}

TEST_F(MeshTableTest, FindIndexIgnoresCaseAndFallsBackToTheSphere) {
  const auto block = dataset::EncodeMeshBlock({Triangle("f15.x", 1, "skin.bmp")});
  // On success the return value is the number of bytes read, here the whole block.
  ASSERT_EQ(table.LoadBlock("", block.data(), block.size(), 0), int(block.size()));
  EXPECT_EQ(table.count, 4);
  EXPECT_EQ(table.FindIndex("NULL.X"), 0);
  EXPECT_EQ(table.FindIndex("F15.x"), 3);  // the first loaded mesh takes index 3
  EXPECT_EQ(table.FindIndex("Propeller2.X"), 2);
  // Index 0 is both the sphere's own index and the answer for a failed lookup, so a caller can't
  // tell the two apart by the result.
  EXPECT_EQ(table.FindIndex("unknown.x"), 0);
  EXPECT_EQ(table.FindIndex(nullptr), 0);
  // FindTextureSlot gives 0 for a name it does not hold. Without this check, two zeros would
  // satisfy the comparison below.
  EXPECT_GT(table.Mesh(3)->textureSlot[0], 0);
  EXPECT_EQ(table.Mesh(3)->textureSlot[0], FindTextureSlot("skin.bmp"));
}

TEST_F(MeshTableTest, GroupsAfterAnOddIndexCountAreReadFromTheUnalignedOffset) {
  // One index triple is 6 bytes: the second group's name starts at an
  // offset that is not a multiple of four.
  const auto block = dataset::EncodeMeshBlock({Triangle("odd.x", 3, "a.bmp"), Triangle("next.x", 1, "b.bmp")});
  // Three groups need 24 bytes of counts from offset 160, so group 0 starts at 184 and takes 112 +
  // 96 + 6 bytes. Group 1 then starts at 398, which leaves 2 when divided by 4.
  ASSERT_EQ(table.LoadBlock("", block.data(), block.size(), 0), int(block.size()));
  ASSERT_EQ(table.count, 5);
  const ModelMesh* odd = table.Mesh(3);
  ASSERT_EQ(odd->groupCount, 3);
  for (int g = 0; g < 3; ++g) {
    EXPECT_EQ(odd->textureName[g], "a.bmp");
    EXPECT_FLOAT_EQ(odd->material[g].diffuse.r, 0.25f * (g + 1));
    EXPECT_EQ(odd->indices[g], (std::vector<uint16_t>{0, 1, 2}));
  }
  // The second mesh is found only if the lengths of all three groups before it were added up
  // without rounding.
  EXPECT_STREQ(table.Mesh(4)->name, "next.x");
}

TEST_F(MeshTableTest, EmptyTextureNameGetsTheSlotOfTheEmptyName) {
  const auto block = dataset::EncodeMeshBlock({Triangle("bare.x", 1, "")});
  ASSERT_GT(table.LoadBlock("", block.data(), block.size(), 0), 0);
  EXPECT_EQ(table.Mesh(3)->textureSlot[0], FindTextureSlot(""));
  EXPECT_EQ(GetTextureBySlot(table.Mesh(3)->textureSlot[0]), nullptr);  // draws untextured
}

TEST_F(MeshTableTest, DamagedBlocksAreRefusedWholeWithAMessage) {
  // Layout the damage relies on: block size at 32, mesh count at 44, then mesh 0's 104-byte
  // header. With two groups, its index counts are at 160 and 164, its vertex counts at 168 and
  // 172, and group 0 starts at 176. Changing the group counts or the order here moves the offsets
  // below.
  const auto good = dataset::EncodeMeshBlock({Triangle("one.x", 2, "t.bmp"), Triangle("two.x", 1, "t.bmp")});
  // Offsets inside the block: mesh 0 header at 56, its counts at 160.
  struct Case {
    const char* what;
    // Edits a copy of the good block. A case aimed at a later check must keep the earlier ones
    // satisfied: the cut in the second mesh also rewrites the block size, or the size check would
    // answer first.
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;
  } cases[] = {
      {"truncated inside the header", [](auto& b) { b.resize(40); }, "shorter than its header"},
      {"block size past the bytes", [](auto& b) { PutU32(b, 32, uint32_t(b.size() + 1)); }, "says it is"},
      {"block size below the header", [](auto& b) { PutU32(b, 32, 20); }, "says it is"},
      {"truncated inside the second mesh", [](auto& b) { b.resize(b.size() - 10); PutU32(b, 32, uint32_t(b.size())); }, "ends outside the block"},
      {"mesh count lies", [](auto& b) { PutU32(b, 44, 3); }, "ends inside its header"},
      {"mesh count past the limit", [](auto& b) { PutU32(b, 44, 998); }, "1000-mesh limit"},
      {"negative group count", [](auto& b) { PutU32(b, 56 + 24, 0xFFFFFFFF); }, "texture groups"},
      {"huge group count", [](auto& b) { PutU32(b, 56 + 24, 1u << 30); }, "texture groups"},
      {"index count not a multiple of 3", [](auto& b) { PutU32(b, 160, 4); }, "indices"},
      {"negative vertex count", [](auto& b) { PutU32(b, 168, 0xFFFFFFF0); }, "vertices"},
      {"vertex count past the bytes", [](auto& b) { PutU32(b, 168, 60000); }, "ends outside the block"},
      {"radius not a number", [](auto& b) { PutU32(b, 56 + 72, 0x7FC00000); }, "not a number"},
      {"box corner infinite", [](auto& b) { PutU32(b, 56 + 28, 0xFF800000); }, "not a number"},
      // Group 0 of mesh 0: material at 208, vertices at 288; mesh 1's one
      // group: vertices at 828, so a bad second mesh refuses the first too.
      {"vertex position not a number", [](auto& b) { PutU32(b, 288 + 32 + 4, 0x7FC00000); }, "vertex 1 is not at a number"},
      {"vertex of the second mesh infinite", [](auto& b) { PutU32(b, 828 + 64 + 8, 0xFF800000); }, "\"two.x\" group 0: vertex 2"},
      {"material colour infinite", [](auto& b) { PutU32(b, 208 + 4 + 48, 0x7F800000); }, "material colour"},
      {"material alpha not a number", [](auto& b) { PutU32(b, 208 + 4 + 12, 0x7FC00001); }, "material colour"},
      {"index past its vertices", [](auto& b) {
         // This is offset 384, the low byte of the first 16-bit index. It turns 0 into 3, one past
         // the valid range 0 to 2.
         const size_t indices = 176 + 112 + 3 * 32;
         b[indices] = 3;
       }, "index 3 past its 3 vertices"},
  };
  for (const Case& c : cases) {
    auto block = good;
    c.damage(block);
    // A new table for each case keeps the count of 3 meaningful even if an earlier case wrongly
    // added a mesh.
    MeshTable fresh;
    std::string error;
    EXPECT_EQ(fresh.LoadBlock("", block.data(), block.size(), 0, &error), -1) << c.what;
    EXPECT_EQ(fresh.count, 3) << c.what;  // nothing added
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
  std::string error;
  EXPECT_EQ(table.LoadBlock("missing.blk", nullptr, 0, 0, &error), -1);
  EXPECT_EQ(table.count, 3);
}

TEST_F(MeshTableTest, TheThousandMeshLimitHolds) {
  // 997 loaded meshes and the 3 built-in ones make exactly 1000. They all share one name, so
  // duplicates are accepted and still take an entry each.
  std::vector<dataset::ModelMeshData> many(997, Triangle("m.x", 1, "t.bmp"));
  const auto fits = dataset::EncodeMeshBlock(many);
  ASSERT_GT(table.LoadBlock("", fits.data(), fits.size(), 0), 0);
  EXPECT_EQ(table.count, MeshTable::kCapacity);
  const auto more = dataset::EncodeMeshBlock({Triangle("over.x", 1, "t.bmp")});
  EXPECT_EQ(table.LoadBlock("", more.data(), more.size(), 0), -1);
  EXPECT_EQ(table.count, MeshTable::kCapacity);
  EXPECT_EQ(table.FindIndex("over.x"), 0);
}

TEST_F(MeshTableTest, RandomiseMeshLeavesTheSphereAndUnknownNamesAlone) {
  const auto block = dataset::EncodeMeshBlock({Triangle("biplane.x", 2, "t.bmp")});
  ASSERT_GT(table.LoadBlock("", block.data(), block.size(), 0), 0);
  // Copied by value: a reference would be compared with itself after the calls.
  const plat::D3DMATERIAL sphere = table.Mesh(0)->material[0];
  table.RandomiseMesh("null.x");
  // An unknown name looks up as index 0, so the sphere is the mesh that would be changed by
  // mistake.
  table.RandomiseMesh("nothing.x");
  EXPECT_EQ(std::memcmp(&sphere, &table.Mesh(0)->material[0], sizeof sphere), 0);
  // Group 1 is examined rather than group 0, which shows that the change reaches past the first
  // group.
  const plat::D3DMATERIAL before = table.Mesh(3)->material[1];
  table.RandomiseMesh("BIPLANE.X");
  const plat::D3DMATERIAL& after = table.Mesh(3)->material[1];
  EXPECT_NE(std::memcmp(&before.diffuse, &after.diffuse, sizeof before.diffuse), 0);
  for (float c : {after.diffuse.r, after.specular.b, after.ambient.g}) {
    EXPECT_GE(c, 0.0f);
    EXPECT_LE(c, 1.0f);
  }
  EXPECT_EQ(after.emissive.a, before.emissive.a);  // only the nine colours change
  EXPECT_EQ(after.power, before.power);
}

TEST_F(MeshTableTest, NamesThatFillTheirFieldsEndWithTheField) {
  auto block = dataset::EncodeMeshBlock({Triangle("x.x", 1, "t.bmp")});
  // With one group the counts take 8 bytes, so the texture name starts at 56 + 104 + 8 = 168.
  // Neither field has a terminator, so a reader looking for one would run into the bytes that
  // follow.
  std::memset(block.data() + 56 + 8, 'A', 16);         // the mesh name, no NUL
  std::memset(block.data() + 56 + 104 + 8, 'B', 32);   // the group's texture name, no NUL
  ASSERT_EQ(table.LoadBlock("", block.data(), block.size(), 0), int(block.size()));
  // The stored name needs room for 16 characters and a terminator of its own.
  EXPECT_EQ(std::string(table.Mesh(3)->name), std::string(16, 'A'));
  EXPECT_EQ(table.FindIndex(std::string(16, 'a').c_str()), 3);
  EXPECT_EQ(table.Mesh(3)->textureName[0], std::string(32, 'B'));
}

}  // namespace
