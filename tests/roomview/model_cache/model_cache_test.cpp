// The house models: the model list built from .x files, the model cache
// written beside the house and read back, texture slots, group order, and
// damaged caches refused and rebuilt.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dataset/xfile_writer.h"
#include "frame/texture_registry.h"
#include "platform/sys/paths.h"
#include "roomview/model_cache.h"
#include "roomview/room_viewer.h"
#include "roomview/static_mesh.h"

namespace {

namespace fs = std::filesystem;

// Position k in this list becomes table slot kFirstHouseModel + k, so cjiaju.x at 6 lands in slot
// 11. door.x stands at 17 and 18: SetUp writes that file twice, the second over the first, and
// both slots then load the contents made for 18.
const char* const kList[] = {"cketing.x",   "wo1190.x",     "wo1402.x",    "wei377.x",
                             "wei445.x",    "chufang.x",    "cjiaju.x",    "wo1190-m.x",
                             "wo1190-mf.x", "wo1402-m.x",   "wo1402-mf.x", "wei377-m.x",
                             "wei377-mf.x", "wei445-m.x",   "wei445-mf.x", "chufang-m.x",
                             "chufang-mf.x", "door.x",      "door.x"};
// Leaves a hole in the middle of the list, so the tests can see that a file that is not there
// empties its own slot without moving the later ones.
constexpr int kMissing = 13;      // wei445-m.x is not written
// Its mesh is wrapped in a frame by SetUp. The file exists and is well formed, yet the loader
// takes no model from it, which is a different failure from kMissing.
constexpr int kFrameFirst = 16;   // chufang-mf.x opens with a frame

// The texture registry is global and outlives a test, so tests call this to start from nothing or
// to play a new program start. The loop releases the front slot until the count is zero, which
// relies on a release taking that slot out of the used list.
void ClearTextures() {
  while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
  ResetTextureSlots();
  // The log length is zeroed as well, because tests check what a cache read or a write does with
  // the logged names.
  gTextureNameLogLength = 0;
}

// A box model of two materials, different for every list position.
XModelSpec ModelFor(int k) {
  // Picked by k % 4, so positions 0, 4, 8 and 12 give models without any texture, and the others
  // have one textured and one plain group.
  static const char* const kTextures[] = {"", "wall.bmp", "Shadow.bmp", "tree1a.bmp"};
  XMeshSpec m;
  m.name = "M" + std::to_string(k);
  // The box runs along x from k to 2.5 at k = 1 would be 1 to 2.75: its width is 1.5 + 0.25k,
  // which differs for every k and is exact in a float. A model loaded into the wrong slot
  // therefore shows in its bounds.
  const float lo[3] = {static_cast<float>(k), 0, 0};
  const float hi[3] = {k + 1.5f + 0.25f * k, 1, 2};
  // The bits of i choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is high x,
  // low y, high z.
  for (int i = 0; i < 8; ++i)
    m.positions.push_back({i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]});
  // The sides come in pairs, low then high: z, y, x. Even ones thus meet at corner 0 and odd ones
  // at corner 7, which the f % 2 materials below turn into two groups of three adjoining sides.
  const uint32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (int f = 0; f < 6; ++f) {
    m.faces.push_back({quads[f][0], quads[f][1], quads[f][2]});
    m.faces.push_back({quads[f][0], quads[f][2], quads[f][3]});
    // Materials are given per triangle, so a quad split in two needs its number twice.
    m.faceMaterials.push_back(f % 2);
    m.faceMaterials.push_back(f % 2);
  }
  for (int i = 0; i < 8; ++i) m.texCoords.push_back({i * 0.125f, 1 - i * 0.125f});
  XMaterialSpec a, b;
  // The translucent material stands first on purpose: the loaded model must have moved its group
  // behind the opaque one.
  a.faceColor = {0.2f, 0.4f, 0.6f, k == 2 ? 0.5f : 1.0f};  // model 2 starts with a translucent group
  // Makes the materials differ from model to model, so a comparison catches one read from the
  // wrong record.
  a.power = static_cast<float>(k);
  b.faceColor = {0.9f, 0.1f, 0.1f, 1};
  b.texture = kTextures[k % 4];
  m.materials = {a, b};
  XModelSpec spec;
  spec.meshes.push_back(m);
  return spec;
}

class ModelCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearTextures();
    // The process number keeps test programs running side by side out of each other's files.
    // TearDown removes the parent folder, so house2 must stay a folder of its own below it.
    house_ = fs::temp_directory_path() / ("model_cache_test_" + std::to_string(getpid())) / "house2";
    fs::create_directories(house_ / "x");
    for (int k = 0; k < 19; ++k) {
      if (k == kMissing) continue;
      XModelSpec spec = ModelFor(k);
      // Moving the meshes into the frame leaves nothing at the top level, so the first object in
      // the file is the frame.
      if (k == kFrameFirst) {
        XFrameSpec frame;
        frame.name = "Wrapper";
        frame.meshes = spec.meshes;
        spec.meshes.clear();
        spec.frames.push_back(frame);
      }
      // The last argument alternates with k, so files saved both ways go through the same loader
      // in one run.
      ASSERT_TRUE(SaveXModel((house_ / "x" / kList[k]).string(), spec, k % 2 == 1));
    }
    // The tests pass relative names such as "x" and "xobject.x", which resolve against the house
    // folder only after this call.
    ASSERT_TRUE(plat::SetCurrentFolder(house_.string()));
  }
  void TearDown() override {
    viewer_.DeleteModels();
    fs::remove_all(house_.parent_path());
  }

  // Expects 0 although two of the 19 files give no model: one bad file does not fail the whole
  // list. What the loader printed is kept in stderr_ for the test to search.
  void BuildFromList() {
    testing::internal::CaptureStderr();
    EXPECT_EQ(viewer_.LoadModelList("x"), 0);
    stderr_ = testing::internal::GetCapturedStderr();
  }

  std::vector<uint8_t> CacheBytes() {
    std::ifstream f(house_ / "xobject.x", std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }

  fs::path house_;
  RoomViewer viewer_;
  std::string stderr_;
};

// Compares bit for bit, since a cache should give back the very floats that were written. Texture
// slots are left out because they depend on the registry at load time. A failing ASSERT ends this
// helper, not the test that called it.
void ExpectSameModel(const StaticMesh& a, const StaticMesh& b, int slot) {
  EXPECT_EQ(std::memcmp(&a.boundsMin, &b.boundsMin, 12), 0) << slot;
  EXPECT_EQ(std::memcmp(&a.centre, &b.centre, 12), 0) << slot;
  EXPECT_EQ(std::memcmp(&a.boundsMax, &b.boundsMax, 12), 0) << slot;
  EXPECT_EQ(a.vertexTotal, b.vertexTotal) << slot;
  EXPECT_EQ(a.indexTotal, b.indexTotal) << slot;
  EXPECT_EQ(a.radius, b.radius) << slot;
  ASSERT_EQ(a.groupCount(), b.groupCount()) << slot;
  for (int g = 0; g < a.groupCount(); ++g) {
    const StaticMeshGroup &x = a.groups[g], &y = b.groups[g];
    EXPECT_STREQ(x.textureName, y.textureName) << slot;
    EXPECT_EQ(std::memcmp(&x.material, &y.material, sizeof x.material), 0) << slot;
    ASSERT_EQ(x.vertices.size(), y.vertices.size()) << slot;
    // 32 is the size of one vertex in bytes; the sizes were asserted equal above, so the
    // comparison stays inside both arrays.
    EXPECT_EQ(std::memcmp(x.vertices.data(), y.vertices.data(), 32 * x.vertices.size()), 0);
    EXPECT_EQ(x.indices, y.indices) << slot;
  }
}

