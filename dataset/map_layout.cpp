// The map objects of the default terrain: two roads across the land from
// west to east, one from north to south, a path, a rail line and a few fire
// walls by the roads. The lines find their way through the lowland and
// cross water where it is narrow. Nodes sit a cell apart, ride a little
// above the ground (the strip between two nodes is flat, the ground is not)
// and cross water at bridge height.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <queue>

#include "dataset/textures.h"

namespace dataset {
namespace {

constexpr int kRoad = 3, kPath = 4, kRail = 5, kFire = 6, kPuffRing = 7;
constexpr float kClearance = 1.5f;   // the road bed lies this much below the strip
constexpr float kBridgeDeck = 14.0f;  // least height over water

struct Node {
  int kind;
  float x, y, z;
  int prev, next;
};

// The heights as the program holds them: water cells (code 0) and the
// shore rules that level a flat cell closed in by flat cells.
class Ground {
 public:
  Ground(const std::vector<uint16_t>& codes, int w, int h, float cellSize, float scale)
      : w_(w), h_(h), cs_(cellSize), scale_(scale), codes_(codes) {
    std::vector<uint8_t> flat(codes_.size());
    const auto at = [&](int c, int r) { return codes_[size_t(r) * w + c]; };
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        flat[size_t(r) * w + c] = at(c, r) == 0 || (c < w - 1 && at(c + 1, r) == 0) ||
                                  (r < h - 1 && at(c, r + 1) == 0) ||
                                  (c < w - 1 && r < h - 1 && at(c + 1, r + 1) == 0);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const size_t i = size_t(r) * w + c;
        if (!flat[i] || codes_[i] == 0) continue;
        const size_t left = c > 0 ? i - 1 : i, up = r > 0 ? i - w : i;
        const size_t upLeft = c > 0 && r > 0 ? i - w - 1 : (r > 0 ? up : left);
        if (flat[left] && flat[up] && flat[upLeft]) codes_[i] = 0;
      }
  }

  // The terrain triangles' height at world (x, z), as the program's query.
  float HeightAt(float x, float z) const {
    const float d = -z;
    int c = static_cast<int>(std::floor(x / cs_)), r = static_cast<int>(std::floor(d / cs_));
    const float fx = x - c * cs_, dz = d - r * cs_;
    const auto hgt = [&](int cc, int rr) {
      if (cc < 0 || rr < 0 || cc >= w_ || rr >= h_) return 0.0f;
      return codes_[size_t(rr) * w_ + cc] * scale_;
    };
    const float h00 = hgt(c, r), h10 = hgt(c + 1, r), h01 = hgt(c, r + 1), h11 = hgt(c + 1, r + 1);
    if ((c ^ r) & 1) {
      if (cs_ - dz >= fx) return h00 + (h10 - h00) * fx / cs_ + (h01 - h00) * dz / cs_;
      return h01 + (h11 - h01) * fx / cs_ + (h10 - h11) * (cs_ - dz) / cs_;
    }
    if (dz <= fx) return h00 + (h10 - h00) * fx / cs_ + (h11 - h10) * dz / cs_;
    return h00 + (h01 - h00) * dz / cs_ + (h11 - h01) * fx / cs_;
  }
  bool Water(float x, float z) const { return HeightAt(x, z) < 0.5f; }
  float CellSize() const { return cs_; }
  int Columns() const { return w_; }
  int Rows() const { return h_; }
  // Height of grid point (c, r) in world units; code 0 is water.
  float PointHeight(int c, int r) const { return codes_[size_t(r) * w_ + c] * scale_; }

