#pragma once
// One ring of the terrain: a square window of patch cells at one level of
// detail, scrolled toroidally with the eye. The rings of all levels form an
// implicit quadtree: a patch cell of level l splits into four quadrants that
// are cells of level l - 1 in the next finer ring. Coordinates are grid
// units: column x and z-cell z; the height-grid row of z is -z, folded.
//
// terrain_node.cpp: refill, error propagation, marking, recentring.
// terrain_draw.cpp: drawing the marked hierarchy as blocks and fans.
#include <cstdint>
#include <memory>

namespace plat {
class Device3D;
}

struct PatchCell {
  uint16_t quadError[4];   // maxError of the finer cell covering quadrant q; 0 if not held
  uint16_t edgeErrorLowZ;  // error of the low-z edge's midpoint
  uint16_t edgeErrorHighX; // error of the high-x edge's midpoint
  uint16_t maxError;       // largest error in the subtree
  uint16_t centreHeight;   // (lowest + highest) / 2 of the nine samples, raw units
  uint16_t boundSize;      // bounding sphere radius / 4
  uint16_t flags;
};
static_assert(sizeof(PatchCell) == 20);

// Quadrants: q0 (low x, low z), q1 (high x, low z), q2 (low x, high z), q3 (high x, high z).
constexpr uint16_t kPatchSplitQ0 = 0x0001;
constexpr uint16_t kPatchSplitQ1 = 0x0002;
constexpr uint16_t kPatchSplitQ2 = 0x0004;
constexpr uint16_t kPatchSplitQ3 = 0x0008;
constexpr uint16_t kPatchEdgeLowZ = 0x0010;
constexpr uint16_t kPatchEdgeLowX = 0x0020;
constexpr uint16_t kPatchEdgeHighZ = 0x0040;
constexpr uint16_t kPatchEdgeHighX = 0x0080;
constexpr uint16_t kPatchOutside = 0x0100;
constexpr uint16_t kPatchInside = 0x0200;
constexpr uint16_t kPatchCrossing = 0x0400;
constexpr uint16_t kPatchVisited = 0x0800;
constexpr uint16_t kPatchBlend = 0x1000;  // leaf only
constexpr uint16_t kPatchFrameBits = 0x0FFF;  // cleared by the draw pass every frame
// Splitting a quadrant sets its bit and the two edges it touches.
constexpr uint16_t kQuadrantSplitMask[4] = {0x31, 0x92, 0x64, 0xC8};

// The height-grid word of grid point (column x, z-cell z), folded into the
// grid; 0 while there is no grid.
uint32_t TerrainGridWord(int x, int z);

class TerrainNode {
 public:
  TerrainNode(int level, int side, float cellSize, int startCellX, int startCellZ);
  virtual ~TerrainNode();
  TerrainNode(const TerrainNode&) = delete;
  TerrainNode& operator=(const TerrainNode&) = delete;

  // Recomputes window columns [c0, c1) and rows [r0, r1), then propagates
  // the errors up the coarser rings.
  virtual void Refill(int c0, int c1, int r0, int r1);
  // Appends the subtree of the cell at (x, z) to the block with corner
  // (ax, az); 1 when (x, z) lies outside this ring's window, else 0.
  virtual int EmitBlock(int ax, int az, int x, int z, int outside);

  void PropagateErrors(int x0, int x1, int z0, int z1);
  void GatherChildErrors(int x, int z, PatchCell& target) const;
  void MarkAll();
  void MarkVisible(int x, int z, uint16_t clip);
  void ForceSplit(int x, int z);
  void Recentre(int cx, int cz);
  // Gives the neighbours of cell (i, k), corner (x, z), the edges of
  // `edges` that meet them; border edges are cleared from the returned acc.
  uint16_t NeighbourRules(int i, int k, int x, int z, uint16_t acc, uint16_t edges);

  // Drawing, on the coarsest ring.
  void Draw(plat::Device3D* device);
  // 1 when (x, z) lies outside this ring's window, else 0.
  int DrawCell(plat::Device3D* device, int x, int z);
  void DrawBlock(plat::Device3D* device, int x, int z);

  // Window cell (i, k): i the column index, k the z index, both 0..side-1.
  PatchCell& CellAt(int i, int k) {
    int r = k + scrollZ, c = i + scrollX;
    if (r >= side) r -= side;
    if (c >= side) c -= side;
    return cells[r * side + c];
  }
  bool InWindow(int i, int k) const { return i >= 0 && k >= 0 && i < side && k < side; }
  // The distance of a cell centre as MarkVisible compares it with the
  // errors: less one patch size, scaled, rounded, kept in 0..65535.
  uint16_t RoundedDistance(float distance) const;

  TerrainNode* finer = nullptr;    // level - 1; null for the leaf
  TerrainNode* coarser = nullptr;  // level + 1; null for the coarsest
  std::unique_ptr<PatchCell[]> cells;
  int32_t level;
  int32_t side;
  int32_t step;        // 2^level grid cells per patch cell
  int32_t halfStep;
  int32_t halfExtent;  // step x (side / 2)
  int32_t levelMask;   // -1 << level
  int32_t scrollX = 0, scrollZ = 0;
  int32_t originX, originZ;
  float patchSize;
  float halfPatchSize;
  float originWorldX, originWorldZ;
  float cellSize;  // world units per grid cell
};