TEST_F(ModelCacheTest, ModelListFillsTheTableAndWritesTheCacheInTheHouseFolder) {
  BuildFromList();
  // The count covers list positions, including the two without a model, so a null entry below
  // modelCount is normal.
  EXPECT_EQ(viewer_.modelCount, 19);
  for (int k = 0; k < 19; ++k) {
    const StaticMesh* m = viewer_.modelTable[kFirstHouseModel + k];
    if (k == kMissing || k == kFrameFirst) {
      EXPECT_EQ(m, nullptr) << k;  // slot 4's object, which nothing fills
      continue;
    }
    ASSERT_NE(m, nullptr) << k;
    ASSERT_EQ(m->groupCount(), 2) << k;
    // Centred: the box's half size (door.x holds the last of the two doors).
    const int file = k == 17 ? 18 : k;
    // For k = 4 the width is 2.5 and the bound 1.25. Slot 17 holds the file made for 18, so it
    // expects (1.5 + 4.5) / 2 = 3.
    EXPECT_FLOAT_EQ(m->boundsMax.x, (1.5f + 0.25f * file) / 2) << k;
    // The bounds are moved to the middle of the box, while centre still tells where that middle
    // was: y ran from 0 to 1.
    EXPECT_FLOAT_EQ(m->centre.y, 0.5f) << k;
    for (const StaticMeshGroup& g : m->groups) {
      // Three faces meeting at one corner: seven corners, welded (the
      // computed normals are shared at each corner).
      EXPECT_EQ(g.vertices.size(), 7u) << k;
      // Three sides of two triangles with three indices each. Welding lowers the vertex count but
      // not this one.
      EXPECT_EQ(g.indices.size(), 18u) << k;
      EXPECT_EQ(g.textureSlot, FindTextureSlot(g.textureName)) << k;
      if (g.textureName[0]) {
        EXPECT_GT(g.textureSlot, 0) << k;
      }
    }
  }
  // The translucent group of model 2 is drawn last.
  EXPECT_EQ(viewer_.modelTable[7]->groups[1].material.diffuse.a, 0.5f);
  // door.x twice: two objects alike.
  ASSERT_NE(viewer_.modelTable[22], viewer_.modelTable[23]);
  ExpectSameModel(*viewer_.modelTable[22], *viewer_.modelTable[23], 22);
  EXPECT_NE(stderr_.find("chufang-mf.x: model left out: its first object is not a mesh"),
            std::string::npos)
      << stderr_;
  EXPECT_NE(stderr_.find("wei445-m.x: file not found"), std::string::npos) << stderr_;

  EXPECT_TRUE(fs::exists(house_ / "xobject.x"));
  // The list is read from x, but the cache belongs one folder up, where ReadModelCache is later
  // pointed.
  EXPECT_FALSE(fs::exists(house_ / "x" / "xobject.x"));
  const std::vector<uint8_t> cache = CacheBytes();
  // The least size: two head words, 19 offsets and the name log; the model records come on top.
  ASSERT_GT(cache.size(), 8u + 4 * 19 + kModelCacheNameLogBytes);
  uint32_t length, count, missingOffset;
  std::memcpy(&length, cache.data(), 4);
  std::memcpy(&count, cache.data() + 4, 4);
  // The offset table starts at byte 8 with one word per position, so position 13 is read at 8 + 52
  // = 60.
  std::memcpy(&missingOffset, cache.data() + 8 + 4 * kMissing, 4);
  // The length word counts the whole file, itself included.
  EXPECT_EQ(length, cache.size());
  EXPECT_EQ(count, 19u);
  // Zero marks a position without a model. It cannot be a real record, as byte 0 is the length
  // word.
  EXPECT_EQ(missingOffset, 0u);
}

