#pragma once
// The terrain's tile caches: for every level of detail a toroidal 9 x 9 grid
// of tiles around the camera. Height tiles copy 65 x 65 height-grid words
// sampled every 2^level cells; lit tiles are 64 x 64 textures of the map
// picture's colours lit by the sun over the terrain's slopes, built one per
// frame. Coordinates are grid cells: column (world x / cell size) and z-cell
// zc (world z / cell size); the height-grid row of zc is -zc, folded.
#include <cstdint>
#include <memory>

namespace plat {
class Surface;
struct D3DLIGHT2;
}

constexpr int kTileSamplesPerSide = 65;  // samples a height tile holds a side
constexpr int kLitTileTexels = 64;       // texels a lit tile holds a side
constexpr int kMaxLitLevels = 8;

// The area a lit grid covers: [originX, endX) x [originZ, endZ) in cells.
struct LitCoverage {
  int32_t originX = 0, originZ = 0, endX = 0, endZ = 0;
};
// One per lit level, rewritten by LitTileCache::Update; entries at or above
// the cache's level count stay zero.
extern LitCoverage gLitCoverage[kMaxLitLevels];
// Queued lit tiles that may still be built in this frame.
extern int32_t gLitBuildBudget;

class HeightTile {
 public:
  explicit HeightTile(int level);
  virtual ~HeightTile();
  // Copies the tile whose origin is (x0, z0) from a W x H height grid.
  void Fill(const uint32_t* heightGrid, int gridWidth, int gridHeight, int x0, int z0);

  int32_t step;                        // 2^level cells between samples
  std::unique_ptr<uint32_t[]> samples;  // 65 x 65 raw grid words, kz * 65 + kx
};

class HeightTileGrid {
 public:
  HeightTileGrid(int level, int tilesPerSide, int x, int z);
  virtual ~HeightTileGrid();
  void Update(const uint32_t* heightGrid, int gridWidth, int gridHeight, int column, int zc);
  // The samples of the tile holding the cell, or null outside the window.
  const uint32_t* SamplesAt(int column, int zc) const;

  int32_t offsetX = 0, offsetZ = 0;
  int32_t level;
  int32_t tilesPerSide;
  int32_t originX, originZ;
  int32_t alignMask;
  int32_t halfSpan;
  int32_t tileSize;
  std::unique_ptr<std::unique_ptr<HeightTile>[]> tiles;  // N x N, stored toroidally
};

class HeightTileCache {
 public:
  HeightTileCache(int levelCount, int tilesPerSide, int x, int z);
  virtual ~HeightTileCache();
  void Update(const uint32_t* heightGrid, int gridWidth, int gridHeight, int column, int zc);
  const uint32_t* TileSamples(int level, int column, int zc) const;

  int32_t levelCount;
  std::unique_ptr<std::unique_ptr<HeightTileGrid>[]> grids;
};

class LitTile {
 public:
  explicit LitTile(int level);
  virtual ~LitTile();
  // 0 when it built the texels; 1 when it built nothing.
  int Build(const uint32_t* heightGrid, int gridWidth, int gridHeight, int force, int x0, int z0);
  // The texture while built, else null.
  plat::Surface* Texture() const;
  void MoveTo(int x0, int z0);

  uint32_t flags = 0;  // bit 0: texels built for the current origin
  int32_t step;
  int32_t originX = 0, originZ = 0;
  std::unique_ptr<plat::Surface> surface;  // 64 x 64 texture; null when it could not be made
  plat::Surface* texture = nullptr;        // what a stage binds: the surface itself
};

class LitTileGrid {
 public:
  LitTileGrid(int level, int tilesPerSide, int x, int z);
  virtual ~LitTileGrid();
  void Update(const uint32_t* heightGrid, int gridWidth, int gridHeight, int column, int zc);
  plat::Surface* TextureAt(int column, int zc) const;
  plat::Surface* TextureNearest(int column, int zc) const;
  int GetCoverage(LitCoverage& out) const;

  int32_t offsetX = 0, offsetZ = 0;
  int32_t level;
  int32_t tilesPerSide;
  int32_t originX, originZ;
  int32_t alignMask;
  int32_t halfSpan;
  int32_t tileSize;
  std::unique_ptr<std::unique_ptr<LitTile>[]> tiles;  // N x N, stored toroidally
  int32_t queueCount = 0;
  int32_t queueCapacity;
  std::unique_ptr<LitTile*[]> buildQueue;  // oldest first; not owned
};

class LitTileCache {
 public:
  LitTileCache(int levelCount, int tilesPerSide, int x, int z);
  virtual ~LitTileCache();
  // kind 1: *a is the cell spacing (float); kind 2: a is the sun's light
  // record, *b a colour word whose bytes give the ambient red, green, blue.
  void SetSource(int kind, const void* a, const void* b);
  void Update(const uint32_t* heightGrid, int gridWidth, int gridHeight, int column, int zc,
              LitCoverage out[kMaxLitLevels]);
  // A built lit texture covering the cell from level *level (limited to the
  // last) toward coarser levels; *level is set to the level that answered.
  plat::Surface* FindTexture(int* level, int column, int zc) const;

  int32_t levelCount;
  std::unique_ptr<std::unique_ptr<LitTileGrid>[]> grids;
};
