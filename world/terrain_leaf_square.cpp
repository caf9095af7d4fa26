// The unit squares of the finest terrain ring: how a vertex grid texture
// word is read, and the straight-line cuts of water and shore squares.
#include "world/terrain_leaf.h"

namespace {

constexpr uint8_t LL = kLeafLL, HL = kLeafHL, LH = kLeafLH, HH = kLeafHH;
constexpr uint8_t N1 = kLeafN1, N2 = kLeafN2, N3 = kLeafN3, N4 = kLeafN4;

// Every triangle winds the same way as the patch fans (clockwise seen from
// above), so back-face culling treats cut squares like the rest.
constexpr LeafCutPlan kCutPlans[8] = {
    // 1: cuts off the corner LH.
    {2, {{LL, LH}, {LH, HH}}, 3, 1, 3,
     {{LH, N2, N1}, {N1, N2, HH}, {N1, HH, LL}},
     {{LH, N2, N1}},
     {{N1, N2, HH}, {N1, HH, LL}, {LL, HH, HL}},
     {LL, LH}},
    // 2: cuts at half z.
    {2, {{LL, LH}, {HL, HH}}, 4, 2, 2,
     {{LH, HH, N1}, {N1, HH, N2}, {N1, N2, LL}, {LL, N2, HL}},
     {{LH, HH, N1}, {N1, HH, N2}},
     {{N1, N2, LL}, {LL, N2, HL}},
     {LL, LH}},
    // 3: cuts off the corner LL.
    {2, {{LL, LH}, {LL, HL}}, 3, 3, 1,
     {{LH, HL, N1}, {N1, HL, N2}, {N1, N2, LL}},
     {{LH, HH, HL}, {LH, HL, N1}, {N1, HL, N2}},
     {{N1, N2, LL}},
     {LL, LH}},
    // 4: cuts at half x.
    {2, {{LH, HH}, {LL, HL}}, 4, 2, 2,
     {{LH, N1, LL}, {N1, N2, LL}, {N1, HL, N2}, {N1, HH, HL}},
     {{LH, N1, LL}, {N1, N2, LL}},
     {{N1, HL, N2}, {N1, HH, HL}},
     {HH, LH}},
    // 5: cuts off the corner HL.
    {2, {{LL, HL}, {HL, HH}}, 3, 3, 1,
     {{LL, HH, N1}, {N1, HH, N2}, {N1, N2, HL}},
     {{LL, HH, N1}, {N1, HH, N2}, {LL, LH, HH}},
     {{N1, N2, HL}},
     {HL, LL}},
    // 6: cuts off the corner HH.
    {2, {{LH, HH}, {HL, HH}}, 3, 1, 3,
     {{N1, HH, N2}, {N1, N2, HL}, {N1, HL, LH}},
     {{N1, HH, N2}},
     {{N1, N2, HL}, {N1, HL, LH}, {LH, HL, LL}},
     {LH, HH}},
    // 7 without the flip: cuts off LL and HH.
    {4, {{LL, LH}, {LH, HH}, {LL, HL}, {HL, HH}}, 6, 2, 4,
     {{LH, N3, N1}, {LH, HL, N3}, {LH, N4, HL}, {LH, N2, N4}, {N1, N3, LL}, {N2, HH, N4}},
     {{N1, N3, LL}, {N2, HH, N4}},
     {{LH, N3, N1}, {LH, HL, N3}, {LH, N4, HL}, {LH, N2, N4}},
     {LH, LH}},
    // 7 with the flip: cuts off LH and HL.
    {4, {{LL, LH}, {LH, HH}, {LL, HL}, {HL, HH}}, 6, 4, 2,
     {{LL, N1, N2}, {LL, N2, HH}, {LL, HH, N4}, {LL, N4, N3}, {N1, LH, N2}, {N3, N4, HL}},
     {{LL, N1, N2}, {LL, N2, HH}, {LL, HH, N4}, {LL, N4, N3}},
     {{N1, LH, N2}, {N3, N4, HL}},
     {LL, LL}},
};

}  // namespace

const uint8_t kLeafBlendTriangles[2][3] = {{LL, HH, HL}, {LL, LH, HH}};

LeafSquareInfo DecodeLeafSquare(uint32_t textureWord) {
  LeafSquareInfo info;
  info.terrainClass = static_cast<uint8_t>((textureWord >> 4) & 0xF);
  info.blendClass = static_cast<uint8_t>((textureWord >> 8) & 0xF);
  info.shape = static_cast<uint8_t>((textureWord >> 12) & 0x7);
  info.flip = (textureWord & 0x8000) != 0;
  info.mode = static_cast<uint8_t>((textureWord >> 16) & 0x3);
  return info;
}

int LeafClassList(int terrainClass) {
  // Classes come from the grid's 4-bit field; only 0..7 have lists.
  return 6 * (terrainClass > 7 ? 7 : terrainClass < 0 ? 0 : terrainClass);
}

const LeafCutPlan* FindLeafCutPlan(int shape, bool flip) {
  if (shape < 1 || shape > 7) return nullptr;
  if (shape == 7 && flip) return &kCutPlans[7];
  return &kCutPlans[shape - 1];
}
