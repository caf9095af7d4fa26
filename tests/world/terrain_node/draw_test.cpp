// Drawing the marked rings on a real (hidden) device, seen through the draw
// observer: crack-free tiling for random eyes, list order and states, blocks
// out of view, buffer capacity.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <unordered_set>

#include "frame/device_objects.h"
#include "frame/render_framework.h"
#include "platform/gfx/device.h"
#include "platform/gfx/surface.h"
#include "platform/window/window.h"
#include "world/terrain_tiles.h"
#include "world/scene_world.h"
#include "tests/world/offscreen_framework.h"
#include "tests/world/terrain_node/ring_fixture.h"

namespace {

// Whole grid units keep comparisons, cross products and areas exact, with no tolerance to choose.
// The order, x before z, is there for the std::set in FindTJunction.
struct GridPoint {
  int64_t x, z;
  bool operator<(const GridPoint& o) const { return x != o.x ? x < o.x : z < o.z; }
};

// Every triangle the terrain submits, in grid units, with the list it came
// from (-1 for fans) and what the device had set for it.
struct Recorder : TerrainDrawObserver {
  struct Triangle {
    GridPoint p[3];
    int list;
  };
  // State of the device at the moment one list is submitted. part is the running count of
  // BlockPart calls, so two draws with equal part numbers belong to the same part and their order
  // can be compared.
  struct ListDraw {
    int part;
    int list;
    uint32_t blend;
    plat::Surface* detail;
  };
  // World units per grid unit. It must match the cell size of the rings under test before anything
  // is drawn, since At divides by it.
  float cellSize = 1.0f;
  plat::Device3D* device = nullptr;
  std::vector<Triangle> triangles;
  std::vector<ListDraw> lists;
  int fans = 0;
  int parts = 0;
  bool badIndex = false;

  // Rounds instead of truncating, so a coordinate that float arithmetic left at 2.9999 cells still
  // becomes 3 and equals the same point reached from another triangle.
  GridPoint At(float x, float z) const {
    return {std::llround(x / cellSize), std::llround(z / cellSize)};
  }
  void Fan(const FanVertex* v, const uint16_t* idx, int n) override {
    ++fans;
    for (int t = 0; t + 2 < n; t += 3) {
      Triangle tri{};
      for (int j = 0; j < 3; ++j) {
        // A fan has nine vertices, 0 to 8. A larger index sets badIndex and is clamped to 8, so
        // the read stays inside the array and the test can report the failure.
        if (idx[t + j] >= 9) badIndex = true;
        const FanVertex& p = v[std::min<int>(idx[t + j], 8)];
        tri.p[j] = At(p.x, p.z);
      }
      tri.list = -1;
      triangles.push_back(tri);
    }
  }
  void BlockPart(int) override { ++parts; }
  void BlockList(int list, const BlockVertex* v, int count, const uint16_t* idx, int n) override {
    uint32_t blend = 0;
    plat::Surface* detail = nullptr;
    // Read back from the device here, because later lists may change both states before the test
    // looks at them.
    device->GetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, &blend);
    device->GetTexture(1, &detail);
    lists.push_back({parts, list, blend, detail});
    for (int t = 0; t + 2 < n; t += 3) {
      Triangle tri{};
      for (int j = 0; j < 3; ++j) {
        // Indices count from the start of this part's own vertices. A bad corner keeps the zeroed
        // point (0, 0) and the triangle is still recorded, so areas and edges mean something only
        // while badIndex is false.
        if (idx[t + j] >= count) {
          badIndex = true;
          continue;
        }
        tri.p[j] = At(v[idx[t + j]].x, v[idx[t + j]].z);
      }
      tri.list = list;
      triangles.push_back(tri);
    }
  }
};

// Twice the signed area of the triangle; the sign gives the winding. A unit square cut into two
// triangles sums to 2 in absolute value, which is why the expected areas below carry a factor of
// 2.
int64_t Cross(const GridPoint& a, const GridPoint& b, const GridPoint& c) {
  return (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x);
}

