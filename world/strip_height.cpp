// Heights on road strips and in the bands that stitch a strip's long edges
// to the terrain grid.
#include <algorithm>
#include <cmath>
#include <vector>

#include "world/map_object.h"
#include "world/scene_world.h"

namespace {

struct Point2 {
  float x, z;
};

// Unit normal (-uz, ux) of the direction from a to b in (x, z); false for a
// segment without length.
bool SegmentNormal(const Vector3& a, const Vector3& b, Point2* n) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  const float length = std::sqrt(dx * dx + dz * dz);
  if (!(length > 1.0e-6f)) return false;
  *n = {-dz / length, dx / length};
  return true;
}

// The corner offset where two segments meet, so that both strips keep their
// half-width. Segments that turn back on themselves keep a square end, square
// to the segment whose strip this is (normal `own`).
Point2 Mitre(Point2 n1, Point2 n2, Point2 own) {
  const Point2 v{n1.x + n2.x, n1.z + n2.z};
  const float l2 = v.x * v.x + v.z * v.z;
  if (!(l2 > 1.0e-4f)) return {own.x * kStripHalfWidth, own.z * kStripHalfWidth};
  return {v.x * 2 * kStripHalfWidth / l2, v.z * 2 * kStripHalfWidth / l2};
}

float Cross(const Vector3& a, const Vector3& b, float x, float z) {
  return (b.x - a.x) * (z - a.z) - (b.z - a.z) * (x - a.x);
}

// Barycentric weights of (x, z) in triangle abc; false for a flat triangle.
bool Weights(const Vector3& a, const Vector3& b, const Vector3& c, float x, float z, float w[3]) {
  const float det = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
  if (!(std::fabs(det) > 1.0e-6f)) return false;
  w[1] = ((x - a.x) * (c.z - a.z) - (c.x - a.x) * (z - a.z)) / det;
  w[2] = ((b.x - a.x) * (z - a.z) - (x - a.x) * (b.z - a.z)) / det;
  w[0] = 1.0f - w[1] - w[2];
  return true;
}

float PlaneHeight(const Vector3& a, const Vector3& b, const Vector3& c, float x, float z) {
  float w[3];
  if (!Weights(a, b, c, x, z, w)) return a.y;
  return w[0] * a.y + w[1] * b.y + w[2] * c.y;
}

bool Contains(const Vector3& a, const Vector3& b, const Vector3& c, float x, float z) {
  constexpr float kSlack = -1.0e-4f;  // points on a shared side belong to both
  float w[3];
  return Weights(a, b, c, x, z, w) && w[0] >= kSlack && w[1] >= kSlack && w[2] >= kSlack;
}

int FloorCell(float v, float cs) {
  return static_cast<int>(std::floor(std::clamp(v / cs, -1.0e8f, 1.0e8f)));
}

}  // namespace