// A vertex of gTerrainVertexBuffer (untransformed; the normal is not used:
// the buffer is processed without lighting).
struct BlockVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t diffuse, specular;
  float tu1, tv1;  // lit tile
  float tu2, tv2;  // detail texture
};
static_assert(sizeof(BlockVertex) == 48);
constexpr uint32_t kBlockVertexFormat = 0x2d2;  // XYZ | NORMAL | DIFFUSE | SPECULAR | TEX2

// A vertex of gTerrainScreenVertexBuffer: the processed block.
struct BlockScreenVertex {
  float sx, sy, sz, rhw;
  uint32_t diffuse, specular;
  float tu1, tv1, tu2, tv2;
};
static_assert(sizeof(BlockScreenVertex) == 40);
constexpr uint32_t kBlockScreenVertexFormat = 0x2c4;  // XYZRHW | DIFFUSE | SPECULAR | TEX2

// A vertex of the coarse fans, drawn directly.
struct FanVertex {
  float x, y, z;
  uint32_t diffuse, specular;
  float tu1, tv1, tu2, tv2;
};
static_assert(sizeof(FanVertex) == 36);
constexpr uint32_t kFanVertexFormat = 0x2c2;  // XYZ | DIFFUSE | SPECULAR | TEX2

constexpr int kBlockSlotsPerSide = 65;
constexpr int kBlockListCount = 49;  // index lists a block fills
constexpr int kTerrainVertexCapacity = 10240;

// What DrawCell, DrawBlock and every EmitBlock of one block share.
struct TerrainBlockContext {
  uint16_t blockLevel = 0;                // level of the block's root cell - 6
  int32_t heightLevel = 0;                // height-tile level of the samples
  const uint32_t* heightSamples = nullptr; // 65 x 65 grid words of that tile
  int32_t litLevel = 0;                   // level of the lit tile on stage 0
  float litTexelScale = 0.0f;             // 1 / (64 << litLevel)
  const uint16_t* distanceTable = nullptr;
  int32_t distanceShift = 0;              // 6, 8 or 10 with the table
  uint32_t distanceTableSize = 0;         // entries; indices are clamped to the last
  uint16_t vertexCount = 0;
  BlockVertex* vertices = nullptr;        // the locked gTerrainVertexBuffer
  uint16_t vertexSlots[kBlockSlotsPerSide * kBlockSlotsPerSide];  // 0xFFFF = none yet
  int32_t listCount[kBlockListCount];

  // Room: vertices the buffer holds and indices a list holds (0 without them).
  int32_t vertexCapacity = 0;
  int32_t listCapacity = 0;
  int32_t listCountMax = 0;               // the fullest list's count
  // The block's view, copied from the engine and the frustum when it starts.
  plat::Device3D* device = nullptr;       // draws full parts; null: nothing is drawn
  float cellSize = 0.0f;
  int32_t eyeCellX = 0, eyeCellZ = 0;
  float eyeX = 0.0f, eyeY = 0.0f, eyeZ = 0.0f;
  float inverseCellArea = 0.0f;
  float vertexHazeWeight = 0.0f;
};
extern TerrainBlockContext gBlockContext;

// Emission helpers for the cells of a block, for any ring's EmitBlock.
//
// Makes room for `vertices` more vertices and `indices` more indices in
// every list. When they would not fit, the block drawn so far goes out as
// one part and the emission starts a fresh one (slots and lists empty).
// Call it before writing a cell's vertices; false: the cell cannot be drawn.
bool BlockReserve(int vertices, int indices);
// Writes the vertex of grid point (X + ox, Z + oz) of the cell with centre
// (X, Z): world position from the raw height, lit-tile and detail texture
// coordinates, haze; `alpha` is the diffuse alpha. Returns its index, or
// 0xFFFF when the buffer is full.
uint16_t BlockWriteVertex(int X, int Z, int ox, int oz, uint32_t rawHeight, uint32_t alpha);
// The same through the slot table of the block with corner (ax, az): a
// point already written keeps its vertex.
uint16_t BlockSlotVertex(int ax, int az, int X, int Z, int ox, int oz, uint32_t rawHeight,
                         uint32_t alpha);
// Appends a triangle to list n; dropped when an index names no written
// vertex or the list is full.
void BlockAddTriangle(int list, uint16_t a, uint16_t b, uint16_t c);
// The haze the terrain gives a point at world (x, y, z) this frame, as a
// factor 0..255 with its colour; 0 before there is a terrain engine.
uint32_t TerrainHazeAt(float x, float y, float z, uint32_t* rampColour);
// Packs a haze factor f (0..255) with the ramp colour: diffuse darkens
// by f (alpha kept), specular adds f of the colour.
void PackHaze(uint32_t f, uint32_t rampColour, uint32_t alpha, uint32_t* diffuse,
              uint32_t* specular);

// Sees every fan and every list of a block the device draws, in world
// coordinates (a list with the device's states for it already set). For
// tests and tools; null in the program.
class TerrainDrawObserver {
 public:
  virtual ~TerrainDrawObserver() = default;
  virtual void Fan(const FanVertex* vertices, const uint16_t* indices, int indexCount) = 0;
  // A block (or a part of one that outgrew the buffers) starts drawing.
  virtual void BlockPart(int vertexCount) = 0;
  virtual void BlockList(int list, const BlockVertex* vertices, int vertexCount,
                         const uint16_t* indices, int indexCount) = 0;
};
extern TerrainDrawObserver* gTerrainDrawObserver;
