// Clouds, button faces, scenery strips, fire and the small template pictures.
#include <algorithm>
#include <cmath>

#include "dataset/textures.h"

namespace dataset {
namespace {

constexpr float kPi = 3.14159265f;

Rgb FromHex(uint32_t c) {
  return {((c >> 16) & 0xFF) / 255.f, ((c >> 8) & 0xFF) / 255.f, (c & 0xFF) / 255.f};
}

// Flame colour for an intensity 0..1: black, red, orange, yellow, white.
Rgb FlameColour(float t) {
  t = Clamp01(t);
  if (t < 0.35f) return Mix({0, 0, 0}, {0.75f, 0.1f, 0.02f}, t / 0.35f);
  if (t < 0.65f) return Mix({0.75f, 0.1f, 0.02f}, {1.0f, 0.55f, 0.08f}, (t - 0.35f) / 0.3f);
  if (t < 0.9f) return Mix({1.0f, 0.55f, 0.08f}, {1.0f, 0.92f, 0.45f}, (t - 0.65f) / 0.25f);
  return Mix({1.0f, 0.92f, 0.45f}, {1, 1, 0.9f}, (t - 0.9f) / 0.1f);
}

// Flame intensity at (u, v) in 0..1 (v = 0 at the top), phase 0..1 looping.
float Flame(const Noise& n, float u, float v, float phase, float width) {
  float a = phase * 2 * kPi;
  // Two noise fields crossfaded along a circle make the loop seamless.
  float rise = v * 3 + phase * 3;
  float turb = n.Fractal(u * 4 + std::cos(a) * 0.7f, rise + std::sin(a) * 0.7f, 0, 4);
  float dx = (u - 0.5f) / width;
  float height = 1 - v;                 // 0 at the bottom, 1 at the top
  float shape = 1 - dx * dx * (1.5f + 3 * height) - height * 0.9f;
  return Clamp01(shape + turb * 0.45f * (0.4f + height));
}

}  // namespace

Picture CloudSheet(uint32_t seed) {
  const int size = 256, frame = 64;
  Picture pic(size, size);
  Noise n(seed);
  for (int f = 0; f < 8; ++f) {
    int fx = (f % 4) * frame, fy = (f / 4) * frame;
    float stretch = 1.0f + 0.15f * (f % 3);
    for (int y = 0; y < frame; ++y) {
      for (int x = 0; x < frame; ++x) {
        float u = (x + 0.5f) / frame * 2 - 1, v = (y + 0.5f) / frame * 2 - 1;
        float r = std::sqrt(u * u / stretch + v * v * 1.3f);
        float puff = n.Fractal(u * 2.5f + f * 7.1f, v * 2.5f + f * 3.3f, 0, 5);
        float alpha = Clamp01((1 - r) * 1.6f + puff * 0.9f - 0.15f);
        alpha = SmoothStep(0.0f, 0.9f, alpha) * SmoothStep(1.0f, 0.8f, r);
        // Upper half: the mask; lower half: sunlit tops, grey bellies.
        pic.Set(fx + x, fy + y, {alpha, alpha, alpha});
        float lit = Clamp01(0.75f - v * 0.35f + puff * 0.25f);
        Rgb colour = Mix({0.62f, 0.65f, 0.72f}, {1.0f, 1.0f, 1.0f}, lit);
        pic.Set(fx + x, fy + y + 128, colour);
      }
    }
  }
  return pic;
}

Picture ButtonAtlas() {
  const int size = 256, cell = 64, sub = 4;
  Picture pic(size, size);
  // Glyph space: x and y in -1..1; the faces are twice as wide as tall, so
  // the glyphs are drawn squeezed to half width.
  auto inside = [](int glyph, float x, float y) {
    // A triangle with its base at x0, pointing along dir, len long.
    auto tri = [](float x, float y, float x0, float dir, float len) {
      float t = (x - x0) * dir / len;
      return t >= 0 && t <= 1 && std::fabs(y) <= (1 - t) * 0.85f;
    };
    auto box = [](float x, float y, float l, float r, float b, float t) {
      return x >= l && x <= r && y >= b && y <= t;
    };
    switch (glyph) {
      case 0:  // previous: bar, then two triangles pointing left
        return box(x, y, -0.95f, -0.8f, -0.85f, 0.85f) || tri(x, y, 0.05f, -1, 0.85f) ||
               tri(x, y, 0.9f, -1, 0.85f);
      case 1:  // play
        return tri(x, y, -0.6f, 1, 1.3f);
      case 2:  // pause
        return box(x, y, -0.6f, -0.2f, -0.85f, 0.85f) || box(x, y, 0.2f, 0.6f, -0.85f, 0.85f);
      case 3:  // stop
        return box(x, y, -0.7f, 0.7f, -0.7f, 0.7f);
      case 4:  // next: two triangles pointing right, then a bar
        return tri(x, y, -0.9f, 1, 0.85f) || tri(x, y, -0.05f, 1, 0.85f) ||
               box(x, y, 0.8f, 0.95f, -0.85f, 0.85f);
      case 5:  // open: a triangle pointing up over a bar
        return (y >= -0.1f && y <= 0.85f && std::fabs(x) <= (0.85f - y) * 0.95f) ||
               box(x, y, -0.85f, 0.85f, -0.75f, -0.45f);
      default:
        return false;
    }
  };
  for (int j = 0; j < 16; ++j) {
    int cx = (j % 4) * cell, cy = (j / 4) * cell;
    for (int y = 0; y < cell; ++y) {
      for (int x = 0; x < cell; ++x) {
        int hits = 0;
        for (int sy = 0; sy < sub; ++sy)
          for (int sx = 0; sx < sub; ++sx) {
            float px = (x + (sx + 0.5f) / sub) / cell, py = (y + (sy + 0.5f) / sub) / cell;
            float gx = (px - 0.5f) * 4.0f, gy = (0.5f - py) * 2.5f;
            hits += inside(j, gx, gy) ? 1 : 0;
          }
        float ink = float(hits) / (sub * sub);
        float c = 1 - ink;
        pic.Set(cx + x, cy + y, {c, c, c});
      }
    }
  }
  return pic;
}

// The strip textures run along x (one picture per 20 units of strip) and
// across y (the strip's full width, edge to edge).
Picture RoadTexture(int w, int h) {
  Picture pic(w, h);
  Noise n(101);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float along = float(x) / w, across = float(y) / h;
      float grain = n.Fractal(along * 4, across * 16, 0, 3);
      Rgb c = Scale({0.40f, 0.40f, 0.41f}, 0.9f + 0.12f * grain);
      if (across > 0.26f && across < 0.30f) c = {0.85f, 0.85f, 0.80f};  // edge lines
      if (across > 0.70f && across < 0.74f) c = {0.85f, 0.85f, 0.80f};
      if (std::fabs(across - 0.5f) < 0.012f && along < 0.5f) c = {0.95f, 0.90f, 0.55f};  // dashes
      pic.Set(x, y, c);
    }
  return pic;
}

