// The finest terrain ring: refill with blend errors, and the emission of its
// cells into a block with blends, cuts and fans by terrain class.
#include "world/terrain_leaf.h"

#include <algorithm>

#include "world/scene_world.h"
#include "world/terrain_engine.h"
#include "world/vertex_grid_cache.h"

namespace {

uint16_t SaturateU16(uint32_t v) { return v > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(v); }

// The engine's vertex grid, or null before an engine exists.
const VertexGridCache* LeafVertexGrid() { return gTerrain ? gTerrain->vertexGrid : nullptr; }

// One vertex grid cell as the leaf reads it. A point outside the cache's
// window (it lags the eye by up to one cell and is wider than the leaf, so
// this is not expected) falls back to the grid word as a plain cell.
VertexGridCell LeafCell(const VertexGridCache* grid, int column, int zc) {
  if (grid) {
    if (const VertexGridCell* cell = grid->CellAtGrid(column, zc)) return *cell;
  }
  const uint32_t word = TerrainGridWord(column, zc);
  VertexGridCell cell;
  cell.heightWord = (word & 0xFFFF) | 0xFF000000u;
  cell.textureWord = ((word >> 20) & 0xF) << 4 | kVertexModeSingle << kVertexModeShift;
  return cell;
}

uint32_t LeafMode(const VertexGridCell& cell) { return (cell.textureWord >> kVertexModeShift) & 3; }

// A leaf cell writes at most its nine points and four new midpoints in
// each of its four squares.
constexpr int kLeafCellMaxVertices = 9 + 4 * 4;

// Indices one leaf cell may add to a single list: the overlays of four cut
// squares of shape 7.
constexpr int kLeafCellMaxIndices = 4 * 6 * 3;

}  // namespace

TerrainLeaf::TerrainLeaf(int level, int side, float cellSize, int startCellX, int startCellZ)
    : TerrainNode(level, side, cellSize, startCellX, startCellZ) {}

TerrainLeaf::~TerrainLeaf() = default;

void TerrainLeaf::Refill(int c0, int c1, int r0, int r1) {
  c0 = std::max(c0, 0);
  r0 = std::max(r0, 0);
  c1 = std::min(c1, side);
  r1 = std::min(r1, side);
  if (c0 >= c1 || r0 >= r1) return;
  // The cells' heights and errors as any ring has them, without carrying
  // them up yet: the blend errors below belong in what the coarser rings see.
  TerrainNode* const up = coarser;
  coarser = nullptr;
  TerrainNode::Refill(c0, c1, r0, r1);
  coarser = up;

  // Squares that blend or are left out count as errors, so the leaf
  // reaches them from further away than plain ground.
  const VertexGridCache* grid = LeafVertexGrid();
  const uint16_t blendError = SaturateU16(4u * static_cast<uint16_t>(gClassChangeBonus));
  for (int k = r0; k < r1; ++k) {
    for (int i = c0; i < c1; ++i) {
      PatchCell& cell = CellAt(i, k);
      const int X = originX + i * step + halfStep;
      const int Z = originZ + k * step + halfStep;
      const int lhColumn[4] = {X - 1, X, X - 1, X};
      const int lhZ[4] = {Z, Z, Z + 1, Z + 1};
      for (int q = 0; q < 4; ++q) {
        if (LeafMode(LeafCell(grid, lhColumn[q], lhZ[q])) != kVertexModeSingle) {
          cell.quadError[q] = blendError;
          cell.flags |= kPatchBlend;
          cell.maxError = std::max(cell.maxError, blendError);
        }
      }
    }
  }
  if (coarser) {
    coarser->PropagateErrors(originX + c0 * step, originX + c1 * step, originZ + r0 * step,
                             originZ + r1 * step);
  }
}

