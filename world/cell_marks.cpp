// Selection by a screen point, the visible cell rectangle and the two
// operations that mark cells of the height grid.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "world/camera.h"
#include "world/scene_world.h"

namespace {

// floor() as an int, kept inside a range where int arithmetic cannot overflow.
int FloorToInt(double v) {
  // NaN is the one value that differs from itself. It has to be caught here because std::clamp
  // passes it through and converting it to int is undefined.
  if (!(v == v)) return 0;
  return static_cast<int>(std::floor(std::clamp(v, -1.0e9, 1.0e9)));
}

// Cuts toward zero where FloorToInt rounds down: -0.5 gives 0 here and -1 there.
int TruncToInt(double v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}

}  // namespace

// Tests the point against the rectangles recorded for the drawn units and selects each one it
// hits, not just the front one. The result is 1 even with no hit, and then the selection is
// emptied.
int SceneWorld::SelectUnitsAt(int screenX, int screenY) {
  const int shown = std::clamp(shownUnitCount, 0, kDrawnCapacity);
  int hits = 0;
  for (int j = 0; j < shown; ++j) {
    const int64_t l = drawnRects[j][0], t = drawnRects[j][1];
    const int64_t r = drawnRects[j][2], b = drawnRects[j][3];
    const int64_t w = r - l;
    // Narrow units get a hit box about 20 pixels wide around their centre.
    const int64_t margin = w >= 20 ? static_cast<int64_t>(static_cast<double>(w) * 0.1) : w / 2 - 10;
    // The margin comes from the width but trims all four sides. A width of 100 gives 10, leaving
    // the middle 80 pixels; a width of 8 gives -6, which grows the box to 20.
    if (l + margin < screenX && screenX < r - margin && t + margin < screenY &&
        screenY < b - margin)
      selectedUnits[static_cast<size_t>(hits++)] = drawnUnits[static_cast<size_t>(j)];
  }
  selectedCount = hits;
  editedMapObject = 0;  // a unit selection ends editing a map object
  return 1;
}

void SceneWorld::ComputeVisibleCells() {
  if (!gCamera || !(cellSize > 0.0f)) return;
  const Camera& camera = *gCamera;
  constexpr double kPi = std::numbers::pi;
  const double e = gFieldOfView * 1.35;
  const double f = (kPi - e) / 2;
  const double limit = 500.0 * cellSize;
  const double h = camera.eye.y;
  double farDistance = limit, nearDistance = 0.0;
  if (camera.pitch > f) {
    // Past a right angle the tangent turns negative, so the angle stops there and the limit takes
    // over as the far distance.
    const double a = std::min((kPi + e) / 2 - camera.pitch, kPi / 2);
    farDistance = std::min(std::tan(a) * h, limit);
    nearDistance = std::tan(camera.pitch - f) * h;
  }
  const double range = gViewRange * limit * 0.001 + 0.1;
  farDistance = std::min(farDistance, 2 * range);
  nearDistance = std::min(nearDistance, 2 * range);
  // The near edge lies behind the eye, so the span runs from -near to +far: half is its centre and
  // mid its half-length. With far 300 and near 100, centre 100 and half-length 200 cover -100 to
  // 300.
  const double mid = (nearDistance + farDistance) / 2;
  const double half = farDistance - mid;
  double offset = half, size = mid;
  if (!(mid < range)) {
    // Shrinks the centre offset in the same ratio as the size.
    offset = range * half / mid;
    size = range;
  }
  const double cx = camera.position.x - offset * std::sin(camera.yaw);
  const double cz = camera.position.z + offset * std::cos(camera.yaw);
  const double cs = cellSize;
  visibleMinCol = FloorToInt((cx - size) / cs) - 1;
  visibleMaxCol = FloorToInt((cx + size) / cs) + 1;
  // Rows grow toward negative z, so the largest z gives the first row.
  visibleMinRow = FloorToInt(-(cz + size) / cs);
  visibleMaxRow = FloorToInt(-(cz - size) / cs) + 2;

  const auto clampToGrid = [&] {
    visibleMaxCol = std::max(visibleMaxCol, visibleMinCol);
    visibleMaxRow = std::max(visibleMaxRow, visibleMinRow);
    visibleMinCol = std::max(visibleMinCol, 0);
    visibleMinRow = std::max(visibleMinRow, 0);
    visibleMaxCol = std::min(visibleMaxCol, GridColumns());
    visibleMaxRow = std::min(visibleMaxRow, GridRows());
  };
  clampToGrid();
  // The column count alone decides, but both axes are widened.
  if (visibleMaxCol - visibleMinCol < 20) {
    visibleMinCol -= 20;
    visibleMinRow -= 20;
    visibleMaxCol += 20;
    visibleMaxRow += 20;
    // Widened, the rectangle still ends at the grid's edges.
    clampToGrid();
  }
}

