// House models read from .x files made by the data set's writer: the split
// into material subsets, welding, smoothing, bounds and centring, and meshes
// that break the loader's limits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "dataset/xfile_writer.h"
#include "frame/texture_registry.h"
#include "roomview/model_file.h"

namespace {

namespace fs = std::filesystem;
using V3 = std::array<float, 3>;

// Each test starts with an empty texture registry and a scratch directory of its own process, so
// entries or files left by another test cannot decide a result.
class ModelFileTest : public ::testing::Test {
 protected:
  // Slots are released one at a time from the front of the used list, which works because each
  // release shortens that list; the loop ends when the count reaches 0. Only then is the table
  // reset, and the process id in the directory name keeps test programs running side by side
  // apart.
  void SetUp() override {
    while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
    ResetTextureSlots();
    dir_ = fs::temp_directory_path() / ("model_file_test_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the spec to disk and reads it back, so the writer and the loader are tested together.
  // The file name depends only on the format: a second text load overwrites m_txt.x, while a text
  // and a binary copy can exist at once. The checks are EXPECT because gtest's ASSERT needs a void
  // function, so a model comes back even when loading failed, and callers must allow for a null
  // root.
  std::unique_ptr<ModelFile> Load(const XModelSpec& spec, bool binary = false,
                                  ModelLoadSettings s = {}) {
    const std::string path = (dir_ / (binary ? "m_bin.x" : "m_txt.x")).string();
    EXPECT_TRUE(SaveXModel(path, spec, binary));
    auto model = std::make_unique<ModelFile>();
    EXPECT_EQ(model->Load(path.c_str(), s.smooth, s.normalTolerance, s.weldDistance,
                          s.smoothDistance),
              plat::kOk);
    return model;
  }

  fs::path dir_;
};

// Counts the root's direct children of every kind, frames included. The result is null when there
// is no root, when there are too few children, or when the child at that index is a frame and not
// a mesh.
XFileMesh* MeshAt(const ModelFile& m, int index = 0) {
  ModelNode* n = m.root ? m.root->child : nullptr;
  for (int i = 0; n && i < index; ++i) n = n->next;
  return dynamic_cast<XFileMesh*>(n);
}

XMaterialSpec Colour(float r, float g, float b, const std::string& texture = "") {
  XMaterialSpec m;
  m.faceColor = {r, g, b, 1};
  m.texture = texture;
  return m;
}

// A box from lo to hi: 8 corners, 12 triangles; with hard edges, 24 normals
// (one per face corner) and two materials (three faces each).
XMeshSpec Box(V3 lo, V3 hi, bool hardEdges) {
  XMeshSpec m;
  m.name = "Box";
  // The bits of the corner number choose the sides: bit 0 is x, bit 1 is y, bit 2 is z. Corner 5
  // (binary 101) is therefore high x, low y, high z.
  for (int i = 0; i < 8; ++i)
    m.positions.push_back({i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]});
  // The sides run -z, +z, -y, +y, -x, +x, in step with the normals below. Each is wound so that
  // the cross product of its edges points outward: for side 0, (0, 1, 0) x (1, 1, 0) gives (0, 0,
  // -1). Reordering one table without the other would light sides from the wrong direction.
  const uint32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  const V3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
  for (uint32_t f = 0; f < 6; ++f) {
    const uint32_t* q = quads[f];
    // Both triangles share the diagonal from q[0] to q[2], so they keep the winding of the quad.
    m.faces.push_back({q[0], q[1], q[2]});
    m.faces.push_back({q[0], q[2], q[3]});
    if (hardEdges) {
      // The side's normal is stored four times, giving each corner an index of its own. Side 2
      // owns normals 8 to 11 and its triangles use 8, 9, 10 and 8, 10, 11, matching corners 0, 1,
      // 2 and 0, 2, 3 of the quad.
      for (int k = 0; k < 4; ++k) m.normals.push_back(normals[f]);
      m.faceNormals.push_back({4 * f, 4 * f + 1, 4 * f + 2});
      m.faceNormals.push_back({4 * f, 4 * f + 2, 4 * f + 3});
      // One entry per triangle, not per side, hence the two pushes: six triangles go to each
      // material.
      m.faceMaterials.push_back(f < 3 ? 0 : 1);
      m.faceMaterials.push_back(f < 3 ? 0 : 1);
    }
  }
  if (hardEdges)
    m.materials = {Colour(1, 0, 0), Colour(0, 1, 0, "wood.bmp")};
  else
    m.materials = {Colour(1, 0, 0)};
  return m;
}

TEST_F(ModelFileTest, TextAndBinaryFilesLoadToTheSameMeshes) {
  XModelSpec spec;
  XMeshSpec box = Box({0, 0, 0}, {1, 2, 3}, true);
  // One pair for each of the eight positions; a list that is too short is ignored, as the pentagon
  // test shows.
  box.texCoords.resize(8, {0.25f, 0.75f});
  spec.meshes.push_back(box);
  XFrameSpec frame;
  frame.name = "Stand";
  frame.hasMatrix = true;
  // Translation sits in the last row: the upper rows turn x onto z and z onto -x, and the last row
  // moves by 3 along x. The matrix is not symmetric, so mixing up rows and columns in one format
  // would change it.
  frame.matrix = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 3, 0, 0, 1};
  frame.meshes.push_back(Box({-1, -1, -1}, {1, 1, 1}, false));
  spec.frames.push_back(frame);
  auto text = Load(spec, false), binary = Load(spec, true);
  ASSERT_NE(MeshAt(*text), nullptr);
  ASSERT_NE(MeshAt(*binary), nullptr);
  // Comparing bytes asks for identical floats, not merely close ones: the text form must keep
  // every bit that the binary form stores. The 12 bytes are three floats.
  EXPECT_EQ(std::memcmp(&text->boundsMin, &binary->boundsMin, 12), 0);
  EXPECT_EQ(std::memcmp(&text->boundsMax, &binary->boundsMax, 12), 0);
  EXPECT_EQ(text->vertexTotal, binary->vertexTotal);
  EXPECT_EQ(text->indexTotal, binary->indexTotal);
  const XFileMesh& a = *MeshAt(*text);
  const XFileMesh& b = *MeshAt(*binary);
  // The subset counts are asserted before the loop because it indexes both arrays.
  ASSERT_EQ(a.subsetCount(), 2);
  ASSERT_EQ(b.subsetCount(), 2);
  for (int s = 0; s < 2; ++s) {
    EXPECT_STREQ(a.subsets[s].textureName, b.subsets[s].textureName);
    EXPECT_EQ(std::memcmp(&a.subsets[s].material, &b.subsets[s].material, 80), 0);
    ASSERT_EQ(a.subsets[s].vertices.size(), b.subsets[s].vertices.size());
    // A vertex is 32 bytes: position, normal and texture pair, eight floats in all. The sizes were
    // asserted equal just above, so neither buffer is read past its end.
    EXPECT_EQ(std::memcmp(a.subsets[s].vertices.data(), b.subsets[s].vertices.data(),
                          32 * a.subsets[s].vertices.size()),
              0);
    EXPECT_EQ(a.subsets[s].indices, b.subsets[s].indices);
  }
  // The spec's own meshes come before its frames among the root's children, so the frame is the
  // sibling after the mesh.
  auto* frameA = dynamic_cast<ModelFrame*>(MeshAt(*text)->next);
  auto* frameB = dynamic_cast<ModelFrame*>(MeshAt(*binary)->next);
  ASSERT_TRUE(frameA && frameB);
  EXPECT_STREQ(frameA->name, "Stand");
  EXPECT_EQ(std::memcmp(&frameA->matrix, &frameB->matrix, 64), 0);
}

TEST_F(ModelFileTest, HardEdgedBoxKeepsCornersApartPerMaterial) {
  XModelSpec spec;
  spec.meshes.push_back(Box({2, 0, 0}, {4, 2, 2}, true));
  auto model = Load(spec);
  const XFileMesh& m = *MeshAt(*model);
  ASSERT_EQ(m.subsetCount(), 2);
  for (const XMeshSubset& s : m.subsets) {
    // Three faces of four corners each: every corner sits on three faces with
    // three normals, so none of the twelve merges.
    EXPECT_EQ(s.vertices.size(), 12u);
    // Three sides of two triangles each make 18 indices.
    EXPECT_EQ(s.indices.size(), 18u);
    for (uint16_t i : s.indices) EXPECT_LT(i, s.vertices.size());
  }
  // The textured material shows its texture in its own colours.
  EXPECT_EQ(m.subsets[0].material.diffuse.r, 1.0f);
  EXPECT_EQ(m.subsets[0].material.diffuse.g, 0.0f);
  // The spec gave this material the colour (0, 1, 0), so a red of 1 shows that having a texture
  // replaced it with white. The untextured subset above keeps its own red.
  EXPECT_EQ(m.subsets[1].material.diffuse.r, 1.0f);
  EXPECT_EQ(m.subsets[1].material.ambient.b, 1.0f);
  EXPECT_STREQ(m.subsets[1].textureName, "wood.bmp");
  // Bounds: the 2..4 box is moved onto the origin.
  EXPECT_EQ(model->centre.x, 3.0f);
  EXPECT_EQ(model->centre.y, 1.0f);
  EXPECT_EQ(model->boundsMin.x, -1.0f);
  EXPECT_EQ(model->boundsMax.z, 1.0f);
  // After centring, the box reaches 1 from the origin on each axis, so its corners lie at the
  // square root of 1 + 1 + 1.
  EXPECT_FLOAT_EQ(model->radius, std::sqrt(3.0f));
  EXPECT_EQ(model->vertexTotal, 24);  // one vertex per (position, normal) pair
  EXPECT_EQ(model->indexTotal, 36);
  // The start values lie outside the expected range, so the first vertex replaces both. A mesh
  // directly under the root has its vertices shifted by the centre; one inside a frame does not,
  // as the next test shows.
  float lo = 100, hi = -100;
  for (const XMeshSubset& s : m.subsets)
    for (const auto& v : s.vertices) lo = std::min(lo, v.x), hi = std::max(hi, v.x);
  EXPECT_EQ(lo, -1.0f);
  EXPECT_EQ(hi, 1.0f);
  EXPECT_TRUE(m.vertexList.empty());  // only the subsets hold geometry now
}

TEST_F(ModelFileTest, FramesAreMovedNotTheirMeshes) {
  XModelSpec spec;
  XFrameSpec frame;
  frame.name = "Moved";
  frame.hasMatrix = true;
  // A plain move by 10 along x. With the box spanning 2 to 4, the model spans 12 to 14, which puts
  // the centre at 13.
  frame.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
  frame.meshes.push_back(Box({2, 0, 0}, {4, 2, 2}, false));
  spec.frames.push_back(frame);
  auto model = Load(spec, true);
  EXPECT_EQ(model->centre.x, 13.0f);
  EXPECT_EQ(model->boundsMin.x, -1.0f);
  auto* f = dynamic_cast<ModelFrame*>(model->root->child);
  ASSERT_NE(f, nullptr);
  // The centre is subtracted from the frame's translation: 10 - 13 = -3 along x and 0 - 1 = -1
  // along y. A mesh vertex at x = 2 then lands at 2 - 3 = -1, which is the lower bound checked
  // above.
  EXPECT_EQ(f->matrix.m[3][0], -3.0f);
  EXPECT_EQ(f->matrix.m[3][1], -1.0f);
  auto* mesh = dynamic_cast<XFileMesh*>(f->child);
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->subsetCount(), 1);
  EXPECT_EQ(mesh->subsets[0].vertices[0].x, 2.0f);  // the mesh itself stays put
  Matrix4 found;
  EXPECT_TRUE(model->root->FindFrame("Moved", &found));
  EXPECT_FALSE(model->root->FindFrame("Other", &found));
}