int TerrainLeaf::EmitBlock(int ax, int az, int x, int z, int outside) {
  const int i = (x - originX) >> level, k = (z - originZ) >> level;
  if (!InWindow(i, k)) return 1;
  PatchCell& cell = CellAt(i, k);
  uint16_t copy = cell.flags;
  cell.flags &= ~kPatchFrameBits;
  // Nothing finer to hand over to: an outside cell only had its marks cleared.
  if (outside || (copy & kPatchOutside)) return 0;
  // A cell that cannot fit even in a fresh part of the block is skipped.
  if (!BlockReserve(kLeafCellMaxVertices, kLeafCellMaxIndices)) return 0;

  TerrainBlockContext& ctx = gBlockContext;
  const VertexGridCache* grid = LeafVertexGrid();
  const int X = x + halfStep, Z = z + halfStep;
  // The nine points P(a, b), index 3a + b, at grid (X + b - 1, Z + a - 1).
  VertexGridCell points[9];
  for (int p = 0; p < 9; ++p) points[p] = LeafCell(grid, X + p % 3 - 1, Z + p / 3 - 1);

  // The vertex of point p through the block's slots, written on first use.
  auto point = [&](int p) -> uint16_t {
    return BlockSlotVertex(ax, az, X, Z, p % 3 - 1, p / 3 - 1, points[p].heightWord & 0xFFFF,
                           points[p].heightWord >> 24);
  };
  auto triangle = [&](int list, int p0, int p1, int p2) {
    const uint16_t v0 = point(p0), v1 = point(p1), v2 = point(p2);
    BlockAddTriangle(list, v0, v1, v2);
  };

  point(0);
  if (copy & kPatchEdgeLowZ) point(1);
  point(2);
  if (copy & kPatchEdgeLowX) point(3);
  point(4);
  if (copy & kPatchEdgeHighX) point(5);
  point(6);
  if (copy & kPatchEdgeHighZ) point(7);
  point(8);

  // Each square takes its classes and mode from its corner LH.
  constexpr int kCornerLH[4] = {3, 4, 6, 7};
  if (copy & kPatchBlend) {
    if (i == 0 || k == 0 || i == side - 1 || k == side - 1) {
      // On the window's border the neighbour ring meets plain fans.
      copy &= ~(kPatchSplitQ0 | kPatchSplitQ1 | kPatchSplitQ2 | kPatchSplitQ3);
    } else {
      for (int q = 0; q < 4; ++q) {
        const LeafSquareInfo info = DecodeLeafSquare(points[kCornerLH[q]].textureWord);
        // A road square is left out only where this frame's strips and
        // their ground patches cover it whole; anywhere else (no strip drawn
        // there, a fire chain's cells) the fan covers it as ground.
        const int lhX = X + kCornerLH[q] % 3 - 1, lhZ = Z + kCornerLH[q] / 3 - 1;
        if (info.mode == 0 && (TerrainGridWord(lhX, lhZ) & kCellRoad) && !gWorld.StripsReach(lhX, -lhZ))
          continue;
        if (info.mode != 0 && info.mode != kVertexModeBlend) continue;
        copy |= kQuadrantSplitMask[q];
        if (info.mode == 0) continue;
        // The square's corners LL, HL, LH, HH, written on demand: a square
        // that was not split has no midpoints on its cell edges yet.
        const int ll = 3 * (q >> 1) + (q & 1);
        const int corner[4] = {ll, ll + 1, ll + 3, ll + 4};
        uint16_t index[8];
        for (int c = 0; c < 4; ++c) index[c] = point(corner[c]);
        if (std::find(index, index + 4, uint16_t{0xFFFF}) != index + 4) continue;
        const int classList = LeafClassList(info.terrainClass);
        const LeafCutPlan* plan = FindLeafCutPlan(info.shape, info.flip);
        if (!plan) {
          // A plain blend, and the edge shape no cut covers: the square's
          // own class blended over the lower class.
          for (const auto& tri : kLeafBlendTriangles) {
            BlockAddTriangle(classList + 1, index[tri[0]], index[tri[1]], index[tri[2]]);
            BlockAddTriangle(LeafClassList(info.blendClass), index[tri[0]], index[tri[1]],
                             index[tri[2]]);
          }
          continue;
        }
        const BlockVertex key = ctx.vertices[index[plan->keyCorner[info.flip ? 1 : 0]]];
        if (ctx.vertexCount + plan->newCount > ctx.vertexCapacity) continue;
        for (int n = 0; n < plan->newCount; ++n) {
          const BlockVertex& e0 = ctx.vertices[index[plan->midpoint[n][0]]];
          const BlockVertex& e1 = ctx.vertices[index[plan->midpoint[n][1]]];
          BlockVertex& v = ctx.vertices[ctx.vertexCount];
          v.x = (e0.x + e1.x) * 0.5f;
          v.y = key.y;
          v.z = (e0.z + e1.z) * 0.5f;
          v.nx = 0.0f;
          v.ny = 1.0f;
          v.nz = 0.0f;
          v.diffuse = key.diffuse | 0xFF000000u;
          v.specular = key.specular;
          v.tu1 = (e0.tu1 + e1.tu1) * 0.5f;
          v.tv1 = (e0.tv1 + e1.tv1) * 0.5f;
          v.tu2 = (e0.tu2 + e1.tu2) * 0.5f;
          v.tv2 = (e0.tv2 + e1.tv2) * 0.5f;
          index[kLeafN1 + n] = ctx.vertexCount++;
        }
        const int listA = info.flip ? classList : kLeafLandList;
        const int listB = info.flip ? kLeafLandList : classList;
        auto append = [&](int list, const uint8_t (*tris)[3], int count) {
          for (int n = 0; n < count; ++n) {
            BlockAddTriangle(list, index[tris[n][0]], index[tris[n][1]], index[tris[n][2]]);
          }
        };
        append(kLeafOverlayList, plan->overlay, plan->overlayCount);
        append(listA, plan->sideA, plan->sideACount);
        append(listB, plan->sideB, plan->sideBCount);
      }
    }
  }

  // The fan over the squares left unsplit, each in its square's class.
  int list[4];
  for (int q = 0; q < 4; ++q) {
    list[q] = LeafClassList(DecodeLeafSquare(points[kCornerLH[q]].textureWord).terrainClass);
  }
  const bool split0 = copy & kPatchSplitQ0, split1 = copy & kPatchSplitQ1;
  const bool split2 = copy & kPatchSplitQ2, split3 = copy & kPatchSplitQ3;
  if (copy & kPatchEdgeLowZ) {
    if (!split0) triangle(list[0], 0, 4, 1);
    if (!split1) triangle(list[1], 4, 2, 1);
  } else {
    triangle(list[0], 0, 4, 2);
  }
  if (copy & kPatchEdgeLowX) {
    if (!split0) triangle(list[0], 3, 4, 0);
    if (!split2) triangle(list[2], 6, 4, 3);
  } else {
    triangle(list[2], 6, 4, 0);
  }
  if (copy & kPatchEdgeHighZ) {
    if (!split2) triangle(list[2], 6, 7, 4);
    if (!split3) triangle(list[3], 7, 8, 4);
  } else {
    triangle(list[3], 6, 8, 4);
  }
  if (copy & kPatchEdgeHighX) {
    if (!split3) triangle(list[3], 4, 8, 5);
    if (!split1) triangle(list[1], 4, 5, 2);
  } else {
    triangle(list[1], 4, 8, 2);
  }
  return 0;
}
