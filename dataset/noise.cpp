/*
 * Seeded gradient noise that can tile: lattice corners are hashed to directions, At blends their
 * contributions, and Fractal and Ridged sum octaves of At. Equal seeds and coordinates give equal
 * values.
 */
#include <cmath>

#include "dataset/picture.h"

namespace dataset {
namespace {

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

float Fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

int Wrap(int v, int period) {
  // A period of 0 or less means no repeat. The remainder keeps the sign of v, so -1 with period 4
  // gives -1 and is lifted to 3.
  if (period <= 0) return v;
  int m = v % period;
  return m < 0 ? m + period : m;
}

}  // namespace

Noise::Noise(uint32_t seed) : seed_(seed) {}

float Noise::Gradient(int ix, int iy, float dx, float dy) const {
  float angle = (Hash(static_cast<uint32_t>(ix), static_cast<uint32_t>(iy), seed_) & 0xFFFF) *
                (6.2831853f / 65536.0f);
  return std::cos(angle) * dx + std::sin(angle) * dy;
}

float Noise::At(float x, float y, int period) const {
  int x0 = static_cast<int>(std::floor(x));
  int y0 = static_cast<int>(std::floor(y));
  float fx = x - x0, fy = y - y0;
  int xa = Wrap(x0, period), xb = Wrap(x0 + 1, period);
  int ya = Wrap(y0, period), yb = Wrap(y0 + 1, period);
  float n00 = Gradient(xa, ya, fx, fy);
  float n10 = Gradient(xb, ya, fx - 1, fy);
  float n01 = Gradient(xa, yb, fx, fy - 1);
  float n11 = Gradient(xb, yb, fx - 1, fy - 1);
  float u = Fade(fx), v = Fade(fy);
  float a = n00 + (n10 - n00) * u;
  float b = n01 + (n11 - n01) * u;
  // Unit gradients keep the blend within about 0.707 either way; this stretches it to -1..1.
  return (a + (b - a) * v) * 1.41421356f;
}

float Noise::Fractal(float x, float y, int period, int octaves, float gain) const {
  float sum = 0, amp = 1, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * At(x, y, period);
    norm += amp;
    amp *= gain;
    x *= 2;
    y *= 2;
    // Doubling the period along with the coordinates keeps every octave repeating over the same
    // input distance.
    period = period > 0 ? period * 2 : period;
  }
  return sum / norm;
}

float Noise::Ridged(float x, float y, int period, int octaves) const {
  float sum = 0, amp = 1, norm = 0, weight = 1;
  for (int i = 0; i < octaves; ++i) {
    float n = 1 - std::fabs(At(x, y, period));
    n *= n * weight;
    // Weak ridges damp the next octave: noise of 0.5 gives n = 0.25 and a weight of 0.5.
    weight = Clamp01(n * 2);
    sum += amp * n;
    norm += amp;
    amp *= 0.5f;
    x *= 2;
    y *= 2;
    period = period > 0 ? period * 2 : period;
  }
  return sum / norm;
}

}  // namespace dataset