Picture PathTexture(int w, int h) {
  Picture pic(w, h);
  Noise n(202);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float along = float(x) / w, across = float(y) / h;
      float grain = n.Fractal(along * 2, across * 8, 0, 4);
      float edge = std::fabs(across - 0.5f) * 2 + grain * 0.25f;
      Rgb dirt = Scale({0.60f, 0.48f, 0.32f}, 0.9f + 0.2f * grain);
      Rgb grass = Scale({0.28f, 0.42f, 0.16f}, 0.9f + 0.2f * grain);
      pic.Set(x, y, Mix(dirt, grass, SmoothStep(0.45f, 0.8f, edge)));
    }
  return pic;
}

Picture RailTexture(int w, int h) {
  Picture pic(w, h);
  Noise n(303);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float along = float(x) / w, across = float(y) / h;
      float gravel = n.Fractal(along * 6, across * 24, 0, 2);
      Rgb c = Scale({0.50f, 0.47f, 0.42f}, 0.85f + 0.3f * gravel);
      float sleeper = std::fmod(along * 4, 1.0f);
      if (across > 0.3f && across < 0.7f && sleeper < 0.35f) c = {0.36f, 0.25f, 0.16f};
      if (std::fabs(across - 0.41f) < 0.012f || std::fabs(across - 0.59f) < 0.012f)
        c = {0.78f, 0.78f, 0.80f};
      pic.Set(x, y, c);
    }
  return pic;
}

