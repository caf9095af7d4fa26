// The near window: the first fill, jumps and scrolls, mirrored heights beyond
// the grid, the repeated map picture and its colour conversion, and the ring
// layout the terrain queries read.
#include <cmath>
#include <cstdlib>
#include <memory>

#include "camera_fixture.h"
#include "frame/settings_store.h"
#include "platform/gfx/surface.h"
#include "units/tactical_map.h"
#include "world/fold_index.h"

namespace {

constexpr int kWindow = 100;
constexpr float kCell = 40.0f;

std::unique_ptr<plat::Surface> MakePicture(plat::PixelLayout layout, int width, int height,
                                           uint16_t (*pixel)(int x, int y)) {
  plat::SurfaceDesc desc;
  desc.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
  desc.width = static_cast<uint32_t>(width);
  desc.height = static_cast<uint32_t>(height);
  desc.pixelFormat = plat::PixelFormatOf(layout);
  desc.caps = plat::DDSCAPS_OFFSCREENPLAIN | plat::DDSCAPS_SYSTEMMEMORY;
  std::unique_ptr<plat::Surface> s;
  EXPECT_EQ(plat::Surface::Create(desc, &s), plat::kOk);
  if (!s) return s;
  plat::LockedRect r;
  EXPECT_EQ(s->Lock(nullptr, &r), plat::kOk);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint16_t v = pixel(x, y);
      r.bits[y * r.pitch + 2 * x] = static_cast<uint8_t>(v);
      r.bits[y * r.pitch + 2 * x + 1] = static_cast<uint8_t>(v >> 8);
    }
  s->Unlock();
  return s;
}

// A 7 x 5 picture whose red channel is the column and blue channel the row.
constexpr int kPictureW = 7, kPictureH = 5;
uint16_t PicturePixel(int x, int y) { return static_cast<uint16_t>(x << 11 | y); }
uint32_t PictureColour(int column, int row) {
  const int x = ((column % kPictureW) + kPictureW) % kPictureW;
  const int y = ((row % kPictureH) + kPictureH) % kPictureH;
  return 0xFF000000u | (8u * ((x + 31) / 2)) << 16 | 124u << 8 | 8u * ((y + 31) / 2);
}

class NearWindowTest : public CameraWorldTest {
 protected:
  void SetUp() override {
    CameraWorldTest::SetUp();
    // Heights unique to every grid point: 200 x column + row.
    for (int r = 0; r < gWorld.GridRows(); ++r)
      for (int c = 0; c < gWorld.GridColumns(); ++c)
        gHeightGrid[c + r * gWorld.GridColumns()] = static_cast<uint32_t>(200 * c + r);
    gWorld.nearCols = gWorld.nearRows = kWindow;
    gWorld.AllocateNearWindow();
    map_.pictureSurface = MakePicture(plat::PixelLayout::kRgb565, kPictureW, kPictureH,
                                      PicturePixel);
    gTacticalMap = &map_;
  }
  void TearDown() override {
    gTacticalMap = nullptr;
    gSettings = nullptr;
    CameraWorldTest::TearDown();
  }

  // Puts the window's origin at grid (column, row) and updates it.
  static void MoveWindowTo(int column, int row) {
    gCamera->position.x = (static_cast<float>(column) + 50.5f) * kCell;
    gCamera->position.z = -(static_cast<float>(row) + 50.5f) * kCell;
    gWorld.UpdateNearWindow();
  }
  static float Height(int column, int row) {
    return static_cast<float>(200 * column + row) * 0.15f;
  }
  static const NearVertex& At(int column, int row) {
    const NearVertex* v = gWorld.NearVertexAt(column, row);
    EXPECT_NE(v, nullptr) << column << "," << row;
    static const NearVertex none{};
    return v ? *v : none;
  }
  // Vertices carrying the filled mark.
  static int FilledCount() {
    int n = 0;
    for (int k = 0; k < kWindow * kWindow; ++k) n += gWorld.nearVertices[k].groundTexture == 0x10000;
    return n;
  }
  static void ClearFilledMarks() {
    for (int k = 0; k < kWindow * kWindow; ++k) gWorld.nearVertices[k].groundTexture = 0;
  }
  // Every window point sits where the terrain queries look for it and holds
  // its grid point: position, mirrored height and repeated picture colour.
  static void ExpectWindowHoldsTheTerrain() {
    const int W = gWorld.GridColumns(), H = gWorld.GridRows();
    int wrong = 0;
    for (int j = 0; j < kWindow; ++j)
      for (int i = 0; i < kWindow; ++i) {
        const int gc = gWorld.nearOriginCol + i, gr = gWorld.nearOriginRow + j;
        const NearVertex& v = At(gc, gr);
        const bool ok = v.x == gc * kCell && v.z == -gr * kCell &&
                        v.y == Height(FoldIndex(gc, W), FoldIndex(gr, H)) &&
                        v.colour == PictureColour(gc, gr);
        wrong += !ok;
        if (i >= 1 && i < kWindow - 1 && j >= 1 && j < kWindow - 1) {
          Vector3 h{};
          EXPECT_EQ(gWorld.NearHeightAt(gc, gr, &h), 0);
          wrong += h.y != v.y;
        }
      }
    EXPECT_EQ(wrong, 0);
  }

