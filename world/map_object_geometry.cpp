// Strip, hedge and fire-wall geometry of the map objects.
#include "world/map_object_geometry.h"

#include <cmath>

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

}  // namespace

Offset2 StripLeftOffset(const Vector3* before, const Vector3& node, const Vector3* after) {
  float inX = 0, inZ = 0, outX = 0, outZ = 0;
  const bool hasIn = before && Direction(*before, node, &inX, &inZ);
  const bool hasOut = after && Direction(node, *after, &outX, &outZ);
  float nx = inX + outX, nz = inZ + outZ;
  float s = 40.0f;
  const float n2 = nx * nx + nz * nz;
  // One direction only, or a chain turning straight back: a square end.
  if (!(hasIn && hasOut) || !(n2 > 1.0e-4f)) {
    if (hasOut) {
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
                       float cellSize, const TerrainPairs& r, StripSegment* out) {
  out->vertexCount = out->indexCount = out->hedgeVertexCount = out->hedgeIndexCount = 0;
  float dx = 0, dz = 0;
  if (!Direction(a, b, &dx, &dz) || !(cellSize > 0.0f)) return false;
  const float length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.z - a.z) * (b.z - a.z));
  out->repeats = static_cast<float>(Repeats(length));

  const Offset2 la = StripLeftOffset(p, a, &b);
  const Offset2 lb = StripLeftOffset(&a, b, f);
  const auto vertex = [&](const Vector3& at, Offset2 o, float scale, float u, float v) {
    StripVertex s{};
    s.x = at.x + o.x * scale, s.y = at.y, s.z = at.z + o.z * scale;
    s.nx = 0, s.ny = 1, s.nz = 0;
    s.colour = kOpaqueWhite;
    s.u1 = r.u1 + (s.x - r.x) * 20.0f / cellSize;
    s.v1 = r.v1 - (s.z - r.z) * 20.0f / cellSize;
    s.u2 = r.u2 + (s.x - r.x) / (64.0f * cellSize);
    s.v2 = r.v2 - (s.z - r.z) / (64.0f * cellSize);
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
