// Terrain height at a world point, the near window's heights and shades.
#include <algorithm>
#include <cmath>

#include "world/camera.h"
#include "world/map_object.h"
#include "world/world_local.h"

using namespace world_pool;

namespace {

// Wraps a ring index once into 0..size-1.
int WrapOnce(int v, int size) {
  // One step is enough for values from -size to 2 * size - 1: in a ring of 100, 130 becomes 30.
  // Anything farther out stays outside, so callers still check the combined index.
  if (v < 0) return v + size;
  if (v >= size) return v - size;
  return v;
}

}  // namespace

// Looks through the 11 x 11 buckets around the cell for a chain node whose strip covers the point.
// The first one that answers wins and the search stops there. z is the world coordinate, while row
// counts along -z.
bool SceneWorld::StripHeightSearch(float x, float z, int column, int row, float* out) const {
  if (cellsPerBucketX <= 0 || cellsPerBucketZ <= 0) return false;
  const int centreX = column / cellsPerBucketX, centreZ = row / cellsPerBucketZ;
  const auto tryId = [&](int32_t id) {
    const MapObject* object = MapObjectById(id);
    return object && object->IsChainNode() && object->StripHeightAt(out, x, z) == 1;
  };
  for (int bx = centreX - 5; bx <= centreX + 5; ++bx) {
    if (bx < 0 || bx >= bucketCols) continue;
    for (int bz = centreZ - 5; bz <= centreZ + 5; ++bz) {
      if (bz < 0 || bz >= bucketRows) continue;
      const size_t b = static_cast<size_t>(bx) + static_cast<size_t>(bz) * bucketCols;
      if (b >= mapObjectBuckets.size()) continue;
      const int32_t word = mapObjectBuckets[b];
      if (word == 0) continue;
      // A bucket word is 0 for empty, a plain id for a single object, or a link to a list slot
      // once there are more.
      if (!IsLink(word)) {
        if (tryId(word)) return true;
        continue;
      }
      const int32_t* list = Slot(mapObjectLists, word, kListWords);
      if (!list) continue;
      const int n = std::clamp(list[0], 0, kListWords - 1);
      for (int k = 1; k <= n; ++k)
        if (tryId(list[k])) return true;
    }
  }
  return false;
}

// Takes d = -z, the direction in which grid rows grow.
float SceneWorld::HeightAt(float x, float d) const {
  const float s = cellSize;
  // Far outside any grid (or not a number) every corner reads 0.
  if (!(s > 0.0f) || !(std::fabs(x / s) < 1.0e8f) || !(std::fabs(d / s) < 1.0e8f)) return 0.0f;
  int c = static_cast<int>(x / s);
  float fx = (x + 0.01f) - static_cast<float>(c) * s;
  // The cast truncates toward zero, so negative points need a step back to the cell that holds
  // them. With cells of 40, x = -10 gives c = 0 first, then c = -1 and fx = 30.01.
  if (x < 0.0f) {
    fx += s;
    c -= 1;
  }
  int r = static_cast<int>(d / s);
  float dz = d - static_cast<float>(r) * s;
  if (d < 0.0f) {
    dz += s;
    r -= 1;
  }

  const int64_t w = GridColumns();
  const int64_t cells = w * GridRows();
  const int64_t words = static_cast<int64_t>(HeightWordCount());
  // 64 bits, because a far row times the grid width can pass the range of an int.
  const int64_t i = c + static_cast<int64_t>(r) * w;
  // On a road cell the strip's surface replaces the ground; if no strip answers, the terrain below
  // is used.
  if (i >= 0 && i < cells && i < words && (gHeightGrid[i] & kCellRoad)) {
    float strip = 0.0f;
    if (StripHeightSearch(x, -d, c, r, &strip)) return strip;
  }

  // Neighbours by linear index: column W-1 borrows the next row's first point.
  const auto corner = [&](int64_t k) {
    return k >= 0 && k < cells && k < words
               ? static_cast<float>(gHeightGrid[k] & kCellHeightMask) * gHeightScale
               : 0.0f;
  };
  const float h00 = corner(i), h10 = corner(i + 1), h01 = corner(i + w), h11 = corner(i + w + 1);
  // The diagonal changes direction from cell to cell like a chessboard.
  if ((c ^ r) & 1) {
    // Split from (c+1, r) to (c, r+1).
    if (s - dz >= fx) return h00 + (h10 - h00) * fx / s + (h01 - h00) * dz / s;
    return h01 + (h11 - h01) * fx / s + (h10 - h11) * (s - dz) / s;
  }
  // Split from (c, r) to (c+1, r+1).
  if (dz <= fx) return h00 + (h10 - h00) * fx / s + (h11 - h10) * dz / s;
  return h00 + (h01 - h00) * dz / s + (h11 - h01) * fx / s;
}

// Reads the first of the vertex's two shade bytes. Full shade 255 becomes 1.02; a missing map or
// an index outside the window gives 0.9.
float SceneWorld::ShadeAt(int column, int row) const {
  if (nearCols <= 0 || nearRows <= 0 || !gCamera || !gCamera->shadeMap) return 0.9f;
  const int a = WrapOnce(column + nearScrollCol - nearOriginCol, nearCols);
  const int b = WrapOnce(row + nearScrollRow - nearOriginRow, nearRows);
  const int64_t p = a + static_cast<int64_t>(nearCols) * b;
  if (p < 0 || 2 * p > 2 * static_cast<int64_t>(nearCols) * nearRows - 1 ||
      static_cast<size_t>(p) >= nearVertexCount_)
    return 0.9f;
  return static_cast<float>(gCamera->shadeMap[static_cast<size_t>(2 * p)]) * 0.004f;
}

// Returns 0 on success and 1 on failure, where y is set to 0. The outermost vertices of the window
// count as outside, and x and z of out are left alone.
int SceneWorld::NearHeightAt(int column, int row, Vector3* out) const {
  const int a = column - nearOriginCol, b = row - nearOriginRow;
  if (nearVertices && a >= 1 && a < nearCols - 1 && b >= 1 && b < nearRows - 1) {
    const int64_t ring = WrapOnce(nearScrollCol + a, nearCols) +
                         static_cast<int64_t>(nearCols) * WrapOnce(nearScrollRow + b, nearRows);
    if (ring >= 0 && static_cast<size_t>(ring) < nearVertexCount_) {
      if (out) out->y = nearVertices[static_cast<size_t>(ring)].y;
      return 0;
    }
  }
  if (out) out->y = 0.0f;
  return 1;
}

NearVertex* SceneWorld::NearVertexAt(int column, int row) const {
  if (!nearVertices || nearCols <= 0) return nullptr;
  // The window is a ring buffer: the scroll offset says where its origin column is stored. With
  // 100 columns and a scroll of 30, the column 85 from the origin sits at 115 - 100 = 15.
  int a = column - nearOriginCol + nearScrollCol;
  int b = row - nearOriginRow + nearScrollRow;
  if (a >= nearCols) a -= nearCols;
  if (b >= nearCols) b -= nearCols;  // the window is square
  const int64_t ring = a + static_cast<int64_t>(nearCols) * b;
  // Callers pass points inside the window; anything else gets no vertex.
  if (a < 0 || b < 0 || a >= nearCols || b >= nearRows ||
      static_cast<size_t>(ring) >= nearVertexCount_)
    return nullptr;
  return &nearVertices[static_cast<size_t>(ring)];
}