 private:
  int w_, h_;
  float cs_, scale_;
  std::vector<uint16_t> codes_;
};

struct Point {
  float x, z;
};

// Ground above this is the program's high ground, drawn as rock; the verges
// beside a line are drawn with the lowland's colours, so lines keep below it.
constexpr float kHighGround = 1800.0f;

// The cheapest way over the grid points from a to b (world points): every
// step costs its length, more on slopes, much more over water (so lines
// cross rivers and lakes where they are narrow) and prohibitively much on
// high ground. Returns world points a grid point apart.
std::vector<Point> Route(const Ground& g, Point a, Point b) {
  const int w = g.Columns(), h = g.Rows();
  const float cs = g.CellSize();
  const auto cellOf = [&](Point p) {
    const int c = std::clamp(static_cast<int>(std::lround(p.x / cs)), 0, w - 1);
    const int r = std::clamp(static_cast<int>(std::lround(-p.z / cs)), 0, h - 1);
    return r * w + c;
  };
  const int from = cellOf(a), to = cellOf(b);
  std::vector<float> cost(size_t(w) * h, INFINITY);
  std::vector<int> back(size_t(w) * h, -1);
  using Entry = std::pair<float, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  cost[from] = 0.0f;
  open.push({0.0f, from});
  while (!open.empty()) {
    const auto [c0, at] = open.top();
    open.pop();
    if (at == to) break;
    if (c0 > cost[at]) continue;
    const int c = at % w, r = at / w;
    const float here = g.PointHeight(c, r);
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        const int nc = c + dc, nr = r + dr;
        if ((dc == 0 && dr == 0) || nc < 0 || nr < 0 || nc >= w || nr >= h) continue;
        const float there = g.PointHeight(nc, nr);
        const float length = (dc != 0 && dr != 0) ? 1.4142f : 1.0f;
        float step = length * (1.0f + std::fabs(there - here) / 40.0f);
        if (there == 0.0f) step += 6.0f * length;
        if (there > kHighGround) step += 1000.0f;
        const int next = nr * w + nc;
        if (c0 + step < cost[next]) {
          cost[next] = c0 + step;
          back[next] = at;
          open.push({cost[next], next});
        }
      }
  }
  std::vector<Point> path;
  for (int at = to; at >= 0; at = at == from ? -1 : back[at])
    path.push_back({(at % w) * cs, -(at / w) * cs});
  std::reverse(path.begin(), path.end());
  return path;
}

// Control points for a line through the given world points: the routes
// between them thinned to every `keep`th grid point, so the line bends
// gently instead of in grid steps.
std::vector<Point> RoutedControl(const Ground& g, const std::vector<Point>& through, int keep) {
  std::vector<Point> control;
  for (size_t k = 0; k + 1 < through.size(); ++k) {
    const std::vector<Point> leg = Route(g, through[k], through[k + 1]);
    for (size_t i = 0; i + 1 < leg.size(); i += keep) control.push_back(leg[i]);
  }
  control.push_back(through.back());
  return control;
}

// A chain along the control points (world x, z), a node every `spacing`
// units, swaying gently sideways so the lines do not look ruled.
std::vector<Point> Densify(const std::vector<Point>& control, float spacing, float sway,
                           float phase) {
  std::vector<Point> out;
  float travelled = 0.0f;
  for (size_t k = 0; k + 1 < control.size(); ++k) {
    const Point a = control[k], b = control[k + 1];
    const float len = std::hypot(b.x - a.x, b.z - a.z);
    const int n = std::max(1, static_cast<int>(len / spacing));
    const float nx = -(b.z - a.z) / len, nz = (b.x - a.x) / len;
    for (int i = 0; i < n; ++i) {
      const float t = static_cast<float>(i) / n;
      const float s = sway * std::sin((travelled + t * len) / 9000.0f + phase);
      out.push_back({a.x + (b.x - a.x) * t + nx * s, a.z + (b.z - a.z) * t + nz * s});
    }
    travelled += len;
  }
  out.push_back(control.back());
  return out;
}

// Heights for the nodes of one chain: the ground smoothed along the chain
// (the ground is then graded to them, see Grade), bridges over water.
std::vector<float> ChainHeights(const std::vector<Point>& p, const Ground& g) {
  const size_t n = p.size();
  std::vector<float> ground(n), y(n);
  std::vector<bool> water(n);
  for (size_t i = 0; i < n; ++i) {
    water[i] = g.Water(p[i].x, p[i].z);
    ground[i] = g.HeightAt(p[i].x, p[i].z);
  }
  for (size_t i = 0; i < n; ++i) {
    float sum = 0.0f;
    int count = 0;
    for (size_t k = i >= 2 ? i - 2 : 0; k <= std::min(n - 1, i + 2); ++k)
      if (!water[k]) sum += ground[k], ++count;
    y[i] = (count ? sum / static_cast<float>(count) : 0.0f) + kClearance;
  }
  // Water runs: a deck from bank to bank, never lower than kBridgeDeck.
  for (size_t i = 0; i < n;) {
    if (!water[i]) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < n && water[j]) ++j;
    const float from = i > 0 ? y[i - 1] : kBridgeDeck, to = j < n ? y[j] : kBridgeDeck;
    for (size_t k = i; k < j; ++k) {
      const float t = static_cast<float>(k - i + 1) / static_cast<float>(j - i + 1);
      y[k] = std::max(from + (to - from) * t, kBridgeDeck);
    }
    i = j;
  }
  return y;
}

