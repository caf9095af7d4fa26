// The texels of a lit tile: where they sample the grid and the map picture,
// how the sun, the terrain class and water colour them, and what a build
// does when it cannot lock or has nothing to build from.
#include "tiles_fixture.h"

namespace {

constexpr uint32_t kWater = 0x2000000;
constexpr uint32_t kClass6 = 6u << 20;

class LitTexels : public TilesTest {
 protected:
  void SetUp() override {
    TilesTest::SetUp();
    LoadTemplate();
  }
  static void Light(const plat::D3DLIGHT2* sun, uint32_t ambient, float spacing) {
    LitTileCache none(0, 9, 0, 0);
    none.SetSource(1, &spacing, nullptr);
    none.SetSource(2, sun, &ambient);
  }
  static plat::D3DLIGHT2 Sun(float dx, float dy, float dz) {
    plat::D3DLIGHT2 sun;
    sun.type = plat::D3DLIGHT_DIRECTIONAL;
    sun.color = {1.0f, 1.0f, 1.0f, 1.0f};
    sun.direction = {dx, dy, dz};
    return sun;
  }
};

bool IsWater(int column, int row) { return (row * 7 + column * 3) % 5 < 2; }

// A 5-6-5 word from 5-, 6- and 5-bit channels.
constexpr uint16_t Pack(int r5, int g6, int b5) { return uint16_t(r5 << 11 | g6 << 5 | b5); }

TEST_F(LitTexels, SunClassAndWater) {
  // An 80 x 80 grid seen from z0 = -70: texel row a lies on grid row 6 + a,
  // so no index folds. "slope" rises by the spacing (4) a grid row: its
  // normal is (0, 1, 1) / sqrt 2, facing +z.
  constexpr int kSide = 80;
  const float s = 0.70710678f;
  struct Case {
    const char* name;
    bool slope;
    uint32_t bits;  // class and water bits of every word
    bool withSun;
    plat::D3DVECTOR sunDirection;
    uint32_t ambient;
    uint16_t map;
    uint16_t texel;
  } cases[] = {
      // Lit 255 + 16 ambient, limited to 255: each channel loses one step.
      {"flat, sun overhead", false, 0, true, {0, -1, 0}, 0x101010, 0xFFFF, Pack(30, 62, 30)},
      // Lit 0.5 x 255 = 127, + 16: 31 x 143 / 256 = 17, 63 x 143 / 256 = 35.
      {"flat, sun at 60 degrees", false, 0, true, {0, -0.5f, -0.8660254f}, 0x101010, 0xFFFF,
       Pack(17, 35, 17)},
      // Facing +z, blue is cut to 0xC0: 31 x 192 / 256 = 23.
      {"slope, sun along its normal", true, 0, true, {0, -s, -s}, 0x101010, 0xFFFF, Pack(30, 62, 23)},
      // Sun from below: only the ambient 16 remains.
      {"flat, sun below", false, 0, true, {0, 1, 0}, 0x101010, 0xFFFF, Pack(1, 3, 1)},
      // The default sun: d = sin 1.0466667 = 0.8658, lit 220 and colour
      // (1, 0.5, 1): (220, 110, 220) -> 26, 27, 26.
      {"flat, default sun", false, 0, false, {}, 0, 0xFFFF, Pack(26, 27, 26)},
      // Water keeps the map's bits under 0xF79E.
      {"water", false, kWater, true, {0, -1, 0}, 0x101010, 0x0841, 0xFFDF},
      {"water on a slope", true, kWater | kClass6, true, {0, -s, -s}, 0x101010, 0x1234, 0xF7BE},
      // Class 6 is its lit colour itself: white along its normal.
      {"class 6, sun along its normal", true, kClass6, true, {0, -s, -s}, 0x101010, 0x0000, 0xFFFF},
      // Class 6 at 60 degrees: 0.5 x 1.5 -> 191 + 16 = 207 -> 25, 51, 25.
      {"class 6, sun at 60 degrees", false, kClass6, true, {0, -0.5f, -0.8660254f}, 0x101010, 0x1234,
       Pack(25, 51, 25)},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> grid(kSide * kSide);
    for (int r = 0; r < kSide; ++r)
      for (int col = 0; col < kSide; ++col) grid[r * kSide + col] = c.bits | (c.slope ? r * 4 : 100);
    MakePicture(64, 64, [&](uint32_t, uint32_t) { return c.map; });
    const plat::D3DLIGHT2 sun = Sun(c.sunDirection.x, c.sunDirection.y, c.sunDirection.z);
    Light(c.withSun ? &sun : nullptr, c.ambient, 4.0f);
    LitTile tile(0);
    ASSERT_EQ(tile.Build(grid.data(), kSide, kSide, 1, 0, -70), 0) << c.name;
    EXPECT_EQ(tile.Texture(), tile.surface.get());
    const std::vector<uint16_t> texels = Texels(tile.surface.get());
    for (int i : {0, 64 * 31 + 17, 64 * 64 - 1})
      EXPECT_EQ(texels[i], c.texel) << c.name << " texel " << i << " is " << std::hex << texels[i];
  }
}

TEST_F(LitTexels, TexelsSampleTheFoldedGridAndPicture) {
  // Picture pixel (x, y) holds red x + 1 and blue y + 1; lit white without
  // ambient each channel loses one step, so a texel reads back x and y.
  // A scatter of grid words is water, which shows as the bits 0xF79E.
  constexpr int kPw = 30, kPh = 20, kGw = 40, kGh = 30;
  MakePicture(kPw, kPh, [](uint32_t x, uint32_t y) { return Pack(int(x) + 1, 0, int(y) + 1); });
  std::vector<uint32_t> grid(kGw * kGh);
  for (int r = 0; r < kGh; ++r)
    for (int col = 0; col < kGw; ++col) grid[r * kGw + col] = 500 | (IsWater(col, r) ? kWater : 0);
  const plat::D3DLIGHT2 sun = Sun(0, -1, 0);
  Light(&sun, 0, 4.0f);
  LitTile tile(1);  // two cells a texel
  const int x0 = -10, z0 = 7;
  ASSERT_EQ(tile.Build(grid.data(), kGw, kGh, 1, x0, z0), 0);
  const std::vector<uint16_t> texels = Texels(tile.surface.get());
  int water = 0;
  for (int a = 0; a < 64; ++a)
    for (int k = 0; k < 64; ++k) {
      const uint16_t t = texels[a * 64 + k];
      const int px = FoldIndex(x0 + 2 * k, kPw), py = FoldIndex(-(z0 + 128) + 2 * a, kPh);
      const int gc = FoldIndex(x0 + 2 * k, kGw), gr = FoldIndex(-(z0 + 2 * (64 - a)), kGh);
      if (IsWater(gc, gr)) {
        ++water;
        ASSERT_EQ(t, Pack(px + 1, 0, py + 1) | 0xF79E) << a << "," << k;
      } else {
        ASSERT_EQ(t, Pack(px, 0, py)) << a << "," << k;
      }
    }
  EXPECT_GT(water, 500);
  EXPECT_LT(water, 64 * 64 - 500);
}

TEST_F(LitTexels, QueuedBuildsUseTheRecordedOriginOnce) {
  constexpr int kSide = 50;
  MakePicture(kSide, kSide, [](uint32_t x, uint32_t y) { return uint16_t(x * 977 + y * 311); });
  std::vector<uint32_t> grid(kSide * kSide);
  for (int i = 0; i < kSide * kSide; ++i) grid[i] = uint32_t(i * 37 % 900) | (i % 7 == 0 ? kWater : 0);
  Light(nullptr, 0x101010, 40.0f);
  LitTile direct(0), queued(0);
  ASSERT_EQ(direct.Build(grid.data(), kSide, kSide, 1, 13, -21), 0);
  ASSERT_EQ(direct.Build(grid.data(), kSide, kSide, 1, 13, -21), 0);  // forced builds always run
  EXPECT_EQ(queued.Build(grid.data(), kSide, kSide, 0, 13, -21), 0);  // recorded origin (0, 0)
  EXPECT_NE(Texels(queued.surface.get()), Texels(direct.surface.get()));
  EXPECT_EQ(queued.Build(grid.data(), kSide, kSide, 0, 0, 0), 1);  // already built
  queued.MoveTo(13, -21);
  EXPECT_EQ(queued.Texture(), nullptr);
  EXPECT_EQ(queued.Build(grid.data(), kSide, kSide, 0, 0, 0), 0);
  EXPECT_EQ(Texels(queued.surface.get()), Texels(direct.surface.get()));
  EXPECT_EQ(queued.originX, 13);
  EXPECT_EQ(queued.originZ, -21);
}

TEST_F(LitTexels, NothingIsWrittenWithoutALockOrAPicture) {
  constexpr int kSide = 70;
  std::vector<uint32_t> grid(kSide * kSide, 100);
  MakePicture(8, 8, [](uint32_t, uint32_t) { return uint16_t(0xFFFF); });
  LitTile tile(0);
  ASSERT_NE(tile.surface, nullptr);
  ASSERT_EQ(tile.surface->ColorFill(nullptr, 0x1234), plat::kOk);
  const std::vector<uint16_t> before = Texels(tile.surface.get());

  plat::LockedRect held;
  ASSERT_EQ(tile.surface->Lock(nullptr, &held), plat::kOk);  // the tile busy
  EXPECT_EQ(tile.Build(grid.data(), kSide, kSide, 1, 0, 0), 1);
  tile.surface->Unlock();
  ASSERT_EQ(map_->pictureSurface->Lock(nullptr, &held), plat::kOk);  // the picture busy
  EXPECT_EQ(tile.Build(grid.data(), kSide, kSide, 1, 0, 0), 1);
  map_->pictureSurface->Unlock();
  EXPECT_EQ(tile.Build(nullptr, 0, 0, 1, 0, 0), 1);  // no grid
  EXPECT_EQ(tile.flags, 0u);
  EXPECT_EQ(tile.Texture(), nullptr);
  EXPECT_EQ(Texels(tile.surface.get()), before);

  map_->pictureSurface.reset();
  EXPECT_EQ(tile.Build(grid.data(), kSide, kSide, 1, 0, 0), 1);
  gTacticalMap = nullptr;
  EXPECT_EQ(tile.Build(grid.data(), kSide, kSide, 1, 0, 0), 1);
  EXPECT_EQ(Texels(tile.surface.get()), before);
}

TEST_F(LitTexels, WithoutATemplateTilesNeverBuild) {
  ReleaseTextureSlot(FindTextureSlot("videotex.bmp"));
  constexpr int kSide = 70;
  std::vector<uint32_t> grid(kSide * kSide, 100);
  MakePicture(8, 8, [](uint32_t, uint32_t) { return uint16_t(0xFFFF); });
  LitTileCache cache(1, 9, -100000, -100000);
  cache.Update(grid.data(), kSide, kSide, 0, 0, gLitCoverage);
  const LitTile& tile = *cache.grids[0]->tiles[0];
  EXPECT_EQ(tile.surface, nullptr);
  EXPECT_EQ(tile.Texture(), nullptr);
  int level = 0;
  EXPECT_EQ(cache.FindTexture(&level, 0, 0), nullptr);
}

TEST_F(LitTexels, TilesOutliveAnotherCachesTiles) {
  // The shared normals scratch stays while any tile lives.
  constexpr int kSide = 70;
  std::vector<uint32_t> grid(kSide * kSide, 100);
  MakePicture(8, 8, [](uint32_t, uint32_t) { return uint16_t(0xFFFF); });
  auto first = std::make_unique<LitTileCache>(1, 9, -100000, -100000);
  LitTileCache second(1, 3, -100000, -100000);
  first.reset();
  second.Update(grid.data(), kSide, kSide, 0, 0, gLitCoverage);
  int level = 0;
  EXPECT_NE(second.FindTexture(&level, 0, 0), nullptr);
}

}  // namespace
