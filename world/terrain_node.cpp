// The patch rings: filling cells from the height grid, carrying their errors
// up the coarser rings, marking what to draw each frame without cracks, and
// moving the window with the eye.
#include "world/terrain_node.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "world/fold_index.h"
#include "world/scene_world.h"
#include "world/terrain_engine.h"
#include "world/view_frustum.h"

namespace {

// Keeps the patch rings' errors current and decides from them what is split. Refill samples the
// height grid into cells and hands the errors to PropagateErrors, which climbs the coarser links.
// Marking runs the other way: MarkVisible descends the finer links wherever a quadrant's error
// exceeds the scaled eye distance, while NeighbourRules and ForceSplit carry splits sideways and
// back up so that edges meet. Recentre scrolls the window and refills only what entered it. Marks
// gather in the cells' flags, which nothing here resets except a refill.
constexpr uint16_t kLevelSixError = 56000;  // coarser rings always split down to level 6

// Holds at the top instead of wrapping, which would turn a large error into a small one: 65000 +
// 1000 gives 65535.
uint16_t SaturatingAdd(uint16_t a, uint16_t b) {
  uint32_t s = uint32_t{a} + b;
  return static_cast<uint16_t>(s > 0xFFFF ? 0xFFFF : s);
}

// |((a + b) >> 1) - m|: the height error of midpoint m against its chord.
uint16_t MidError(int a, int b, int m) {
  return static_cast<uint16_t>(std::abs(((a + b) >> 1) - m));
}

bool AllEqual(int a, int b, int c, int d) { return a == b && b == c && c == d; }

// The edges a split quadrant touches.
constexpr uint16_t kQuadrantEdges[4] = {kPatchEdgeLowZ | kPatchEdgeLowX,
                                        kPatchEdgeLowZ | kPatchEdgeHighX,
                                        kPatchEdgeLowX | kPatchEdgeHighZ,
                                        kPatchEdgeHighZ | kPatchEdgeHighX};

}  // namespace

uint32_t TerrainGridWord(int x, int z) {
  if (gHeightGrid == nullptr || gGridColumns <= 0 || gGridRows <= 0) return 0;
  int column = FoldIndex(x, gGridColumns);
  int row = FoldIndex(-z, gGridRows);
  return gHeightGrid[static_cast<size_t>(row) * static_cast<size_t>(gGridColumns) +
                     static_cast<size_t>(column)];
}

TerrainNode::TerrainNode(int level, int side, float cellSize, int startCellX, int startCellZ)
    : cells(new PatchCell[static_cast<size_t>(side > 0 ? side : 1) *
                          static_cast<size_t>(side > 0 ? side : 1)]()),
      level(level),
      side(side),
      step(1 << level),
      halfStep((1 << level) / 2),
      halfExtent((1 << level) * (side / 2)),
      levelMask(static_cast<int32_t>(~0u << level)),
      cellSize(cellSize) {
  // The mask rounds down to a multiple of step, for negative cells too: at level 3, 13 becomes 8
  // and -3 becomes -8. Recentre snaps the same way, so its shifts are whole cells.
  originX = (startCellX & levelMask) - halfExtent;
  originZ = (startCellZ & levelMask) - halfExtent;
  patchSize = static_cast<float>(step) * cellSize;
  halfPatchSize = patchSize * 0.5f;
  originWorldX = static_cast<float>(originX) * cellSize;
  originWorldZ = static_cast<float>(originZ) * cellSize;
}

TerrainNode::~TerrainNode() = default;