class Layout {
 public:
  explicit Layout(const Ground& g) : g_(g) {}

  void Chain(int kind, const std::vector<Point>& points, const std::vector<float>* heights) {
    const int first = static_cast<int>(nodes_.size()) + 1;
    for (size_t i = 0; i < points.size(); ++i) {
      const int id = first + static_cast<int>(i);
      const float y = heights ? (*heights)[i] : g_.HeightAt(points[i].x, points[i].z);
      nodes_.push_back({kind, points[i].x, y, points[i].z, i == 0 ? 0 : id - 1,
                        i + 1 == points.size() ? 0 : id + 1});
    }
  }
  std::vector<Point> Line(int kind, const std::vector<Point>& control, float sway, float phase) {
    const std::vector<Point> points =
        Densify(RoutedControl(g_, control, 6), g_.CellSize(), sway, phase);
    const std::vector<float> heights = ChainHeights(points, g_);
    Chain(kind, points, &heights);
    for (size_t i = 0; i + 1 < points.size(); ++i)
      beds_.push_back({points[i], points[i + 1], heights[i] - kClearance, heights[i + 1] - kClearance});
    return points;
  }

  // The road bed: land grid points within a cell of a line take the line's
  // height just below its strip, fading back to the ground over the next
  // cell, so strip and ground meet.
  void Grade(std::vector<uint16_t>& codes, int w, int h, float scale) const {
    const float cs = g_.CellSize();
    std::vector<float> weight(codes.size(), 0.0f), target(codes.size(), 0.0f);
    for (const Bed& b : beds_) {
      const int c0 = std::max(0, static_cast<int>(std::min(b.a.x, b.b.x) / cs) - 2);
      const int c1 = std::min(w - 1, static_cast<int>(std::max(b.a.x, b.b.x) / cs) + 3);
      const int r0 = std::max(0, static_cast<int>(std::min(-b.a.z, -b.b.z) / cs) - 2);
      const int r1 = std::min(h - 1, static_cast<int>(std::max(-b.a.z, -b.b.z) / cs) + 3);
      const float dx = b.b.x - b.a.x, dz = b.b.z - b.a.z, len2 = dx * dx + dz * dz;
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
          const float x = c * cs, z = -r * cs;
          const float t = len2 > 0 ? std::clamp(((x - b.a.x) * dx + (z - b.a.z) * dz) / len2, 0.0f, 1.0f) : 0.0f;
          const float d = std::hypot(b.a.x + dx * t - x, b.a.z + dz * t - z);
          const float wgt = std::clamp((2.0f * cs - d) / cs, 0.0f, 1.0f);
          const size_t i = size_t(r) * w + c;
          if (wgt > weight[i]) weight[i] = wgt, target[i] = b.ya + (b.yb - b.ya) * t;
        }
    }
    for (size_t i = 0; i < codes.size(); ++i) {
      if (codes[i] == 0 || weight[i] <= 0.0f) continue;  // water stays water
      const float graded = codes[i] + (target[i] / scale - codes[i]) * weight[i];
      codes[i] = static_cast<uint16_t>(std::clamp(std::lround(graded), 1L, 0xFFFFL));
    }
  }
  // A short fire wall beside a point of a line, with smoke rising over it.
  void FireWall(Point at, float angle) {
    std::vector<Point> points;
    for (int i = 0; i < 5; ++i)
      points.push_back({at.x + std::cos(angle) * 45.0f * i, at.z + std::sin(angle) * 45.0f * i});
    Chain(kFire, points, nullptr);
    const Point mid = points[2];
    nodes_.push_back({kPuffRing, mid.x, g_.HeightAt(mid.x, mid.z) + 20.0f, mid.z,
                      static_cast<int>(mid.x / g_.CellSize()),
                      static_cast<int>(-mid.z / g_.CellSize())});
  }

  std::vector<uint8_t> Encode() const {
    std::vector<uint8_t> b;
    const auto put = [&b](uint32_t v) {
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const auto putF = [&put](float f) {
      uint32_t v;
      std::memcpy(&v, &f, 4);
      put(v);
    };
    put(static_cast<uint32_t>(nodes_.size()));
    for (size_t i = 0; i < nodes_.size(); ++i) {
      const Node& n = nodes_[i];
      put(0);  // class word
      put(static_cast<uint32_t>(i + 1));
      put(static_cast<uint32_t>(n.kind));
      putF(0.0f);  // fire clock
      putF(0.0f);  // rotation
      putF(n.x), putF(n.y), putF(n.z);
      put(static_cast<uint32_t>(n.kind == kPuffRing ? 0 : n.prev));
      put(static_cast<uint32_t>(n.next));
    }
    return b;
  }

 private:
  struct Bed {
    Point a, b;
    float ya, yb;
  };
  const Ground& g_;
  std::vector<Node> nodes_;
  std::vector<Bed> beds_;
};

}  // namespace

