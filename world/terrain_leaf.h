#pragma once
// The finest ring of the terrain (level 1): patch cells of 2 x 2 grid
// cells, so each quadrant is one grid square. It adds the texture classes
// at full resolution: squares where classes meet blend two detail
// textures, and water/shore squares next to lower classes are cut along a
// straight line. Heights, vertex alphas and classes come from the vertex
// grid cache of the terrain engine.
#include "world/terrain_node.h"

class TerrainLeaf : public TerrainNode {
 public:
  TerrainLeaf(int level, int side, float cellSize, int startCellX, int startCellZ);
  ~TerrainLeaf() override;
  void Refill(int c0, int c1, int r0, int r1) override;
  int EmitBlock(int ax, int az, int x, int z, int outside) override;
};
