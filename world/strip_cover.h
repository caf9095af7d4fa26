#pragma once
// The grid cells that the road, path and rail strips of one frame cover
// whole, strip and ground patch together. The terrain leaves a road cell out
// only where this says so; every other cell it draws as ground, so a cell
// never stays empty where no strip is drawn over it (a fire chain's cells, a
// segment too long to draw, one outside the near window, a crack where two
// segments' patches meet).
#include <array>
#include <cstdint>
#include <vector>

class StripCover {
 public:
  // Forgets every triangle and takes the window of grid cells (columns
  // originColumn .. + columns - 1, rows originRow .. + rows - 1) that
  // triangles may cover from now on; nothing outside it is ever covered.
  void Reset(int originColumn, int originRow, int columns, int rows, float cellSize);
  // A drawn triangle in world x, z (either winding).
  void AddTriangle(float x0, float z0, float x1, float z1, float x2, float z2);
  // Whether the triangles added since the last Reset cover grid cell
  // (column, row) whole, but for slivers no wider than float rounding makes
  // between triangles that share a side. Cell (c, r) spans x from c to
  // c + 1 cells and z from -(r + 1) to -r cells. Worked out on the first
  // question about a cell and kept.
  bool Covers(int column, int row) const;

 private:
  enum : uint8_t { kUnknown, kCovered, kOpen };
  int CellIndex(int column, int row) const;
  bool WorkOut(int cell) const;

  int originColumn_ = 0, originRow_ = 0, columns_ = 0, rows_ = 0;
  float cellSize_ = 0.0f;
  std::vector<std::array<float, 6>> triangles_;
  std::vector<std::vector<uint32_t>> cellTriangles_;  // per cell, the triangles over it
  mutable std::vector<uint8_t> state_;                // per cell, kUnknown until asked
};
