// Strip, hedge and fire-wall geometry of the map objects.
#include "world/map_object_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr float kTiny = 1.0e-6f;

// Unit direction from a to b in (x, z); false when they share x and z.
bool Direction(const Vector3& a, const Vector3& b, float* dx, float* dz) {
  const float x = b.x - a.x, z = b.z - a.z;
  const float length = std::sqrt(x * x + z * z);
  if (!(length > kTiny)) return false;
  *dx = x / length;
  *dz = z / length;
  return true;
}

// 1 + floor(len / 20), as trunc does it for the non-negative lengths here.
int Repeats(float length) { return 1 - static_cast<int>(-0.05f * length); }

// Fills in the two terrain texture pairs of a vertex from the reference.
void SetTerrainPairs(StripVertex* v, const TerrainPairs& r, float cellSize) {
  v->u1 = r.u1 + (v->x - r.x) * r.detailRepeats / cellSize;
  v->v1 = r.v1 + (v->z - r.z) * r.detailRepeats / cellSize;
  v->u2 = r.u2 + (v->x - r.x) / (64.0f * cellSize);
  v->v2 = r.v2 - (v->z - r.z) / (64.0f * cellSize);
}

int FloorIndex(float v) {
  return static_cast<int>(std::floor(std::clamp(v, -1.0e8f, 1.0e8f)));
}

// How the patch of one edge closes at the segment's far node B, where the
// next segment's patch takes over. `code` is the quadrant (2: toward larger
// x, 1: toward larger z) in which the next segment's left edge leaves B.
struct EdgeClosing {
  bool atEnd = false;  // B is the walk's end (left edge), else its start (right edge)
  int code = 0;
  float dirX = 0, dirZ = 0;  // the segment's direction, A toward B
};

// The ground patch along one long edge, walked from vertex s to vertex e
// with the outside of the strip on the walk's left, (-uz, ux). Column by
// column the part of each crossed cell between the edge and the outer grid
// line is fanned out; a column whose corners are not at hand is left out.
// At B the patch either gives up the fan triangle the next segment's patch
// covers (the chain turns toward this edge's outside) or adds one across the
// gap the turn opens (it turns away). Stops short, never past the room.
class EdgePatch {
 public:
  EdgePatch(StripSegment* out, float cellSize, const TerrainPairs& r, const GridCornerLookup& corner)
      : out_(out), cs_(cellSize), r_(r), corner_(corner) {}

