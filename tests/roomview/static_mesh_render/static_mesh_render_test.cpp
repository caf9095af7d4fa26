// A house model built by the model list from a .x file, drawn on a real
// (hidden-display) device and read back: each texture group in its own
// material, a textured one in its texture's colours; the same model read
// from the cache draws the same pixels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dataset/file_writers.h"
#include "dataset/xfile_writer.h"
#include "frame/device_objects.h"
#include "frame/texture_registry.h"
#include "platform/sys/paths.h"
#include "roomview/model_cache.h"
#include "roomview/room_viewer.h"
#include "roomview/static_mesh.h"
#include "tests/world/offscreen_framework.h"
#include "world/material_palette.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 320, kHeight = 240;

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// A 2 x 2 square facing the eye, its left half red, its right half green
// with the blue texture (which shows blue: textured materials are drawn
// white), standing 3 units off the origin (the loader centres it).
XModelSpec Panel() {
  XMeshSpec m;
  m.name = "Panel";
  m.positions = {{2, -1, 0}, {2, 1, 0}, {3, 1, 0}, {3, -1, 0}, {4, 1, 0}, {4, -1, 0}};
  m.faces = {{0, 1, 2}, {0, 2, 3}, {3, 2, 4}, {3, 4, 5}};
  m.texCoords = {{0, 1}, {0, 0}, {0.5f, 0}, {0.5f, 1}, {1, 0}, {1, 1}};
  XMaterialSpec red, green;
  red.faceColor = {1, 0, 0, 1};
  green.faceColor = {0, 1, 0, 1};
  green.texture = "blue.bmp";
  m.materials = {red, green};
  m.faceMaterials = {0, 0, 1, 1};
  XModelSpec spec;
  spec.meshes.push_back(m);
  return spec;
}

class StaticMeshRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
    ResetTextureSlots();
    house_ = fs::temp_directory_path() / ("static_mesh_render_" + std::to_string(getpid()));
    fs::create_directories(house_ / "x");
    ASSERT_TRUE(SaveXModel((house_ / "x" / "cketing.x").string(), Panel(), true));
    ASSERT_TRUE(dataset::WriteBytes((house_ / "blue.bmp").string(),
                                    dataset::EncodeBitmap8(8, 8, {0x0000FF}, std::vector<uint8_t>(64, 0))));
    ASSERT_TRUE(plat::SetCurrentFolder(house_.string()));
    ASSERT_TRUE(off_.Open("StaticMeshRenderTestClass", kWidth, kHeight));
    device_ = off_.Device();
    ASSERT_NE(device_, nullptr);
    ASSERT_NE(gSharedMaterialHandle, 0u);
  }
  void TearDown() override {
    viewer_.DeleteModels();
    off_.Close();
    fs::remove_all(house_);
  }

  // Draws the model from 5 units in front, lit by ambient light only (white,
  // or as given); the highlight shell instead when `shell` is set.
  std::vector<Rgb> Draw(StaticMesh& mesh, bool shell = false, uint32_t ambient = 0xFFFFFFFF) {
    plat::Device3D& d = *device_;
    EXPECT_EQ(d.BeginScene(), plat::kOk);
    d.Clear(0, nullptr, plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f);
    d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, MakeIdentity());
    d.SetTransform(plat::D3DTRANSFORMSTATE_VIEW,
                   MakeViewMatrix({0, 0, -5}, {0, 0, 0}, {0, 1, 0}, 0));
    d.SetTransform(plat::D3DTRANSFORMSTATE_PROJECTION, MakePerspective(0.5f, 100.0f, 1.2f));
    d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 1);
    d.SetRenderState(plat::D3DRENDERSTATE_FOGENABLE, 0);
    d.SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    d.SetLightState(plat::D3DLIGHTSTATE_AMBIENT, ambient);
    d.SetLightState(plat::D3DLIGHTSTATE_MATERIAL, gSharedMaterialHandle);
    if (shell)
      EXPECT_EQ(mesh.DrawUntextured(device_, gSharedMaterialHandle), plat::kOk);
    else
      EXPECT_EQ(mesh.Draw(device_, gSharedMaterialHandle), plat::kOk);
    EXPECT_EQ(d.EndScene(), plat::kOk);
    std::vector<Rgb> row;
    for (int x = 0; x < kWidth; x += 4) row.push_back(Pixel(x, kHeight / 2));
    return row;
  }

  Rgb Pixel(int x, int y) {
    const uint32_t v = off_.BackPixel(x, y);
    if (plat::BytesPerPixel(off_.framework.backBuffer->Layout()) == 2)  // 565
      return {int((v >> 11) & 31) * 255 / 31, int((v >> 5) & 63) * 255 / 63, int(v & 31) * 255 / 31};
    return {int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
  }

  fs::path house_;
  OffscreenFramework off_;
  plat::Device3D* device_ = nullptr;
  RoomViewer viewer_;
};