TEST_F(ModelCacheTest, CacheReadsBackTheSameModelsAndRegistersTheirTextures) {
  BuildFromList();
  // A fresh start: no texture known, the first model's slots forgotten.
  for (int k = 0; k < 19; ++k)
    if (StaticMesh* m = viewer_.modelTable[kFirstHouseModel + k])
      for (StaticMeshGroup& g : m->groups) g.textureSlot = 0;
  // The slots were zeroed first because deleting a model releases the slots it holds, and the read
  // below may hand the same numbers to its own textures.
  ClearTextures();

  RoomViewer read;
  ASSERT_EQ(ReadModelCache("xobject.x", read), kModelCacheRead);
  EXPECT_EQ(read.modelCount, 19);
  for (int slot = kFirstHouseModel; slot < kFirstHouseModel + 19; ++slot) {
    const StaticMesh* a = viewer_.modelTable[slot];
    const StaticMesh* b = read.modelTable[slot];
    // Empty positions must come back empty, and in the same places.
    ASSERT_EQ(a == nullptr, b == nullptr) << slot;
    if (!a) continue;
    ExpectSameModel(*a, *b, slot);
    for (const StaticMeshGroup& g : b->groups) {
      EXPECT_EQ(g.textureSlot, FindTextureSlot(g.textureName));
      if (g.textureName[0]) {
        EXPECT_GT(g.textureSlot, 0);
      }
    }
  }
  // The flags are not in the models: the read sets them from the names, here 3072 together with
  // the black key that every cached name receives.
  EXPECT_EQ(FindTextureEntry("Shadow.bmp")->flags, 3072 | kTextureBlackKey);
  EXPECT_EQ(FindTextureEntry("tree1a.bmp")->flags, 512);
  EXPECT_EQ(FindTextureEntry("wall.bmp")->flags, kTextureBlackKey);
  EXPECT_EQ(FindTextureEntry("blacktrans.bmp")->flags, 512);
  // No test model uses this name or blacktrans.bmp, yet both are registered once the cache is
  // read.
  EXPECT_NE(FindTextureEntry("videotex.bmp"), nullptr);
  EXPECT_EQ(gTextureNameLogLength, 0);
}

// A run starts from the cache (which empties the registry's name log), then
// rebuilds the models from the list: the names are all known by then and
// are not logged again, yet the rewritten cache must carry every one, or the
// next start draws the house untextured.
TEST_F(ModelCacheTest, ACacheRebuiltDuringARunKeepsEveryTextureName) {
  BuildFromList();
  ClearTextures();
  ASSERT_EQ(ReadModelCache("xobject.x", viewer_), kModelCacheRead);
  ASSERT_EQ(gTextureNameLogLength, 0);
  // With 2 alone the loader would read the cache; adding 0x100 makes it build from the list
  // instead.
  ASSERT_EQ(viewer_.LoadHouseModels(0x100 | 2), 0);  // the model list, the cache rewritten

  ClearTextures();  // the next start
  RoomViewer next;
  ASSERT_EQ(ReadModelCache("xobject.x", next), kModelCacheRead);
  int named = 0;
  for (int slot = kFirstHouseModel; slot < kFirstHouseModel + 19; ++slot)
    if (const StaticMesh* m = next.modelTable[slot])
      for (const StaticMeshGroup& g : m->groups)
        if (g.textureName[0]) {
          ++named;
          EXPECT_GT(g.textureSlot, 0) << slot << " " << g.textureName;
        }
  // Guards against a loop that checked nothing. 13 of the 17 loaded models have a textured group,
  // so the count should be 13.
  EXPECT_GT(named, 10);
  EXPECT_EQ(FindTextureEntry("Shadow.bmp")->flags, 3072 | kTextureBlackKey);
}

