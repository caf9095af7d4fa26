#pragma once
// What the launcher's panels share while they draw over the house.
#include <cstdint>
#include <utility>

#include "platform/gfx/device.h"

// A material of the house palette, or plain white before it is built.
plat::D3DMATERIAL PaletteMaterial(int slot);

// Draws over everything, blended by alpha (the material's, modulated by the
// texture's): depth test and writes off, blending on; the states are given
// back when it goes.
class OverlayStates {
 public:
  explicit OverlayStates(plat::Device3D& device);
  ~OverlayStates();
  OverlayStates(const OverlayStates&) = delete;
  OverlayStates& operator=(const OverlayStates&) = delete;

 private:
  plat::Device3D& d_;
  std::pair<uint32_t, uint32_t> saved_[5];
  uint32_t alphaOp_ = 0;
};