TEST_F(ModelFileTest, PolygonsFanAroundTheirFirstCornerAndOddCoordinatesAreIgnored) {
  XModelSpec spec;
  XMeshSpec m;
  m.name = "Pentagon";
  m.positions = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}};
  // A single five-cornered face is accepted here because the mesh has one material and no normals;
  // the limits test shows quads refused once either condition changes. A fan over n corners gives
  // n - 2 triangles, here three.
  m.faces = {{0, 1, 2, 3, 4}};
  m.texCoords = {{1, 1}, {1, 1}, {1, 1}};  // three pairs for five vertices
  m.materials = {Colour(1, 1, 1)};
  spec.meshes.push_back(m);
  auto model = Load(spec);
  const XMeshSubset& s = MeshAt(*model)->subsets.at(0);
  EXPECT_EQ(s.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
  ASSERT_EQ(s.vertices.size(), 5u);
  // A pair taken from the file would add up to 2, so a sum of 0 shows that even the first three
  // vertices did not get theirs.
  for (const auto& v : s.vertices) EXPECT_EQ(v.tu + v.tv, 0.0f);
}

// Two triangles of material 0 meeting along an edge whose vertices the file
// repeats, `gap` apart; a third triangle of material 1 elsewhere.
XModelSpec Hinge(float gap, float lift, float tv = 0) {
  // Vertices 3 and 4 repeat vertices 2 and 1, shifted by `gap` along x. The first triangle's
  // normal is (0, 0, -1); the second's points along (lift, lift, -1), so a lift of 0 makes them
  // equal. `tv` changes the texture pair of the copies only.
  XMeshSpec m;
  m.name = "Hinge";
  m.positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0},
                 {1 + gap, 0, 0}, {gap, 1, 0}, {1, 1, lift},
                 {5, 5, 5}, {6, 5, 5}, {5, 6, 5}};
  m.faces = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}};
  m.texCoords = {{0, 0}, {0, 0}, {0, 0}, {0, tv}, {0, tv}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
  m.materials = {Colour(1, 0, 0), Colour(0, 0, 1)};
  m.faceMaterials = {0, 0, 1};
  XModelSpec spec;
  spec.meshes.push_back(m);
  return spec;
}

