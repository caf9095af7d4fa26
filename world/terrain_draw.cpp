// Drawing the marked patch hierarchy: coarse cells far from finer detail as
// whole blocks (one lit tile, every triangle of the subtree sorted into the
// class lists, each list with its detail texture), cells near finer detail
// as small fans around the quadrants the finer ring draws.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/device_objects.h"
#include "platform/gfx/device.h"
#include "world/scene_world.h"
#include "world/terrain_engine.h"
#include "world/terrain_node.h"
#include "world/terrain_tiles.h"
#include "world/view_frustum.h"

TerrainBlockContext gBlockContext;
TerrainDrawObserver* gTerrainDrawObserver = nullptr;

namespace {

constexpr int kOverlayList = 48;    // cut overlays: blended, class-6 texture
constexpr int kCutSideList = 46;    // the land side of a cut: class-0 texture
constexpr float kFanTexelBias = 0.0078f;
constexpr float kBlockTexelBiasU = 0.000078f;

// Quadrants handed to the finer ring, farthest from the eye first; the row
// is chosen by (X >= eye x) + 2 (Z >= eye z) for the cell centre (X, Z).
constexpr int kHandOverOrder[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};

const int* HandOverOrder(int centreX, int centreZ, int eyeX, int eyeZ) {
  return kHandOverOrder[(centreX >= eyeX ? 1 : 0) + (centreZ >= eyeZ ? 2 : 0)];
}

// The fan triangles of a cell by its edge and split bits (vertex indices
// 3a + b of the nine points), each with the quadrant whose class it takes.
struct FanTriangle {
  uint8_t v[3];
  uint8_t quadrant;
};

int FanTriangles(uint16_t bits, FanTriangle out[8]) {
  int n = 0;
  auto add = [&](int a, int b, int c, int q) { out[n++] = {{uint8_t(a), uint8_t(b), uint8_t(c)}, uint8_t(q)}; };
  if (bits & kPatchEdgeLowZ) {
    if (!(bits & kPatchSplitQ0)) add(0, 4, 1, 0);
    if (!(bits & kPatchSplitQ1)) add(4, 2, 1, 1);
  } else {
    add(0, 4, 2, 0);
  }
  if (bits & kPatchEdgeLowX) {
    if (!(bits & kPatchSplitQ0)) add(3, 4, 0, 0);
    if (!(bits & kPatchSplitQ2)) add(6, 4, 3, 2);
  } else {
    add(6, 4, 0, 2);
  }
  if (bits & kPatchEdgeHighZ) {
    if (!(bits & kPatchSplitQ2)) add(6, 7, 4, 2);
    if (!(bits & kPatchSplitQ3)) add(7, 8, 4, 3);
  } else {
    add(6, 8, 4, 3);
  }
  if (bits & kPatchEdgeHighX) {
    if (!(bits & kPatchSplitQ3)) add(4, 8, 5, 3);
    if (!(bits & kPatchSplitQ1)) add(4, 5, 2, 1);
  } else {
    add(4, 8, 2, 1);
  }
  return n;
}

uint32_t RampColour(int index) {
  return gHazeRamp[std::clamp(index, 0, kHazeRampSize - 1)];
}

uint16_t DistanceEntry(const uint16_t* table, uint32_t size, uint64_t index) {
  if (table == nullptr || size == 0) return 0;
  return table[index < size ? index : size - 1];
}

// A float rounded into an int32, clamped at both ends (NaN gives 0).
int32_t ClampedRound(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(std::lrint(v));
}

// The haze distance tables, finest first: near (0), mid (1) and far (2), each
// indexed by the squared distance in cells shifted right by `shift`.
struct DistanceTable {
  const uint16_t* entries;
  uint32_t size;
  int shift;
};
DistanceTable DistanceTableOf(int tier) {
  if (tier == 0) return {gDistanceTableNear, kDistanceTableSize, 6};
  if (tier == 1) return {gDistanceTableMid, kDistanceTableSize, 8};
  return {gDistanceTableFar, gDistanceTableFarSize, 10};
}

// The haze factor (0..255, at most the ramp's alpha at that height) of a
// point (ex, ey, ez) from the eye at height y: distance from the eye
// (heights count a hundredth), table lookup, fading to nothing at the haze
// base height. `ramp` gets the haze colour.
uint32_t HazeOf(double ex, double ey, double ez, double y, double inverseCellArea, double weight,
                const uint16_t* table, uint32_t size, int shift, uint32_t* ramp) {
  const double d2 = std::nearbyint((ex * ex + 0.01 * ey * ey + ez * ez) * inverseCellArea);
  const uint64_t d2i = d2 > 0.0 ? (d2 < 1.8e19 ? static_cast<uint64_t>(d2) : UINT64_MAX) : 0;
  const uint16_t T = DistanceEntry(table, size, d2i >> shift);
  *ramp = RampColour(ClampedRound(y) >> 2);
  const double product = static_cast<double>(T) * (kHazeHeightBase - y) * weight * gHazeHeightFactor;
  // Above the haze base the product is negative; as an unsigned value that
  // is huge, so the cap (the ramp's alpha) applies.
  return std::min(static_cast<uint32_t>(ClampedRound(product)) >> 14, *ramp >> 24);
}

plat::Surface* DetailTexture(int list) {
  int entry = list == kOverlayList ? 36 : (list == kCutSideList ? 0 : list);
  if (entry >= kTerrainDetailTextureCount || gTerrainDetailTextures[entry] == nullptr)
    return nullptr;
  return *gTerrainDetailTextures[entry];
}

// Lists of one block in drawing order: the class-7 lists (cuts and shores)
// first, then the cut overlays, then the plain classes.
constexpr int kListOrder[kBlockListCount] = {42, 43, 44, 45, 46, 47, 48, 0,  1,  2,  3,  4,  5,
                                             6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                             19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                                             32, 33, 34, 35, 36, 37, 38, 39, 40, 41};

void ResetBlockPart() {
  TerrainBlockContext& b = gBlockContext;
  std::fill(std::begin(b.vertexSlots), std::end(b.vertexSlots), uint16_t{0xFFFF});
  std::fill(std::begin(b.listCount), std::end(b.listCount), 0);
  b.listCountMax = 0;
  b.vertexCount = 0;
}

// Processes the emitted part and draws its lists; the vertex buffer must be
// unlocked by now. The observer sees each list with the device's states set.
void DrawBlockPart(plat::Device3D* device) {
  TerrainBlockContext& b = gBlockContext;
  if (device == nullptr || gTerrainVertexBuffer == nullptr || gTerrainScreenVertexBuffer == nullptr)
    return;
  if (gTerrainScreenVertexBuffer->ProcessVertices(0, b.vertexCount, gTerrainVertexBuffer.get(), 0,
                                                  device) != plat::kOk)
    return;
  if (gTerrainDrawObserver != nullptr) gTerrainDrawObserver->BlockPart(b.vertexCount);
  for (int list : kListOrder) {
    if (b.listCount[list] == 0) continue;
    bool blend = (list & 1) != 0 || list == kOverlayList;
    device->SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, blend ? 1 : 0);
    device->SetTexture(1, DetailTexture(list));
    if (gTerrainDrawObserver != nullptr) {
      gTerrainDrawObserver->BlockList(
          list, reinterpret_cast<const BlockVertex*>(gTerrainVertexBuffer->Data()),
          b.vertexCount, gTerrainIndexLists[list].get(), b.listCount[list]);
    }
    device->DrawIndexedPrimitiveVB(plat::D3DPT_TRIANGLELIST, gTerrainScreenVertexBuffer.get(),
                                   gTerrainIndexLists[list].get(),
                                   static_cast<uint32_t>(b.listCount[list]));
  }
}

