// Effect frames: explosions, fire, smoke, a flash and the trail texture.
// Everything but the trail texture is drawn on black, since the program
// adds these pictures to the scene.
#include <cmath>

#include "dataset/textures.h"

namespace dataset {
namespace {

constexpr float kPi = 3.14159265f;

// Black, deep red, orange, yellow, white with rising heat 0..1.
Rgb HeatColour(float t) {
  t = Clamp01(t);
  // Neighbouring stops share an end colour, so the ramp has no jumps: 0.45 lies halfway from deep
  // red to orange. The clamp above lets a caller pass more than 1, as FlashFrame can.
  if (t < 0.3f) return Mix({0, 0, 0}, {0.7f, 0.12f, 0.02f}, t / 0.3f);
  if (t < 0.6f) return Mix({0.7f, 0.12f, 0.02f}, {1.0f, 0.5f, 0.08f}, (t - 0.3f) / 0.3f);
  if (t < 0.85f) return Mix({1.0f, 0.5f, 0.08f}, {1.0f, 0.9f, 0.4f}, (t - 0.6f) / 0.25f);
  return Mix({1.0f, 0.9f, 0.4f}, {1, 1, 0.92f}, (t - 0.85f) / 0.15f);
}

// A ragged ball: 1 at the centre falling to 0 at radius r (in half sizes),
// its edge torn by noise.
float Ball(const Noise& n, float u, float v, float r, float seedX, float rough) {
  const float d = std::sqrt(u * u + v * v);
  const float a = std::atan2(v, u);
  // Sampling by the cosine and sine of the angle, not the angle itself, closes the outline where
  // atan2 jumps from pi to -pi. seedX moves to another part of the field for a different outline.
  const float edge = n.Fractal(std::cos(a) * 1.7f + seedX, std::sin(a) * 1.7f + d * 2.0f, 0, 4);
  return Clamp01(1.0f - d / (r * (1.0f + rough * edge)));
}

}  // namespace

Picture ExplosionFrame(int i, int count, int size, uint32_t seed) {
  Picture pic(size, size);
  Noise n(seed);
  // A set of one frame has no count - 1 to divide by and stays at the start of the burst.
  const float t = count > 1 ? float(i) / float(count - 1) : 0.0f;
  // Growth starts fast and slows down: the radius is 0.3 at first, 0.765 halfway and 0.92 at the
  // end.
  const float radius = 0.3f + 0.62f * (1.0f - (1.0f - t) * (1.0f - t));
  const float heat = 1.0f - t;  // the fireball cools into smoke
  const float fade = 1.0f - 0.75f * t * t;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float u = (x + 0.5f) / size * 2 - 1, v = (y + 0.5f) / size * 2 - 1;
      const float body = Ball(n, u, v, radius, t * 3.0f, 0.35f);
      const float churn = 0.5f + 0.5f * n.Fractal(u * 4 + t * 2, v * 4 - t * 3, 0, 4);
      // body multiplies the whole term, so outside the ball the heat is 0 and the pixel stays
      // black.
      const float hot = Clamp01(body * (0.6f + 0.6f * churn) * (0.35f + 1.1f * heat));
      const Rgb fire = HeatColour(hot);
      const Rgb smoke = Scale({0.42f, 0.4f, 0.38f}, body * (0.5f + 0.5f * churn));
      // Pure fire holds until heat drops below about 0.71, then smoke takes over: of 12 frames, 0
      // to 3 are all fire and 11 is all smoke.
      Rgb c = Mix(smoke, fire, Clamp01(heat * 1.4f));
      pic.Set(x, y, Scale(c, fade));
    }
  return pic;
}