std::vector<uint8_t> LayOutMapObjects(std::vector<uint16_t>& codes, int w, int h,
                                      float cellSize, float heightScale) {
  const Ground ground(codes, w, h, cellSize, heightScale);
  Layout layout(ground);
  // Grid fractions to world points (rows run toward -z).
  const auto at = [&](float fc, float fr) { return Point{fc * w * cellSize, -fr * h * cellSize}; };
  const std::vector<Point> north =
      layout.Line(kRoad, {at(0.03f, 0.30f), at(0.35f, 0.26f), at(0.65f, 0.34f), at(0.88f, 0.30f)},
                  150.0f, 0.0f);
  const std::vector<Point> south =
      layout.Line(kRoad, {at(0.03f, 0.72f), at(0.40f, 0.68f), at(0.70f, 0.75f), at(0.90f, 0.70f)},
                  150.0f, 1.7f);
  const std::vector<Point> cross =
      layout.Line(kRoad, {at(0.50f, 0.03f), at(0.46f, 0.40f), at(0.54f, 0.65f), at(0.50f, 0.97f)},
                  150.0f, 0.6f);
  layout.Line(kPath, {at(0.20f, 0.32f), at(0.24f, 0.50f), at(0.18f, 0.70f)}, 100.0f, 2.2f);
  layout.Line(kRail, {at(0.03f, 0.22f), at(0.50f, 0.50f), at(0.97f, 0.92f)}, 100.0f, 0.3f);
  // Fire walls beside the roads, clear of their strips, on dry land.
  const struct {
    const std::vector<Point>* road;
    float along, side;
  } fires[] = {{&north, 0.25f, 1.0f}, {&north, 0.55f, -1.0f}, {&north, 0.8f, 1.0f},
               {&south, 0.3f, -1.0f}, {&south, 0.75f, 1.0f},  {&cross, 0.5f, -1.0f}};
  for (const auto& f : fires) {
    const std::vector<Point>& road = *f.road;
    size_t i = static_cast<size_t>(f.along * static_cast<float>(road.size() - 1));
    while (i + 1 < road.size() && ground.Water(road[i].x, road[i].z)) ++i;
    const Point a = road[i], b = road[std::min(i + 1, road.size() - 1)];
    const float len = std::max(std::hypot(b.x - a.x, b.z - a.z), 1.0f);
    // Along the road, on its left or its right.
    const float side = f.side;
    layout.FireWall({a.x - side * (b.z - a.z) / len * 120.0f, a.z + side * (b.x - a.x) / len * 120.0f},
                    std::atan2(b.z - a.z, b.x - a.x));
  }
  layout.Grade(codes, w, h, heightScale);
  return layout.Encode();
}

}  // namespace dataset