bool LockBlockVertices() {
  TerrainBlockContext& b = gBlockContext;
  b.vertices = nullptr;
  if (gTerrainVertexBuffer == nullptr) return false;
  void* data = nullptr;
  uint32_t bytes = 0;
  if (gTerrainVertexBuffer->Lock(&data, &bytes) != plat::kOk || data == nullptr) return false;
  b.vertices = static_cast<BlockVertex*>(data);
  return true;
}

void UnlockBlockVertices() {
  if (gBlockContext.vertices != nullptr && gTerrainVertexBuffer != nullptr)
    gTerrainVertexBuffer->Unlock();
}

}  // namespace

void PackHaze(uint32_t f, uint32_t rampColour, uint32_t alpha, uint32_t* diffuse,
              uint32_t* specular) {
  f = std::min<uint32_t>(f, 255);
  *diffuse = (alpha << 24) | ((255 - f) * 0x010101u);
  uint32_t red = (rampColour >> 16) & 0xFF, green = (rampColour >> 8) & 0xFF,
           blue = rampColour & 0xFF;
  *specular = (((red * f) >> 8) << 16) | (((green * f) >> 8) << 8) | ((blue * f) >> 8);
}

bool BlockReserve(int vertices, int indices) {
  TerrainBlockContext& b = gBlockContext;
  auto fits = [&] {
    return b.vertices != nullptr && b.vertexCount + vertices <= b.vertexCapacity &&
           b.listCountMax + indices <= b.listCapacity;
  };
  if (fits()) return true;
  if (b.vertexCount == 0) return false;  // even an empty part is too small
  // Draw what the block holds so far and go on with an empty part.
  UnlockBlockVertices();
  DrawBlockPart(b.device);
  ResetBlockPart();
  LockBlockVertices();
  return fits();
}

