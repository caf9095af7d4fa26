/*
 * Draws top-down map symbols from geometric tests rather than stored art. A set number picks a
 * sign and a pair of colours; SymbolFrame turns each pixel back into the sign's own axes, asks
 * Shade what lies there, then outlines the body in a second pass. One public function returns a
 * named picture per heading frame, the other stamps right-facing symbols onto a strip. Background
 * pixels carry the key colour, which lets the strip's gradient show through.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "dataset/symbols.h"
#include "units/map_symbol_names.h"

namespace dataset {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

enum class Sign { None, Aircraft, Helicopter, Tank, Artillery, Site, Null };

// What each set (1-based) shows.
Sign SignOf(int set) {
  static constexpr Sign A = Sign::Aircraft, H = Sign::Helicopter, T = Sign::Tank,
                        G = Sign::Artillery, S = Sign::Site, N = Sign::None;
  static constexpr std::array<Sign, kSymbolSetCount> kSigns = {
      G, G, G, G, A, A, A, G, H, A, T, S, T, T,  // 1-14
      G, G, G, A, H, S, A, A, A, A, G, G, G, T,  // 15-28
      S, S, T, T, T, H, T, S, S, S, T, T, H, N,  // 29-42
      S, N, S, N, S, G, S, H, N, S, S, S, N, A,  // 43-56
      N, A, N, N, T, T, H, H, N, Sign::Null};    // 57-66
  return set >= 1 && set <= kSymbolSetCount ? kSigns[static_cast<size_t>(set - 1)] : N;
}

// Red for the first side's sets, blue for the second's, grey for the fallback.
struct Colours {
  Rgb fill, dark;
};
// Needs a set from 1 to kSymbolSetCount, as the prefix table is indexed without the range check
// SignOf makes. Order matters: hunter_ has to match the blue list before the last line turns other
// prefixes starting with h red.
Colours ColoursOf(int set) {
  const char* p = kSymbolPrefixes[set - 1];
  static const char* const kRed[] = {"jbred", "gsp_", "sl_", "kpdl_", "kzlz_"};
  static const char* const kBlue[] = {"jbblue", "qdc_", "uh_60_", "hunter_", "u2_"};
  const Colours red{{0.86f, 0.12f, 0.10f}, {0.40f, 0.0f, 0.0f}};
  const Colours blue{{0.15f, 0.35f, 0.92f}, {0.0f, 0.05f, 0.40f}};
  if (std::strncmp(p, "jbnull", 6) == 0) return {{0.75f, 0.75f, 0.75f}, {0.25f, 0.25f, 0.25f}};
  for (const char* r : kRed)
    if (std::strncmp(p, r, std::strlen(r)) == 0) return red;
  for (const char* b : kBlue)
    if (std::strncmp(p, b, std::strlen(b)) == 0) return blue;
  return p[0] == 'h' ? red : blue;
}

// A polygon given by its right half (v >= 0), nose along +u, mirrored.
bool InMirrored(const std::vector<std::array<float, 2>>& half, float u, float v) {
  std::vector<std::array<float, 2>> poly(half);
  // Walking the half backwards keeps the outline in order round the shape. Points on the axis are
  // added twice, but an edge between two equal points has the same v at both ends and never counts
  // as a crossing.
  for (auto it = half.rbegin(); it != half.rend(); ++it) poly.push_back({(*it)[0], -(*it)[1]});
  bool inside = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const float ui = poly[i][0], vi = poly[i][1], uj = poly[j][0], vj = poly[j][1];
    // Even-odd rule: each edge that a ray towards +u crosses flips the answer. The first test also
    // rules out vi == vj, so the division is never by zero.
    if ((vi > v) != (vj > v) && u < (uj - ui) * (v - vi) / (vj - vi) + ui) inside = !inside;
  }
  return inside;
}

bool Box(float u, float v, float u0, float u1, float halfWidth) {
  return u >= u0 && u <= u1 && std::fabs(v) <= halfWidth;
}
bool Disc(float u, float v, float cu, float cv, float r) {
  return (u - cu) * (u - cu) + (v - cv) * (v - cv) <= r * r;
}

// 0 background, 1 body, 2 dark detail, at local (u forward, v right) in -1..1.
int Shade(Sign sign, float u, float v) {
  switch (sign) {
    case Sign::Aircraft: {
      static const std::vector<std::array<float, 2>> kHalf = {
          {1.0f, 0.0f},    {0.72f, 0.10f},  {0.25f, 0.12f},  {-0.05f, 0.92f}, {-0.28f, 0.92f},
          {-0.32f, 0.14f}, {-0.62f, 0.12f}, {-0.86f, 0.46f}, {-0.98f, 0.46f}, {-0.92f, 0.0f}};
      // Details are tested before the body, here and in the next four signs, because the first
      // match wins and the body would cover them.
      if (Box(u, v, 0.35f, 0.65f, 0.05f)) return 2;  // canopy
      return InMirrored(kHalf, u, v) ? 1 : 0;
    }
    case Sign::Helicopter: {
      const float r = std::sqrt(u * u + v * v);
      if (r > 0.86f && r < 0.98f) return 2;  // rotor disc
      if (Box(u, v, -0.95f, -0.82f, 0.28f)) return 2;
      if (Disc(u, v, 0.18f, 0.0f, 0.34f) || Box(u, v, -0.9f, 0.0f, 0.08f)) return 1;
      return 0;
    }
    case Sign::Tank:
      if (Box(u, v, 0.0f, 1.0f, 0.08f) || Disc(u, v, -0.08f, 0.0f, 0.3f)) return 2;
      return Box(u, v, -0.7f, 0.62f, 0.55f) ? 1 : 0;
    case Sign::Artillery: {
      if (Box(u, v, -0.05f, 1.0f, 0.09f)) return 2;  // barrel
      if (Disc(u, v, -0.1f, 0.5f, 0.2f) || Disc(u, v, -0.1f, -0.5f, 0.2f)) return 2;  // wheels
      static const std::vector<std::array<float, 2>> kTrails = {
          {0.15f, 0.0f}, {0.15f, 0.4f}, {-0.95f, 0.55f}, {-0.95f, 0.35f}, {-0.2f, 0.12f},
          {-0.2f, 0.0f}};
      return InMirrored(kTrails, u, v) ? 1 : 0;
    }
    case Sign::Site: {
      const float d = std::fabs(u) + std::fabs(v);
      // The sum of absolute values gives a diamond, which looks the same after a quarter turn; the
      // bar on the nose side makes the heading readable.
      if (d < 0.25f || Box(u, v, 0.5f, 1.0f, 0.07f)) return 2;
      return d < 0.8f ? 1 : 0;
    }
    case Sign::Null: {
      const float r = std::sqrt(u * u + v * v);
      if (r > 0.6f && r < 0.85f) return 1;
      return r < 0.6f && (std::fabs(u - v) < 0.12f || std::fabs(u + v) < 0.12f) ? 2 : 0;
    }
    case Sign::None: break;
  }
  return 0;
}

Rgb KeyRgb() {
  return {((kSymbolKeyColour >> 16) & 0xFF) / 255.0f, ((kSymbolKeyColour >> 8) & 0xFF) / 255.0f,
          (kSymbolKeyColour & 0xFF) / 255.0f};
}

// The heading on the map (x right, rows down) that frame f of count shows:
// the program picks frame trunc((pi/2 - heading + 0.2) x count / 2 pi).
float ScreenAngleOfFrame(int frame, int count) {
  // The half puts the angle in the middle of the range that truncation maps to this frame. With a
  // count of 16, frame 0 gives f = 0.196 and a heading of 1.574; the formula above then yields
  // 0.5, which truncates back to 0.
  const float f = (static_cast<float>(frame) + 0.5f) * 2.0f * kPi / static_cast<float>(count);
  const float heading = kPi / 2.0f + 0.2f - f;
  return -heading;  // world z grows up the map, rows grow down
}

Picture SymbolFrame(Sign sign, const Colours& c, float angle, int size) {
  Picture pic(size, size);
  const Rgb key = KeyRgb();
  // Leaves a margin of one pixel: at size 17 half is 8.5 and scale 7.5, so pixel 8 sits at 0 and
  // pixel 16 at 1.07, just past the unit range.
  const float half = static_cast<float>(size) / 2.0f, scale = half - 1.0f;
  const float cs = std::cos(angle), sn = std::sin(angle);
  // Body pixels next to the background get the dark outline.
  std::vector<int> shade(static_cast<size_t>(size) * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float px = (static_cast<float>(x) + 0.5f - half) / scale;
      const float py = (static_cast<float>(y) + 0.5f - half) / scale;
      // The inverse rotation, from screen to sign. At angle -pi/2, u becomes -py, so the nose
      // points to the top row.
      const float u = px * cs + py * sn, v = -px * sn + py * cs;
      shade[static_cast<size_t>(y) * size + x] = Shade(sign, u, v);
    }
  const auto at = [&](int x, int y) {
    return x < 0 || y < 0 || x >= size || y >= size ? 0 : shade[static_cast<size_t>(y) * size + x];
  };
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const int s = at(x, y);
      // Dark details count as filled neighbours, so body pixels are darkened only where they touch
      // background or the picture's border. The shade grid has to be complete by now, as this
      // looks right and down too.
      const bool edge = s == 1 && (!at(x - 1, y) || !at(x + 1, y) || !at(x, y - 1) || !at(x, y + 1));
      pic.Set(x, y, s == 0 ? key : (s == 2 || edge) ? c.dark : c.fill);
    }
  pic.Set(0, 0, key);
  return pic;
}

int SizeOf(Sign sign) { return sign == Sign::Aircraft || sign == Sign::Helicopter ? 17 : 13; }

}  // namespace

std::vector<std::pair<std::string, Picture>> MapSymbolFrames() {
  std::vector<std::pair<std::string, Picture>> out;
  for (int set = 1; set <= kSymbolSetCount; ++set) {
    const char* prefix = kSymbolPrefixes[set - 1];
    const Sign sign = SignOf(set);
    if (!*prefix || sign == Sign::None) continue;
    for (int k = 1; k <= kSymbolFrameLimit; ++k) {
      char name[64];
      std::snprintf(name, sizeof name, "jb/%02d/%s%02d.bmp", set, prefix, k);
      out.emplace_back(name, SymbolFrame(sign, ColoursOf(set),
                                         ScreenAngleOfFrame(k - 1, kSymbolFrameLimit),
                                         SizeOf(sign)));
    }
  }
  return out;
}

Picture SymbolStrip() {
  constexpr int kWidth = 1024, kHeight = 40, kStep = 26;
  Picture strip(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const float t = static_cast<float>(y) / kHeight;
      strip.Set(x, y, Mix({0.30f, 0.34f, 0.38f}, {0.12f, 0.14f, 0.17f}, t));
    }
  // The placeable sets, each facing right, left to right.
  int x0 = 8;
  // Slots start at 8 and are 26 wide, so 39 fit and the loop ends there even if sets remain.
  // Skipped sets do not advance x0 and leave no gap.
  for (int set = 1; set <= kSymbolSetCount && x0 + kStep <= kWidth; ++set) {
    const Sign sign = SignOf(set);
    if (sign == Sign::None || sign == Sign::Null) continue;
    const Picture s = SymbolFrame(sign, ColoursOf(set), 0.0f, 22);
    const Rgb key = KeyRgb();
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const Rgb c = s.Get(x, y);
        if (std::fabs(c.r - key.r) + std::fabs(c.g - key.g) + std::fabs(c.b - key.b) > 0.01f)
          strip.Set(x0 + x, 9 + y, c);
      }
    x0 += kStep;
  }
  return strip;
}

}  // namespace dataset