// No triangle edge passes through a vertex of another triangle (a
// T-junction, where a crack opens); returns the first offending point.
bool FindTJunction(const std::vector<Recorder::Triangle>& tris, GridPoint* where) {
  // Corners from fans and block lists go into one set, so a junction between the two kinds of
  // drawing is found as well. Only x and z are compared, not heights.
  std::set<GridPoint> points;
  for (const auto& t : tris)
    for (const auto& p : t.p) points.insert(p);
  for (const auto& t : tris) {
    for (int e = 0; e < 3; ++e) {
      const GridPoint a = t.p[e], b = t.p[(e + 1) % 3];
      const int64_t dx = b.x - a.x, dz = b.z - a.z;
      // The gcd gives the number of equal whole-unit steps along the edge. From (0, 0) to (4, 2)
      // it is 2, so the one point between the ends is (2, 1). Starting at 1 and stopping before g
      // leaves out the edge's own ends, and an edge of zero length has g = 0 and never reaches the
      // division.
      const int64_t g = std::gcd(std::llabs(dx), std::llabs(dz));
      for (int64_t s = 1; s < g; ++s) {
        const GridPoint m{a.x + dx / g * s, a.z + dz / g * s};
        if (points.count(m)) {
          *where = m;
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

// Adds a device, vertex buffers, index lists and detail textures to the ring fixture, and routes
// what the terrain submits into recorder_.
class DrawTest : public RingTest {
 protected:
  void SetUp() override {
    RingTest::SetUp();
    ASSERT_TRUE(screen_.Open("TerrainDrawTestClass", 160, 120, false));
    device_ = screen_.Device();
    ASSERT_NE(device_, nullptr);
    MakeBuffers(kTerrainVertexCapacity);
    for (auto& list : gTerrainIndexLists) list.reset(new uint16_t[kTerrainIndexListCapacity]);
    // Stores the address of a slot in details_, not a surface, so the slots may be filled in the
    // loop after this one. Six consecutive entries share a slot: 0 to 5 use details_[0], 6 to 11
    // use details_[1].
    for (int n = 0; n < kTerrainDetailTextureCount; ++n) gTerrainDetailTextures[n] = &details_[n / 6];
    for (int n = 0; n < 8; ++n) {
      plat::SurfaceDesc d;
      d.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
      d.width = d.height = 8;
      d.pixelFormat = plat::PixelFormatOf(plat::PixelLayout::kRgb565);
      d.caps = plat::DDSCAPS_TEXTURE | plat::DDSCAPS_SYSTEMMEMORY;
      ASSERT_EQ(plat::Surface::Create(d, &detailSurfaces_[n]), plat::kOk);
      details_[n] = detailSurfaces_[n].get();
    }
    gHeightScale = 1.0f;
    recorder_.device = device_;
    gTerrainDrawObserver = &recorder_;
  }
  void TearDown() override {
    // The observer goes first so that nothing below can report into the recorder. The textures are
    // unbound while their surfaces still exist, and the vertex buffers are released before the
    // screen that provided the device is closed.
    gTerrainDrawObserver = nullptr;
    DeleteTerrainEngine();
    for (auto& c : gLitCoverage) c = LitCoverage{};
    device_->SetTexture(0, nullptr);
    device_->SetTexture(1, nullptr);
    for (auto& list : gTerrainIndexLists) list.reset();
    for (auto& d : gTerrainDetailTextures) d = nullptr;
    gTerrainVertexBuffer.reset();
    gTerrainScreenVertexBuffer.reset();
    screen_.Close();
    RingTest::TearDown();
  }

  // SetUp calls this with the full capacity; a test may call it again to put smaller buffers in
  // their place.
  void MakeBuffers(uint32_t count) {
    ASSERT_EQ(device_->CreateVertexBuffer(kBlockVertexFormat, count, &gTerrainVertexBuffer),
              plat::kOk);
    ASSERT_EQ(device_->CreateVertexBuffer(kBlockScreenVertexFormat, count,
                                          &gTerrainScreenVertexBuffer),
              plat::kOk);
  }

  // Marks and draws the rings (coarsest first) inside one scene.
  void MarkAndDraw(std::vector<std::unique_ptr<TerrainNode>>& rings, float cellSize) {
    // Starts from an empty record, so repeated trials do not add up. The assignment also clears
    // cellSize and device, which must be set again, but it leaves the object at the address the
    // observer pointer holds.
    recorder_ = Recorder{};
    recorder_.cellSize = cellSize;
    recorder_.device = device_;
    // Marking and drawing are both started on the coarsest ring only, while the check after the
    // scene goes through the cells of every ring.
    rings[0]->MarkAll();
    ASSERT_EQ(device_->BeginScene(), plat::kOk);
    rings[0]->Draw(device_);
    ASSERT_EQ(device_->EndScene(), plat::kOk);
    for (auto& r : rings)
      for (int n = 0; n < r->side * r->side; ++n)
        ASSERT_EQ(r->cells[n].flags & kPatchFrameBits, 0) << "the draw clears every mark";
  }

  // Rings of levels 8 .. 1 as the engine shapes them for a window of 35.
  std::vector<std::unique_ptr<TerrainNode>> EngineRings(float cellSize, int cx, int cz) {
    // A cell of level n is 2^n grid units wide, so the windows narrow as the detail grows: 7 x 256
    // = 1792 units at level 8, 11 x 128 = 1408 at level 7, 19 x 64 = 1216 at level 6.
    return MakeRings(8, {7, 11, 19, 35, 35, 35, 35, 35}, cellSize, cx, cz);
  }

  OffscreenFramework screen_;
  plat::Device3D* device_ = nullptr;
  Recorder recorder_;
  std::unique_ptr<plat::Surface> detailSurfaces_[8];
  plat::Surface* details_[8] = {};
};

TEST_F(DrawTest, TheWholeWindowIsTiledOnceWithoutTJunctions) {
  UseGrid(300, 300);
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> noise(0, 60);
  // The wave stays between 100 and 700 and the noise adds at most 60, so the value is positive
  // when cast to unsigned and stays clear of the class bits from bit 20 up.
  for (int z = 0; z < 300; ++z)
    for (int x = 0; x < 300; ++x)
      Word(x, z) = static_cast<uint32_t>(400 + 300 * std::sin(x * 0.13) * std::cos(z * 0.07) +
                                         noise(rng)) |
                   static_cast<uint32_t>((x / 11 + z / 17) % 8) << 20;
  gMinCellError = 2;
  gClassChangeBonus = 200;
  const float cellSize = 10.0f;
  auto rings = EngineRings(cellSize, 0, 0);
  // Lit tiles of level 2 everywhere: level-8 cells are fans around what the
  // level-7 ring holds.
  gLitCoverage[2] = {-100000, -100000, 100000, 100000};
  // High above, looking down on the whole window: everything is drawn.
  gLodDistanceScale = 0.05f;
  Look({0, 60000, -100}, {0, 0, 0});
  MarkAndDraw(rings, cellSize);
  EXPECT_FALSE(recorder_.badIndex);
  ASSERT_FALSE(recorder_.triangles.empty());
  EXPECT_GT(recorder_.fans, 0) << "coarse cells near finer detail are fans";
  EXPECT_FALSE(recorder_.lists.empty()) << "the rest are blocks";
  // An area sum alone could hide an overlap that makes up for a gap of the same size. The common
  // winding and the search for T-junctions are checked along with it.
  int64_t area = 0;
  int sign = 0;
  for (const auto& t : recorder_.triangles) {
    const int64_t c = Cross(t.p[0], t.p[1], t.p[2]);
    ASSERT_NE(c, 0) << "no degenerate triangle";
    const int s = c > 0 ? 1 : -1;
    if (sign == 0) sign = s;
    EXPECT_EQ(s, sign) << "one winding throughout";
    area += std::llabs(c);
  }
  // Seven level-8 cells of 256 units make a side of 1792, so the doubled area must be exactly
  // 6422528.
  const int64_t side = 7 * 256;
  EXPECT_EQ(area, 2 * side * side) << "the coarsest window, covered exactly once";
  GridPoint at{};
  EXPECT_FALSE(FindTJunction(recorder_.triangles, &at)) << at.x << "," << at.z;
}

TEST_F(DrawTest, DrawnNeighboursAgreeOnSharedEdgesForRandomEyes) {
  UseGrid(256, 256);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> noise(0, 200);
  for (auto& w : grid_) w = static_cast<uint32_t>(noise(rng) * 3) | (noise(rng) % 8u) << 20;
  gMinCellError = 10;
  gClassChangeBonus = 300;
  const float cellSize = 20.0f;
  std::uniform_real_distribution<float> pos(-8000.0f, 8000.0f), height(50.0f, 6000.0f),
      turn(0.0f, 6.2831853f), scale(0.02f, 0.6f);
  // Coverage entries 1 and 2 are written in turn and keep their value until their next turn, so a
  // trial also runs with what the one before it left. Trial 0 resets entry 1, trial 1 fills entry
  // 2, trial 2 fills entry 1, trial 3 resets entry 2.
  for (int trial = 0; trial < 10; ++trial) {
    const float ex = pos(rng), ez = pos(rng), ey = height(rng), a = turn(rng);
    // Lit coverage decides between block and fan for some rings.
    gLitCoverage[1 + trial % 2] = trial % 3 == 0 ? LitCoverage{} : LitCoverage{-100000, -100000, 100000, 100000};
    // floor and not a plain cast, which rounds toward zero: an eye at -0.5 cells is in cell -1,
    // not cell 0.
    const int cx = static_cast<int>(std::floor(ex / cellSize));
    const int cz = static_cast<int>(std::floor(ez / cellSize));
    auto rings = EngineRings(cellSize, cx, cz);
    gLodDistanceScale = scale(rng);
    // The target is 1000 units away in a random direction and 0, 400 or 800 units below the eye,
    // so the views run from level to steep.
    Look({ex, ey, ez}, {ex + 1000 * std::cos(a), ey - 400.0f * (trial % 3), ez + 1000 * std::sin(a)});
    MarkAndDraw(rings, cellSize);
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    // No area is checked here, since these views need not take in the whole window and the drawn
    // part has no fixed size.
    EXPECT_FALSE(recorder_.badIndex);
    EXPECT_FALSE(recorder_.triangles.empty());
    GridPoint at{};
    EXPECT_FALSE(FindTJunction(recorder_.triangles, &at)) << at.x << "," << at.z;
  }
}

TEST_F(DrawTest, BlockListsGoOutInClassOrderWithTheirBlendingAndDetailTexture) {
  // Every class present in one level-6 block.
  UseGrid(128, 128);
  // Patches of 8 x 8 points. Along x the class moves by 7 modulo 8, so eight neighbouring patches,
  // the 64 units of a level-6 block, go through all eight classes.
  for (int z = 0; z < 128; ++z)
    for (int x = 0; x < 128; ++x)
      Word(x, z) = 100u | static_cast<uint32_t>(((x / 8) * 7 + (z / 8) * 3) % 8) << 20;
  auto rings = MakeRings(6, {3, 3, 3, 3, 3, 3}, 10.0f, 0, 0);
  gLodDistanceScale = 1e-4f;
  Look({0, 3000, -200}, {0, 0, 0});
  MarkAndDraw(rings, 10.0f);
  ASSERT_FALSE(recorder_.lists.empty());
  // Within each block: lists strictly rising in the order 42..47, 48, 0..41.
  auto rank = [](int list) { return list >= 42 ? list - 42 : list + 7; };
  std::set<int> seen;
  for (size_t n = 0; n < recorder_.lists.size(); ++n) {
    const auto& l = recorder_.lists[n];
    seen.insert(l.list);
    // Class c goes to list 6c, so the eight classes end in 0, 6, 12 and so on up to 42.
    EXPECT_EQ(l.list % 6, 0) << "patch cells use the ordinary lists only";
    EXPECT_EQ(l.blend, 0u) << "even lists are drawn opaque";
    EXPECT_EQ(l.detail, details_[l.list / 6]) << "the class's detail texture on stage 1";
    // Ranks are compared within one part only, as each part starts the order afresh. List 42 ranks
    // 0, 48 ranks 6, 0 ranks 7 and 41 ranks 48; the strict comparison also rules out a list
    // submitted twice in a part.
    if (n > 0 && recorder_.lists[n - 1].part == l.part) {
      EXPECT_LT(rank(recorder_.lists[n - 1].list), rank(l.list));
    }
  }
  EXPECT_EQ(seen.size(), 8u);
  EXPECT_GT(recorder_.parts, 1);
}

TEST_F(DrawTest, BlocksOutOfViewDrawNothingButClearTheirMarks) {
  auto rings = MakeRings(7, {3, 3, 3, 3, 3, 3, 3}, 10.0f, 0, 0);
  gLodDistanceScale = 1e-4f;
  Look({0, 20000, 0}, {0, 100000, 100});  // the sky only
  MarkAndDraw(rings, 10.0f);  // asserts every mark is cleared
  // Fans would show up in triangles. The separate check of lists also catches a list submitted
  // with no indices, which adds no triangle.
  EXPECT_TRUE(recorder_.triangles.empty());
  EXPECT_TRUE(recorder_.lists.empty());
}

TEST_F(DrawTest, AQuadrantTheFinerRingDoesNotHoldIsDrawnByTheCoarseFan) {
  // A level-8 cell on the border of its ring marked to split its low-z
  // quadrants; the level-7 window does not reach there.
  auto rings = EngineRings(10.0f, 0, 0);
  TerrainNode& top = *rings[0];
  gLitCoverage[2] = {-100000, -100000, 100000, 100000};  // not a block: near finer lit tiles
  PatchCell& cell = top.CellAt(3, 0);
  // Any nonzero value would do: the zeros expected after the draw can then only come from
  // DrawCell.
  cell.quadError[0] = cell.quadError[1] = 999;
  cell.flags = kPatchVisited | kPatchCrossing | kPatchSplitQ0 | kPatchSplitQ1 | kPatchEdgeLowX |
               kPatchEdgeHighX;
  // The recorder is prepared by hand because MarkAndDraw would run MarkAll and draw the whole
  // hierarchy, while this case needs its own marks and a single cell.
  recorder_ = Recorder{};
  recorder_.cellSize = 10.0f;
  recorder_.device = device_;
  ASSERT_EQ(device_->BeginScene(), plat::kOk);
  EXPECT_EQ(top.DrawCell(device_, top.originX + 3 * 256, top.originZ), 0);
  ASSERT_EQ(device_->EndScene(), plat::kOk);
  EXPECT_EQ(cell.quadError[0], 0) << "not split again until the finer ring holds it";
  EXPECT_EQ(cell.quadError[1], 0);
  EXPECT_EQ(cell.flags & kPatchFrameBits, 0);
  int64_t area = 0;
  for (const auto& t : recorder_.triangles) area += std::llabs(Cross(t.p[0], t.p[1], t.p[2]));
  EXPECT_EQ(area, 2 * 256 * 256) << "the whole cell, by the fan";
  EXPECT_EQ(recorder_.fans, 1);
}

TEST_F(DrawTest, ABlockLargerThanTheVertexBufferIsDrawnInParts) {
  UseGrid(128, 128);
  std::mt19937 rng(9);
  // Values below 500 leave the class bits at zero, so the ground is all class 0 and only the rough
  // heights drive the refinement.
  for (auto& w : grid_) w = static_cast<uint32_t>(rng() % 500);
  gMinCellError = 1;
  MakeBuffers(24);  // far too small for a refined block
  auto rings = MakeRings(6, {3, 3, 3, 3, 3, 3}, 10.0f, 0, 0);
  gLodDistanceScale = 1e-4f;
  Look({0, 3000, -200}, {0, 0, 0});
  MarkAndDraw(rings, 10.0f);
  // With several parts this also shows that indices start afresh in each one: an index carried
  // over from an earlier part could exceed the new part's vertex count.
  EXPECT_FALSE(recorder_.badIndex);
  EXPECT_GT(recorder_.parts, 9) << "nine blocks, at least one of them in several parts";
  int64_t area = 0;
  // The recorder keeps positions and not indices, so triangles from different parts can be summed
  // and compared even where a shared point was written once for each part.
  for (const auto& t : recorder_.triangles) area += std::llabs(Cross(t.p[0], t.p[1], t.p[2]));
  EXPECT_EQ(area, 2 * 192 * 192) << "every triangle of the 3 x 3 level-6 window still drawn";
  GridPoint at{};
  EXPECT_FALSE(FindTJunction(recorder_.triangles, &at)) << at.x << "," << at.z;
}

TEST_F(DrawTest, TheEngineHierarchyWithItsLeafAndTilesHasNoTJunctions) {
  // Land of classes 0 to 6 (no water, so no cut squares): heights from the
  // tile caches, blends in the leaf.
  UseGrid(256, 256);
  std::mt19937 rng(17);
  // Heights run from 500 to 2199 + 1500 = 3699, positive before the cast. The shift binds tighter
  // than the bitwise or, so only the class number is shifted and the land bit is added as it
  // stands.
  for (int z = 0; z < 256; ++z)
    for (int x = 0; x < 256; ++x)
      Word(x, z) = static_cast<uint32_t>(2000 + 1500 * std::sin(x * 0.09) * std::cos(z * 0.05) +
                                         rng() % 200) |
                   static_cast<uint32_t>((x / 6 + z / 9) % 7) << kCellClassShift | kCellLand;
  gHeightScale = 0.5f;
  gFrustum = std::make_unique<ViewFrustum>();
  // The view size repeats the 160 x 120 of the screen opened in SetUp, and the angle is a right
  // angle in radians.
  gFrustum->Build(160, 120, 1.5707963f, 0.5f, 750000.0f);
  const float cellSize = 500.0f;
  // The engine is reached through gTerrain and deleted in TearDown, before the buffers and the
  // screen go.
  MakeTerrainEngine(cellSize, 40, -30, 120.0f);  // seven rings: fans near the lit tiles
  std::uniform_real_distribution<float> pos(-60000.0f, 60000.0f), height(1500.0f, 12000.0f),
      turn(0.0f, 6.2831853f);
  for (int trial = 0; trial < 6; ++trial) {
    const float ex = pos(rng), ez = pos(rng), ey = height(rng), a = turn(rng);
    device_->SetTransform(plat::D3DTRANSFORMSTATE_VIEW,
                          MakeViewMatrix({ex, ey, ez},
                                         {ex + 1000 * std::cos(a), ey - 500, ez + 1000 * std::sin(a)},
                                         {0, 1, 0}, 0.0f));
    // Render marks and draws the engine's own rings, so MarkAndDraw, which takes a vector of
    // rings, does not fit and its recorder setup is repeated here.
    recorder_ = Recorder{};
    recorder_.cellSize = cellSize;
    recorder_.device = device_;
    ASSERT_EQ(device_->BeginScene(), plat::kOk);
    gTerrain->Render(device_);
    ASSERT_EQ(device_->EndScene(), plat::kOk);
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    EXPECT_FALSE(recorder_.badIndex);
    EXPECT_FALSE(recorder_.lists.empty());
    GridPoint at{};
    EXPECT_FALSE(FindTJunction(recorder_.triangles, &at)) << at.x << "," << at.z;
  }
}

TEST_F(DrawTest, ShoreListsGoFirstWithTheirBlendingAndTextures) {
  // A lake of class 7 in land of classes 0 and 2: the leaf cuts its shore squares into
  // lists 42..48; every list of a part comes in the order 42..47, 48, 0..41.
  UseGrid(128, 128);
  for (int z = 0; z < 128; ++z)
    for (int x = 0; x < 128; ++x) {
      // A disc of radius 30 around point (64, 64); the comparison is strict, so a point exactly 30
      // away is land.
      const bool lake = (x - 64) * (x - 64) + (z - 64) * (z - 64) < 30 * 30;
      // The lake is level at 100 and the land lies between 400 and 449. Land classes alternate
      // between 0 and 2 in squares of 10 points.
      Word(x, z) = (lake ? 100u : 400u + static_cast<uint32_t>((x * 7 + z * 3) % 50)) |
                   (lake ? 7u : (x / 10 + z / 10) % 2 * 2u) << kCellClassShift | kCellLand |
                   (lake ? kCellFlat : 0u);
    }
  gHeightScale = 0.5f;
  gFrustum = std::make_unique<ViewFrustum>();
  gFrustum->Build(160, 120, 1.5707963f, 0.5f, 750000.0f);
  const float cellSize = 500.0f;
  // z-cell -64 is grid row 64, so the engine starts on the middle of the lake. The eye below
  // stands 14 cells from there, still over water, and looks back to the middle.
  MakeTerrainEngine(cellSize, 64, -64, 0.0f);
  device_->SetTransform(plat::D3DTRANSFORMSTATE_VIEW,
                        MakeViewMatrix({64 * cellSize, 3000, -50 * cellSize},
                                       {64 * cellSize, 0, -64 * cellSize}, {0, 1, 0}, 0.0f));
  recorder_ = Recorder{};
  recorder_.cellSize = cellSize;
  recorder_.device = device_;
  ASSERT_EQ(device_->BeginScene(), plat::kOk);
  gTerrain->Render(device_);
  ASSERT_EQ(device_->EndScene(), plat::kOk);
  ASSERT_FALSE(recorder_.lists.empty());
  auto rank = [](int list) { return list >= 42 ? list - 42 : list + 7; };
  std::set<int> seen;
  for (size_t n = 0; n < recorder_.lists.size(); ++n) {
    const auto& l = recorder_.lists[n];
    seen.insert(l.list);
    // Odd lists and list 48 are blended; the other even lists are opaque.
    EXPECT_EQ(l.blend, (l.list & 1) || l.list == 48 ? 1u : 0u) << l.list;
    // Two lists borrow a texture entry: 48 uses entry 36, which is details_[6], and 46 uses entry
    // 0, which is details_[0]. The others use their own number, so 43 gives details_[7].
    const int entry = l.list == 48 ? 36 : l.list == 46 ? 0 : l.list;
    EXPECT_EQ(l.detail, details_[entry / 6]) << l.list;
    if (n > 0 && recorder_.lists[n - 1].part == l.part) {
      EXPECT_LT(rank(recorder_.lists[n - 1].list), rank(l.list));
    }
  }
  // Without these the loop above could pass on a frame that holds no shore at all. Lists 0 and 12
  // are those of land classes 0 and 2.
  EXPECT_TRUE(seen.count(42)) << "water";
  EXPECT_TRUE(seen.count(48)) << "shore overlays";
  EXPECT_TRUE(seen.count(0) && seen.count(12)) << "land";
}