// A registry log full of other names (the scene's own) gives way to the
// models' names; more names than the log can hold write no cache rather
// than one that loses names.
TEST_F(ModelCacheTest, TheModelsNamesComeFirstWhenTheNameLogIsFull) {
  BuildFromList();
  ClearTextures();
  for (int i = 0; i < 160; ++i) {
    char name[64];
    // The name is 5 + 54 + 4 = 63 characters, which just fits the buffer with its ending zero. 160
    // of them come to 10080 characters, more than the log's limit.
    std::snprintf(name, sizeof name, "scene%054d.bmp", i);
    RegisterTextureName(name, 0, 0);
  }
  // Without an overfull log the write below would prove nothing about which names come first.
  ASSERT_GT(gTextureNameLogLength, static_cast<int>(kModelCacheNameLogBytes));
  ASSERT_EQ(WriteModelCache("xobject.x", viewer_), 0);
  ClearTextures();
  RoomViewer next;
  ASSERT_EQ(ReadModelCache("xobject.x", next), kModelCacheRead);
  for (int slot = kFirstHouseModel; slot < kFirstHouseModel + 19; ++slot)
    if (const StaticMesh* m = next.modelTable[slot])
      for (const StaticMeshGroup& g : m->groups)
        if (g.textureName[0]) {
          EXPECT_GT(g.textureSlot, 0) << slot << " " << g.textureName;
        }

  StaticMesh* first = viewer_.modelTable[kFirstHouseModel];
  // With 63 characters to a name, 200 groups need 12600 for the models' own names alone, so
  // dropping other names no longer helps.
  first->groups.resize(200);
  for (size_t i = 0; i < first->groups.size(); ++i)
    std::snprintf(first->groups[i].textureName, kStaticMeshNameSize, "own%056zu.bmp", i);
  // The earlier write succeeded; its file must go, or the last check could not tell that the
  // refused write left none.
  fs::remove(house_ / "xobject.x");
  testing::internal::CaptureStderr();
  EXPECT_EQ(WriteModelCache("xobject.x", viewer_), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("texture names more than 10000"), std::string::npos);
  EXPECT_FALSE(fs::exists(house_ / "xobject.x"));
}

// The model file allows texture names of up to 79 characters, a group holds
// 63: a longer one leaves its model out rather than being cut or overrunning.
TEST_F(ModelCacheTest, ATextureNameLongerThanAGroupHoldsLeavesItsModelOut) {
  // 70 and 63 characters: the first is legal in a model file but too long for a group, the second
  // is the longest that still fits.
  const std::string tooLong = std::string(66, 'n') + ".bmp", longest = std::string(59, 'f') + ".bmp";
  XModelSpec spec = ModelFor(1);
  spec.meshes[0].materials[1].texture = tooLong;
  ASSERT_TRUE(SaveXModel((house_ / "x" / kList[1]).string(), spec, false));
  spec = ModelFor(3);
  spec.meshes[0].materials[1].texture = longest;
  ASSERT_TRUE(SaveXModel((house_ / "x" / kList[3]).string(), spec, true));
  BuildFromList();
  EXPECT_EQ(viewer_.modelTable[kFirstHouseModel + 1], nullptr);
  EXPECT_NE(stderr_.find("wo1190.x: model left out: texture name '" + tooLong +
                         "' longer than 63 characters"),
            std::string::npos)
      << stderr_;
  const StaticMesh* fits = viewer_.modelTable[kFirstHouseModel + 3];
  ASSERT_NE(fits, nullptr);
  bool found = false;
  // Searches the groups by name, so the check does not depend on the order they were put in.
  for (const StaticMeshGroup& g : fits->groups) found = found || longest == g.textureName;
  EXPECT_TRUE(found);
  EXPECT_NE(viewer_.modelTable[kFirstHouseModel + 2], nullptr);  // the others still load
}

TEST_F(ModelCacheTest, CacheNamesTakeTheirFlagsByExactOrAnyCase) {
  struct Name {
    const char* name;
    int32_t flags;
  };
  // Shadow.bmp is repeated in lower case and expects the same 3072. plain.bmp has no flags of its
  // own, which leaves it the black key alone.
  const std::vector<std::vector<Name>> rounds = {
      {{"Shadow.bmp", 3072}, {"Tree1a.bmp", 0}, {"black-1.bmp", 512}, {"GLASHMAP.BMP", 3072}},
      {{"shadow.bmp", 3072}, {"tree1a.bmp", 512}, {"Black-1.bmp", 0}, {"plain.bmp", 0}},
  };
  for (const auto& names : rounds) {
    ClearTextures();
    RoomViewer v;
    v.modelCount = 1;
    v.modelTable[kFirstHouseModel] = new StaticMesh;
    for (const Name& n : names) {
      // Registered with no flags, so those found after the cache is read back come from the read
      // and not from here.
      RegisterTextureName(n.name, 0, 0);
      StaticMeshGroup& g = v.modelTable[kFirstHouseModel]->groups.emplace_back();
      std::strcpy(g.textureName, n.name);
    }
    ASSERT_EQ(WriteModelCache("flags.x", v), 0);
    // Empties the registry again; otherwise the entries made above would still answer the lookups
    // below.
    ClearTextures();
    RoomViewer read;
    ASSERT_EQ(ReadModelCache("flags.x", read), kModelCacheRead);
    for (const Name& n : names) {
      const TextureEntry* e = FindTextureEntry(n.name);
      ASSERT_NE(e, nullptr) << n.name;
      EXPECT_EQ(e->flags, n.flags | kTextureBlackKey) << n.name;  // every name gets 0x200 too
    }
  }
}

