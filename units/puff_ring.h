#pragma once
// A column of up to ten smoke puffs rising from a map object, drifting with
// the wind, growing and fading; one new puff a second. Drawn with the
// object's world matrix, textured with the first frame of sprite set 7
// (without it the puffs move on undrawn). Window thread only.
#include <cstdint>

namespace plat {
class Device3D;
}

class PuffRing {
 public:
  static constexpr int kPuffs = 10;

  PuffRing();
  virtual ~PuffRing() = default;

  // Moves the puffs by the frame time and draws them.
  void Draw(plat::Device3D* device, uint32_t materialHandle);

  int32_t nextSlot = 0;
  int32_t liveCount = 1;
  float timer = 0.0f;
  // Relative to the map object.
  float x[kPuffs] = {}, y[kPuffs] = {}, z[kPuffs] = {};
  float halfWidth[kPuffs] = {}, halfHeight[kPuffs] = {};
};

// The sprite set whose first frame the puffs show.
constexpr int kPuffRingSpriteSet = 7;
