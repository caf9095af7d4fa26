#pragma once
// The finest ring of the terrain (level 1): patch cells of 2 x 2 grid
// cells, so each quadrant is one grid square. It adds the texture classes
// at full resolution: squares where classes meet blend two detail
// textures, and water/shore squares next to lower classes are cut along a
// straight line. Heights, vertex alphas and classes come from the vertex
// grid cache of the terrain engine.
#include <cstdint>

#include "world/terrain_node.h"

class TerrainLeaf : public TerrainNode {
 public:
  TerrainLeaf(int level, int side, float cellSize, int startCellX, int startCellZ);
  ~TerrainLeaf() override;
  void Refill(int c0, int c1, int r0, int r1) override;
  int EmitBlock(int ax, int az, int x, int z, int outside) override;
};

// ---- Unit squares of the leaf (terrain_leaf_square.cpp) ----
// A unit square's corners, first letter x, second z; the vertex codes of
// its tessellation are these four, then the new edge midpoints N1 .. N4.
enum LeafPoint : uint8_t {
  kLeafLL = 0, kLeafHL = 1, kLeafLH = 2, kLeafHH = 3,
  kLeafN1 = 4, kLeafN2 = 5, kLeafN3 = 6, kLeafN4 = 7,
};

// The fields of a vertex grid texture word the leaf draws by.
struct LeafSquareInfo {
  uint8_t mode;        // 0 nothing, 1 one class, 2 blend
  uint8_t terrainClass;
  uint8_t blendClass;
  uint8_t shape;       // cut shape 0..7
  bool flip;           // the cut's sides swap
};
LeafSquareInfo DecodeLeafSquare(uint32_t textureWord);

// Index lists of the leaf besides the ordinary 6 x class.
constexpr int kLeafLandList = 46;     // the land side of a cut, class-0 texture
constexpr int kLeafOverlayList = 48;  // the blended overlay of a cut
// The list of a class, clamped to the eight classes the lists exist for.
int LeafClassList(int terrainClass);

// The two triangles of a plain blend (and of an unsplit square).
extern const uint8_t kLeafBlendTriangles[2][3];

// How a class-7 square is cut along a straight line.
struct LeafCutPlan {
  uint8_t newCount;            // new midpoints: 2, or 4 for shape 7
  uint8_t midpoint[4][2];      // the corners each new point lies between
  uint8_t overlayCount, sideACount, sideBCount;
  uint8_t overlay[6][3];       // list 48
  uint8_t sideA[4][3];         // LA: list 46, or 6 x class with the flip
  uint8_t sideB[4][3];         // LB: 6 x class, or 46 with the flip
  uint8_t keyCorner[2];        // the corner of the class-7 part the new points copy (no flip, flip)
};
// The plan for shape 1..7 with or without the flip; null for other shapes.
// LA and LB are swapped by the caller when the flip is set.
const LeafCutPlan* FindLeafCutPlan(int shape, bool flip);
