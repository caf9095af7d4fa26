// The sky's geometry and colours, built once per scene, and the hour's
// lights, reapplied every frame.
#include "world/sky_dome.h"

#include <algorithm>
#include <cmath>

#include "frame/device_records.h"
#include "frame/device_objects.h"
#include "frame/settings_store.h"
#include "frame/shared_lights.h"
#include "platform/sys/random.h"
#include "world/frame_clock.h"

namespace {

// Fills the sky's vertex and index arrays and sets the shared lights from the time of day. Build
// picks the fog and light colours first, because the geometry builders and UpdateTimeOfDay read
// them, and computes fogEnd before the skirt's rim is laid on it. The shapes stay centred on the
// origin, for the drawing code to move into place. UpdateTimeOfDay takes its values from
// dayFraction and lightColour, so it can run again without rebuilding any geometry.
constexpr int kMeridians = 16;
constexpr int kRings = 15;  // below the apex
// Radians from the zenith per ring. Fifteen steps make 1.1, the angle Build uses for fogEnd, so
// the three values must change together.
constexpr float kRingStep = 0.07333334f;
constexpr int kSunRimPoints = 32;
constexpr float kSunDiscRadius = 700.0f;
// Slightly inside the disc's radius of 700, so the halo's rays start under the disc's edge and
// leave no gap.
constexpr float kHaloInnerRadius = 665.0f;
constexpr float kHaloOuterScale = 302.46915f;

// The colours a scene without a settings store gets: the stored defaults.
constexpr uint32_t kDefaultSky = 0xFF4E89DA, kDefaultFog = 0xFFFFC875, kDefaultLight = 0xFFFFB080;

uint32_t Channel(uint32_t colour, int shift) { return (colour >> shift) & 0xFF; }

uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// A colour channel from a 0..1 (or larger) level: truncated, kept in a byte.
uint32_t ChannelByte(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  return v >= 255.0f ? 255u : static_cast<uint32_t>(v);
}

// Shifts the day by a quarter turn so that six o'clock gives 0. Before six it adds instead of
// subtracting, which keeps the angle from going negative: t = 0 gives three quarters of a turn, t
// = 0.5 one quarter.
float AngleOfDay(float t) {
  return (t < 0.25f ? t + 0.75f : t - 0.25f) * gTwoPi;
}

}  // namespace

SkyDome* gSky = nullptr;

SkyDome::SkyDome() = default;

float SkyDome::SunAngle() const { return AngleOfDay(dayFraction); }

void SkyDome::Build(float hour) {
  const SettingsStore* s = gSettings;
  const uint32_t fog = s ? s->fogColour : kDefaultFog;
  const uint32_t sky = s ? s->skyColour : kDefaultSky;
  const uint32_t light = s ? s->lightColour : kDefaultLight;

  dayFraction = hour * 0.041666668f;
  domeVertexCount = kDomeVertexCount;
  domeIndexCount = kDomeIndexCount;
  skirtVertexCount = kSkirtVertexCount;
  skirtIndexCount = kSkirtIndexCount;
  // Horizontal radii of the dome's last ring and of the ring before it, 15 and 14 steps from the
  // zenith: about 534,700 and 513,300.
  fogEnd = std::sin(1.1f) * kDomeRadius;
  fogStartLimit = std::sin(1.0266667f) * kDomeRadius;

  int ringOffset = 3;
  // One draw in 128 has its low seven bits all zero. It replaces both fog colours, whatever the
  // settings say, and starts the gradient at the apex instead of the third ring.
  if ((plat::Rand() & 0x7F) != 0) {
    sceneFogColour = domeFogColour = fog;
  } else {
    sceneFogColour = kRareSceneFog;
    domeFogColour = kRareDomeFog;
    ringOffset = 0;
  }

  lightColour[0] = static_cast<float>(Channel(light, 16)) / 255.0f;
  lightColour[1] = static_cast<float>(Channel(light, 8)) / 255.0f;
  lightColour[2] = static_cast<float>(Channel(light, 0)) / 255.0f;
  UpdateTimeOfDay();

  // Lit by the ambient light alone, in the sky's colour.
  MakeColourMaterial(material, static_cast<float>(Channel(sky, 16)) / 255.0f,
                     static_cast<float>(Channel(sky, 8)) / 255.0f,
                     static_cast<float>(Channel(sky, 0)) / 255.0f);
  material.diffuse = {0.0f, 0.0f, 0.0f, 0.99f};
  material.ambient.a = 0.999f;
  material.power = 40.0f;

  BuildDome(ringOffset);
  BuildSkirt();
  BuildSun();
}