int MapObject::EdgeHeightAt(float* out, float x, float z, const Vector3& start,
                            const Vector3& end) {
  if (Cross(start, end, x, z) < 0.0f) return 2;
  const float cs = gWorld.cellSize;
  if (!(cs > 0.0f)) return 0;
  const int column = FloorCell(x, cs);
  if (column < std::min(FloorCell(start.x, cs), FloorCell(end.x, cs)) ||
      column > std::max(FloorCell(start.x, cs), FloorCell(end.x, cs)))
    return 0;
  const float left = static_cast<float>(column) * cs, right = left + cs;

  // The piece of the edge inside the column, by the edge's parameter.
  const float dx = end.x - start.x;
  const auto along = [&](float t) {
    return Vector3{start.x + t * dx, start.y + t * (end.y - start.y),
                   start.z + t * (end.z - start.z)};
  };
  // Where the edge meets the column's two vertical lines (no meeting: -1).
  float tLeft = -1.0f, tRight = -1.0f;
  if (dx != 0.0f) {
    tLeft = (left - start.x) / dx;
    tRight = (right - start.x) / dx;
  }
  const bool reachesLeft = tLeft >= 0.0f && tLeft <= 1.0f;
  const bool reachesRight = tRight >= 0.0f && tRight <= 1.0f;
  // The piece's ends: on a vertical line where the edge reaches it, else the
  // edge's own end point, which then lies inside the column.
  const Vector3& lowEnd = start.x <= end.x ? start : end;
  const Vector3& highEnd = start.x <= end.x ? end : start;
  Vector3 pieceLeft = reachesLeft ? along(tLeft) : lowEnd;
  Vector3 pieceRight = reachesRight ? along(tRight) : highEnd;
  if (reachesLeft) pieceLeft.x = left;
  if (reachesRight) pieceRight.x = right;

  // The band lies toward smaller x when the edge runs toward larger z, and
  // toward larger z when it runs toward larger x.
  const bool bandLeft = end.z > start.z;
  const bool bandUp = end.x > start.x;
  const Vector3 rimStart = bandLeft ? pieceLeft : pieceRight;
  const Vector3 centre = bandLeft ? pieceRight : pieceLeft;
  // The centre sits on its vertical line and the edge carries on beyond it.
  const float tFar = bandLeft ? tRight : tLeft;
  const bool edgeGoesOn = tFar > 0.0f && tFar < 1.0f;

  const int rowStart = FloorCell(-rimStart.z, cs), rowCentre = FloorCell(-centre.z, cs);
  const int pointRow = FloorCell(-z, cs);
  if (pointRow < std::min(rowStart, rowCentre) || pointRow > std::max(rowStart, rowCentre))
    return 0;

  // Rim: the rim start, then the band-side line's grid points, one per row
  // line, from the line bounding the rim start's row on the band side to the
  // one bounding the centre's row on that side.
  const int bandColumn = bandLeft ? column : column + 1;
  const int lineStart = rowStart + (bandUp ? 0 : 1), lineEnd = rowCentre + (bandUp ? 0 : 1);
  const auto gridPoint = [&](int c, int line) {
    return Vector3{static_cast<float>(c) * cs, gWorld.GridHeight(c, line),
                   -static_cast<float>(line) * cs};
  };
  const auto inTriangle = [&](const Vector3& a, const Vector3& b, const Vector3& c) {
    if (!Contains(a, b, c, x, z)) return false;
    if (out) *out = PlaneHeight(a, b, c, x, z);
    return true;
  };
  if (inTriangle(centre, rimStart, gridPoint(bandColumn, lineStart))) return 1;
  // The fan's other triangles pair neighbouring grid points of the band-side
  // line. Only those near where the ray from the centre through the point
  // meets that line can hold it, so a long edge costs no more than a short one.
  if (std::fabs(x - centre.x) > 1.0e-6f) {
    const float bandX = static_cast<float>(bandColumn) * cs;
    const float zHit = centre.z + (z - centre.z) * (bandX - centre.x) / (x - centre.x);
    const int hitLine = FloorCell(-zHit, cs);
    const int from = std::max(std::min(lineStart, lineEnd), hitLine - 2);
    const int to = std::min(std::max(lineStart, lineEnd), hitLine + 2);
    for (int line = from; line < to; ++line)
      if (inTriangle(centre, gridPoint(bandColumn, line), gridPoint(bandColumn, line + 1)))
        return 1;
  }
  if (edgeGoesOn &&
      inTriangle(centre, gridPoint(column, lineEnd), gridPoint(column + 1, lineEnd)))
    return 1;
  return 0;
}

int MapObject::StripHeightAt(float* out, float x, float z) const {
  const MapObject* b = gWorld.MapObjectById(next);
  if (next == 0 || !b) return 0;
  const float margin = 2 * gWorld.cellSize + 20;
  const Vector3& pa = position;
  const Vector3& pb = b->position;
  if (x < std::min(pa.x, pb.x) - margin || x > std::max(pa.x, pb.x) + margin ||
      z < std::min(pa.z, pb.z) - margin || z > std::max(pa.z, pb.z) + margin)
    return 0;
  // A segment is a strip only once its end node has a successor.
  const MapObject* e = gWorld.MapObjectById(b->next);
  if (b->next == 0 || !e) return 0;

  Point2 nab;
  if (!SegmentNormal(pa, pb, &nab)) return 0;
  Point2 offsetB{nab.x * kStripHalfWidth, nab.z * kStripHalfWidth};
  Point2 nbe;
  if (SegmentNormal(pb, e->position, &nbe)) offsetB = Mitre(nab, nbe, nab);
  Point2 offsetA{nab.x * kStripHalfWidth, nab.z * kStripHalfWidth};
  Point2 npa;
  if (const MapObject* p = prev ? gWorld.MapObjectById(prev) : nullptr;
      p && SegmentNormal(p->position, pa, &npa))
    offsetA = Mitre(npa, nab, nab);

  const Vector3 a1{pa.x + offsetA.x, pa.y, pa.z + offsetA.z};
  const Vector3 b1{pb.x + offsetB.x, pb.y, pb.z + offsetB.z};
  const Vector3 b2{pb.x - offsetB.x, pb.y, pb.z - offsetB.z};
  const Vector3 a2{pa.x - offsetA.x, pa.y, pa.z - offsetA.z};

  const int first = EdgeHeightAt(out, x, z, a1, b1);
  if (first != 2) return first;
  const int second = EdgeHeightAt(out, x, z, b2, a2);
  if (second != 2) return second;
  if (Cross(b1, b2, x, z) > 0.0f || Cross(a2, a1, x, z) > 0.0f) return 0;
  // Split along a1-b2; the point's half is the one on its side.
  const bool withB1 = (Cross(a1, b2, x, z) >= 0.0f) == (Cross(a1, b2, b1.x, b1.z) >= 0.0f);
  if (out) *out = PlaneHeight(a1, b2, withB1 ? b1 : a2, x, z);
  return 1;
}