uint16_t BlockWriteVertex(int X, int Z, int ox, int oz, uint32_t rawHeight, uint32_t alpha) {
  TerrainBlockContext& b = gBlockContext;
  if (b.vertices == nullptr || b.vertexCount >= b.vertexCapacity) return 0xFFFF;
  const uint16_t index = b.vertexCount++;
  BlockVertex& v = b.vertices[index];
  const int gx = X + ox, gz = Z + oz;
  v.x = static_cast<float>(gx) * b.cellSize;
  v.y = static_cast<float>(rawHeight & 0xFFFF) * gHeightScale;
  v.z = static_cast<float>(gz) * b.cellSize;
  v.nx = 0.0f;
  v.ny = 1.0f;
  v.nz = 0.0f;
  const int tileMask = static_cast<int>(~0u << (b.litLevel + 6));
  const float t = b.litTexelScale;
  v.tu1 = static_cast<float>(X - (X & tileMask)) * t + kBlockTexelBiasU + static_cast<float>(ox) * t;
  v.tv1 = static_cast<float>((64 << b.litLevel) - (Z - (Z & tileMask))) * t + kFanTexelBias -
          static_cast<float>(oz) * t;
  v.tu2 = static_cast<float>(X - (b.eyeCellX & gDetailMask)) * gDetailScale +
          static_cast<float>(ox) * gDetailScale;
  v.tv2 = static_cast<float>(Z - (b.eyeCellZ & gDetailMask)) * gDetailScale +
          static_cast<float>(oz) * gDetailScale;

  uint32_t ramp = 0;
  const uint32_t f = HazeOf(v.x - b.eyeX, v.y - b.eyeY, v.z - b.eyeZ, v.y, b.inverseCellArea,
                            b.vertexHazeWeight, b.distanceTable, b.distanceTableSize,
                            b.distanceShift, &ramp);
  PackHaze(f, ramp, alpha, &v.diffuse, &v.specular);
  return index;
}

