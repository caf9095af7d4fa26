// The default terrain file and its tactical map picture.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dataset/textures.h"

namespace dataset {
namespace {

constexpr float kSeaLevel = 0.12f;   // as in the landscape heights
// Zero-filled gap between the header and the height codes.
constexpr size_t kTemSkippedBlock = 8000;

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Stores the float's bit pattern through Put32, so its bytes also go out lowest first.
void PutF32(std::vector<uint8_t>& b, float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  Put32(b, v);
}

}  // namespace

// The codes must hold at least w * h entries. The header fields end at byte 56 and the zero block
// follows, so the first height code lies at byte 8056.
std::vector<uint8_t> EncodeTemCodes(const std::vector<uint16_t>& codes, int w, int h,
                                    float cellSize, float heightScale) {
  std::vector<uint8_t> b;
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 1);  // one map record
  Put32(b, 1);
  Put32(b, 1);
  PutF32(b, cellSize);
  PutF32(b, heightScale);
  // Pads the 28 bytes written so far to 40, which fixes where the next fields start.
  b.resize(40, 0);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(h));
  b.resize(b.size() + kTemSkippedBlock, 0);
  // The first stored row is the grid's last row.
  for (int r = h - 1; r >= 0; --r) {
    for (int c = 0; c < w; ++c) {
      const uint16_t code = codes[size_t(r) * w + c];
      b.push_back(static_cast<uint8_t>(code));
      b.push_back(static_cast<uint8_t>(code >> 8));
    }
  }
  return b;
}

std::vector<uint16_t> TemHeightCodes(const std::vector<float>& heights, float heightScale,
                                     float topHeight) {
  std::vector<uint16_t> codes(heights.size());
  for (size_t i = 0; i < heights.size(); ++i) {
    const float v = heights[i];
    // With topHeight 1000, a height of 0.56 gives 0.44 / 0.88 * 1000 = 500; at a heightScale of
    // 0.5 that becomes code 1000.
    const float world = v <= kSeaLevel ? 0 : (v - kSeaLevel) / (1 - kSeaLevel) * topHeight;
    // Capping before the cast keeps tall ground from wrapping round to a low code.
    codes[i] = static_cast<uint16_t>(std::min<long>(std::lround(world / heightScale), 0xFFFF));
  }
  return codes;
}

Picture ReliefMap(const std::vector<float>& heights, int w, int h) {
  Picture pic(w, h);
  // Clamping repeats the edge samples, so the slope differences below can read past the border.
  auto at = [&](int c, int r) {
    c = std::clamp(c, 0, w - 1);
    r = std::clamp(r, 0, h - 1);
    return heights[size_t(r) * w + c];
  };
  struct Band { float h; Rgb colour; };
  // Heights must ascend. The first equals kSeaLevel and the last lies above 1, so every land
  // height up to 1 falls between two entries.
  static const Band kBands[] = {{0.12f, {0.35f, 0.55f, 0.25f}}, {0.25f, {0.45f, 0.62f, 0.30f}},
                                {0.40f, {0.70f, 0.66f, 0.40f}}, {0.55f, {0.55f, 0.45f, 0.35f}},
                                {0.75f, {0.55f, 0.53f, 0.50f}}, {0.90f, {0.95f, 0.95f, 0.97f}},
                                {1.01f, {1, 1, 1}}};
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      float v = at(c, r);
      Rgb colour;
      if (v <= kSeaLevel) {
        colour = Mix({0.10f, 0.22f, 0.45f}, {0.22f, 0.42f, 0.65f}, v / kSeaLevel);
      } else {
        colour = kBands[0].colour;
        // A height of 0.325 lies halfway between 0.25 and 0.40 and gets an even mix of those two
        // colours.
        for (size_t i = 0; i + 1 < std::size(kBands); ++i)
          if (v >= kBands[i].h && v < kBands[i + 1].h)
            colour = Mix(kBands[i].colour, kBands[i + 1].colour,
                         (v - kBands[i].h) / (kBands[i + 1].h - kBands[i].h));
        // Hill shading from the north-west.
        float dx = at(c + 1, r) - at(c - 1, r), dy = at(c, r + 1) - at(c, r - 1);
        float shade = Clamp01(0.85f - (dx + dy) * 6.0f);
        // Level ground has shade 0.85 and so a factor of 1.06; Set clamps channels that exceed 1.
        colour = Scale(colour, 0.55f + 0.6f * shade);
      }
      pic.Set(c, r, colour);
    }
  }
  return pic;
}

}  // namespace dataset
