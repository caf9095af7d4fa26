// The default landscape: rolling lowland, mountain chains, river valleys and
// lakes, softened by a few passes of slope erosion.
#include <algorithm>
#include <cmath>

#include "dataset/textures.h"

namespace dataset {
namespace {

constexpr float kSeaLevel = 0.12f;

// Moves material down slopes steeper than the talus; a few passes round
// peaks and fill the foot of cliffs like weathering does.
void ThermalErosion(std::vector<float>& h, int w, int ht, int passes, float talus) {
  std::vector<float> delta(h.size());
  for (int p = 0; p < passes; ++p) {
    std::fill(delta.begin(), delta.end(), 0.0f);
    for (int y = 1; y < ht - 1; ++y) {
      for (int x = 1; x < w - 1; ++x) {
        size_t i = size_t(y) * w + x;
        const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
        for (int k = 0; k < 4; ++k) {
          size_t j = size_t(y + dy[k]) * w + (x + dx[k]);
          float d = h[i] - h[j];
          if (d > talus) {
            float move = (d - talus) * 0.2f;
            delta[i] -= move;
            delta[j] += move;
          }
        }
      }
    }
    for (size_t i = 0; i < h.size(); ++i) h[i] += delta[i];
  }
}

}  // namespace

std::vector<float> LandscapeHeights(int w, int h, uint32_t seed) {
  Noise continents(seed), chains(seed + 1), detail(seed + 2), rivers(seed + 3), warp(seed + 4);
  std::vector<float> out(size_t(w) * h);
  const float scale = 1.0f / 64.0f;  // lattice cells per grid point
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float fx = x * scale, fy = y * scale;
      // Domain warp gives coastlines and ridges a natural meander.
      float wx = fx + 0.4f * warp.Fractal(fx * 0.5f, fy * 0.5f, 0, 3);
      float wy = fy + 0.4f * warp.Fractal(fx * 0.5f + 5.2f, fy * 0.5f + 1.3f, 0, 3);
      float base = continents.Fractal(wx * 0.7f, wy * 0.7f, 0, 5) * 0.5f + 0.5f;
      float ridge = chains.Ridged(wx * 1.1f, wy * 1.1f, 0, 5);
      float mountainMask = SmoothStep(0.5f, 0.75f, base);
      float height = base * 0.5f + mountainMask * ridge * 0.6f;
      height += detail.Fractal(fx * 4, fy * 4, 0, 3) * 0.02f;
      // River valleys follow the zero lines of a low-frequency field and
      // cut down to below the lowlands.
      float r = std::fabs(rivers.Fractal(wx * 0.6f, wy * 0.6f, 0, 2));
      float valley = SmoothStep(0.07f, 0.0f, r) * (1 - mountainMask * 0.7f);
      height = height * (1 - valley) + 0.02f * valley;
      out[size_t(y) * w + x] = height;
    }
  }
  ThermalErosion(out, w, h, 8, 0.01f);
  // Sea level where a fixed share of the land lies below it; heights are
  // then spread so that sea level sits at kSeaLevel and the top peak at 1.
  std::vector<float> sorted(out);
  size_t waterCells = sorted.size() * 14 / 100;
  std::nth_element(sorted.begin(), sorted.begin() + waterCells, sorted.end());
  float sea = sorted[waterCells];
  float top = *std::max_element(out.begin(), out.end());
  for (float& v : out) {
    if (v < sea)
      v = kSeaLevel * 0.9f * Clamp01(v / std::max(sea, 1e-3f));
    else
      v = kSeaLevel + 0.01f + (v - sea) / std::max(top - sea, 1e-3f) * (1 - kSeaLevel - 0.01f);
  }
  return out;
}

std::vector<bool> DrivableCells(const std::vector<float>& heights, int w, int h) {
  // Clear of the shore by a margin the picture's compression cannot cross,
  // below the hills, and no steeper than the vehicles drive well.
  constexpr float kShore = kSeaLevel + 0.03f, kTop = 0.3f, kRise = 0.015f;
  std::vector<bool> out(heights.size(), false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float lo = 2.0f, hi = -1.0f;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const float v = heights[size_t((y + dy + h) % h) * w + size_t((x + dx + w) % w)];
          lo = std::min(lo, v), hi = std::max(hi, v);
        }
      out[size_t(y) * w + x] = lo > kShore && hi < kTop && hi - lo < kRise;
    }
  return out;
}

Picture HeightPicture(const std::vector<float>& heights, int w, int h) {
  // The picture terrain reads height from brightness (red weighted most);
  // everything below about 0.13 becomes water.
  Picture pic(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float v = heights[size_t(y) * w + x];
      float b = v < kSeaLevel ? v * 0.5f : v;
      pic.Set(x, y, {b, b, b});
    }
  return pic;
}

}  // namespace dataset