uint16_t BlockSlotVertex(int ax, int az, int X, int Z, int ox, int oz, uint32_t rawHeight,
                         uint32_t alpha) {
  TerrainBlockContext& b = gBlockContext;
  const int s = b.blockLevel;
  const int sx = (X + ox - ax) >> s, sz = (Z + oz - az) >> s;
  if (sx < 0 || sz < 0 || sx >= kBlockSlotsPerSide || sz >= kBlockSlotsPerSide)
    return BlockWriteVertex(X, Z, ox, oz, rawHeight, alpha);  // not on the block's grid
  uint16_t& slot = b.vertexSlots[sz * kBlockSlotsPerSide + sx];
  if (slot == 0xFFFF) slot = BlockWriteVertex(X, Z, ox, oz, rawHeight, alpha);
  return slot;
}

void BlockAddTriangle(int list, uint16_t a, uint16_t b, uint16_t c) {
  TerrainBlockContext& ctx = gBlockContext;
  if (list < 0 || list >= kBlockListCount || gTerrainIndexLists[list] == nullptr) return;
  if (a >= ctx.vertexCount || b >= ctx.vertexCount || c >= ctx.vertexCount) return;
  int32_t& count = ctx.listCount[list];
  if (count + 3 > ctx.listCapacity) return;
  uint16_t* out = gTerrainIndexLists[list].get() + count;
  out[0] = a;
  out[1] = b;
  out[2] = c;
  count += 3;
  ctx.listCountMax = std::max(ctx.listCountMax, count);
}

void TerrainNode::Draw(plat::Device3D* device) {
  const int h = side / 2;
  auto row = [&](int k) {
    for (int b = 0; b < h; ++b) {
      DrawCell(device, originX + b * step, originZ + k * step);
      DrawCell(device, originX + (side - 1 - b) * step, originZ + k * step);
    }
    DrawCell(device, originX + h * step, originZ + k * step);
  };
  for (int a = 0; a < h; ++a) {
    row(a);
    row(side - 1 - a);
  }
  row(h);
}

