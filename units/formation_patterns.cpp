// Formation patterns: the four layouts the travelling members fly in and the
// program-wide state that turns their frame and changes pattern and spread.
#include "units/formation_patterns.h"

#include <cmath>
#include <numbers>

#include "platform/sys/random.h"
#include "units/scene_unit.h"
#include "world/terrain_engine.h"

int32_t gPatternCallCount = 0;
int32_t gPatternSpread = 1;
int32_t gPatternShape = 3;
int32_t gPatternCycles = 0;
float gPatternAngleA = 0.0f;
float gPatternAngleB = 0.0f;
float gPatternAngleC = 0.0f;

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kRandScale = 1.0f / static_cast<float>(plat::kRandMax);

// Every tenth call flips the spread, the next one moves to the next pattern;
// after six rounds of the four the spread goes off.
void AdvanceState() {
  const int32_t c = ++gPatternCallCount;
  if (c <= 5) return;
  if (c == 10) gPatternSpread = 1 - gPatternSpread;
  if (c > 10) {
    gPatternCallCount = 1;
    if (++gPatternShape > 3) {
      gPatternShape = 0;
      if (++gPatternCycles > 5) {
        gPatternCycles = 0;
        gPatternSpread = 0;
      }
    }
  }
}

struct Offsets {
  float q, r, w;
};

// Pattern parameters for n members; n > 0.
struct Layout {
  int shape, n, m, h, third;
  float l, k;
};

Layout MakeLayout(int shape, int n) {
  constexpr float s = kPatternSpacing;
  Layout p{shape, n, n / 3, n / 2, 3 * (n / 3), 0.0f, 0.0f};
  if (shape == 3) {
    p.l = 13.0f * s / kTwoPi;
    p.k = kTwoPi / 12.0f;
  } else {
    p.l = static_cast<float>(n + 2) * s / kTwoPi;
    p.k = kTwoPi / static_cast<float>(n);
  }
  return p;
}

Offsets PlaceMember(const Layout& p, int i) {
  constexpr float s = kPatternSpacing;
  const float fi = static_cast<float>(i);
  switch (p.shape) {
    case 0:  // two columns
      if (i <= p.h) return {0.0f, 0.0f, s * fi + 1000.0f};
      return {0.0f, 0.0f, s * static_cast<float>(p.h - i) - 1000.0f};
    case 1: {  // triangle; the n mod 3 leftovers trail behind
      const float m = static_cast<float>(p.m);
      if (i < p.m) return {0.0f, 0.0f, s * fi};
      if (i < 2 * p.m) return {0.0f, 0.866f * s * (fi - m), s * m - 0.5f * s * (fi - m)};
      if (i < p.third)
        return {0.0f, 0.866f * s * static_cast<float>(p.third - i), s * m - 0.5f * s * (fi - m)};
      return {s * static_cast<float>(i - p.third), 0.0f, s * static_cast<float>(p.third - i - 1)};
    }
    case 2: {  // circle
      const float t = kTwoPi - p.k * fi;
      return {0.0f, p.l * std::cos(t), p.l * std::sin(t)};
    }
    default: {  // arcs of five: arc 0 round the aim point, the others round a circle of radius y
      const int x = (p.n + 4) / 5;
      const float y = p.l * (static_cast<float>(x + 2) * 0.6f + 15.0f);
      const float step = kTwoPi / static_cast<float>(x <= 1 ? x : x - 1);
      const int arc = i / 5;
      const float f = kTwoPi - step * static_cast<float>(arc);
      const float u = kTwoPi - p.k * static_cast<float>(i % 5);
      float r = p.l * std::cos(u), w = p.l * std::sin(u);
      if (arc > 0) {
        r += y * std::cos(f);
        w += y * std::sin(f);
      }
      return {0.0f, r, w};
    }
  }
}

}  // namespace

void ResetFormationPatterns() {
  gPatternCallCount = 0;
  gPatternSpread = 1;
  gPatternShape = 3;
  gPatternCycles = 0;
  gPatternAngleA = gPatternAngleB = gPatternAngleC = 0.0f;
}

void ArrangeFormationTargets(float x, float, float z, SceneUnit* const* units, int n) {
  AdvanceState();

  const float v = n > 0 && units && units[0] ? units[0]->speed : 0.0f;
  const bool spread = gPatternSpread != 0;
  const float k = spread ? kRandScale : 0.0f;
  const float e = spread ? gFormationSpreadHeight * kRandScale : kRandScale;
  const float jitter = 2.0f * k * v, half = 16364.0f * jitter;
  const int r1 = plat::Rand(), r2 = plat::Rand(), r3 = plat::Rand();
  const float g = static_cast<float>(r1) * e;
  const float cx = x + static_cast<float>(r2) * jitter - half;
  const float cz = z + static_cast<float>(r3) * jitter - half;

  gPatternAngleA += g * 0.000037f;
  gPatternAngleB += g * 0.00003f;
  if (gPatternAngleA > kTwoPi) gPatternAngleA -= kTwoPi;

  // Nothing to place: the state has moved on, no target is written.
  if (n <= 0 || !units) return;

  const float a = gPatternAngleA, b = gPatternAngleB, c = gPatternAngleC;
  const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  const float cc = std::cos(c), sc = std::sin(c);
  const Vector3 w{ca * cb, sb, sa * cb};
  const Vector3 r{ca * cc, sa * sc - sa * ca * cc, -sa * sa * cc - ca * sc};
  const Vector3 q{w.y * r.z - w.z * r.y, w.z * r.x - w.x * r.z, w.x * r.y - w.y * r.x};

  const Layout layout = MakeLayout(gPatternShape, n);
  for (int i = 0; i < n; ++i) {
    SceneUnit* u = units[i];
    if (!u) continue;
    const Offsets o = PlaceMember(layout, i);
    u->targetPoint = {cx + o.q * q.x + o.r * r.x + o.w * w.x, g + o.q * q.y + o.r * r.y + o.w * w.y,
                      cz + o.q * q.z + o.r * r.z + o.w * w.z};
  }
}