void SceneWorld::FlattenCell(int column, int row) {
  if (!InsideGrid(column, row)) return;
  const size_t words = HeightWordCount();
  const int w = GridColumns();
  // Null for a cell outside the grid or past the stored words, so a cell at the edge simply has
  // fewer neighbours.
  auto word = [&](int c, int r) -> uint32_t* {
    if (!InsideGrid(c, r)) return nullptr;
    const size_t i = static_cast<size_t>(c) + static_cast<size_t>(r) * w;
    return i < words ? gHeightGrid + i : nullptr;
  };
  for (int r = row - 1; r <= row + 1; ++r)
    for (int c = column - 1; c <= column + 1; ++c)
      if (uint32_t* p = word(c, r)) *p |= kCellFlat;
  // The flag is set after the low 16 bits are cleared, so it survives whichever half of the word
  // holds it.
  for (int r = row; r <= row + 1; ++r)
    for (int c = column; c <= column + 1; ++c)
      if (uint32_t* p = word(c, r)) *p = (*p & 0xFFFF0000u) | kCellFlat;
  if (uint32_t* p = word(column, row)) *p &= ~kCellLand;
}

void SceneWorld::MarkRoadCells(float x0, float z0, float x1, float z1) {
  if (!(cellSize > 0.0f)) return;
  const float cs = cellSize;
  const int c0 = TruncToInt(x0 / cs), r0 = TruncToInt(-z0 / cs);
  const int c1 = TruncToInt(x1 / cs), r1 = TruncToInt(-z1 / cs);
  // Both ends must lie in the grid, or nothing is marked.
  if (!InsideGrid(c0, r0) || !InsideGrid(c1, r1)) return;
  const size_t words = HeightWordCount();
  const int w = GridColumns();
  const int lastRow = GridRows() - 1;
  const auto mark = [&](int c, int r) {
    const size_t i = static_cast<size_t>(c) + static_cast<size_t>(r) * w;
    if (i < words) gHeightGrid[i] = (gHeightGrid[i] | kCellRoad) & ~kCellLand;
  };

  const float dx = x1 - x0;
  const float slope = (z1 - z0) / (dx == 0.0f ? 0.00001f : dx);
  const float intercept = z0 - x0 * slope;
  const bool towardSmallerX = x0 >= x1;
  const int step = towardSmallerX ? -1 : 1;
  int row = r0;
  // Marks, column by column, the rows between where the line enters and leaves. With cells of 10,
  // (5,-5) to (25,-25) marks rows 0-1, 1-2 and 2 in columns 0, 1 and 2.
  for (int column = c0;; column += step) {
    int exitRow = r1;
    if (column != c1) {
      const float xe = (towardSmallerX ? column : column + 1) * cs;
      // A steep line leaves the column far outside the grid: its rows end at the edge.
      exitRow = std::clamp(TruncToInt(-(intercept + slope * xe) / cs), 0, lastRow);
    }
    if (z1 > z0) {
      for (int r = row; r >= exitRow; --r) mark(column, r);
    } else {
      for (int r = row; r <= exitRow; ++r) mark(column, r);
    }
    row = exitRow;
    // Tested after marking, so that the end column is included.
    if (column == c1) break;
  }
}