TEST_F(ModelFileTest, WeldingMergesOnlyNearIdenticalVertices) {
  struct Case {
    const char* what;
    float gap, lift, tv;
    size_t vertices;
  };
  // The first triangle pair has six vertices, and welding both repeated pairs leaves four. Each
  // later row spoils one condition alone (distance, texture pair or normal), and that is enough to
  // keep all six.
  const Case cases[] = {
      {"0.00005 apart", 0.00005f, 0, 0, 4},
      {"0.0002 apart", 0.0002f, 0, 0, 6},
      {"same spot, texture apart", 0, 0, 0.5f, 6},
      {"same spot, normals apart", 0, 1, 0, 6},
  };
  for (const Case& c : cases) {
    auto model = Load(Hinge(c.gap, c.lift, c.tv), false);
    const XFileMesh* m = MeshAt(*model);
    ASSERT_NE(m, nullptr) << c.what;
    ASSERT_EQ(m->subsetCount(), 2) << c.what;
    EXPECT_EQ(m->subsets[0].vertices.size(), c.vertices) << c.what;
    // Welding redirects indices and drops no triangle, so the count stays at six while the vertex
    // list may shrink. The loop below catches an index still pointing past the shortened list.
    EXPECT_EQ(m->subsets[0].indices.size(), 6u) << c.what;
    for (uint16_t i : m->subsets[0].indices) EXPECT_LT(i, m->subsets[0].vertices.size());
    EXPECT_EQ(m->subsets[1].vertices.size(), 3u) << c.what;
  }
  // One material: every vertex is kept.
  XModelSpec one = Hinge(0.00005f, 0);
  // The gap is the one that welded in the first case, yet all nine vertices remain. The face list
  // still names material 1, but with a single material every triangle goes into the one subset.
  one.meshes[0].materials.resize(1);
  auto model = Load(one);
  EXPECT_EQ(MeshAt(*model)->subsets.at(0).vertices.size(), 9u);
  // No material: nothing to draw.
  one.meshes[0].materials.clear();
  // The mesh stays in the tree with zero subsets, so code that draws it must not assume a first
  // one.
  model = Load(one);
  EXPECT_EQ(MeshAt(*model)->subsetCount(), 0);
}