void TerrainNode::Refill(int c0, int c1, int r0, int r1) {
  c0 = std::max(c0, 0);
  r0 = std::max(r0, 0);
  c1 = std::min(c1, side);
  r1 = std::min(r1, side);
  if (c0 >= c1 || r0 >= r1) return;
  const uint16_t bonus = static_cast<uint16_t>(gClassChangeBonus);
  const uint16_t minError = static_cast<uint16_t>(gMinCellError);
  const float boundBase = std::trunc(patchSize * 0.25f);
  for (int k = r0; k < r1; ++k) {
    for (int i = c0; i < c1; ++i) {
      PatchCell& cell = CellAt(i, k);
      // Clears the quadrant errors as well, and nothing below restores them: they stay 0 until the
      // finer ring propagates its own. When several rings are refilled, the coarser ones must
      // therefore go first.
      cell = PatchCell{};
      const int cx = originX + i * step + halfStep;
      const int cz = originZ + k * step + halfStep;
      int h[3][3], c[3][3];
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
          // Index a runs along z and b along x, from the low to the high side of the cell. At
          // level 2 with origin 0, cell i = 1 has its centre at 6 and samples columns 4, 6 and 8.
          uint32_t word = TerrainGridWord(cx + (b - 1) * halfStep, cz + (a - 1) * halfStep);
          h[a][b] = static_cast<int>(word & 0xFFFF);
          c[a][b] = static_cast<int>((word >> 16) & 0xFF);
        }
      }
      cell.edgeErrorLowZ = MidError(h[0][0], h[0][2], h[0][1]);
      // A class change among these samples raises the error, so such a spot is split from further
      // away than its heights alone would ask for.
      if (!AllEqual(c[0][0], c[0][1], c[1][0], c[1][1]))
        cell.edgeErrorLowZ = SaturatingAdd(cell.edgeErrorLowZ, bonus);
      cell.edgeErrorHighX = MidError(h[0][2], h[2][2], h[1][2]);
      if (!AllEqual(c[1][1], c[1][2], c[2][1], c[2][2]))
        cell.edgeErrorHighX = SaturatingAdd(cell.edgeErrorHighX, bonus);
      uint16_t err = std::max({cell.edgeErrorLowZ, cell.edgeErrorHighX,
                               MidError(h[0][0], h[2][2], h[1][1]),
                               MidError(h[0][2], h[2][0], h[1][1]), minError});
      // PropagateErrors never lowers maxError, so this value is a floor for the cell, and the
      // parent's quadrant splits at any rounded distance below it.
      cell.maxError = level == 6 ? kLevelSixError : err;
      int lo = h[0][0], hi = h[0][0];
      for (auto& row : h) {
        for (int v : row) {
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
      }
      cell.centreHeight = static_cast<uint16_t>((lo + hi) / 2);
      // MarkVisible multiplies this by 4 to get the sphere's radius; storing a quarter lets 16
      // bits reach further. With a patch size of 400 and samples from 100 to 300 it is 50 + 100 =
      // 150, a radius of 600.
      float bound = static_cast<float>((hi - lo) >> 2) + boundBase;
      cell.boundSize = static_cast<uint16_t>(std::clamp(bound, 0.0f, 65535.0f));
    }
  }
  if (coarser != nullptr) {
    coarser->PropagateErrors(originX + c0 * step, originX + c1 * step, originZ + r0 * step,
                             originZ + r1 * step);
  }
}

void TerrainNode::PropagateErrors(int x0, int x1, int z0, int z1) {
  // The order from fine to coarse matters: each ring reads the maxError values that the step
  // before has just raised.
  for (TerrainNode* ring = this; ring != nullptr; ring = ring->coarser) {
    if (ring->finer == nullptr) continue;
    const int l = ring->level;
    // The rings nest, so this stays inside the window; the clamp guards odd sizes.
    const int i0 = std::max((x0 - ring->originX) >> l, 0);
    // Both ends are inclusive, so a range ending on a cell boundary also takes in the next cell.
    // At level 3 with origin 0, 8 to 16 gives cells 1 and 2. The extra one is merely gathered
    // again.
    const int i1 = std::min((x1 - ring->originX) >> l, ring->side - 1);
    const int k0 = std::max((z0 - ring->originZ) >> l, 0);
    const int k1 = std::min((z1 - ring->originZ) >> l, ring->side - 1);
    for (int k = k0; k <= k1; ++k) {
      for (int i = i0; i <= i1; ++i) {
        PatchCell& cell = ring->CellAt(i, k);
        uint16_t kept = cell.maxError;
        ring->finer->GatherChildErrors(ring->originX + i * ring->step,
                                       ring->originZ + k * ring->step, cell);
        // Keeping the old value means an error can only grow here; it falls again only when Refill
        // rewrites the cell.
        cell.maxError = std::max({kept, cell.quadError[0], cell.quadError[1],
                                  cell.quadError[2], cell.quadError[3]});
      }
    }
  }
}