int TerrainNode::DrawCell(plat::Device3D* device, int x, int z) {
  const int i = (x - originX) >> level;
  const int k = (z - originZ) >> level;
  if (!InWindow(i, k)) return 1;
  PatchCell& cell = CellAt(i, k);
  const int eyeX = gTerrain != nullptr ? gTerrain->eyeCellX : 0;
  const int eyeZ = gTerrain != nullptr ? gTerrain->eyeCellZ : 0;

  bool block = level <= 6;
  if (!block) {
    const int lo = level - 6;
    auto overlaps = [&](int x0, int x1, int z0, int z1) {
      return x0 < x + step && x1 > x && z0 < z + step && z1 > z;
    };
    const TerrainNode* ring = finer;
    while (ring != nullptr && ring->level > lo) ring = ring->finer;
    bool nearDetail = ring != nullptr && ring->level == lo &&
                      overlaps(ring->originX, ring->originX + ring->side * ring->step,
                               ring->originZ, ring->originZ + ring->side * ring->step);
    if (!nearDetail && lo < kMaxLitLevels) {
      const LitCoverage& c = gLitCoverage[lo];
      nearDetail = overlaps(c.originX, c.endX, c.originZ, c.endZ);
    }
    block = !nearDetail;
  }
  if (block) {
    TerrainBlockContext& b = gBlockContext;
    const int lo = std::max(level - 6, 0);
    b.blockLevel = static_cast<uint16_t>(lo);
    b.heightLevel = lo;
    b.heightSamples = nullptr;
    if (gTerrain != nullptr && gTerrain->heightTiles != nullptr) {
      const HeightTileCache& tiles = *gTerrain->heightTiles;
      for (int g = lo; g < tiles.levelCount; ++g) {
        b.heightSamples = tiles.TileSamples(g, x, z);
        b.heightLevel = g;
        if (b.heightSamples != nullptr) break;
      }
    }
    // No height tile at any level: the emission samples the grid itself.
    b.litLevel = lo;
    plat::Surface* lit = nullptr;
    if (gTerrain != nullptr && gTerrain->litTiles != nullptr)
      lit = gTerrain->litTiles->FindTexture(&b.litLevel, x, z);
    b.litLevel = std::clamp(b.litLevel, 0, 24);
    b.litTexelScale = 1.0f / static_cast<float>(64 << b.litLevel);
    if (device != nullptr) device->SetTexture(0, lit);
    DrawBlock(device, x, z);
    return 0;
  }

  uint16_t copy = cell.flags;
  cell.flags &= ~kPatchFrameBits;
  if ((copy & kPatchOutside) && !(copy & 0x00FF)) return 0;
  const int X = x + halfStep, Z = z + halfStep;
  if (finer != nullptr) {
    for (int n = 0; n < 4; ++n) {
      const int q = HandOverOrder(X, Z, eyeX, eyeZ)[n];
      if (!(copy & (1 << q))) continue;
      if (finer->DrawCell(device, x + (q & 1) * halfStep, z + (q >> 1) * halfStep) == 1) {
        copy &= static_cast<uint16_t>(~(1u << q));
        cell.quadError[q] = 0;
      }
    }
    if ((copy & 0x000F) == 0x000F) return 0;
  }
  if (copy & kPatchOutside) return 0;

  // The fan: nine points around the centre, textured with the lit tile the
  // last block left on stage 0.
  const TerrainBlockContext& b = gBlockContext;
  const int tileMask = static_cast<int>(~0u << (b.litLevel + 6));
  const float t = b.litTexelScale;
  const int eyeY = gTerrain != nullptr ? gTerrain->eyeCellY : 0;
  const int32_t hazeWeight = gTerrain != nullptr ? gTerrain->fanHazeWeight : 0;
  FanVertex fan[9];
  for (int a = 0; a < 3; ++a) {
    for (int c = 0; c < 3; ++c) {
      const int ox = (c - 1) * halfStep, oz = (a - 1) * halfStep;
      const int H = static_cast<int>(TerrainGridWord(X + ox, Z + oz) & 0xFFFF);
      FanVertex& v = fan[3 * a + c];
      v.x = static_cast<float>(X + ox) * cellSize;
      v.y = static_cast<float>(H) * gHeightScale;
      v.z = static_cast<float>(Z + oz) * cellSize;
      v.tu1 = static_cast<float>(X - (X & tileMask)) * t + kFanTexelBias + static_cast<float>(ox) * t;
      v.tv1 = static_cast<float>((64 << b.litLevel) - (Z - (Z & tileMask))) * t + kFanTexelBias -
              static_cast<float>(oz) * t;
      v.tu2 = static_cast<float>(X - (eyeX & gDetailMask)) * gDetailScale +
              static_cast<float>(ox) * gDetailScale;
      v.tv2 = static_cast<float>(Z - (eyeZ & gDetailMask)) * gDetailScale +
              static_cast<float>(oz) * gDetailScale;
      // Integer haze: the ramp index falls with height, the factor grows
      // with the distance in cells.
      const int idx = std::clamp(std::max(kHazeIndexMin, (kHazeHeightBase - (H >> 3)) >> gHazeRampShift),
                                 0, kHazeRampSize - 1);
      const int64_t dx = X - eyeX + (c - 1), dz = Z - eyeZ + (a - 1);
      const int64_t dy = ((H >> 3) >> gCellSizeBits) - eyeY;
      const uint64_t d2 = static_cast<uint64_t>(dx * dx + dy * dy + dz * dz);
      const int64_t T = DistanceEntry(gDistanceTableFar, gDistanceTableFarSize, d2 >> 10);
      const int64_t f = std::clamp<int64_t>((T * idx * hazeWeight) >> 14, 0, kHazeFanMax);
      PackHaze(static_cast<uint32_t>(f), gHazeRamp[idx], 0xFF, &v.diffuse, &v.specular);
    }
  }
  FanTriangle tris[8];
  const int count = FanTriangles(copy, tris);
  uint16_t indices[24];
  for (int n = 0; n < count; ++n)
    for (int j = 0; j < 3; ++j) indices[3 * n + j] = tris[n].v[j];
  if (gTerrainDrawObserver != nullptr) gTerrainDrawObserver->Fan(fan, indices, 3 * count);
  if (device != nullptr && count > 0) {
    device->DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, kFanVertexFormat, fan, 9, indices,
                                 static_cast<uint32_t>(3 * count), plat::D3DDP_DONOTLIGHT);
  }
  return 0;
}