TEST(StaticMeshGroups, TransparentGroupsAreDrawnLast) {
  ClearTextures();
  // This group is transparent through its texture's flag although its diffuse alpha is 1; "tinted"
  // is so through its alpha of 0.9 with no registered texture. Either reason is enough.
  RegisterTextureName("glass.bmp", 0, kTextureAlpha);
  StaticMesh m;
  m.groups.resize(4);
  std::strcpy(m.groups[0].textureName, "opaque-a");
  std::strcpy(m.groups[1].textureName, "glass.bmp");
  std::strcpy(m.groups[2].textureName, "opaque-b");
  std::strcpy(m.groups[3].textureName, "tinted");
  for (auto& g : m.groups) g.material.diffuse.a = 1;
  m.groups[3].material.diffuse.a = 0.9f;
  m.OrderTransparentLast();
  // The opaque groups keep their order, while the two transparent ones end up in the reverse of
  // theirs: glass.bmp began before tinted.
  const char* expected[] = {"opaque-a", "opaque-b", "tinted", "glass.bmp"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(m.groups[i].textureName, expected[i]);
}

// Slots are not counted per user: the first model deleted frees the slot for both, and the second
// must then cope with a number that is no longer in use.
TEST(StaticMeshGroups, SharedTextureSlotIsReleasedOnce) {
  ClearTextures();
  RegisterTextureName("shared.bmp", 0, 0);
  RegisterTextureName("other.bmp", 0, 0);
  auto* a = new StaticMesh;
  auto* b = new StaticMesh;
  for (StaticMesh* m : {a, b}) {
    std::strcpy(m->groups.emplace_back().textureName, "shared.bmp");
    m->BindTextureSlots();
  }
  const int32_t slot = a->groups[0].textureSlot;
  ASSERT_GT(slot, 0);
  delete a;
  EXPECT_EQ(GetTextureBySlot(slot), nullptr);
  EXPECT_EQ(FindTextureEntry("shared.bmp"), nullptr);
  const int32_t used = gUsedTextureSlotCount;
  delete b;  // its slot is already free: nothing happens
  EXPECT_EQ(gUsedTextureSlotCount, used);
  // The second delete must not take another texture's slot in place of the one already gone.
  EXPECT_NE(FindTextureEntry("other.bmp"), nullptr);
}

TEST_F(ModelCacheTest, DamagedCachesAreRefusedAndChangeNothing) {
  BuildFromList();
  const std::vector<uint8_t> good = CacheBytes();
  // Copies the word bytewise, since a plain 32-bit store needs an aligned address.
  auto put = [](std::vector<uint8_t>& v, size_t at, uint32_t value) {
    std::memcpy(v.data() + at, &value, 4);
  };
  uint32_t first;  // the first model's record
  std::memcpy(&first, good.data() + 8, 4);
  // A record has an 80-byte head, then 24 bytes per group, two here, then the group data: 144
  // bytes of head, 32 per vertex, and the indices. The offsets below follow this order and must
  // change with the format.
  const size_t groupArrays = first + 80;
  const size_t firstGroup = groupArrays + 24 * 2;
  uint32_t firstVertices;
  std::memcpy(&firstVertices, good.data() + groupArrays + 16, 4);
  const size_t firstIndex = firstGroup + 144 + 32 * firstVertices;
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
    const char* message;
  };
  // Each case spoils a fresh copy and names the check that should catch it. Some must repair an
  // earlier field to get that far: 390 models need 1568 bytes with the head, so the file is cut to
  // 100 and its length word set to match. The group count 0x10000000 times 24 does not fit 32
  // bits. The spoilt index equals the vertex count, one past the last valid index.
  const std::vector<Case> cases = {
      {"empty", [](auto& v) { v.clear(); }, "shorter than its head"},
      {"cut short", [](auto& v) { v.resize(v.size() - 1); }, "length word"},
      {"length word too large", [&](auto& v) { put(v, 0, static_cast<uint32_t>(v.size() + 1)); },
       "length word"},
      {"model count too large", [&](auto& v) { put(v, 4, 100000); }, "too many models"},
      {"offset table past the file", [&](auto& v) { put(v, 4, 390), v.resize(100), put(v, 0, 100); },
       "cut-off offset table"},
      {"record offset past the file", [&](auto& v) { put(v, 12, static_cast<uint32_t>(v.size())); },
       "record offset past the file"},
      {"record offset into the head", [&](auto& v) { put(v, 12, 4); }, "record offset"},
      {"group count past the file", [&](auto& v) { put(v, first + 4, 0x10000000); },
       "group count past the file"},
      {"vertex count past the file", [&](auto& v) { put(v, groupArrays + 16, 60000); },
       "vertex count past the file"},
      {"index count past the file", [&](auto& v) { put(v, groupArrays + 32, 0x7FFFFFFF); },
       "index count past the file"},
      {"index past the vertices",
       [&](auto& v) { v[firstIndex] = static_cast<uint8_t>(firstVertices), v[firstIndex + 1] = 0; },
       "an index past the group's vertices"},
      {"texture name without its end", [&](auto& v) { std::memset(v.data() + firstGroup, 'a', 64); },
       "texture name without its end"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    c.spoil(bad);
    // The same pointer afterwards shows that the image was checked before the present models were
    // given up.
    StaticMesh* before = viewer_.modelTable[kFirstHouseModel];
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadModelCacheImage(bad.data(), bad.size(), viewer_, "xobject.x"), kModelCacheDamaged)
        << c.what;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("xobject.x: damaged model cache ("), std::string::npos) << c.what << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(viewer_.modelTable[kFirstHouseModel], before) << c.what;
    EXPECT_EQ(viewer_.modelCount, 19) << c.what;
  }
}