void TerrainNode::GatherChildErrors(int x, int z, PatchCell& target) const {
  const int i = (x - originX) >> level;
  const int k = (z - originZ) >> level;
  auto error = [&](int ci, int ck) -> uint16_t {
    // Zero never exceeds a distance, so a quadrant the finer ring does not hold is not split by
    // MarkVisible.
    if (!InWindow(ci, ck)) return 0;
    return const_cast<TerrainNode*>(this)->CellAt(ci, ck).maxError;
  };
  target.quadError[0] = error(i, k);
  target.quadError[1] = error(i + 1, k);
  target.quadError[2] = error(i, k + 1);
  target.quadError[3] = error(i + 1, k + 1);
}

void TerrainNode::MarkAll() {
  for (int k = 0; k < side; ++k)
    for (int i = 0; i < side; ++i)
      MarkVisible(originX + i * step, originZ + k * step, kPatchCrossing);
}

uint16_t TerrainNode::RoundedDistance(float distance) const {
  // Within one patch size the distance counts as 0, so any nonzero error splits. With a patch size
  // of 100 and a scale of 2, a distance of 350 gives 500.
  float d = distance < patchSize ? 0.0f : distance - patchSize;
  float scaled = std::nearbyint(d * gLodDistanceScale);
  // NaN and anything out of range end at the far value: refine nothing there.
  if (!(scaled >= 0.0f)) return scaled < 0.0f ? 0 : 0xFFFF;
  return scaled >= 65535.0f ? 0xFFFF : static_cast<uint16_t>(scaled);
}

void TerrainNode::MarkVisible(int x, int z, uint16_t clip) {
  const int i = (x - originX) >> level;
  const int k = (z - originZ) >> level;
  if (!InWindow(i, k)) return;
  PatchCell& cell = CellAt(i, k);
  cell.flags |= kPatchVisited;
  Vector3 centre{originWorldX + static_cast<float>(i) * patchSize + halfPatchSize,
                 static_cast<float>(cell.centreHeight) * gHeightScale,
                 originWorldZ + static_cast<float>(k) * patchSize + halfPatchSize};
  // Only a crossing parent needs the test again; children of a cell that is wholly inside inherit
  // that result.
  if (clip == kPatchCrossing && gFrustum != nullptr)
    clip = gFrustum->ClassifySphere(centre, 4.0f * static_cast<float>(cell.boundSize));
  if (clip == kPatchOutside) {
    cell.flags |= kPatchOutside;
    return;
  }
  // A working copy: the recursion below can reach back through ForceSplit and set flags in this
  // same cell. The final |= keeps those, where a plain assignment would lose them.
  uint16_t acc = cell.flags | clip;
  Vector3 eye = gFrustum != nullptr ? gFrustum->eyePosition : Vector3{};
  float dx = eye.x - centre.x, dy = eye.y - centre.y, dz = eye.z - centre.z;
  const uint16_t d = RoundedDistance(std::sqrt(dx * dx + dy * dy + dz * dz));
  for (int q = 0; q < 4; ++q) {
    if (cell.quadError[q] > d) {
      acc |= kQuadrantSplitMask[q];
      if (finer != nullptr)
        finer->MarkVisible(x + (q & 1) * halfStep, z + (q >> 1) * halfStep, clip);
    }
  }
  // A cell stores errors for just two of its edges. The low-x and high-z edges are the high-x and
  // low-z edges of its neighbours, which mark them here through NeighbourRules.
  if (cell.edgeErrorLowZ > d) acc |= kPatchEdgeLowZ;
  if (cell.edgeErrorHighX > d) acc |= kPatchEdgeHighX;
  acc = NeighbourRules(i, k, x, z, acc, acc);
  cell.flags |= acc;
}

