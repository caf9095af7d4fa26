/*
 * Computes lit and hazed vertex colours on the CPU. The constructor copies the device's light
 * state once, so it must run after lights and material are set, and later changes to them go
 * unseen; Lit works from that copy alone. HazeLikeTheGround keeps no state and comes after Lit,
 * because it darkens the finished colour.
 */
#include "world/verge_shading.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/device.h"
#include "world/terrain_node.h"

VergeShading::VergeShading(const plat::Device3D& device) {
  uint32_t ambient = 0, handle = 0;
  device.GetLightState(plat::D3DLIGHTSTATE_AMBIENT, &ambient);
  device.GetLightState(plat::D3DLIGHTSTATE_MATERIAL, &handle);
  plat::D3DMATERIAL m{};
  // Without a material, ambient and emissive become zero and only the directional lights count.
  if (plat::Failed(device.GetMaterial(handle, &m))) m = plat::D3DMATERIAL{};
  const float light[3] = {((ambient >> 16) & 0xFF) / 255.0f, ((ambient >> 8) & 0xFF) / 255.0f,
                          (ambient & 0xFF) / 255.0f};
  const float materialAmbient[3] = {m.ambient.r, m.ambient.g, m.ambient.b};
  const float materialEmissive[3] = {m.emissive.r, m.emissive.g, m.emissive.b};
  for (int c = 0; c < 3; ++c) {
    ambient_[c] = light[c] * materialAmbient[c];
    emissive_[c] = materialEmissive[c];
  }
  for (uint32_t i = 0; i < 8; ++i) {
    plat::D3DLIGHT2 l;
    if (plat::Failed(device.GetLight(i, &l)) || !(l.flags & plat::D3DLIGHT_ACTIVE) ||
        l.type != plat::D3DLIGHT_DIRECTIONAL)
      continue;
    const float length = std::sqrt(l.direction.x * l.direction.x + l.direction.y * l.direction.y +
                                   l.direction.z * l.direction.z);
    // Written so that a NaN length is refused along with zero; dividing by either would spoil
    // every colour.
    if (!(length > 0.0f) || !std::isfinite(length)) continue;
    Sun& s = suns_[count_++];
    // A light's direction points away from it; negated, it gives a positive dot product for
    // normals facing the light.
    s.toLight[0] = -l.direction.x / length;
    s.toLight[1] = -l.direction.y / length;
    s.toLight[2] = -l.direction.z / length;
    s.colour[0] = l.color.r, s.colour[1] = l.color.g, s.colour[2] = l.color.b;
  }
}

uint32_t VergeShading::Lit(float nx, float ny, float nz, uint32_t colour) const {
  // Normals come unit length; others are made so, as the device does.
  const float squared = nx * nx + ny * ny + nz * nz;
  if (std::fabs(squared - 1.0f) > 1.0e-4f && squared > 0.0f && std::isfinite(squared)) {
    const float length = std::sqrt(squared);
    nx /= length, ny /= length, nz /= length;
  }
  float diffuse[3] = {};
  for (int i = 0; i < count_; ++i) {
    const Sun& s = suns_[i];
    const float facing = nx * s.toLight[0] + ny * s.toLight[1] + nz * s.toLight[2];
    if (!(facing > 0.0f)) continue;
    for (int c = 0; c < 3; ++c) diffuse[c] += facing * s.colour[c];
  }
  uint32_t out = colour & 0xFF000000u;
  for (int c = 0; c < 3; ++c) {
    const int shift = 16 - 8 * c;
    const float own = ((colour >> shift) & 0xFF) / 255.0f;
    // The record's colour scales only the directional part. Byte 128 with ambient 0.2 and diffuse
    // 0.6 gives 0.501, packed as 128. Clamping keeps strong light from spilling into the next
    // channel.
    const float v = std::clamp(emissive_[c] + ambient_[c] + diffuse[c] * own, 0.0f, 1.0f);
    out |= static_cast<uint32_t>(v * 255.0f + 0.5f) << shift;
  }
  return out;
}

void HazeLikeTheGround(float x, float y, float z, uint32_t* diffuse, uint32_t* specular) {
  uint32_t ramp = 0;
  // The limit keeps 255 - f below from wrapping around.
  const uint32_t f = std::min<uint32_t>(TerrainHazeAt(x, y, z, &ramp), 255);
  if (f == 0) {
    *specular = 0;
    return;
  }
  uint32_t out = *diffuse & 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8)
    out |= (((*diffuse >> shift) & 0xFF) * (255 - f) / 255) << shift;
  *diffuse = out;
  uint32_t grey = 0;
  PackHaze(f, ramp, 0, &grey, specular);
}