TEST_F(ModelFileTest, SmoothingAveragesNormalsOfNearbyVerticesOfSimilarDirection) {
  // The normal of the first-subset vertex at a file position (the model has been centred).
  auto normalOf = [](const ModelFile& model, float x, float y) {
    // The search tolerance of 0.001 is smaller than the 0.005 between the copies, so each can be
    // looked up separately. File positions are shifted by the centre first, because the stored
    // vertices were.
    const XMeshSubset& s = MeshAt(model)->subsets.at(0);
    x -= model.centre.x, y -= model.centre.y;
    for (const auto& v : s.vertices)
      if (std::fabs(v.x - x) < 0.001f && std::fabs(v.y - y) < 0.001f) return V3{v.nx, v.ny, v.nz};
    // The failure is recorded without stopping, so a value must still be returned.
    ADD_FAILURE() << "no vertex at " << x << ", " << y;
    return V3{0, 0, 0};
  };
  ModelLoadSettings smooth;
  smooth.smooth = 1;
  // A shallow bend, 0.005 apart: too far to weld, near enough to smooth.
  auto flat = Load(Hinge(0.005f, 0.1f), false, {});
  auto smoothed = Load(Hinge(0.005f, 0.1f), true, smooth);
  // Six vertices in both models show that smoothing changes normals without merging the copies.
  ASSERT_EQ(MeshAt(*flat)->subsets.at(0).vertices.size(), 6u);
  ASSERT_EQ(MeshAt(*smoothed)->subsets.at(0).vertices.size(), 6u);
  // Unsmoothed, each copy has its own triangle's normal.
  EXPECT_EQ(normalOf(*flat, 0, 1)[0], 0.0f);
  // With a lift of 0.1 the normal is (0.1, 0.1, -1) divided by about 1.01, so its x is about
  // 0.099.
  EXPECT_GT(normalOf(*flat, 0.005f, 1)[0], 0.05f);
  // Smoothed, both copies share the average.
  const V3 a = normalOf(*smoothed, 0, 1), b = normalOf(*smoothed, 0.005f, 1);
  EXPECT_EQ(a, b);
  // Averaging an x of 0 with 0.099 and scaling back to unit length gives about 0.05, inside these
  // limits. Either original normal would fall outside them.
  EXPECT_GT(a[0], 0.02f);
  EXPECT_LT(a[0], 0.08f);
  EXPECT_NEAR(a[0] * a[0] + a[1] * a[1] + a[2] * a[2], 1.0f, 1e-5f);
  // A right angle is not smoothed.
  auto sharp = Load(Hinge(0.005f, 1.0f), false, smooth);
  // A lift of 1 turns the second normal to (1, 1, -1) / sqrt(3), about 55 degrees from the first,
  // so the copies keep different normals although they are as close as before.
  EXPECT_NE(normalOf(*sharp, 0, 1), normalOf(*sharp, 0.005f, 1));
}

