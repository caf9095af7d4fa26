#pragma once
// A plain RGB(A) picture in memory, rows top down, and the noise the
// procedural pictures are made of. Deterministic: no global random state.
#include <cmath>
#include <cstdint>
#include <vector>

namespace dataset {

struct Rgb {
  float r = 0, g = 0, b = 0;
};

inline Rgb Mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline Rgb Scale(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }
inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float SmoothStep(float e0, float e1, float x) {
  float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// 8-bit RGB pixels, rows top down.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Picture() = default;
  Picture(int w, int h) : width(w), height(h), rgb(size_t(w) * h * 3, 0) {}
  void Set(int x, int y, Rgb c) {
    uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    p[0] = static_cast<uint8_t>(std::lround(Clamp01(c.r) * 255));
    p[1] = static_cast<uint8_t>(std::lround(Clamp01(c.g) * 255));
    p[2] = static_cast<uint8_t>(std::lround(Clamp01(c.b) * 255));
  }
  Rgb Get(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f};
  }
};

// Gradient noise over a lattice that repeats every `period` cells, so
// textures made from it tile seamlessly.
class Noise {
 public:
  explicit Noise(uint32_t seed);
  // Value in about -1..1 at (x, y); the lattice repeats every period cells.
  float At(float x, float y, int period) const;
  // Sum of octaves, each twice the frequency and `gain` times the amplitude.
  float Fractal(float x, float y, int period, int octaves, float gain = 0.5f) const;
  // 1 - |noise| summed: sharp ridges for mountain chains.
  float Ridged(float x, float y, int period, int octaves) const;

 private:
  float Gradient(int ix, int iy, float dx, float dy) const;
  uint32_t seed_;
};

// A small deterministic generator for scattering things.
class Scatter {
 public:
  explicit Scatter(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  float Unit() { return (Next() >> 8) / float(1 << 24); }
  float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }

 private:
  uint32_t state_;
};

}  // namespace dataset