Picture SmokeFrame(int i, int count, int size, uint32_t seed, float grey) {
  Picture pic(size, size);
  Noise n(seed);
  const float t = count > 1 ? float(i) / float(count - 1) : 0.0f;
  const float radius = 0.35f + 0.55f * t;
  const float fade = 1.0f - 0.7f * t;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float u = (x + 0.5f) / size * 2 - 1, v = (y + 0.5f) / size * 2 - 1;
      const float body = Ball(n, u, v - 0.1f * t, radius, 5.0f + t, 0.45f);
      const float wisp = 0.55f + 0.45f * n.Fractal(u * 3 + t, v * 3 + 7.0f - t * 2, 0, 5);
      // Density dims the colour itself, since on an added picture darker means thinner. A body of
      // 0.7 or more counts as fully dense.
      const float density = SmoothStep(0.0f, 0.7f, body) * wisp * fade;
      pic.Set(x, y, Scale({grey, grey * 0.98f, grey * 0.95f}, density));
    }
  return pic;
}

Picture FlashFrame(int size) {
  Picture pic(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float u = (x + 0.5f) / size * 2 - 1, v = (y + 0.5f) / size * 2 - 1;
      const float d = std::sqrt(u * u + v * v);
      const float a = std::atan2(v, u);
      // A whole number of waves round the circle, six, lets the rays meet where the angle wraps.
      const float rays = 0.5f + 0.5f * std::cos(a * 6.0f);
      const float glow = Clamp01(1.0f - d) * (0.55f + 0.45f * rays);
      // Squaring pulls the bright part towards the centre: a glow of 0.5 gives a heat of only
      // 0.325, just past deep red.
      pic.Set(x, y, HeatColour(glow * glow * 1.3f));
    }
  return pic;
}

Picture FlameLoopFrame(int i, int count, int size, uint32_t seed, float smoke) {
  Picture pic(size, size);
  Noise n(seed);
  // Dividing by count, not count - 1, keeps the last frame short of a full turn: four frames stand
  // at 0, 0.25, 0.5 and 0.75. count must not be 0.
  const float phase = float(i) / float(count);
  const float a = phase * 2 * kPi;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float u = (x + 0.5f) / size, v = (y + 0.5f) / size;  // v = 0 at the top
      const float height = 1 - v;
      // Two fields crossfaded along a circle loop without a seam.
      const float turb = n.Fractal(u * 4 + std::cos(a) * 0.7f, v * 3 + phase * 3 + std::sin(a) * 0.7f, 0, 4);
      const float dx = (u - 0.5f) / 0.4f;
      // The flame narrows as it rises. Without turbulence its half width is about 0.33 of the
      // picture at the base and 0.15 at half height, and it ends near height 0.91. Turbulence
      // weighs more towards the tip.
      const float flame = Clamp01(1 - dx * dx * (1.5f + 3 * height) - height * 1.1f + turb * 0.45f * (0.4f + height));
      Rgb c = HeatColour(flame);
      if (smoke > 0) {
        const float cloud = Clamp01(0.6f * n.Fractal(u * 3 + std::cos(a) * 0.5f, v * 2 + phase * 2 + std::sin(a) * 0.5f + 11.0f, 0, 4) + 0.4f);
        const float top = SmoothStep(0.35f, 0.85f, height) * Clamp01(1 - std::fabs(u - 0.5f) * 2.2f);
        // The last factor keeps smoke out of the flame: where flame is 1 nothing is added.
        const float s = smoke * cloud * top * (1 - flame);
        c = {c.r + 0.33f * s, c.g + 0.31f * s, c.b + 0.3f * s};
      }
      pic.Set(x, y, c);
    }
  return pic;
}

Picture TrailFog(int size) {
  Picture pic(size, size);
  Noise n(919);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
      // Soft across the ribbon, lumpy along it (tiling along u).
      const float across = std::sin(kPi * v);
      // The repeat of 4 matches the scale of 4, so the lumps at u = 1 continue those at u = 0.
      const float lumps = 0.65f + 0.35f * n.Fractal(u * 4, v * 4, 4, 4);
      const float alpha = Clamp01(across * across * lumps * 1.1f);
      pic.Set(x, y, {alpha, alpha, alpha});
    }
  return pic;
}

}  // namespace dataset