void SkyDome::BuildDome(int ringOffset) {
  // The dome is lowered so that its last ring stands at height 0; the same
  // expression as the ring's own height makes that exact.
  const float lowering = std::cos(static_cast<float>(kRings) * kRingStep) * kDomeRadius;
  // Masking the reduction to its low byte keeps the subtraction from wrapping below zero.
  const uint32_t alpha = 255u - (static_cast<uint32_t>(gSettings ? gSettings->alphaReduction : 0) & 0xFF);
  const int d = kRings - ringOffset;
  uint32_t step[3];
  // Integer division rounds down, so the rim stays at or just under the fog colour and no channel
  // can overflow its byte. With the default fog's red of 255 and d = 12, a step is 21: ring 3 gets
  // 10, ring 4 gets 21 and ring 15 gets 252.
  for (int c = 0; c < 3; ++c) step[c] = Channel(domeFogColour, 16 - 8 * c) / static_cast<uint32_t>(d);
  // Black towards the top, the fog colour at the rim; the apex is ring 0.
  const auto ringColour = [&](int k) {
    uint32_t ch[3];
    for (int c = 0; c < 3; ++c)
      ch[c] = k < ringOffset ? 0 : k == ringOffset ? step[c] / 2 : static_cast<uint32_t>(k - ringOffset) * step[c];
    return Pack(alpha, ch[0], ch[1], ch[2]);
  };

  SkyVertex& apex = domeVertices[0];
  apex = {0.0f, kDomeRadius - lowering, 0.0f, 0.0f, 1.0f, 0.0f, ringColour(0), 0.0f, 0.0f};
  for (int m = 0; m < kMeridians; ++m) {
    const float phi = static_cast<float>(m) * gTwoPi / kMeridians;
    for (int k = 1; k <= kRings; ++k) {
      const float theta = static_cast<float>(k) * kRingStep;
      const float nx = std::sin(theta) * std::cos(phi), ny = std::cos(theta),
                  nz = std::sin(theta) * std::sin(phi);
      // Vertices are stored meridian by meridian after the apex, so ring k of meridian m is at 15m
      // + k; the last one, m = 15 and k = 15, is 240.
      domeVertices[1 + kRings * m + (k - 1)] = {nx * kDomeRadius, ny * kDomeRadius - lowering,
                                                nz * kDomeRadius, nx, ny, nz, ringColour(k),
                                                0.0f, 0.0f};
    }
  }

  int n = 0;
  const auto tri = [&](int a, int b, int c) {
    domeIndices[n++] = static_cast<uint16_t>(a);
    domeIndices[n++] = static_cast<uint16_t>(b);
    domeIndices[n++] = static_cast<uint16_t>(c);
  };
  for (int m = 0; m < kMeridians; ++m) {
    // First vertices of this meridian and the next. The modulo joins meridian 15 back to meridian
    // 0, so no seam vertices are duplicated.
    const int a0 = 1 + kRings * m, b0 = 1 + kRings * ((m + 1) % kMeridians);
    tri(0, a0, b0);
    // Two triangles per cell between neighbouring rings, wound the same way as the apex triangle.
    // Each meridian gives 29 triangles, and 16 of them fill the 1392 indices exactly.
    for (int k = 0; k < kRings - 1; ++k) {
      tri(a0 + k, b0 + k + 1, b0 + k);
      tri(a0 + k, a0 + k + 1, b0 + k + 1);
    }
  }
}

