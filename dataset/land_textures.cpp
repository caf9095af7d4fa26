// Tileable land textures: every noise lattice repeats across the picture, so
// the terrain can lay them edge to edge without seams.
#include <cmath>

#include "dataset/textures.h"

namespace dataset {
namespace {

constexpr Rgb kGrassA{0.22f, 0.40f, 0.12f}, kGrassB{0.36f, 0.52f, 0.18f};
constexpr Rgb kDryA{0.48f, 0.47f, 0.22f}, kDryB{0.62f, 0.58f, 0.32f};
constexpr Rgb kSoil{0.42f, 0.32f, 0.20f}, kSoilDark{0.30f, 0.22f, 0.14f};
constexpr Rgb kForestDark{0.07f, 0.17f, 0.06f}, kForestLight{0.20f, 0.34f, 0.12f};
constexpr Rgb kRockA{0.40f, 0.38f, 0.35f}, kRockB{0.60f, 0.57f, 0.52f};
constexpr Rgb kSandA{0.80f, 0.70f, 0.48f}, kSandB{0.90f, 0.82f, 0.60f};
constexpr Rgb kSnowA{0.86f, 0.89f, 0.95f}, kSnowB{0.98f, 0.98f, 1.0f};

// Noise at texture coordinates u, v in 0..1 with `cells` lattice cells across.
float Tile(const Noise& n, float u, float v, int cells, int octaves = 4) {
  // cells is both the scale and the repeat length, so u = 1 reads the same noise as u = 0. A
  // constant offset on u or v keeps that, which lets callers take shifted samples.
  return n.Fractal(u * cells, v * cells, cells, octaves);
}

Rgb Grass(const Noise& n, float u, float v, Rgb a, Rgb b) {
  float broad = Tile(n, u, v, 4) * 0.5f + 0.5f;
  float fine = Tile(n, u + 0.37f, v + 0.11f, 32, 2);
  Rgb c = Mix(a, b, SmoothStep(0.25f, 0.75f, broad));
  return Scale(c, 0.9f + 0.15f * fine);
}

Rgb Farmland(const Noise& n, float u, float v) {
  // Fields on a 4 x 4 grid whose borders wobble; each field its own crop.
  float wu = u + 0.03f * Tile(n, u, v, 4, 2), wv = v + 0.03f * Tile(n, v, u, 4, 2);
  // Masking with 3 wraps the field number: where the wobble pushes wu below 0, floor gives -1 and
  // the field becomes 3, the one at the opposite edge.
  int fx = static_cast<int>(std::floor(wu * 4)) & 3, fy = static_cast<int>(std::floor(wv * 4)) & 3;
  float lu = wu * 4 - std::floor(wu * 4), lv = wv * 4 - std::floor(wv * 4);
  // Mixes both field numbers so crops don't run in plain stripes: field 1, 2 gives 7 + 26 + 6 =
  // 39, crop 3.
  uint32_t crop = (fx * 7 + fy * 13 + fx * fy * 3) % 4;
  static const Rgb kCrops[4] = {{0.55f, 0.50f, 0.20f}, {0.30f, 0.45f, 0.15f}, kSoil, {0.62f, 0.58f, 0.30f}};
  Rgb c = kCrops[crop];
  // Furrows along one axis per field.
  float furrow = std::sin(((crop & 1) ? lu : lv) * 3.14159f * 24) * 0.06f;
  c = Scale(c, 0.95f + furrow + 0.08f * Tile(n, u, v, 16, 2));
  // Distance to the nearest field border, in field widths. The hedge colour fades out over 0.03 of
  // them, about 2 pixels in a 256-pixel texture.
  float edge = std::min(std::min(lu, 1 - lu), std::min(lv, 1 - lv));
  if (edge < 0.03f) c = Mix(kForestLight, c, edge / 0.03f);  // hedgerows
  return c;
}

Rgb Forest(const Noise& n, float u, float v) {
  float crowns = Tile(n, u, v, 24, 3);
  float light = Tile(n, u + 0.013f, v - 0.013f, 24, 3);  // offset sample: lit side of crowns
  float shade = SmoothStep(-0.3f, 0.4f, crowns);
  Rgb c = Mix(kForestDark, kForestLight, shade);
  // The difference of the two samples acts as a slope: level ground gives 0.5 and a brightness of
  // 1, and slopes go lighter or darker by up to 0.15.
  return Scale(c, 0.85f + 0.3f * Clamp01(crowns - light + 0.5f));
}

Rgb Rock(const Noise& n, float u, float v) {
  float ridges = n.Ridged(u * 8, v * 8, 8, 5);
  // Eight whole waves from top to bottom, bent by noise that repeats too, so the layers join at
  // the edges.
  float strata = std::sin((v + 0.08f * Tile(n, u, v, 4)) * 3.14159f * 16) * 0.5f + 0.5f;
  Rgb c = Mix(kRockA, kRockB, Clamp01(ridges * 0.8f + strata * 0.2f));
  // The edges are given in reverse: the result is 1 where the noise crosses zero and 0 from 0.02
  // on, which draws thin dark lines.
  float cracks = SmoothStep(0.02f, 0.0f, std::fabs(Tile(n, u, v, 16, 3)));
  return Scale(c, 1.0f - 0.35f * cracks);
}

Rgb Desert(const Noise& n, float u, float v) {
  float warp = Tile(n, u, v, 4, 3);
  // u adds eight whole waves across the picture and v four, so the slanted dunes still tile.
  // Changed factors must keep both counts whole.
  float dunes = std::sin((u * 2 + v + warp * 0.35f) * 3.14159f * 8) * 0.5f + 0.5f;
  Rgb c = Mix(kSandA, kSandB, dunes);
  return Scale(c, 0.93f + 0.1f * Tile(n, u, v, 64, 1));
}

Rgb Snow(const Noise& n, float u, float v) {
  float cover = Tile(n, u, v, 8, 4);
  Rgb c = Mix(kSnowA, kSnowB, Clamp01(Tile(n, u, v, 32, 2) + 0.5f));
  // Thin cover bares rock: all rock below -0.55, half at -0.45, and no step at -0.35, where the
  // blend reaches full snow.
  if (cover < -0.35f) c = Mix(kRockA, c, SmoothStep(-0.55f, -0.35f, cover));
  return c;
}

Rgb Water(const Noise& n, float u, float v) {
  // Broad patches of darker and lighter water under small wind ripples.
  constexpr Rgb kDeep{0.16f, 0.32f, 0.46f}, kLight{0.34f, 0.50f, 0.62f};
  const float broad = Tile(n, u, v, 4, 3) * 0.5f + 0.5f;
  const float warp = Tile(n, u + 0.21f, v - 0.37f, 8, 2);
  // 24 whole ripples down the picture; the warp shifts them by a repeating amount, so the edges
  // still meet.
  const float ripple = std::sin((v * 24.0f + warp * 1.5f) * 6.2831853f) * 0.5f + 0.5f;
  Rgb c = Mix(kDeep, kLight, Clamp01(0.25f + 0.5f * broad + 0.2f * (ripple - 0.5f)));
  const float glint = Tile(n, u - 0.13f, v + 0.29f, 64, 1);
  // Glints need a ripple crest as well as a noise peak, which keeps them off the troughs.
  if (glint > 0.62f && ripple > 0.8f) c = Mix(c, Rgb{0.85f, 0.9f, 0.95f}, 0.5f);
  return c;
}

}  // namespace

Picture LandTexture(LandKind kind, int size, uint32_t seed) {
  Picture pic(size, size);
  Noise n(seed);
  // A second field with its own seed, so flowers and rock patches don't follow the pattern of the
  // grass.
  Noise flowers(seed * 31 + 7);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // No half-pixel offset: column size would be u = 1, the same as column 0 of the next tile.
      float u = float(x) / size, v = float(y) / size;
      Rgb c;
      switch (kind) {
        case LandKind::Grass: c = Grass(n, u, v, kGrassA, kGrassB); break;
        case LandKind::GrassDry: c = Grass(n, u, v, kDryA, kDryB); break;
        case LandKind::Farmland: c = Farmland(n, u, v); break;
        case LandKind::Forest: c = Forest(n, u, v); break;
        case LandKind::Rock: c = Rock(n, u, v); break;
        case LandKind::Desert: c = Desert(n, u, v); break;
        case LandKind::Snow: c = Snow(n, u, v); break;
        case LandKind::Water: c = Water(n, u, v); break;
        case LandKind::Meadow: {
          c = Grass(n, u, v, kGrassA, kGrassB);
          float f = Tile(flowers, u, v, 96, 1);
          // The parity of x and y picks yellow or white like a chessboard, so a flower several
          // pixels wide mixes both.
          if (f > 0.6f) c = Mix(c, (x ^ y) & 1 ? Rgb{0.95f, 0.9f, 0.3f} : Rgb{0.9f, 0.9f, 0.95f}, 0.7f);
          break;
        }
        case LandKind::Mixed: {
          // Below -0.1 the ground is all grass, above 0.2 all rock, with a soft change between.
          float m = SmoothStep(-0.1f, 0.2f, Tile(flowers, u, v, 4, 3));
          c = Mix(Grass(n, u, v, kGrassA, kDryB), Rock(n, u, v), m);
          break;
        }
      }
      pic.Set(x, y, c);
    }
  }
  return pic;
}

// The ground under road and rail verges is the terrain's own colour and
// detail modulated by this one: near white, so the verges match the land.
Picture GroundTexture(int size, uint32_t seed) {
  Picture pic(size, size);
  Noise n(seed);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float u = float(x) / size, v = float(y) / size;
      // The clamp holds the grey within 0.97 to 1, and equal channels leave the hue of the land
      // unchanged.
      const float g = 0.97f + 0.03f * Clamp01(Tile(n, u, v, 8, 3) * 0.5f + 0.5f);
      pic.Set(x, y, Rgb{g, g, g});
    }
  return pic;
}

}  // namespace dataset
