// The terrain point under a screen point: a ray from the eye walked across
// the lines of the terrain's triangle grid through the near window.
#include <algorithm>
#include <cmath>
#include <limits>

#include "frame/shell.h"
#include "world/camera.h"
#include "world/scene_world.h"

namespace {

int Trunc(double v) { return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9)); }

enum Family { kColumn, kRow, kDiagonal };

}  // namespace

int SceneWorld::PickTerrain(int screenX, int screenY, Vector3* out) const {
  if (!gCamera || !out || !(cellSize > 0.0f)) return 1;
  const Camera& camera = *gCamera;
  const double cs = cellSize;
  const int width = gBackBufferWidth, height = gBackBufferHeight;
  const double tanHalf = std::tan(gFieldOfView / 2.0);
  if (width <= 0 || height <= 0 || !(tanHalf > 0.0)) return 1;

  const double focal = width * 0.5 / tanHalf;
  const double mx = screenX - width / 2, my = screenY - height / 2;
  const double p = camera.pitch, yaw = camera.yaw;
  const double v = focal * std::cos(p) - my * std::sin(p);
  const double dir[3] = {mx * std::cos(yaw) - v * std::sin(yaw),
                         -focal * std::sin(p) - my * std::cos(p),
                         mx * std::sin(yaw) + v * std::cos(yaw)};
  const double dirLength = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  const double length = 2.0 * camera.position.y + 200.0 * cs;
  if (!(dirLength > 0.0) || !std::isfinite(length)) return 1;

  const double x0 = camera.eye.x, y0 = camera.eye.y, z0 = camera.eye.z;
  double x1 = x0 + dir[0] * length / dirLength;
  const double y1 = y0 + dir[1] * length / dirLength;
  double z1 = z0 + dir[2] * length / dirLength;
  if (!std::isfinite(x0 + y0 + z0 + x1 + y1 + z1)) return 1;

  // Directions along a grid family are nudged off it.
  const double diagonalGap = (z0 - x0) - (z1 - x1);
  if (std::fabs(x0 - x1) < 0.1) x1 += 0.2;
  if (std::fabs(z0 - z1) < 0.1) z1 += 0.2;
  if (std::fabs(diagonalGap) < 0.1) z1 += 0.2;

  const double slope = (z1 - z0) / (x1 - x0);
  const double intercept = z0 - slope * x0;
  const auto rayHeight = [&](double x) { return y1 + (x - x1) * (y0 - y1) / (x0 - x1); };

  if (Trunc(x0 / cs) == Trunc(x1 / cs) && Trunc(-z0 / cs) == Trunc(-z1 / cs)) {
    const double e0 = y0 - HeightAt(static_cast<float>(x0), static_cast<float>(-z0));
    const double e1 = HeightAt(static_cast<float>(x1), static_cast<float>(-z1)) - y1;
    if (!(std::fabs(e0 + e1) > 0.0)) return 1;  // the ray runs parallel to the ground
    const double hx = x0 + (x1 - x0) * e0 / (e0 + e1);
    out->x = static_cast<float>(hx);
    out->y = static_cast<float>(rayHeight(hx));
    out->z = static_cast<float>(slope * hx + intercept);
    return 0;
  }

  const bool towardLargerX = x1 > x0;
  const int c0 = Trunc(x0 / cs);
  const double zr0 = Trunc(z0 / cs) * cs;
  const double d0 = zr0 - c0 * cs;
  double line[3] = {towardLargerX ? c0 * cs : (c0 + 1) * cs, z1 > z0 ? zr0 - cs : zr0, d0 - cs};
  const double step[3] = {towardLargerX ? cs : -cs, z1 > z0 ? cs : -cs,
                          (z1 - x1) > (z0 - x0) ? cs : -cs};
  // A path that runs along rows or diagonals never crosses that family.
  const bool active[3] = {true, std::fabs(slope) > 1.0e-9, std::fabs(slope - 1.0) > 1.0e-9};
  constexpr double kNever = std::numeric_limits<double>::infinity();
  const auto crossing = [&](int family) {
    if (!active[family]) return towardLargerX ? kNever : -kNever;
    switch (family) {
      case kColumn: return line[kColumn];
      case kRow: return (line[kRow] - intercept) / slope;
      default: return (line[kDiagonal] - intercept) / (slope - 1.0);
    }
  };
  const auto key = [&](double x) { return towardLargerX ? x : -x; };
  const auto nearHeight = [&](int c, int r) {
    Vector3 h{};
    NearHeightAt(c, r, &h);
    return static_cast<double>(h.y);
  };
  // Terrain height where the path crosses a line of the family, between the
  // near-window heights at the ends of the crossed grid edge.
  const auto terrainAt = [&](int family, double x) {
    const double z = slope * x + intercept;
    const int c = Trunc(x / cs);
    if (family == kDiagonal) {
      const int r = Trunc(-z / cs);
      const double a = nearHeight(c, r + 1), b = nearHeight(c + 1, r);
      return a + (b - a) * (x / cs - c);
    }
    const int r = Trunc((-z + 0.01) / cs);
    if (family == kRow) {
      const double a = nearHeight(c, r), b = nearHeight(c + 1, r);
      return a + (b - a) * (x / cs - c);
    }
    const double a = nearHeight(c, r), b = nearHeight(c, r + 1);
    return a + (b - a) * (-z / cs - r);
  };

  // A path close to a family's direction crosses its lines far apart: the
  // line before the start may lie far behind the eye, where the ray is no
  // longer the one that was asked about. Such a line is passed over.
  for (int family = 0; family < 3; ++family)
    for (int n = 0; n < 4 && key(crossing(family)) < key(x0) - 2.0 * cs; ++n)
      line[family] += step[family];

  // Each line of the three families is crossed once: the walk is bounded.
  const double span = std::fabs(x1 - x0) + std::fabs(z1 - z0) + std::fabs((z1 - x1) - (z0 - x0));
  const long maxSteps = static_cast<long>(std::min(span / cs * 2.0 + 16.0, 4.0e6));
  for (long n = 0; n < maxSteps; ++n) {
    int order[3] = {kColumn, kRow, kDiagonal};
    double xs[3] = {crossing(kColumn), crossing(kRow), crossing(kDiagonal)};
    std::sort(order, order + 3, [&](int a, int b) { return key(xs[a]) < key(xs[b]); });
    const int fa = order[0], fb = order[1];
    const double xa = xs[fa], xb = xs[fb];
    if (!std::isfinite(xa) || !std::isfinite(xb)) return 1;
    const double da = rayHeight(xa) - terrainAt(fa, xa);
    const double db = rayHeight(xb) - terrainAt(fb, xb);
    if ((da > 0.0) != (db > 0.0)) {
      const double hx = xa + da * (xb - xa) / (da - db);
      out->x = static_cast<float>(hx);
      out->y = static_cast<float>(rayHeight(hx));
      out->z = static_cast<float>(slope * hx + intercept);
      return 0;
    }
    if (key(xa) > key(x1)) return 1;
    for (int family = 0; family < 3; ++family)
      if (xs[family] == xa) line[family] += step[family];
  }
  return 1;
}