Picture TreeSprite(int w, int h, uint32_t keyColour) {
  Picture pic(w, h);
  Noise n(404);
  Rgb key = FromHex(keyColour);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float u = (x + 0.5f) / w - 0.5f, v = (y + 0.5f) / h;  // v = 0 at the top
      Rgb c = key;
      // Trunk in the lowest fifth, a round crown above it.
      if (v > 0.78f && v < 0.97f && std::fabs(u) < 0.05f) c = {0.30f, 0.20f, 0.10f};
      float cy = 0.45f, ry = 0.38f;
      float d = std::sqrt(u * u / 0.16f + (v - cy) * (v - cy) / (ry * ry));
      float leaf = n.Fractal(u * 10, v * 10, 0, 3);
      if (d + leaf * 0.25f < 1.0f) {
        float shade = Clamp01(0.65f - u * 0.8f - (v - cy) * 0.8f + leaf * 0.4f);
        c = Mix({0.06f, 0.20f, 0.05f}, {0.32f, 0.55f, 0.18f}, shade);
      }
      pic.Set(x, y, c);
    }
  return pic;
}

Picture FireFrame(int i, int size) {
  Picture pic(size, size);
  Noise n(505);
  float phase = i / 16.0f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float t = Flame(n, (x + 0.5f) / size, (y + 0.5f) / size, phase, 0.45f);
      pic.Set(x, y, FlameColour(t));
    }
  return pic;
}

Picture AnimationSheet(int size, uint32_t keyColour) {
  Picture pic(size, size);
  Noise n(606);
  Rgb key = FromHex(keyColour);
  int cell = size / 8;
  for (int f = 0; f < 64; ++f) {
    int fx = (f % 8) * cell, fy = (f / 8) * cell;
    float phase = f / 64.0f;
    for (int y = 0; y < cell; ++y)
      for (int x = 0; x < cell; ++x) {
        float t = Flame(n, (x + 0.5f) / cell, (y + 0.5f) / cell, phase, 0.3f);
        // Keep the outermost frame row and column on the key so that no
        // flame bleeds into its neighbour and the key pixel stays free.
        bool border = x == 0 || y == 0 || x == cell - 1 || y == cell - 1;
        pic.Set(fx + x, fy + y, (t < 0.2f || border) ? key : FlameColour(t * 0.8f + 0.2f));
      }
  }
  return pic;
}

Picture VideoCard(int size) {
  Picture pic(size, size);
  static const Rgb kBars[7] = {{0.75f, 0.75f, 0.75f}, {0.75f, 0.75f, 0}, {0, 0.75f, 0.75f}, {0, 0.75f, 0},
                               {0.75f, 0, 0.75f},      {0.75f, 0, 0},     {0, 0, 0.75f}};
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float v = float(y) / size;
      Rgb c = v < 0.7f ? kBars[x * 7 / size] : Rgb{float(x) / size, float(x) / size, float(x) / size};
      pic.Set(x, y, c);
    }
  return pic;
}

Picture SoftSpot(int size) {
  Picture pic(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float u = (x + 0.5f) / size * 2 - 1, v = (y + 0.5f) / size * 2 - 1;
      float a = SmoothStep(1.0f, 0.2f, std::sqrt(u * u + v * v));
      pic.Set(x, y, {a, a, a});
    }
  return pic;
}

}  // namespace dataset
