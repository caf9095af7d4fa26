// A block holding a cut shore square, drawn on a real (hidden-display)
// device: the lists go out water and cut sides first, then the overlay
// blended, then the plain land.
#include <vector>

#include "frame/device_objects.h"
#include "frame/render_framework.h"
#include "platform/gfx/device.h"
#include "platform/window/window.h"
#include "tests/world/offscreen_framework.h"
#include "tests/world/terrain_leaf/leaf_fixture.h"
#include "world/view_frustum.h"

namespace {

struct ListRecorder : TerrainDrawObserver {
  plat::Device3D* device = nullptr;
  std::vector<int> lists;
  std::vector<uint32_t> blending;
  void Fan(const FanVertex*, const uint16_t*, int) override {}
  void BlockPart(int) override {}
  void BlockList(int list, const BlockVertex*, int, const uint16_t*, int) override {
    uint32_t blend = 0;
    device->GetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, &blend);
    lists.push_back(list);
    blending.push_back(blend);
  }
};

class LeafDraw : public LeafEmit {
 protected:
  void SetUp() override {
    LeafEmit::SetUp();
    ASSERT_TRUE(screen_.Open("LeafDrawTestClass", 160, 120));
    ASSERT_NE(gTerrainVertexBuffer, nullptr);
  }
  void TearDown() override {
    gTerrainDrawObserver = nullptr;
    gFrustum.reset();
    LeafEmit::TearDown();
    if (screen_.framework.IsFullyCreated()) screen_.framework.Destroy();
    screen_.Close();
  }

  OffscreenFramework screen_;
};

TEST_F(LeafDraw, ABlockDrawsClassSevenAndCutListsThenTheOverlayThenTheLand) {
  Shore(-47, kCellZ + 1);  // land above the cell's lower row: q0 and q1 are cut
  Build();
  gFrustum = std::make_unique<ViewFrustum>();
  gFrustum->Build(160, 120, 1.5707963f, 1.0f, 750000.0f);
  const Vector3 eye{(kCellX + 1) * kCellSize, 4000.0f, (kCellZ + 1) * kCellSize};
  gFrustum->Update(MakeViewMatrix(eye, Vector3{eye.x, 0.0f, eye.z + 1.0f}, Vector3{0, 1, 0}, 0.0f));

  // Split the quadrant holding the leaf cell on every ring from level 6 down,
  // and all edges of the leaf cell.
  TerrainNode* top = gTerrain->rings[5];
  ASSERT_EQ(top->level, 6);
  int topX = 0, topZ = 0;
  for (TerrainNode* ring = top; ring != nullptr; ring = ring->finer) {
    const int i = (kCellX - ring->originX) >> ring->level,
              k = (kCellZ - ring->originZ) >> ring->level;
    ASSERT_TRUE(ring->InWindow(i, k));
    const int x = ring->originX + i * ring->step, z = ring->originZ + k * ring->step;
    if (ring == top) topX = x, topZ = z;
    if (ring->finer == nullptr) {
      ring->CellAt(i, k).flags |=
          kPatchEdgeLowZ | kPatchEdgeLowX | kPatchEdgeHighZ | kPatchEdgeHighX;
    } else {
      const int q = (kCellX - x >= ring->halfStep) + 2 * (kCellZ - z >= ring->halfStep);
      ring->CellAt(i, k).flags |= kQuadrantSplitMask[q];
    }
  }

  ListRecorder recorder;
  recorder.device = screen_.framework.device.get();
  gTerrainDrawObserver = &recorder;
  ASSERT_EQ(top->DrawCell(screen_.framework.device.get(), topX, topZ), 0);

  // Water (42) and the cut's land side (46), the overlay (48), plain land (0).
  EXPECT_EQ(recorder.lists, (std::vector<int>{42, 46, 48, 0}));
  EXPECT_EQ(recorder.blending, (std::vector<uint32_t>{0, 0, 1, 0}));
}

}  // namespace
