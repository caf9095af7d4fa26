// The terrain's shared tables and constants, and the pure rules that derive
// the ring layout from the cell size and view range. Kept apart from the
// engine so the patch code links against the tables alone.
#include <algorithm>
#include <cmath>

#include "world/terrain_engine.h"
#include "world/terrain_local.h"

TerrainEngine* gTerrain = nullptr;
uint16_t gDistanceTableNear[kDistanceTableSize];
uint16_t gDistanceTableMid[kDistanceTableSize];
uint16_t* gDistanceTableFar = nullptr;
uint32_t gDistanceTableFarSize = 0;
uint32_t gHazeRamp[kHazeRampSize];
int32_t gDetailMask = -4;
float gDetailScale = 0.25f;
int32_t gCellSizeBits = 0;
int32_t gHazeRampShift = 5;
float gHazeHeightFactor = 255.0f / kHazeHeightBase;
float gLodDistanceScale = 0.0f;
float gWindowMeasure = 0.0f;
int16_t gClassChangeBonus = 0;
int16_t gMinCellError = 0;
float gTerrainReach = 9000.0f;
TerrainFanDrawer gTerrainFanDrawer = nullptr;

namespace {

constexpr int kMinLevels = 6;  // the patch drawing switches to tiles at level 6
constexpr float kFarPlane = 750000.0f;

// Height-tile and lit-tile levels by ring count.
void CacheDepths(int levels, int32_t* heightLevels, int32_t* litLevels) {
  static constexpr int32_t kDepths[][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {6, 5}, {7, 5}};
  if (levels < 6 || levels > 12) {
    *heightLevels = *litLevels = 1;
    return;
  }
  *heightLevels = kDepths[levels - 6][0];
  *litLevels = kDepths[levels - 6][1];
}

}  // namespace

void FillDistanceTable(uint16_t* table, uint32_t size, double scale) {
  for (uint32_t i = 0; i < size; ++i) {
    const int64_t root = static_cast<int64_t>(std::sqrt(scale * i));
    table[i] = static_cast<uint16_t>(std::clamp<int64_t>(root - 10, 0, 0xFFFF));
  }
}

TerrainLayout ComputeTerrainLayout(float cellSize, float viewRange) {
  TerrainLayout t;
  const float r = viewRange;
  t.w0 = std::max(101, 1 + 2 * SaturatingTrunc<int32_t>((r * 0.5f + 90.0f) * 0.5f));
  int levels;
  if (cellSize < 200.0f)
    levels = std::max(7, SaturatingTrunc<int32_t>(r * 0.025f + 6.001f));
  else
    levels = std::max(6, SaturatingTrunc<int32_t>(r * 0.01f + 6.001f));
  // The rings' sides and the tables only go to 15 levels; very large view
  // ranges get the deepest ring set there is.
  levels = std::min(levels, kTerrainMaxLevels);
  // The coarsest ring must stay inside the far plane. Cell sizes above about
  // 2391 would need fewer than six rings, which the patch drawing cannot
  // work with (its blocks start at level 6): such terrains keep six rings
  // and reach somewhat beyond the far plane, where the fog hides them.
  while (levels > kMinLevels && std::ldexp(1.0f, levels - 1) * cellSize * 9.8f > kFarPlane)
    --levels;
  t.levelCount = levels;
  t.fogEnd = std::ldexp(1.0f, levels) * cellSize * 2.4f;
  t.reach = std::min(t.fogEnd * 0.1f, 20000.0f);
  CacheDepths(levels, &t.heightLevels, &t.litLevels);
  t.detailPeriod = cellSize >= 100.0f ? 4 : 32;

  t.windowWidth = t.w0;
  if (cellSize > 200.0f) {
    const int32_t narrowed = SaturatingTrunc<int32_t>(0.7f * static_cast<float>(t.w0));
    t.windowWidth = 2 * (narrowed / 2) + 1;
  }
  int32_t a = 7;
  for (int j = 0; j < levels; ++j) {
    const int32_t n = std::min(a, t.windowWidth);
    t.sides[j] = n;
    a = 2 * n - 3;
  }
  t.vertexWindow = 4 * (t.sides[levels - 1] / 2) + 10;
  t.farTableSize = levels <= 9 ? 8192u : 40960u * (1u << (2 * levels - 20)) + 8192u;
  return t;
}

uint32_t HazeRampEntry(int index) {
  static constexpr int kStarts[] = {0, 374, 499, 749, kHazeRampSize};
  static constexpr uint32_t kColours[] = {0xDF8FBFFF, 0x7F6FAFFF, 0xCF9FCFFF, 0x2F5F9FFF,
                                          0x0F5F6FFF};
  const int i = std::clamp(index, 0, kHazeRampSize - 1);
  int k = 0;
  while (i >= kStarts[k + 1]) ++k;
  const float length = static_cast<float>(kStarts[k + 1] - kStarts[k]);
  const float at = static_cast<float>(i - kStarts[k]);
  uint32_t out = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const float from = static_cast<float>(kColours[k] >> shift & 0xFF);
    const float to = static_cast<float>(kColours[k + 1] >> shift & 0xFF);
    const auto channel = static_cast<uint32_t>(from + at * (to - from) / length);
    out |= (channel & 0xFF) << shift;
  }
  return out;
}

int32_t TerrainEyeCell(float coordinate, float cellSize) {
  int32_t c = SaturatingTrunc<int32_t>(static_cast<double>(coordinate) / cellSize);
  if (coordinate < 0.0f && c > std::numeric_limits<int32_t>::min()) --c;
  return c;
}

