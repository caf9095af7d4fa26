// The cells the strips of a frame cover: each cell's square with the
// triangles over it taken away, exactly, piece by convex piece.
#include "world/strip_cover.h"

#include <algorithm>
#include <cmath>

namespace {

struct Point {
  double x, z;
};
// A convex piece of the square, counter-clockwise in (x, z).
using Piece = std::vector<Point>;

int FloorIndex(float v) { return static_cast<int>(std::floor(std::clamp(v, -1.0e8f, 1.0e8f))); }

// Which side of the line a -> b the point p lies on: positive on the left.
double Side(const Point& a, const Point& b, const Point& p) {
  return (b.x - a.x) * (p.z - a.z) - (b.z - a.z) * (p.x - a.x);
}

// The part of the piece on the left of a -> b (keepLeft) or on its right.
Piece Clip(const Piece& piece, const Point& a, const Point& b, bool keepLeft) {
  Piece out;
  const size_t n = piece.size();
  for (size_t i = 0; i < n; ++i) {
    const Point& p = piece[i];
    const Point& q = piece[(i + 1) % n];
    double sp = Side(a, b, p), sq = Side(a, b, q);
    if (!keepLeft) sp = -sp, sq = -sq;
    if (sp >= 0) out.push_back(p);
    if ((sp > 0 && sq < 0) || (sp < 0 && sq > 0)) {
      const double t = sp / (sp - sq);
      out.push_back({p.x + t * (q.x - p.x), p.z + t * (q.z - p.z)});
    }
  }
  return out;
}

// Whether a piece is only a sliver: thinner than `width` (twice its area
// over its perimeter), or no polygon at all.
bool Sliver(const Piece& piece, double width) {
  if (piece.size() < 3) return true;
  double area = 0, perimeter = 0;
  for (size_t i = 0; i < piece.size(); ++i) {
    const Point& p = piece[i];
    const Point& q = piece[(i + 1) % piece.size()];
    area += p.x * q.z - q.x * p.z;
    perimeter += std::hypot(q.x - p.x, q.z - p.z);
  }
  return std::fabs(area) <= width * perimeter;
}

}  // namespace

void StripCover::Reset(int originColumn, int originRow, int columns, int rows, float cellSize) {
  originColumn_ = originColumn, originRow_ = originRow;
  cellSize_ = cellSize > 0.0f ? cellSize : 0.0f;
  columns_ = cellSize_ > 0.0f ? std::max(columns, 0) : 0;
  rows_ = cellSize_ > 0.0f ? std::max(rows, 0) : 0;
  const size_t cells = static_cast<size_t>(columns_) * static_cast<size_t>(rows_);
  triangles_.clear();
  if (cellTriangles_.size() != cells) cellTriangles_.resize(cells);
  for (auto& list : cellTriangles_) list.clear();
  state_.assign(cells, kUnknown);
}

int StripCover::CellIndex(int column, int row) const {
  const int i = column - originColumn_, j = row - originRow_;
  if (i < 0 || j < 0 || i >= columns_ || j >= rows_) return -1;
  return j * columns_ + i;
}

void StripCover::AddTriangle(float x0, float z0, float x1, float z1, float x2, float z2) {
  if (cellTriangles_.empty()) return;
  const float twiceArea = (x1 - x0) * (z2 - z0) - (z1 - z0) * (x2 - x0);
  if (!(std::fabs(twiceArea) > 0.0f)) return;  // flat, or not a number
  // Kept counter-clockwise, so the inside of each side is on its left.
  if (twiceArea > 0.0f)
    triangles_.push_back({x0, z0, x1, z1, x2, z2});
  else
    triangles_.push_back({x0, z0, x2, z2, x1, z1});
  const auto index = static_cast<uint32_t>(triangles_.size() - 1);
  const float s = cellSize_;
  // Rows run toward -z.
  const int c0 = std::max(FloorIndex(std::min({x0, x1, x2}) / s), originColumn_);
  const int c1 = std::min(FloorIndex(std::max({x0, x1, x2}) / s), originColumn_ + columns_ - 1);
  const int r0 = std::max(FloorIndex(-std::max({z0, z1, z2}) / s), originRow_);
  const int r1 = std::min(FloorIndex(-std::min({z0, z1, z2}) / s), originRow_ + rows_ - 1);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) {
      const int cell = CellIndex(c, r);
      cellTriangles_[static_cast<size_t>(cell)].push_back(index);
      state_[static_cast<size_t>(cell)] = kUnknown;
    }
}

bool StripCover::Covers(int column, int row) const {
  const int cell = CellIndex(column, row);
  if (cell < 0) return false;
  uint8_t& state = state_[static_cast<size_t>(cell)];
  if (state == kUnknown) state = WorkOut(cell) ? kCovered : kOpen;
  return state == kCovered;
}

bool StripCover::WorkOut(int cell) const {
  const auto& over = cellTriangles_[static_cast<size_t>(cell)];
  if (over.empty()) return false;
  // Worked in double, relative to the cell's low corner. Triangles that
  // share a side meet exactly; float rounding of vertices computed on a side
  // (and of far-out world coordinates) leaves slivers about this wide.
  const double s = cellSize_;
  const double x0 = static_cast<double>(originColumn_ + cell % columns_) * s;
  const double z0 = -static_cast<double>(originRow_ + cell / columns_ + 1) * s;
  const double width = 1.0e-6 * (std::fabs(x0) + std::fabs(z0) + s) + 1.0e-4;
  std::vector<Piece> open{{{0, 0}, {s, 0}, {s, s}, {0, s}}};
  std::vector<Piece> next;
  for (uint32_t t : over) {
    const auto& v = triangles_[t];
    const Point corner[3] = {{v[0] - x0, v[1] - z0}, {v[2] - x0, v[3] - z0}, {v[4] - x0, v[5] - z0}};
    next.clear();
    for (const Piece& piece : open) {
      // What lies outside side k but inside the sides before it; the rest,
      // inside all three, is covered.
      Piece rest = piece;
      for (int k = 0; k < 3 && !rest.empty(); ++k) {
        const Point& a = corner[k];
        const Point& b = corner[(k + 1) % 3];
        Piece outside = Clip(rest, a, b, false);
        if (!Sliver(outside, width)) next.push_back(std::move(outside));
        rest = Clip(rest, a, b, true);
      }
    }
    open.swap(next);
    if (open.empty()) return true;
  }
  return false;
}