TEST_F(ModelFileTest, TexturesAreRegisteredWithTheBlackKeyOnlyForTheExactName) {
  XModelSpec spec;
  XMeshSpec a = Box({0, 0, 0}, {1, 1, 1}, false);
  a.materials = {Colour(1, 0, 0, "black-1.bmp")};
  spec.meshes.push_back(a);
  auto model = Load(spec);
  const TextureEntry* e = FindTextureEntry("black-1.bmp");
  ASSERT_NE(e, nullptr);
  // The lower-case name yields flag 2 together with kTextureBlackKey, whereas the capital B below
  // yields kTextureBlackKey alone, so the name is compared with its case.
  EXPECT_EQ(e->flags, 2 | kTextureBlackKey);
  EXPECT_EQ(MeshAt(*model)->subsets[0].material.diffuse.g, 1.0f);  // whitened

  while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
  // The registry is emptied again, so the second lookup cannot be answered by an entry left from
  // the first load.
  ResetTextureSlots();
  spec.meshes[0].materials = {Colour(1, 0, 0, "Black-1.bmp")};
  model = Load(spec);
  e = FindTextureEntry("Black-1.bmp");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->flags, kTextureBlackKey);
}

TEST_F(ModelFileTest, MeshesBeyondTheLimitsAreLeftOutWithOneLine) {
  struct Case {
    const char* what;
    std::function<void(XMeshSpec&)> spoil;
    const char* message;
  };
  // A mesh that loads as it stands, from which each case breaks one rule. The fourth vertex is
  // unused until a case builds a quad, and the second material makes the rules for several
  // materials apply.
  auto triangle = [](XMeshSpec& m) {
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    m.faces = {{0, 1, 2}};
    m.materials = {Colour(1, 1, 1), Colour(0, 0, 0)};
    m.faceMaterials = {1};
  };
  // Sizes and indices sit just past their limits: 129 materials for 128, vertex 4 of 0 to 3,
  // material 2 of 0 to 1, 65536 vertices for 65535. A check that is off by one would let them
  // through.
  const std::vector<Case> cases = {
      {"129 materials", [](XMeshSpec& m) { m.materials.resize(129); }, "more than 128 materials"},
      {"quad with normals",
       [](XMeshSpec& m) {
         m.faces = {{0, 1, 3, 2}};
         // Down to one material, so it is the normals that make the quad unacceptable; the next
         // case reaches the same message through two materials and no normals.
         m.materials.resize(1);
         m.normals = {{0, 0, 1}};
         m.faceNormals = {{0, 0, 0, 0}};
       },
       "more than 3 corners"},
      {"quad with two materials", [](XMeshSpec& m) { m.faces = {{0, 1, 3, 2}}; },
       "more than 3 corners"},
      {"material index past the materials", [](XMeshSpec& m) { m.faceMaterials = {2}; },
       "face material index past"},
      {"fewer face materials than faces", [](XMeshSpec& m) { m.faceMaterials.clear(); },
       "fewer face materials"},
      {"face of two corners", [](XMeshSpec& m) { m.faces = {{0, 1}}; }, "fewer than 3 corners"},
      {"corner past the vertices", [](XMeshSpec& m) { m.faces = {{0, 1, 4}}; },
       "past the vertex list"},
      {"65536 vertices", [](XMeshSpec& m) { m.positions.resize(65536); }, "more than 65535"},
      {"normal index past the normals",
       [](XMeshSpec& m) {
         // The only normal has index 0, so the 1 in the last corner is the first index past the
         // list.
         m.normals = {{0, 0, 1}};
         m.faceNormals = {{0, 0, 1}};
       },
       "face normal index past"},
      {"fewer face normals than faces", [](XMeshSpec& m) { m.normals = {{0, 0, 1}}; },
       "fewer face normals"},
      {"face normal record of four",
       [](XMeshSpec& m) {
         // The face itself has three corners; only its normal record has four.
         m.normals = {{0, 0, 1}};
         m.faceNormals = {{0, 0, 0, 0}};
       },
       "without 3 corners"},
      {"texture name of 80 characters",
       [](XMeshSpec& m) { m.materials[0].texture = std::string(76, 'a') + ".bmp"; },
       "longer than 79"},
  };
  for (const Case& c : cases) {
    XModelSpec spec;
    XMeshSpec bad;
    bad.name = "Bad";
    triangle(bad);
    c.spoil(bad);
    // The bad mesh goes in ahead of the good one, so finding the box first shows both that the bad
    // one was dropped and that loading went on after it.
    spec.meshes.push_back(bad);
    spec.meshes.push_back(Box({0, 0, 0}, {1, 1, 1}, false));
    testing::internal::CaptureStderr();
    auto model = Load(spec, true);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("mesh 'Bad' left out: "), std::string::npos) << c.what << ": " << err;
    // The prefix names the mesh and this second search pins the reason, so a mesh refused under a
    // different rule fails the case.
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    ASSERT_NE(MeshAt(*model), nullptr) << c.what;
    EXPECT_STREQ(MeshAt(*model)->name, "Box") << c.what;  // the good mesh still loads
    EXPECT_EQ(MeshAt(*model)->next, nullptr) << c.what;
  }
}