void TerrainNode::DrawBlock(plat::Device3D* device, int x, int z) {
  TerrainBlockContext& b = gBlockContext;
  const int i = (x - originX) >> level;
  const int k = (z - originZ) >> level;
  if (!InWindow(i, k)) return;
  b.device = device;
  b.cellSize = cellSize;
  if (gTerrain != nullptr) {
    b.eyeCellX = gTerrain->eyeCellX;
    b.eyeCellZ = gTerrain->eyeCellZ;
    b.inverseCellArea = gTerrain->inverseCellArea;
    b.vertexHazeWeight = gTerrain->vertexHazeWeight;
  }
  const Vector3 eye = gFrustum != nullptr ? gFrustum->eyePosition : Vector3{};
  b.eyeX = eye.x;
  b.eyeY = eye.y;
  b.eyeZ = eye.z;

  // The distance table by the distance to the block's far side: nearer
  // blocks get a finer distance step.
  const int64_t size = step;
  auto farSide = [size](int64_t eyeCell, int64_t corner) {
    if (eyeCell > corner + size) return eyeCell - corner;
    if (eyeCell < corner) return corner + size - eyeCell;
    return size;
  };
  const int64_t dx = farSide(b.eyeCellX, x), dz = farSide(b.eyeCellZ, z);
  const int64_t dy = gTerrain != nullptr ? gTerrain->eyeCellY : 0;
  const int64_t d2 = dx * dx + dz * dz + dy * dy;
  const DistanceTable table = DistanceTableOf(d2 < 262144 ? 0 : d2 < 1048576 ? 1 : 2);
  b.distanceTable = table.entries;
  b.distanceTableSize = table.size;
  b.distanceShift = table.shift;

  const bool outside = (CellAt(i, k).flags & kPatchOutside) != 0;
  ResetBlockPart();
  b.listCapacity = kTerrainIndexListCapacity;
  b.vertexCapacity = 0;
  if (gTerrainVertexBuffer != nullptr) {
    uint32_t room = std::min<uint32_t>(gTerrainVertexBuffer->Count(), kTerrainVertexCapacity);
    if (gTerrainScreenVertexBuffer != nullptr)
      room = std::min(room, gTerrainScreenVertexBuffer->Count());
    b.vertexCapacity = static_cast<int32_t>(room);
  }
  // Without a buffer the walk still runs: it clears the subtree's marks.
  LockBlockVertices();
  EmitBlock(x, z, x, z, 0);
  UnlockBlockVertices();
  if (!outside && b.vertexCount > 0) DrawBlockPart(device);
  b.vertices = nullptr;
}