TEST_F(StaticMeshRenderTest, ModelListModelDrawsEachGroupInItsMaterial) {
  testing::internal::CaptureStderr();  // the other 18 files are missing
  ASSERT_EQ(viewer_.LoadModelList("x"), 0);
  testing::internal::GetCapturedStderr();
  StaticMesh* mesh = viewer_.modelTable[kFirstHouseModel];
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->groupCount(), 2);
  ASSERT_GT(mesh->groups[1].textureSlot, 0);
  ASSERT_EQ(LoadTexture("blue.bmp", device_), plat::kOk);  // from the house folder
  const std::vector<Rgb> row = Draw(*mesh);

  // Left of the centre red, right of it blue, black beyond the panel.
  const Rgb left = row[(kWidth / 2 - 20) / 4], right = row[(kWidth / 2 + 20) / 4];
  EXPECT_GT(left.r, 200);
  EXPECT_LT(left.g + left.b, 40);
  EXPECT_GT(right.b, 200);
  EXPECT_LT(right.r + right.g, 40);
  const Rgb edge = row[1];
  EXPECT_EQ(edge.r + edge.g + edge.b, 0);
  int red = 0, blue = 0;
  for (const Rgb& p : row) red += p.r > 200, blue += p.b > 200;
  EXPECT_GT(red, 5);
  EXPECT_NEAR(red, blue, 2);  // centred: both halves equally wide

  // The same model from the cache draws the same pixels.
  RoomViewer cached;
  ASSERT_EQ(ReadModelCache(kModelCacheName, cached), kModelCacheRead);
  ASSERT_NE(cached.modelTable[kFirstHouseModel], nullptr);
  const std::vector<Rgb> again = Draw(*cached.modelTable[kFirstHouseModel]);
  for (size_t i = 0; i < row.size(); ++i) {
    EXPECT_EQ(row[i].r, again[i].r) << i;
    EXPECT_EQ(row[i].b, again[i].b) << i;
  }
  cached.DeleteModels();
}

// The shell round a highlighted object is one glow of the palette's blue
// highlight material over the whole model, not the model's own colours: the
// red and the blue-textured halves draw alike, under the house's grey
// ambient light.
TEST_F(StaticMeshRenderTest, TheHighlightShellWearsThePalettesBlueOverEveryGroup) {
  testing::internal::CaptureStderr();
  ASSERT_EQ(viewer_.LoadModelList("x"), 0);
  testing::internal::GetCapturedStderr();
  StaticMesh* mesh = viewer_.modelTable[kFirstHouseModel];
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(LoadTexture("blue.bmp", device_), plat::kOk);
  MakeMaterialPalette(device_);
  ASSERT_NE(gMaterialPalette, nullptr);
  const std::vector<Rgb> row = Draw(*mesh, true, 0x6E6E6E6E);
  DeleteMaterialPalette();
  const Rgb left = row[(kWidth / 2 - 20) / 4], right = row[(kWidth / 2 + 20) / 4];
  for (const Rgb& p : {left, right}) {
    EXPECT_GT(p.b, 240);
    EXPECT_LT(p.r, 140);
    EXPECT_NEAR(p.r, p.g, 8);
  }
  EXPECT_NEAR(left.r, right.r, 4);
  EXPECT_NEAR(left.b, right.b, 4);
}

}  // namespace