  TacticalMap map_;
};

TEST_F(NearWindowTest, TheFirstUpdateFillsTheWholeWindow) {
  // Only 25 rows from the allocated origin: still everything must be filled.
  MoveWindowTo(0, 25);
  EXPECT_EQ(gWorld.nearOriginCol, 0);
  EXPECT_EQ(gWorld.nearOriginRow, 25);
  EXPECT_EQ(FilledCount(), kWindow * kWindow);
  ExpectWindowHoldsTheTerrain();
}

TEST_F(NearWindowTest, JumpsRefillAndShorterMovesScrollOnlyTheNewColumnsAndRows) {
  struct Case {
    int dc, dr;
    bool refill;
  } cases[] = {{95, 0, true},   {-95, 0, true},  {0, 95, true},   {0, -95, true},
               {94, 0, false},  {-94, 0, false}, {0, 94, false},  {0, -94, false},
               {3, -2, false},  {94, -94, false}, {1, 95, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dc << "," << c.dr);
    gWorld.AllocateNearWindow();
    MoveWindowTo(100, 80);
    MoveWindowTo(130, 100);  // a scroll: the ring offsets are no longer 0
    ASSERT_EQ(gWorld.nearScrollCol, 30);
    ASSERT_EQ(gWorld.nearScrollRow, 20);
    ClearFilledMarks();
    MoveWindowTo(130 + c.dc, 100 + c.dr);
    EXPECT_EQ(gWorld.nearOriginCol, 130 + c.dc);
    EXPECT_EQ(gWorld.nearOriginRow, 100 + c.dr);
    const int dc = std::abs(c.dc), dr = std::abs(c.dr);
    if (c.refill) {
      EXPECT_EQ(FilledCount(), kWindow * kWindow);
      EXPECT_EQ(gWorld.nearScrollCol, 0);
      EXPECT_EQ(gWorld.nearScrollRow, 0);
    } else {
      EXPECT_EQ(FilledCount(), (dc + dr) * kWindow - dc * dr);
    }
    ExpectWindowHoldsTheTerrain();
  }
}

TEST_F(NearWindowTest, BeyondTheGridTheTerrainIsMirrored) {
  const int W = gWorld.GridColumns(), H = gWorld.GridRows();
  gCamera->position = {0.0f, 0.0f, 0.0f};
  gWorld.UpdateNearWindow();
  ASSERT_EQ(gWorld.nearOriginCol, -51);
  ASSERT_EQ(gWorld.nearOriginRow, -51);
  EXPECT_FLOAT_EQ(At(-1, 5).y, Height(1, 5));
  EXPECT_FLOAT_EQ(At(5, -1).y, Height(5, 1));
  EXPECT_FLOAT_EQ(At(-1, -1).y, Height(1, 1));
  EXPECT_FLOAT_EQ(At(-50, 7).y, Height(50, 7));
  EXPECT_FLOAT_EQ(At(0, 0).y, Height(0, 0));
  EXPECT_EQ(At(-1, -1).colour, PictureColour(6, 4));  // the picture repeats
  ExpectWindowHoldsTheTerrain();

  gCamera->position = {(W - 1) * kCell, 0.0f, -(H - 1) * kCell};
  gWorld.UpdateNearWindow();
  EXPECT_FLOAT_EQ(At(W, 5 + 199).y, Height(W - 1, 204));
  EXPECT_FLOAT_EQ(At(W + 1, 204).y, Height(W - 2, 204));
  EXPECT_FLOAT_EQ(At(W - 1, 204).y, Height(W - 1, 204));
  EXPECT_FLOAT_EQ(At(260, H).y, Height(260, H - 1));
  ExpectWindowHoldsTheTerrain();
}