TEST_F(ModelCacheTest, HouseLoaderRebuildsADamagedCacheAndLeavesAMissingOneEmpty) {
  {
    // The enclosing block closes the stream, so the text is on disk before the loader opens the
    // file.
    std::ofstream f(house_ / "xobject.x", std::ios::binary);
    f << "not a model cache at all";
  }
  testing::internal::CaptureStderr();
  // A damaged cache is not an error to the caller: the loader reports it, falls back to the list
  // and still returns 0.
  EXPECT_EQ(viewer_.LoadHouseModels(2), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("rebuilding the models from the model list"), std::string::npos) << err;
  EXPECT_EQ(viewer_.modelCount, 19);
  RoomViewer again;
  EXPECT_EQ(ReadModelCache("xobject.x", again), kModelCacheRead);  // the cache was rewritten
  EXPECT_EQ(again.modelCount, 19);

  viewer_.DeleteModels();
  fs::remove(house_ / "xobject.x");
  // Missing and damaged are separate results, and the loader treats them differently: the x folder
  // is still there, yet a missing cache is not rebuilt and leaves no models.
  EXPECT_EQ(ReadModelCache("xobject.x", viewer_), kModelCacheMissing);
  EXPECT_EQ(viewer_.LoadHouseModels(2), 0);
  EXPECT_EQ(viewer_.modelCount, 0);

  // Without a models folder the table stays empty too.
  fs::remove_all(house_ / "x");
  testing::internal::CaptureStderr();
  EXPECT_EQ(viewer_.LoadHouseModels(0x100 | 2), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no models folder"), std::string::npos);
  EXPECT_EQ(viewer_.modelCount, 0);
  // With nothing to build from, no cache is written, so a later start does not find an empty one.
  EXPECT_FALSE(fs::exists(house_ / "xobject.x"));
}

}  // namespace