  void Walk(int s, int e, const EdgeClosing& closing) {
    const StripVertex S = out_->vertices[s], E = out_->vertices[e];
    float dx = E.x - S.x;
    if (dx == 0.0f) dx = 0.00001f;
    const float kz = (E.z - S.z) / dx, ky = (E.y - S.y) / dx;
    const bool towardLargerX = E.x > S.x, towardLargerZ = E.z > S.z;
    // The outer column line, and the outer row boundary of a cell.
    const bool outerIsLeftLine = towardLargerZ;
    const bool outerIsSmallerZ = !towardLargerX;
    const int firstColumn = FloorIndex(S.x / cs_), lastColumn = FloorIndex(E.x / cs_);
    const int step = lastColumn >= firstColumn ? 1 : -1;

    // The closing rule at B, by the quadrant of this edge's outside.
    const int ownCode = (towardLargerZ ? 0 : 2) + (towardLargerX ? 1 : 0);
    bool dropAtB = closing.code == ownCode;
    bool addAtB = closing.code == 3 - ownCode;
    const bool oneCell =
        firstColumn == lastColumn && FloorIndex(-S.z / cs_) == FloorIndex(-E.z / cs_);
    if (closing.atEnd && oneCell) dropAtB = addAtB = false;  // a single triangle S, corner, B
    if (!closing.atEnd && !towardLargerX && towardLargerZ) dropAtB = false;
    const int b = closing.atEnd ? e : s;

    int entry = s, lastCorner = -1;
    for (int column = firstColumn;; column += step) {
      const bool last = column == lastColumn;
      const bool columnOfB = closing.atEnd ? last : column == firstColumn;
      int exit = e;
      if (!last) {
        const float x = static_cast<float>(towardLargerX ? column + 1 : column) * cs_;
        exit = NewVertex(x, S.y + ky * (x - S.x), S.z + kz * (x - S.x));
        if (exit < 0) return;
      }
      const StripVertex& in = out_->vertices[entry];
      const StripVertex& to = out_->vertices[exit];
      const int entryRow = FloorIndex(-in.z / cs_), exitRow = FloorIndex(-to.z / cs_);
      const int rowStep = exitRow >= entryRow ? 1 : -1;
      const int cornerColumn = outerIsLeftLine ? column : column + 1;
      const int firstCorner = out_->vertexCount;
      for (int row = entryRow;; row += rowStep) {
        if (!CopyCorner(cornerColumn, outerIsSmallerZ ? row + 1 : row)) {
          out_->vertexCount = firstCorner;  // this column stays uncovered
          break;
        }
        if (row == exitRow) break;
      }
      const int cornerEnd = out_->vertexCount;
      if (cornerEnd > firstCorner) {
        if (lastCorner >= 0) Triangle(lastCorner, firstCorner, entry);
        // Fan around the end that is not on the outer line.
        const bool exitOnOuterLine = !last && (towardLargerX != outerIsLeftLine);
        const int centre = exitOnOuterLine ? entry : exit;
        // The outer corner of B's own cell.
        const int nearB = closing.atEnd ? cornerEnd - 1 : firstCorner;
        const bool skipAtB = columnOfB && dropAtB && centre == b;
        int previous = centre == entry ? -1 : entry;
        for (int k = firstCorner; k <= cornerEnd; ++k) {
          const int point = k < cornerEnd ? k : (centre == exit ? -1 : exit);
          if (point < 0) break;
          if (previous >= 0 && !(skipAtB && (previous == nearB || point == nearB)))
            Triangle(centre, previous, point);
          previous = point;
        }
        if (columnOfB && addAtB) {
          const int row = closing.atEnd ? exitRow : entryRow;
          CloseGap(column, row, cornerColumn, outerIsSmallerZ ? row + 1 : row, nearB, b, closing);
        }
        lastCorner = cornerEnd - 1;
      } else {
        lastCorner = -1;
      }
      if (last || full_) return;
      entry = exit;
    }
  }

 private:
  // The turn away from this edge opens a gap beyond B in B's cell: the cell
  // corner next to the outer one (gridColumn, gridRow) that lies further
  // along the segment closes it with one triangle.
  void CloseGap(int column, int row, int gridColumn, int gridRow, int outer, int b,
                const EdgeClosing& closing) {
    const int otherColumn = gridColumn == column ? column + 1 : column;
    const int otherRow = gridRow == row ? row + 1 : row;
    // Grid rows run toward -z.
    const float acrossColumn = static_cast<float>(otherColumn - gridColumn) * closing.dirX;
    const float acrossRow = -static_cast<float>(otherRow - gridRow) * closing.dirZ;
    const bool byColumn = acrossColumn > acrossRow;
    const int added = out_->vertexCount;
    if (!CopyCorner(byColumn ? otherColumn : gridColumn, byColumn ? gridRow : otherRow)) return;
    Triangle(added, outer, b);
  }

  int NewVertex(float x, float y, float z) {
    if (out_->vertexCount >= StripSegment::kVertexRoom) return full_ = true, -1;
    StripVertex v{};
    v.x = x, v.y = y, v.z = z;
    v.ny = 1.0f;
    v.colour = kOpaqueWhite;
    SetTerrainPairs(&v, r_, cs_);
    out_->vertices[out_->vertexCount] = v;
    return out_->vertexCount++;
  }
  bool CopyCorner(int column, int row) {
    if (out_->vertexCount >= StripSegment::kVertexRoom) return full_ = true, false;
    StripVertex v{};
    if (!corner_(column, row, &v)) return false;
    // A grid point whose normal was never worked out has none: lit as flat
    // ground, like the strip's own vertices.
    if (!(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz > 1.0e-12f)) v.nx = 0, v.ny = 1, v.nz = 0;
    SetTerrainPairs(&v, r_, cs_);
    out_->vertices[out_->vertexCount++] = v;
    return true;
  }
  // One triangle, wound to face up (clockwise seen from above).
  void Triangle(int a, int b, int c) {
    if (out_->indexCount + 3 > StripSegment::kIndexRoom) {
      full_ = true;
      return;
    }
    const StripVertex &va = out_->vertices[a], &vb = out_->vertices[b], &vc = out_->vertices[c];
    const float cross = (vb.x - va.x) * (vc.z - va.z) - (vb.z - va.z) * (vc.x - va.x);
    if (cross > 0.0f) std::swap(b, c);
    out_->indices[out_->indexCount++] = static_cast<uint16_t>(a);
    out_->indices[out_->indexCount++] = static_cast<uint16_t>(b);
    out_->indices[out_->indexCount++] = static_cast<uint16_t>(c);
  }