int TerrainNode::EmitBlock(int ax, int az, int x, int z, int outside) {
  const int i = (x - originX) >> level;
  const int k = (z - originZ) >> level;
  if (!InWindow(i, k)) return 1;
  PatchCell& cell = CellAt(i, k);
  uint16_t copy = cell.flags;
  cell.flags &= ~kPatchFrameBits;
  if (copy & kPatchOutside) outside = 1;
  if (outside && !(copy & 0x00FF)) return 0;
  TerrainBlockContext& b = gBlockContext;
  const int X = x + halfStep, Z = z + halfStep;
  if (finer != nullptr) {
    for (int n = 0; n < 4; ++n) {
      const int q = HandOverOrder(X, Z, b.eyeCellX, b.eyeCellZ)[n];
      if (!(copy & (1 << q))) continue;
      if (finer->EmitBlock(ax, az, x + (q & 1) * halfStep, z + (q >> 1) * halfStep, outside) == 1) {
        copy &= static_cast<uint16_t>(~(1u << q));
        cell.quadError[q] = 0;
      }
    }
    if ((copy & 0x000F) == 0x000F) return 0;
  }
  if (outside) return 0;

  FanTriangle tris[8];
  const int count = FanTriangles(copy, tris);
  // The points the triangles use, and those the cell owns in any case.
  uint16_t needed = 0x010;
  if (!(copy & kPatchSplitQ0)) needed |= 0x001;
  if (copy & kPatchEdgeLowZ) needed |= 0x002;
  if (!(copy & kPatchSplitQ1)) needed |= 0x004;
  if (copy & kPatchEdgeLowX) needed |= 0x008;
  if (copy & kPatchEdgeHighX) needed |= 0x020;
  if (!(copy & kPatchSplitQ2)) needed |= 0x040;
  if (copy & kPatchEdgeHighZ) needed |= 0x080;
  if (!(copy & kPatchSplitQ3)) needed |= 0x100;
  for (int n = 0; n < count; ++n)
    for (int j = 0; j < 3; ++j) needed |= static_cast<uint16_t>(1u << tris[n].v[j]);
  if (!BlockReserve(9, 3 * count)) return 0;

  // Samples from the block's height tile (or the grid when there is none).
  const int g = b.heightLevel;
  const int T = 64 << g;
  const int xt = X - (X & -T), zt = Z - (Z & -T);
  uint32_t words[9];
  for (int a = 0; a < 3; ++a) {
    for (int c = 0; c < 3; ++c) {
      const int sx = (xt + (c - 1) * halfStep) >> g, sz = (zt + (a - 1) * halfStep) >> g;
      const bool inTile = b.heightSamples != nullptr && sx >= 0 && sz >= 0 &&
                          sx < kTileSamplesPerSide && sz < kTileSamplesPerSide;
      words[3 * a + c] = inTile ? b.heightSamples[sz * kTileSamplesPerSide + sx]
                                : TerrainGridWord(X + (c - 1) * halfStep, Z + (a - 1) * halfStep);
    }
  }
  uint16_t index[9];
  for (int p = 0; p < 9; ++p) {
    index[p] = 0xFFFF;
    if (needed & (1u << p)) {
      index[p] = BlockSlotVertex(ax, az, X, Z, (p % 3 - 1) * halfStep, (p / 3 - 1) * halfStep,
                                 words[p], 0xFF);
    }
  }
  // Each quadrant's triangles take the class of its corner at low x, high z.
  const uint32_t quadrantWord[4] = {words[3], words[4], words[6], words[7]};
  for (int n = 0; n < count; ++n) {
    const int list = 6 * std::min(static_cast<int>((quadrantWord[tris[n].quadrant] >> 20) & 0xF), 7);
    BlockAddTriangle(list, index[tris[n].v[0]], index[tris[n].v[1]], index[tris[n].v[2]]);
  }
  return 0;
}

uint32_t TerrainHazeAt(float x, float y, float z, uint32_t* rampColour) {
  *rampColour = 0;
  if (gTerrain == nullptr || gFrustum == nullptr) return 0;
  const Vector3 eye = gFrustum->eyePosition;
  const double ex = static_cast<double>(x) - eye.x, ey = static_cast<double>(y) - eye.y,
               ez = static_cast<double>(z) - eye.z;
  // The finest of the blocks' distance tables that reaches this far.
  const double d2 = (ex * ex + 0.01 * ey * ey + ez * ez) * gTerrain->inverseCellArea;
  const DistanceTable table =
      DistanceTableOf(d2 < 64.0 * kDistanceTableSize ? 0 : d2 < 256.0 * kDistanceTableSize ? 1 : 2);
  return HazeOf(ex, ey, ez, y, gTerrain->inverseCellArea, gTerrain->vertexHazeWeight, table.entries,
                table.size, table.shift, rampColour);
}