uint16_t TerrainNode::NeighbourRules(int i, int k, int x, int z, uint16_t acc, uint16_t edges) {
  // Marks the neighbour's matching edge; a neighbour nobody reached yet has
  // its coarse parent forced to hand it to this ring, so it meets the midpoint.
  auto meet = [&](int ni, int nk, uint16_t edge, int px, int pz) {
    PatchCell& other = CellAt(ni, nk);
    other.flags |= edge;
    // Setting the visited bit first means the parent is forced once, however many edges later meet
    // this cell. Each call goes to a coarser ring, so the recursion ends at the coarsest.
    if (coarser != nullptr && (other.flags & kPatchVisited) == 0) {
      other.flags |= kPatchVisited;
      coarser->ForceSplit(px, pz);
    }
  };
  if (edges & kPatchEdgeLowZ) {
    // At the window's border this ring has no cell to share the midpoint, so the edge is dropped
    // from the result.
    if (k > 0) meet(i, k - 1, kPatchEdgeHighZ, x, z - step);
    else acc &= ~kPatchEdgeLowZ;
  }
  if (edges & kPatchEdgeLowX) {
    if (i > 0) meet(i - 1, k, kPatchEdgeHighX, x - step, z);
    else acc &= ~kPatchEdgeLowX;
  }
  if (edges & kPatchEdgeHighZ) {
    if (k < side - 1) meet(i, k + 1, kPatchEdgeLowZ, x, z + step);
    else acc &= ~kPatchEdgeHighZ;
  }
  if (edges & kPatchEdgeHighX) {
    if (i < side - 1) meet(i + 1, k, kPatchEdgeLowX, x + step, z);
    else acc &= ~kPatchEdgeHighX;
  }
  return acc;
}

void TerrainNode::ForceSplit(int x, int z) {
  const int i = (x - originX) >> level;
  const int k = (z - originZ) >> level;
  // Only a coarser ring is forced (level 2 and up); the nesting keeps (i, k)
  // inside, the test guards windows that do not nest.
  if (level < 2 || !InWindow(i, k)) return;
  // Bit 0 is the x half and bit 1 the z half. At level 3, offsets x = 12 and z = 20 fall in cell
  // (1, 2): 12 >> 2 is odd, giving 1, and 20 >> 1 has bit 1 set, giving 2, so q is 3.
  const int q = (((z - originZ) >> (level - 2)) & 2) + (((x - originX) >> (level - 1)) & 1);
  uint16_t bits = static_cast<uint16_t>(1u << q);
  // A cell that marking has not reached is itself not handed down yet, so its own parent must
  // split too, and so on upward.
  if (coarser != nullptr && (CellAt(i, k).flags & kPatchVisited) == 0) {
    bits |= kPatchVisited;
    coarser->ForceSplit(x, z);
  }
  PatchCell& cell = CellAt(i, k);
  // Only edges not yet set are passed on; the neighbours across the others have been dealt with
  // already.
  const uint16_t added = kQuadrantEdges[q] & static_cast<uint16_t>(~cell.flags);
  bits |= added;
  uint16_t acc = cell.flags | bits;
  const int cellX = originX + i * step, cellZ = originZ + k * step;
  acc = NeighbourRules(i, k, cellX, cellZ, acc, added);
  cell.flags |= acc;
}

void TerrainNode::Recentre(int cx, int cz) {
  const int newX = (cx & levelMask) - halfExtent;
  const int newZ = (cz & levelMask) - halfExtent;
  const int di = (newX - originX) >> level;
  const int dk = (newZ - originZ) >> level;
  if (di == 0 && dk == 0) return;
  // Past this point the two strips would cover at least as many cells as the whole window. The
  // limit also keeps each shift within side, so wrap needs only one correction.
  if (std::abs(di) + std::abs(dk) > side) {
    originX = newX;
    originZ = newZ;
    scrollX = scrollZ = 0;
    originWorldX = static_cast<float>(originX) * cellSize;
    originWorldZ = static_cast<float>(originZ) * cellSize;
    Refill(0, side, 0, side);
    return;
  }
  auto wrap = [this](int s) { return s >= side ? s - side : (s < 0 ? s + side : s); };
  // Cells that stay in the window are not moved; only the index of the first column turns. With
  // side 8, scroll 6 and a shift of 3, the scroll becomes 1 and columns 5 to 7 are refilled.
  if (di != 0) {
    originX = newX;
    scrollX = wrap(scrollX + di);
    originWorldX = static_cast<float>(originX) * cellSize;
  }
  if (dk != 0) {
    originZ = newZ;
    scrollZ = wrap(scrollZ + dk);
    originWorldZ = static_cast<float>(originZ) * cellSize;
  }
  // Both axes must have their new origin and scroll by now, because Refill samples from the
  // origins and stores through the scrolls. On a diagonal move the corner shared by both strips is
  // filled twice, with the same samples.
  if (di > 0) Refill(side - di, side, 0, side);
  else if (di < 0) Refill(0, -di, 0, side);
  if (dk > 0) Refill(0, side, side - dk, side);
  else if (dk < 0) Refill(0, side, 0, -dk);
}