TEST_F(NearWindowTest, MapPixelsBecomeVertexColours) {
  struct Case {
    plat::PixelLayout layout;
    uint16_t pixel;
    int32_t alphaReduction;
    uint32_t colour;
  } cases[] = {
      // 5-6-5: each channel lifted into the upper half of its range.
      {plat::PixelLayout::kRgb565, 0x0000, 0, 0xFF787C78},
      {plat::PixelLayout::kRgb565, 0xFFFF, 0, 0xFFF8FCF8},
      {plat::PixelLayout::kRgb565, 0xF800, 0, 0xFFF87C78},
      {plat::PixelLayout::kRgb565, 0x07E0, 0, 0xFF78FC78},
      {plat::PixelLayout::kRgb565, 0x001F, 0, 0xFF787CF8},
      {plat::PixelLayout::kRgb565, 0x0841, 0, 0xFF808080},
      // 5-5-5: each channel shifted up by three; the top bit is no colour.
      {plat::PixelLayout::kArgb1555, 0x7C00, 0, 0xFFF80000},
      {plat::PixelLayout::kArgb1555, 0x03E0, 0, 0xFF00F800},
      {plat::PixelLayout::kArgb1555, 0x001F, 0, 0xFF0000F8},
      {plat::PixelLayout::kArgb1555, 0x8000, 0, 0xFF000000},
      {plat::PixelLayout::kArgb1555, 0x4210, 0, 0xFF808080},
      // Alpha 255 - reduction, modulo 256.
      {plat::PixelLayout::kRgb565, 0x0000, 55, 0xC8787C78},
      {plat::PixelLayout::kRgb565, 0x0000, 300, 0xD3787C78},
      {plat::PixelLayout::kRgb565, 0x0000, -1, 0x00787C78},
  };
  SettingsStore settings;
  gSettings = &settings;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.pixel << std::dec << " " << c.alphaReduction);
    static uint16_t pixel;
    pixel = c.pixel;
    settings.alphaReduction = c.alphaReduction;
    map_.pictureSurface = MakePicture(c.layout, 1, 1, [](int, int) { return pixel; });
    ASSERT_EQ(gWorld.RefillNearWindow(40, 30, kWindow, kWindow), 1);
    EXPECT_EQ(At(40, 30).colour, c.colour);
    EXPECT_EQ(At(139, 129).colour, c.colour);
  }
}

TEST_F(NearWindowTest, WithoutThePictureNothingIsFilledOrScrolled) {
  auto picture = std::move(map_.pictureSurface);
  MoveWindowTo(20, 30);
  EXPECT_EQ(FilledCount(), 0);
  EXPECT_EQ(gWorld.nearOriginCol, 0);
  EXPECT_EQ(gWorld.nearOriginRow, 0);

  map_.pictureSurface = std::move(picture);
  MoveWindowTo(21, 30);  // a short move, but the window was never filled
  EXPECT_EQ(FilledCount(), kWindow * kWindow);
  ExpectWindowHoldsTheTerrain();

  picture = std::move(map_.pictureSurface);
  ClearFilledMarks();
  for (int column : {24, 140}) {  // a scroll, then a jump
    MoveWindowTo(column, 33);
    EXPECT_EQ(FilledCount(), 0);
    EXPECT_EQ(gWorld.nearOriginCol, 21);
    EXPECT_EQ(gWorld.nearOriginRow, 30);
    EXPECT_EQ(gWorld.nearScrollCol, 0);
  }
  // A picture another part holds locked is no picture for this frame.
  map_.pictureSurface = std::move(picture);
  plat::LockedRect held;
  ASSERT_EQ(map_.pictureSurface->Lock(nullptr, &held), plat::kOk);
  MoveWindowTo(24, 33);
  EXPECT_EQ(FilledCount(), 0);
  map_.pictureSurface->Unlock();
  MoveWindowTo(24, 33);
  EXPECT_EQ(FilledCount(), 3 * kWindow + 3 * kWindow - 9);
}

TEST_F(NearWindowTest, EveryCameraUpdateEndsWithTheNearWindow) {
  gCamera->position = {(60 + 50.5f) * kCell, 100.0f, -(70 + 50.5f) * kCell};
  Step(20);
  EXPECT_EQ(gWorld.nearOriginCol, 60);
  EXPECT_EQ(gWorld.nearOriginRow, 70);
  ExpectWindowHoldsTheTerrain();
}

TEST_F(NearWindowTest, GroundUnitsGoingIsTheLevelOfTheGroundFilled) {
  // Before the first fill the whole window counts as level ground.
  EXPECT_FLOAT_EQ(gWorld.ShadeAt(10, 10), 1.02f);
  // The fixture's ramp rises 200 codes (30 units) a column over a 40-unit cell.
  const float ramp = 255.0f / std::sqrt(1.0f + 0.75f * 0.75f + (0.15f / 40) * (0.15f / 40));
  MoveWindowTo(10, 10);
  EXPECT_NEAR(gWorld.ShadeAt(40, 40), std::round(ramp) * 0.004f, 1e-5f);
  // Level ground (a plateau from column 108 on) drives at full pace where
  // the window scrolls it in; the columns already filled keep theirs.
  for (int r = 0; r < gWorld.GridRows(); ++r)
    for (int c = 108; c < 130; ++c) gHeightGrid[c + r * gWorld.GridColumns()] = 0;
  MoveWindowTo(20, 10);
  for (int c : {110, 115, 119}) EXPECT_FLOAT_EQ(gWorld.ShadeAt(c, 40), 1.02f) << c;
  EXPECT_NEAR(gWorld.ShadeAt(100, 40), std::round(ramp) * 0.004f, 1e-5f);
}

}  // namespace