  StripSegment* out_;
  float cs_;
  const TerrainPairs& r_;
  const GridCornerLookup& corner_;
  bool full_ = false;
};

}  // namespace

Offset2 StripLeftOffset(const Vector3* before, const Vector3& node, const Vector3* after,
                        StripEnd end) {
  float inX = 0, inZ = 0, outX = 0, outZ = 0;
  const bool hasIn = before && Direction(*before, node, &inX, &inZ);
  const bool hasOut = after && Direction(node, *after, &outX, &outZ);
  float nx = inX + outX, nz = inZ + outZ;
  float s = 40.0f;
  const float n2 = nx * nx + nz * nz;
  // One direction only, or a chain turning straight back: a square end, for
  // a hairpin square to the segment's own direction.
  if (!(hasIn && hasOut) || !(n2 > 1.0e-4f)) {
    const bool own = hasIn && hasOut;
    if (own ? end == StripEnd::kLeaving : hasOut) {
      nx = outX, nz = outZ;
    } else if (hasIn) {
      nx = inX, nz = inZ;
    } else {
      return {0.0f, 0.0f};
    }
    s = 20.0f;
  } else {
    s = 40.0f / n2;
  }
  return {-nz * s, nx * s};
}

void AppendHedge(const Vector3& s, const Vector3& e, StripSegment* out) {
  const float ex = e.x - s.x, ey = e.y - s.y, ez = e.z - s.z;
  const float len = std::sqrt(ex * ex + ez * ez);
  if (!(len > kTiny)) return;
  const int n = Repeats(len);
  const float wx = 5.0f * ex / len, wz = 5.0f * ez / len;
  const auto quad = [out](const Vector3& a, const Vector3& b, float ua, float ub) {
    if (out->hedgeVertexCount + 4 > 4 * StripSegment::kHedgeQuadRoom) return false;
    HedgeVertex* v = out->hedgeVertices + out->hedgeVertexCount;
    v[0] = {a.x, a.y, a.z, kOpaqueWhite, ua, 1.0f};
    v[1] = {b.x, b.y, b.z, kOpaqueWhite, ub, 1.0f};
    v[2] = {a.x, a.y + 10.0f, a.z, kOpaqueWhite, ua, 0.0f};
    v[3] = {b.x, b.y + 10.0f, b.z, kOpaqueWhite, ub, 0.0f};
    const auto base = static_cast<uint16_t>(out->hedgeVertexCount);
    // Both windings, so the hedge shows from either side.
    static constexpr uint16_t kQuad[12] = {0, 2, 3, 0, 3, 1, 0, 3, 2, 0, 1, 3};
    for (uint16_t k : kQuad)
      out->hedgeIndices[out->hedgeIndexCount++] = static_cast<uint16_t>(base + k);
    out->hedgeVertexCount += 4;
    return true;
  };
  if (!quad(s, e, 0.0f, static_cast<float>(n))) return;
  for (int k = 2; k < n - 1; k += 2) {
    const float t = (static_cast<float>(k) + 0.5f) / static_cast<float>(n);
    const Vector3 p{s.x + ex * t, s.y + ey * t, s.z + ez * t};
    if (!quad({p.x - wz, p.y, p.z + wx}, {p.x + wz, p.y, p.z - wx}, 0.0f, 1.0f)) return;
  }
}