// Hand-made files in the shapes exporters write, each with the counts an
// outside reader ("assimp info", vertices joined) gives for it:
//   cube_six_normals.x  2 meshes of 12 vertices and 6 faces each (24 / 12)
//   exporter_extras.x   1 mesh of 4 vertices and 2 faces, one node (the
//                       frame inside the undeclared object is not one)
//   float_overflow.x    refused ("No meshes remaining")
std::string Fixture(const char* name) {
  return std::string(MODEL_FIXTURE_DIR) + "/" + name;
}

TEST_F(ModelFileTest, ExportersFilesLoadAsAnOutsideReaderReadsThem) {
  {
    // One normal per side, shared by the side's four corners at different
    // positions: every corner is its own (position, normal) pair.
    ModelFile model;
    // The arguments after the path are the smoothing switch, the normal tolerance, the weld
    // distance and the smoothing distance. Smoothing is off, so the normals checked below come
    // straight from the file.
    ASSERT_EQ(model.Load(Fixture("cube_six_normals.x").c_str(), 0, 0.3f, 0.0001f, 0.01f),
              plat::kOk);
    const XFileMesh& m = *MeshAt(model);
    ASSERT_EQ(m.subsetCount(), 2);
    // Six sides of four corners give 24 pairs although the file has only six normals; numbering
    // vertices by normal alone would collapse each side.
    EXPECT_EQ(model.vertexTotal, 24);
    EXPECT_EQ(model.indexTotal, 36);
    for (const XMeshSubset& s : m.subsets) {
      EXPECT_EQ(s.vertices.size(), 12u);
      ASSERT_EQ(s.indices.size(), 18u);
      for (size_t t = 0; t < s.indices.size(); t += 3) {
        const plat::D3DVERTEX& a = s.vertices[s.indices[t]];
        const plat::D3DVERTEX& b = s.vertices[s.indices[t + 1]];
        const plat::D3DVERTEX& c = s.vertices[s.indices[t + 2]];
        // A real triangle of half a side (area 2), lit by its side's normal,
        // which faces the way its corners wind.
        const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        // The cross product's length is twice the triangle's area, so half of a 2 by 2 side gives
        // 4. A triangle with repeated corners would give 0.
        EXPECT_FLOAT_EQ(std::sqrt(nx * nx + ny * ny + nz * nz), 4.0f) << "triangle " << t / 3;
        // The dot product of a unit normal with a vector of length 4 reaches 4 only when both
        // point the same way; a reversed winding would give -4.
        for (const plat::D3DVERTEX* v : {&a, &b, &c})
          EXPECT_FLOAT_EQ(v->nx * nx + v->ny * ny + v->nz * nz, 4.0f) << "triangle " << t / 3;
      }
    }
  }
  {
    ModelFile model;
    ASSERT_EQ(model.Load(Fixture("exporter_extras.x").c_str(), 0, 0.3f, 0.0001f, 0.01f),
              plat::kOk);
    auto* scene = dynamic_cast<ModelFrame*>(model.root->child);
    ASSERT_NE(scene, nullptr);
    EXPECT_STREQ(scene->name, "Scene");
    EXPECT_EQ(scene->next, nullptr);  // nothing of the undeclared objects is taken
    EXPECT_EQ(model.vertexTotal, 4);
    EXPECT_EQ(model.indexTotal, 6);
    EXPECT_EQ(model.boundsMax.x, 1.0f);
  }
  {
    ModelFile model;
    testing::internal::CaptureStderr();
    EXPECT_EQ(model.Load(Fixture("float_overflow.x").c_str(), 0, 0.3f, 0.0001f, 0.01f),
              plat::E_FAIL);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("too large for a float"),
              std::string::npos);
    // A refused file leaves the root null, so no partly built tree is exposed.
    EXPECT_EQ(model.root, nullptr);
  }
}

