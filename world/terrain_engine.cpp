// The terrain engine: builds the rings, caches and tables from the cell size
// and view range, recentres them when the eye changes cell and runs the
// per-frame terrain pass.
#include "world/terrain_engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "frame/device_objects.h"
#include "platform/gfx/device.h"
#include "world/fold_index.h"
#include "world/scene_world.h"
#include "world/terrain_local.h"
#include "world/terrain_leaf.h"
#include "world/terrain_node.h"
#include "world/terrain_tiles.h"
#include "world/vertex_grid_cache.h"
#include "world/view_frustum.h"

// Keeps a chain of terrain rings, linked both ways, and drives marking and drawing through the
// coarsest one. In a frame the frustum is updated first, because Update takes the eye position
// from it; marking, the horizon skirt and the patches follow. Constants derived from the layout go
// into globals shared with the patch code, so they describe one engine at a time, and
// MakeTerrainEngine deletes the old engine before it constructs the next.
float gFormationSpreadHeight = 9000.0f;

namespace {
constexpr uint32_t kBaseColour = 0x101010;  // ambient of the lit tiles
}  // namespace

TerrainEngine::TerrainEngine(float cellSizeIn, int startCellX, int startCellZ, float viewRange) {
  // The leaf's refill below reaches the vertex grid cache through gTerrain.
  gTerrain = this;
  const TerrainLayout t = ComputeTerrainLayout(cellSizeIn, viewRange);
  cellSize = cellSizeIn;
  outerSide = 7;
  inverseCellArea = 1.0f / (cellSize * cellSize);
  levelCount = t.levelCount;
  fogEnd = t.fogEnd;
  gTerrainReach = t.reach;
  // The rings were built around the start cell: recentring starts from it.
  eyeCellX = startCellX;
  eyeCellZ = startCellZ;

  heightTiles = new HeightTileCache(t.heightLevels, 9, -100000, -100000);
  litTiles = new LitTileCache(t.litLevels, 9, -100000, -100000);
  litTiles->SetSource(1, &cellSize, &cellSize);
  litTiles->SetSource(2, &gSunLightDesc, &kBaseColour);

  // The period is 4 or 32, a power of two, so its negative is a mask that rounds a cell down to a
  // repeat boundary: 13 & -4 is 12, and -5 & -4 is -8.
  gDetailMask = -t.detailPeriod;
  gDetailScale = 1.0f / static_cast<float>(t.detailPeriod);
  gCellSizeBits =
      std::bit_width(static_cast<uint32_t>(std::max(SaturatingTrunc<int32_t>(cellSize), 0)));
  gHazeHeightFactor = 255.0f / static_cast<float>(kHazeHeightBase);
  gHazeRampShift = kHazeHeightBase < 1024   ? 2
                   : kHazeHeightBase < 2048 ? 3
                   : kHazeHeightBase < 4096 ? 4
                                            : 5;
  gWindowMeasure = static_cast<float>(t.windowWidth) * 0.4878049f;

  vertexGrid = new VertexGridCache(t.vertexWindow, t.vertexWindow, startCellX, startCellZ);

  gLodDistanceScale = 1.0f / (gHeightScale * 0.7f * static_cast<float>(t.w0));
  // Has to be set before the rings are refilled: the leaf stores four times this value as the
  // error of squares that blend.
  gClassChangeBonus = SaturatingTrunc<int16_t>(static_cast<double>(
      static_cast<float>(t.windowWidth) * gLodDistanceScale * cellSize * 1.6f));
  gMinCellError = SaturatingTrunc<int16_t>(cellSize);

  // The sides are listed coarsest first but rings are stored finest first. With seven levels, j =
  // 0 makes level 7 in rings[6] and j = 6 makes the leaf in rings[0].
  for (int j = 0; j < levelCount; ++j) {
    const int level = levelCount - j;
    TerrainNode* ring = j < levelCount - 1
        ? new TerrainNode(level, t.sides[j], cellSize, startCellX, startCellZ)
        : new TerrainLeaf(level, t.sides[j], cellSize, startCellX, startCellZ);
    rings[level - 1] = ring;
  }
  for (int k = 0; k < levelCount; ++k) {
    rings[k]->finer = k > 0 ? rings[k - 1] : nullptr;
    rings[k]->coarser = k + 1 < levelCount ? rings[k + 1] : nullptr;
  }
  // Coarsest first, because the leaf's refill ends by passing its errors up into the next ring,
  // which must already hold its own.
  for (int k = levelCount - 1; k >= 0; --k) rings[k]->Refill(0, rings[k]->side, 0, rings[k]->side);
  if (levelCount > 0) {
    const TerrainNode& outer = *rings[levelCount - 1];
    // A level 7 ring of 7 cells, each 128 grid cells wide, at cell size 100 spans 89600 and gives
    // 8960.
    gFormationSpreadHeight =
        std::min(0.1f * static_cast<float>(outer.side) * static_cast<float>(outer.step) * cellSize,
                 20000.0f);
  }

  // Entry i is the whole part of sqrt(scale * i) less 10, never below zero: here i = 100 gives 80
  // - 10 = 70.
  FillDistanceTable(gDistanceTableNear, kDistanceTableSize, 64.0);
  FillDistanceTable(gDistanceTableMid, kDistanceTableSize, 256.0);
  farTable_ = std::make_unique<uint16_t[]>(t.farTableSize);
  FillDistanceTable(farTable_.get(), t.farTableSize, 1024.0);
  gDistanceTableFar = farTable_.get();
  gDistanceTableFarSize = t.farTableSize;

  for (int i = 0; i < kHazeRampSize; ++i) gHazeRamp[i] = HazeRampEntry(i);
}

