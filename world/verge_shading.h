#pragma once
// Strips, their verges and hedges are shaded here the way the device lights
// a record with its own colour, and then hazed as the terrain hazes the
// ground at the same place, so that with distance they fade together with
// the land around them instead of standing out against it.
#include <cstdint>

namespace plat {
class Device3D;
}

class VergeShading {
 public:
  // Takes the device's ambient light, current material and directional
  // lights as they stand for this draw.
  explicit VergeShading(const plat::Device3D& device);
  // A record's colour (alpha kept) lit as the device lights it at the
  // normal: material ambient times the ambient light, plus the colour
  // times the directional lights facing the normal, plus material emissive.
  uint32_t Lit(float nx, float ny, float nz, uint32_t colour) const;

 private:
  float ambient_[3] = {}, emissive_[3] = {};
  struct Sun {
    float toLight[3], colour[3];
  };
  Sun suns_[8] = {};
  int count_ = 0;
};

// Darkens `diffuse` (alpha kept) and sets `specular` to the haze colour by
// the terrain's haze at world point (x, y, z).
void HazeLikeTheGround(float x, float y, float z, uint32_t* diffuse, uint32_t* specular);