TEST_F(ModelFileTest, UnreadableFilesAndSecondLoadsFail) {
  ModelFile model;
  testing::internal::CaptureStderr();
  EXPECT_EQ(model.Load((dir_ / "missing.x").c_str(), 0, 0.3f, 0.0001f, 0.01f), plat::E_FAIL);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("missing.x: file not found"),
            std::string::npos);
  EXPECT_EQ(model.root, nullptr);

  XModelSpec spec;
  spec.meshes.push_back(Box({0, 0, 0}, {1, 1, 1}, false));
  auto loaded = Load(spec);
  // The helper's text file is still on disk, so this failure comes from the object already holding
  // a model: each ModelFile takes one successful load.
  EXPECT_EQ(loaded->Load((dir_ / "m_txt.x").c_str(), 0, 0.3f, 0.0001f, 0.01f), plat::E_FAIL);

  // A frame whose name does not fit is left out; the file still loads.
  XFrameSpec frame;
  frame.name = std::string(80, 'f');
  spec.frames.push_back(frame);
  testing::internal::CaptureStderr();
  loaded = Load(spec);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("frame left out"), std::string::npos);
  // The mesh has no sibling, so the long-named frame was dropped whole and not kept under a
  // shortened name.
  EXPECT_EQ(MeshAt(*loaded)->next, nullptr);
}

}  // namespace