TerrainEngine::~TerrainEngine() {
  delete vertexGrid;
  for (int k = 0; k < levelCount; ++k) delete rings[k];
  delete heightTiles;
  delete litTiles;
  // Clears the globals only while they still refer to this engine's table, which is freed after
  // this body.
  if (gDistanceTableFar == farTable_.get()) {
    gDistanceTableFar = nullptr;
    gDistanceTableFarSize = 0;
  }
}

void TerrainEngine::Update() {
  const Vector3 e = gFrustum->eyePosition;
  // 1.0 at height 0, falling to 0.8 from height 2000 upwards; below zero it rises past 1.
  const float d = std::max(10000.0f - e.y, 8000.0f) * 0.0001f;
  fanHazeWeight = SaturatingTrunc<int32_t>(d * 25500.0f / gWindowMeasure);
  vertexHazeWeight = d * 16320.0f / gWindowMeasure;

  // Negative coordinates go one cell lower, so -50 at cell size 100 is cell -1, not 0. The height
  // cell below is simply truncated.
  const int32_t cx = TerrainEyeCell(e.x, cellSize);
  const int32_t cz = TerrainEyeCell(e.z, cellSize);
  eyeCellY = SaturatingTrunc<int32_t>(e.y / cellSize);

  heightTiles->Update(gHeightGrid, gGridColumns, gGridRows, cx, cz);
  litTiles->Update(gHeightGrid, gGridColumns, gGridRows, cx, cz, gLitCoverage);

  if (cx == eyeCellX && cz == eyeCellZ) return;
  eyeCellX = cx;
  eyeCellZ = cz;
  // Moves before the rings because the leaf reads its cells here; a point outside the window falls
  // back to a plain cell without blending.
  vertexGrid->Update(cx, cz);
  for (int k = levelCount - 1; k >= 0; --k) rings[k]->Recentre(cx, cz);
}

void TerrainEngine::Render(plat::Device3D* device) {
  gFrustum->Update(device);
  Update();
  TerrainNode* coarsest = rings[levelCount - 1];
  coarsest->MarkAll();
  DrawHorizonFan(device);

  device->SetLightState(plat::D3DLIGHTSTATE_FOGSTART, std::bit_cast<uint32_t>(0.0f));
  device->SetLightState(plat::D3DLIGHTSTATE_FOGEND, std::bit_cast<uint32_t>(fogEnd));
  // The skirt has just disabled this stage's colour operation, so it must be enabled again for the
  // patches.
  device->SetTextureStageState(0, plat::D3DTSS_COLOROP, plat::D3DTOP_MODULATE);
  device->SetTextureStageState(1, plat::D3DTSS_COLOROP, plat::D3DTOP_MODULATE);
  device->SetTextureStageState(0, plat::D3DTSS_ADDRESSU, plat::D3DTADDRESS_CLAMP);
  device->SetTextureStageState(0, plat::D3DTSS_ADDRESSV, plat::D3DTADDRESS_CLAMP);
  // Terrain vertices are in world coordinates.
  device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD, MakeTranslation(0.0f, 0.0f, 0.0f));
  coarsest->Draw(device);
  device->SetTextureStageState(1, plat::D3DTSS_COLOROP, plat::D3DTOP_DISABLE);
  device->SetTextureStageState(0, plat::D3DTSS_ADDRESSU, plat::D3DTADDRESS_WRAP);
  device->SetTextureStageState(0, plat::D3DTSS_ADDRESSV, plat::D3DTADDRESS_WRAP);
}

// Walks the square border once, visiting each corner a single time: 8 + 6 + 8 + 6 = 28 points for
// a side of 7. A larger outerSide would overrun the array.
void TerrainEngine::DrawHorizonFan(plat::Device3D* device) {
  // The skirt's points; static like the sky's own vertex data.
  static Vector3 points[kHorizonFanPoints];
  const TerrainNode& ring = *rings[levelCount - 1];
  const Vector3 e = gFrustum->eyePosition;
  const int n = outerSide, s = ring.step, ox = ring.originX, oz = ring.originZ;
  const int x1 = ox + n * s, z1 = oz + n * s;
  int count = 0;
  const auto add = [&](int column, int zCell) {
    // Grid rows run against world z, hence the negated cell.
    const int gx = FoldIndex(column, gGridColumns), gz = FoldIndex(-zCell, gGridRows);
    const uint32_t word =
        gHeightGrid ? gHeightGrid[static_cast<size_t>(gz) * gGridColumns + gx] : 0;
    // x and z are relative to the eye, while the height stays absolute.
    points[count++] = {static_cast<float>(column) * cellSize - e.x,
                       static_cast<float>(word & kCellHeightMask) * gHeightScale,
                       static_cast<float>(zCell) * cellSize - e.z};
  };
  for (int k = 0; k <= n; ++k) add(x1, oz + k * s);
  for (int k = n - 1; k >= 1; --k) add(ox + k * s, z1);
  for (int k = n; k >= 0; --k) add(ox, oz + k * s);
  for (int k = 1; k <= n - 1; ++k) add(ox + k * s, oz);

  if (device) device->SetTextureStageState(0, plat::D3DTSS_COLOROP, plat::D3DTOP_DISABLE);
  if (gTerrainFanDrawer) gTerrainFanDrawer(device, points);
}

void MakeTerrainEngine(float cellSize, int startCellX, int startCellZ, float viewRange) {
  delete gTerrain;  // a scene started again replaces its engine
  gTerrain = nullptr;
  gTerrain = new TerrainEngine(cellSize, startCellX, startCellZ, viewRange);
}

void DeleteTerrainEngine() {
  delete gTerrain;
  gTerrain = nullptr;
}
