// Water, shores and texture classes of the finished height grid, and the
// tactical map's picture of the terrain.
#include <algorithm>
#include <cmath>

#include "platform/gfx/surface.h"
#include "world/scene_world.h"
#include "world/terrain_sources.h"

namespace {

// Classifies the height grid in place and then paints it as a map. MarkFlatCells first turns water
// and shore cells flat, then sets the water and snow classes from the resulting heights.
// PaintMapTexture only reads the grid and picks its water colour by the flat bit, so it belongs
// after the marking. Both take the grid's size from gWorld and turn height codes into world
// heights with gHeightScale.
constexpr uint32_t kWaterClass = 7u << kCellClassShift;
constexpr uint32_t kSnowClass = 6u << kCellClassShift;

uint32_t Height(uint32_t word) { return word & kCellHeightMask; }

// The water line in height codes; 0 for every sane scale.
uint32_t WaterLine() {
  if (!std::isfinite(gHeightScale) || gHeightScale <= 0.0f) return 0;
  // Codes up to 0.01 world units high count as water: a scale of 0.004 gives 2.5, cut to 2, while
  // a scale above 0.01 gives 0.
  const double t = std::trunc(0.01 / gHeightScale);
  return t >= kCellHeightMask ? kCellHeightMask : static_cast<uint32_t>(t);
}

}  // namespace

void MarkFlatCells(uint32_t* grid) {
  if (!grid) return;
  const int W = gWorld.GridColumns(), H = gWorld.GridRows();
  const uint32_t T = WaterLine();
  auto at = [&](int c, int r) -> uint32_t& { return grid[static_cast<size_t>(r) * W + c]; };

  // Water, then the land cells whose right, lower or lower-right neighbour
  // is water become shore: flat at their own height.
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) {
      uint32_t& w = at(c, r);
      // Writing in place works because the tests below look only at cells this pass has yet to
      // reach, whose heights are still the original ones.
      if (T >= Height(w)) {
        w = T | kCellFlat;
        continue;
      }
      const bool right = c < W - 1 && Height(at(c + 1, r)) <= T;
      const bool below = r < H - 1 && Height(at(c, r + 1)) <= T;
      const bool diagonal = c < W - 1 && r < H - 1 && Height(at(c + 1, r + 1)) <= T;
      if (right || below || diagonal) w = Height(w) | kCellFlat;
    }

  const double scale = gHeightScale;
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) {
      uint32_t& w = at(c, r);
      if ((w & kCellFlat) && Height(w) > T) {
        // A neighbour beyond the border is replaced by one inside, so the grid's edge does not
        // hold a shore cell up. Only the flat bits of the three count, so lowering one of them
        // earlier in this pass does not affect the next cell.
        const uint32_t left = c > 0 ? at(c - 1, r) : w;
        const uint32_t up = r > 0 ? at(c, r - 1) : w;
        const uint32_t upLeft = c > 0 ? (r > 0 ? at(c - 1, r - 1) : left) : up;
        if (left & up & upLeft & kCellFlat) w = (w & ~kCellHeightMask) | T;
      }
      if (w & kCellFlat) w = (w & ~kCellClassMask) | kWaterClass;
      // Comes after the water class, so a flat cell above 2000 ends up as snow.
      if (Height(w) * scale > 2000.0) w = (w & ~kCellClassMask) | kSnowClass;
    }
}

namespace {

struct RampPoint {
  float h, red, green, blue;
};
constexpr RampPoint kRamp[] = {
    {0, 0.05f, 0.65f, 0.05f},    {500, 0.45f, 0.85f, 0.45f},  {1500, 0.85f, 0.85f, 0.15f},
    {2500, 0.85f, 0.45f, 0.45f}, {3500, 0.75f, 0.35f, 0.35f}, {4500, 0.75f, 0.45f, 0.55f},
    {6000, 0.8f, 0.9f, 0.99f},   {9000, 0.99f, 0.99f, 0.99f},
};
constexpr int kRampPoints = sizeof(kRamp) / sizeof(kRamp[0]);

uint32_t Channel(float fraction, uint32_t mask) {
  // The mask is also the channel's full value in its place, so no shift is needed; the last step
  // drops bits that spill below it. Half of 0xF800 is 0x7C00, kept as 0x7800. The fraction must
  // stay within 0..1.
  return static_cast<uint32_t>(fraction * static_cast<float>(mask)) & mask;
}

struct Masks {
  uint32_t red, green, blue;
};

uint32_t RampColour(float h, const Masks& m) {
  // Land above the ramp's top keeps its top colour.
  h = std::clamp(h, 0.0f, kRamp[kRampPoints - 1].h);
  // Starting at 1 leaves a lower point to blend from. A height of 1000 lies between 500 and 1500,
  // so t is 0.5 and red is 0.65. Table heights must rise strictly, or t divides by zero.
  int upper = 1;
  while (upper < kRampPoints - 1 && kRamp[upper].h < h) ++upper;
  const RampPoint& a = kRamp[upper - 1];
  const RampPoint& b = kRamp[upper];
  const float t = (h - a.h) / (b.h - a.h);
  return Channel(a.red + t * (b.red - a.red), m.red) |
         Channel(a.green + t * (b.green - a.green), m.green) |
         Channel(a.blue + t * (b.blue - a.blue), m.blue);
}

}  // namespace

void PaintMapTexture(plat::Surface* surface, const uint32_t* grid) {
  if (!surface || !grid) return;
  const plat::PixelFormat format = surface->Format();
  const uint32_t bits = format.rgbBitCount;
  if (bits != 16 && bits != 32) return;
  const Masks m{format.rMask, format.gMask, format.bMask};
  const float waterGreen = bits == 16 ? 0.7f : 0.6f;
  const uint32_t water = Channel(0.3f, m.red) | Channel(waterGreen, m.green) | Channel(0.8f, m.blue);

  plat::LockedRect locked;
  if (surface->Lock(nullptr, &locked) != plat::kOk) return;
  const int W = gWorld.GridColumns();
  const int cols = std::min<int>(W, surface->Width());
  const int rows = std::min<int>(gWorld.GridRows(), surface->Height());
  const float scale = gHeightScale;
  for (int r = 0; r < rows; ++r) {
    const uint32_t* src = grid + static_cast<size_t>(r) * W;
    uint8_t* row = locked.bits + static_cast<ptrdiff_t>(r) * locked.pitch;
    for (int c = 0; c < cols; ++c) {
      const uint32_t w = src[c];
      const float h = Height(w) * scale;
      if (bits == 16) {
        const uint32_t colour = (w & kCellFlat) ? water : RampColour(h, m);
        reinterpret_cast<uint16_t*>(row)[c] = static_cast<uint16_t>(colour);
      } else {
        uint32_t* px = reinterpret_cast<uint32_t*>(row) + c;
        // A cell that is neither land nor flat leaves its pixel as it was, while the 16-bit branch
        // paints each cell.
        if (w & kCellLand) *px = RampColour(h, m);
        if (w & kCellFlat) *px = water;
      }
    }
  }
  surface->Unlock();
}