bool BuildStripSegment(const Vector3* p, const Vector3& a, const Vector3& b, const Vector3* f,
                       float cellSize, const TerrainPairs& r, StripSegment* out,
                       const GridCornerLookup* corners, const Vector3* afterF) {
  out->vertexCount = out->indexCount = out->hedgeVertexCount = out->hedgeIndexCount = 0;
  float dx = 0, dz = 0;
  if (!Direction(a, b, &dx, &dz) || !(cellSize > 0.0f)) return false;
  const float length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.z - a.z) * (b.z - a.z));
  out->repeats = static_cast<float>(Repeats(length));

  const Offset2 la = StripLeftOffset(p, a, &b, StripEnd::kLeaving);
  const Offset2 lb = StripLeftOffset(&a, b, f, StripEnd::kArriving);
  const auto vertex = [&](const Vector3& at, Offset2 o, float scale, float u, float v) {
    StripVertex s{};
    s.x = at.x + o.x * scale, s.y = at.y, s.z = at.z + o.z * scale;
    s.nx = 0, s.ny = 1, s.nz = 0;
    s.colour = kOpaqueWhite;
    SetTerrainPairs(&s, r, cellSize);
    s.u3 = u, s.v3 = v;
    out->vertices[out->vertexCount++] = s;
  };
  static constexpr float kScale[4] = {1.0f, 0.5f, -0.5f, -1.0f};
  static constexpr float kV[4] = {0.0f, 0.25f, 0.75f, 1.0f};
  for (int i = 0; i < 4; ++i) vertex(a, la, kScale[i], 0.0f, kV[i]);
  for (int i = 0; i < 4; ++i) vertex(b, lb, kScale[i], out->repeats, kV[i]);
  // Middle band first: the ground pass skips it and draws from index 6 on.
  static constexpr uint16_t kBands[StripSegment::kCrossIndices] = {1, 5, 6, 1, 6, 2, 0, 4, 5,
                                                      0, 5, 1, 2, 6, 7, 2, 7, 3};
  for (uint16_t k : kBands) out->indices[out->indexCount++] = k;
  if (corners && *corners) {
    // Where the next segment's left edge heads from B, when it runs on.
    EdgeClosing left;
    if (f && afterF) {
      const Offset2 lf = StripLeftOffset(&b, *f, afterF, StripEnd::kArriving);
      const StripVertex& lb4 = out->vertices[4];
      left.code = (f->x + lf.x > lb4.x ? 2 : 0) + (f->z + lf.z > lb4.z ? 1 : 0);
    }
    left.dirX = dx, left.dirZ = dz;
    EdgeClosing right = left;
    left.atEnd = true;
    EdgePatch(out, cellSize, r, *corners).Walk(0, 4, left);
    EdgePatch(out, cellSize, r, *corners).Walk(7, 3, right);
  }

  const auto corner = [out](int i) {
    const StripVertex& v = out->vertices[i];
    return Vector3{v.x, v.y, v.z};
  };
  AppendHedge(corner(0), corner(4), out);
  AppendHedge(corner(7), corner(3), out);
  return true;
}

