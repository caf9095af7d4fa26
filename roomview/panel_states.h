#pragma once
// What the launcher's panels share while they draw over the house.
#include <cstdint>
#include <utility>

#include "frame/matrix.h"
#include "platform/gfx/device.h"

// A material of the house palette, or plain white before it is built.
plat::D3DMATERIAL PaletteMaterial(int slot);
// The palette's translucent blue glow that a highlighted object wears.
constexpr int kHighlightPaletteMaterial = 2;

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

// Lights a panel that floats before the eye on its own terms: meanwhile no
// light of the scene (the sun, the room's lamps) reaches it but those the
// panel gives; the device's lights and ambient light come back when it goes.
class PanelLighting {
 public:
  explicit PanelLighting(plat::Device3D& device);
  ~PanelLighting();
  PanelLighting(const PanelLighting&) = delete;
  PanelLighting& operator=(const PanelLighting&) = delete;

  // The ambient light while the panel draws (the scene's until set).
  void SetAmbient(uint32_t colour) { d_.SetLightState(plat::D3DLIGHTSTATE_AMBIENT, colour); }
  // One white light from behind the eye along `forward` (world space).
  void LightFromBehindTheEye(const Vector3& forward);

 private:
  plat::Device3D& d_;
  uint32_t ambient_ = 0;
  plat::D3DLIGHT2 saved_[plat::kMaxLights];
};
