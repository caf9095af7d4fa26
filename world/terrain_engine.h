#pragma once
// The landscape: nested square rings of patches around the eye, one ring
// per level of detail (the finest, level 1, has patch cells of 2 x 2 grid
// cells; each coarser ring doubles them), the two tile caches, the vertex
// grid cache, the distance tables and the haze ramp the patches shade with.
// One engine, gTerrain, made by the scene's start-up after the terrain
// source is loaded and drawn once a frame by the frame road.
#include <cstdint>
#include <memory>

#include "frame/matrix.h"

namespace plat {
class Device3D;
}
class TerrainNode;
class VertexGridCache;
class HeightTileCache;
class LitTileCache;

constexpr int kTerrainMaxLevels = 15;
constexpr int32_t kHazeHeightBase = 9021;  // height where block haze falls to zero
constexpr int32_t kHazeIndexMin = 5;       // smallest fan ramp index
constexpr int32_t kHazeFanMax = 191;       // largest fan haze factor
constexpr int kHazeRampSize = 2248;
constexpr int kDistanceTableSize = 4096;   // near and mid tables

class TerrainEngine {
 public:
  TerrainEngine(float cellSize, int startCellX, int startCellZ, float viewRange);
  virtual ~TerrainEngine();
  TerrainEngine(const TerrainEngine&) = delete;
  TerrainEngine& operator=(const TerrainEngine&) = delete;

  // The per-frame terrain pass.
  void Render(plat::Device3D* device);
  // Per-frame recentring (from Render, after the frustum update).
  void Update();
  // The skirt between the coarsest ring's border and the horizon.
  void DrawHorizonFan(plat::Device3D* device);

  int32_t levelCount = 0;
  int32_t outerSide = 7;
  TerrainNode* rings[kTerrainMaxLevels] = {};  // level l at index l - 1; owned
  float cellSize = 0.0f;
  float fogEnd = 0.0f;
  float vertexHazeWeight = 0.0f;
  float inverseCellArea = 0.0f;
  int32_t eyeCellX = 0, eyeCellY = 0, eyeCellZ = 0;
  int32_t fanHazeWeight = 0;
  VertexGridCache* vertexGrid = nullptr;  // owned
  HeightTileCache* heightTiles = nullptr; // owned
  LitTileCache* litTiles = nullptr;       // owned

 private:
  std::unique_ptr<uint16_t[]> farTable_;  // gDistanceTableFar points here
};

// What the constructor derives from the cell size and the view range.
struct TerrainLayout {
  int32_t w0 = 0;            // view-range window
  int32_t levelCount = 0;    // rings L, 6 .. 15
  int32_t windowWidth = 0;   // vertex window width w
  int32_t sides[kTerrainMaxLevels] = {};  // coarsest ring first (level L down to 1)
  int32_t vertexWindow = 0;  // side D of the vertex grid cache
  float fogEnd = 0.0f;
  float reach = 0.0f;        // gTerrainReach
  int32_t heightLevels = 0;  // tile cache depths
  int32_t litLevels = 0;
  uint32_t farTableSize = 0;
  int32_t detailPeriod = 0;  // grid cells per detail texture repeat
};
TerrainLayout ComputeTerrainLayout(float cellSize, float viewRange);
// Entry i of the haze ramp (0 .. kHazeRampSize - 1).
uint32_t HazeRampEntry(int index);
// The grid column (or z-cell) of a world coordinate: truncated, one less
// for negative coordinates; saturated to the int range.
int32_t TerrainEyeCell(float coordinate, float cellSize);

// The scene's start-up makes the one engine (in gTerrain) and its release
// deletes it; gTerrain is null again afterwards, so a frame after the
// release draws no terrain instead of reading a deleted engine.
void MakeTerrainEngine(float cellSize, int startCellX, int startCellZ, float viewRange);
void DeleteTerrainEngine();

// Draws the 28 border points as the skirt out to the horizon (the sky
// dome's fan); null skips the skirt.
using TerrainFanDrawer = void (*)(plat::Device3D* device, const Vector3* points);
extern TerrainFanDrawer gTerrainFanDrawer;
constexpr int kHorizonFanPoints = 28;

extern TerrainEngine* gTerrain;
// Height band of the formations' spread mode: 9000 until a terrain engine
// sets a tenth of its outermost ring's extent, at most 20000.
extern float gFormationSpreadHeight;

// Written by the engine's constructor, read by the patches.
extern uint16_t gDistanceTableNear[kDistanceTableSize];
extern uint16_t gDistanceTableMid[kDistanceTableSize];
extern uint16_t* gDistanceTableFar;
extern uint32_t gDistanceTableFarSize;
extern uint32_t gHazeRamp[kHazeRampSize];
extern int32_t gDetailMask;
extern float gDetailScale;
extern int32_t gCellSizeBits;
extern int32_t gHazeRampShift;
extern float gHazeHeightFactor;
extern float gLodDistanceScale;
extern float gWindowMeasure;
extern int16_t gClassChangeBonus;
extern int16_t gMinCellError;
extern float gTerrainReach;  // 9000 until an engine exists