void SkyDome::BuildSkirt() {
  constexpr int kRim = kSkirtInnerPoints;  // first rim vertex
  for (int j = 0; j < kMeridians; ++j) {
    // The rim starts an eighth of a turn before +x. Its steps equal the dome's meridian spacing,
    // so its points fall on the dome's last ring.
    const float angle = static_cast<float>(j - 2) * gTwoPi / kMeridians;
    const float c = std::cos(angle), s = std::sin(angle);
    skirtVertices[kRim + j] = {c * fogEnd, 0.0f, s * fogEnd, 0.0f, 1.0f, 0.0f,
                               domeFogColour, c * 100.0f, s * 100.0f};
  }
  // Placeholder positions: DrawFan overwrites x, y and z with the caller's points. The colour set
  // here stays, and makes the skirt blend from the scene's fog inside to the dome's fog at the
  // rim.
  for (int i = 0; i < kRim; ++i) {
    skirtVertices[i] = skirtVertices[kRim];
    skirtVertices[i].diffuse = sceneFogColour;
  }

  // Each inner point joins the rim vertex it faces; the rim advances when
  // the inner edge has gone further round than it.
  constexpr int kLastRim = kSkirtVertexCount - 1;
  int n = 0;
  const auto tri = [&](int a, int b, int c) {
    if (n + 3 > kSkirtIndexCount) return;
    skirtIndices[n++] = static_cast<uint16_t>(a);
    skirtIndices[n++] = static_cast<uint16_t>(b);
    skirtIndices[n++] = static_cast<uint16_t>(c);
  };
  int r = kRim;
  for (int i = 1; i < kRim; ++i) {
    tri(i, r, i - 1);
    // Compares progress round the two edges, 15 steps on the rim against 27 on the inner edge. At
    // i = 2 the rim stands at 1/15, behind 2/27, and advances; at i = 3 it stands at 2/15, ahead
    // of 3/27, and waits. The factor just under 1/27 makes ties such as 5/15 and 9/27 wait as
    // well.
    if (r < kLastRim && static_cast<float>(r - kRim) * 0.06666667f < static_cast<float>(i) * 0.037033334f) {
      tri(i, r + 1, r);
      ++r;
    }
  }
  // Closes the loop from the last inner point back to the first. With 27 triangles on the inner
  // edge, 15 on the rim and these two, the 132 indices are used up exactly.
  tri(0, r, kRim - 1);
  tri(0, kRim, r);
  skirtIndexCount = n;
}

void SkyDome::BuildSun() {
  sunDiscVertexCount = kSunDiscVertexCount;
  sunHaloVertexCount = kSunHaloVertexCount;
  sunDiscIndexCount = kSunDiscIndexCount;
  sunHaloIndexCount = kSunHaloIndexCount;
  constexpr float kPi = 3.14159265f;
  // Points of the disc and the halo lie in the y-z plane.
  const auto at = [&](float angle, float r, uint32_t colour) {
    return SunVertex{0.0f, std::sin(angle) * r, -std::cos(angle) * r, colour};
  };

  const uint32_t c1 = Pack(255, ChannelByte(lightColour[0] * 255.0f),
                           ChannelByte(lightColour[1] * 255.0f), ChannelByte(lightColour[2] * 255.0f));
  sunVertices[0] = {0.0f, 0.0f, 0.0f, c1};
  for (int i = 0; i < kSunRimPoints; ++i)
    sunVertices[1 + i] = at(static_cast<float>(i) * kPi / 16.0f, kSunDiscRadius, c1);
  int n = 0;
  for (int i = 1; i <= kSunRimPoints; ++i) {
    sunIndices[n++] = 0;
    // The last rim point, 32, joins back to point 1, not to the centre at 0.
    sunIndices[n++] = static_cast<uint16_t>(i + 1 > kSunRimPoints ? 1 : i + 1);
    sunIndices[n++] = static_cast<uint16_t>(i);
  }

  // The halo's brightness: dimmer the brighter the sky and its fog are.
  const SettingsStore* s = gSettings;
  const uint32_t sky = s ? s->skyColour : kDefaultSky;
  float m = 1e30f;
  for (int c = 0; c < 3; ++c) {
    const int shift = 16 - 8 * c;
    m = std::min(m, static_cast<float>(Channel(sky, shift)) / 255.0f +
                        0.1f * static_cast<float>(Channel(domeFogColour, shift)) / 255.0f);
  }
  // The weakest channel of sky plus a tenth of the fog decides. The default colours give m = 0.406
  // and a brightness of about 163; from m = 0.6 upwards the floor of 120 holds.
  const float b = std::max(255.0f - 225.0f * m, 120.0f);
  const float strongest = std::max({lightColour[0], lightColour[1], lightColour[2]});
  // A black light colour has no hue to scale: the halo is black too.
  const float scale = strongest > 0.0f ? b / strongest : 0.0f;
  const uint32_t c2 = Pack(255, ChannelByte(scale * lightColour[0]), ChannelByte(scale * lightColour[1]),
                           ChannelByte(scale * lightColour[2]));

  SunVertex* halo = sunVertices.data() + kSunHaloFirst;
  halo[0] = {0.0f, 0.0f, 0.0f, c2};
  for (int k = 0; k < kSunRimPoints; ++k) {
    const float angle = static_cast<float>(k) * kPi / 16.0f;
    const float nk = static_cast<float>(k);
    // Taking the sines of whole radians makes neighbouring rays uneven in length. The product lies
    // between 49 and 81, so rays reach roughly 14,800 to 24,500. Their black tips add nothing
    // under additive blending, which fades them out.
    const float outer = (std::sin(nk) + 8.0f) * (std::sin(2.0f * nk) + 8.0f) * kHaloOuterScale;
    halo[1 + 2 * k] = at(angle, kHaloInnerRadius, c2);
    halo[2 + 2 * k] = at(angle, outer, 0u);
  }
  uint16_t* hi = sunIndices.data() + kSunDiscIndexCount;
  n = 0;
  constexpr int kRingVertices = 2 * kSunRimPoints;
  // Vertices past the last pair wrap round to the first.
  const auto wrap = [](int v) { return static_cast<uint16_t>(v > kRingVertices ? v - kRingVertices : v); };
  for (int k = 0; k < kSunRimPoints; ++k) {
    // M is this ray's inner vertex and M + 1 its outer one. For the last ray M = 63, so 65 and 66
    // wrap to 1 and 2. Indices count from the halo's own centre, so drawing must pass the halo's
    // first vertex as the base.
    const int M = 2 * k + 1;
    const uint16_t tri[9] = {0, wrap(M + 2), wrap(M), wrap(M), wrap(M + 2), wrap(M + 3),
                             wrap(M), wrap(M + 3), wrap(M + 1)};
    for (uint16_t v : tri) hi[n++] = v;
  }
  // Keeps the full-length rays. RenderSunHalo scales from this copy, since scaling the drawn
  // vertices in place would compound from call to call.
  std::copy(halo + 1, halo + 1 + kRingVertices, sunVertices.begin() + kSunRingCopyFirst);
}