void BuildFireWall(const Vector3& n, const Vector3* prev, const Vector3* next,
                   const HeightFunction& heightAt, FireWall* out) {
  out->vertexCount = out->indexCount = 0;
  if (!prev && !next) return;
  float u = 0.0f;
  const auto pair = [&](float x, float z, float y) {
    if (out->vertexCount + 2 > FireWall::kVertexRoom) return;
    out->vertices[out->vertexCount++] = {x - n.x, y, z - n.z, 0, 1, 0, u, 0.95f};
    out->vertices[out->vertexCount++] = {x - n.x, y + FireWall::kHeight, z - n.z, 0, 1, 0, u, 0.05f};
    u += 1.0f;
  };
  // Steps from (x, z) toward (tx, tz) while more than 1.5 steps remain.
  const auto walk = [&](float x, float z, float tx, float tz) {
    const float ddx = tx - x, ddz = tz - z;
    const float total = std::sqrt(ddx * ddx + ddz * ddz);
    if (!(total > kTiny)) return;
    const float ux = ddx / total, uz = ddz / total;
    float left = total;
    while (left > 30.75f && out->vertexCount <= FireWall::kVertexCap) {
      x += ux * FireWall::kStep, z += uz * FireWall::kStep;
      left -= FireWall::kStep;
      pair(x, z, heightAt(x, z));
    }
  };
  if (prev) {
    const float mx = (prev->x + n.x) * 0.5f, mz = (prev->z + n.z) * 0.5f;
    pair(mx, mz, heightAt(mx, mz));
    walk(mx, mz, n.x, n.z);
  }
  pair(n.x, n.z, n.y);
  if (next) {
    const float ex = (n.x + next->x) * 0.5f, ez = (n.z + next->z) * 0.5f;
    walk(n.x, n.z, ex, ez);
    pair(ex, ez, heightAt(ex, ez));
  }
  for (int a = 0; a < out->vertexCount - 2; a += 2) {
    const uint16_t q[12] = {0, 1, 2, 1, 3, 2, 0, 2, 1, 1, 2, 3};
    for (uint16_t k : q) out->indices[out->indexCount++] = static_cast<uint16_t>(a + k);
  }
}

int AdvanceFireClock(float* clock, float dt, float x, float z) {
  *clock += dt;
  if (*clock > 10.0f) {
    const float s = x + z;
    *clock = (s - 100.0f * std::trunc(s * 0.01f)) * 0.01f + 1.0f;
  }
  const int frame = static_cast<int>(*clock * 10.0f) % 16;
  return frame < 0 ? frame + 16 : frame;
}

bool IsPickCandidate(float minX, float maxX, float minY, float maxY, int cx, int cy) {
  const float x0 = std::floor(minX), x1 = std::ceil(maxX);
  const float y0 = std::floor(minY), y1 = std::ceil(maxY);
  // Written as "inside" so NaN extents never pick.
  if (!(x0 <= 1900.0f && x1 >= 0.0f && y0 <= 1900.0f && y1 >= 0.0f)) return false;
  const float x = static_cast<float>(cx), y = static_cast<float>(cy);
  return x0 + 5.0f < x && x < x1 - 5.0f && y0 + 5.0f < y && y < y1 - 5.0f;
}

bool NearWindowCorner(const SceneWorld& world, int column, int row, StripVertex* out) {
  const auto inside = [&world](int c, int r) {
    const int i = c - world.nearOriginCol, j = r - world.nearOriginRow;
    return i >= 0 && j >= 0 && i < world.nearCols && j < world.nearRows;
  };
  if (!inside(column, row)) return false;
  const NearVertex* v = world.NearVertexAt(column, row);
  if (!v) return false;
  out->x = v->x, out->y = v->y, out->z = v->z;
  out->nx = v->nx, out->ny = v->ny, out->nz = v->nz;
  out->colour = v->colour;
  if (out->nx * out->nx + out->ny * out->ny + out->nz * out->nz > 1.0e-12f) return true;
  // Central differences, one-sided at the window's edge: x grows with the
  // column, z falls with the row.
  const auto height = [&](int c, int r) {
    return inside(c, r) ? world.NearVertexAt(c, r)->y : v->y;
  };
  const int cl = inside(column - 1, row) ? column - 1 : column;
  const int cr = inside(column + 1, row) ? column + 1 : column;
  const int ru = inside(column, row - 1) ? row - 1 : row;
  const int rd = inside(column, row + 1) ? row + 1 : row;
  const float s = world.cellSize;
  if (!(s > 0.0f) || cl == cr || ru == rd) return true;  // the patch lights it as flat ground
  const float dydx = (height(cr, row) - height(cl, row)) / (static_cast<float>(cr - cl) * s);
  const float dydz = (height(column, rd) - height(column, ru)) / (-static_cast<float>(rd - ru) * s);
  const float length = std::sqrt(dydx * dydx + 1.0f + dydz * dydz);
  if (!std::isfinite(length)) return true;
  out->nx = -dydx / length, out->ny = 1.0f / length, out->nz = -dydz / length;
  return true;
}