void SkyDome::UpdateTimeOfDay() {
  const float t = dayFraction;
  float red = 1.0f, green = 1.0f, blue = 1.0f;
  // Night, before 4:48 and from 19:12. The sun's strength of zero turns its light black.
  if (t < 0.2f || t >= 0.8f) {
    lightLevel = 0.3f, sunStrength = 0.0f, fillLevel = 0.5f;
    red = 0.8f, green = 0.5f, blue = 0.5f;
  } else if (t < 0.3f) {
    // Dawn runs from 0 to 0.1 in u. At six o'clock u = 0.05, giving a light level of 0.65, half
    // the sun's strength and a reddish tint of 0.9, 0.75, 0.75.
    const float u = t - 0.2f;
    lightLevel = 0.3f + 7.0f * u, sunStrength = 10.0f * u, fillLevel = 0.5f + 5.0f * u;
    red = 0.8f + 2.0f * u, green = 0.5f + 5.0f * u, blue = 0.5f + 5.0f * u;
  } else if (t < 0.7f) {
    lightLevel = 1.0f, sunStrength = 1.0f, fillLevel = 0.0f;
  } else {
    const float u = t - 0.7f;
    lightLevel = 1.0f - 7.0f * u, sunStrength = 1.0f - 10.0f * u, fillLevel = 1.0f - 5.0f * u;
    red = 1.0f - 2.0f * u, green = 1.0f - 5.0f * u, blue = 1.0f - 5.0f * u;
  }

  const float a = AngleOfDay(t);
  const float c = std::cos(a), s = std::sin(a);
  gSunLightDesc.position = {c * 1000000.0f, s * 1000000.0f, 0.0f};
  gSunLightDesc.direction = {-c, -s, 0.0f};
  gSunLightDesc.color.r = red * lightColour[0] * sunStrength;
  gSunLightDesc.color.g = green * lightColour[1] * sunStrength;
  gSunLightDesc.color.b = blue * lightColour[2] * sunStrength;
  gLights[1].SetLight(gSunLightDesc);
  gLights[3].SetLight(gSunLightDesc);

  // The red tint alone scales all three channels, so the fill light stays grey; at night it is 0.8
  // * 0.5 * 0.3 = 0.12.
  const float fill = red * fillLevel * 0.3f;
  gLightDesc.color.r = gLightDesc.color.g = gLightDesc.color.b = fill;
  gLights[0].SetLight(gLightDesc);
}
