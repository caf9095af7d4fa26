/*
 * Supplies panel materials and two scope guards that borrow device state. Each guard reads the
 * current state in its constructor, changes it, and writes the saved values back in its
 * destructor, so the panel must draw while the guard is alive. PanelLighting darkens the scene
 * first; the panel then adds its own light, which the restore overwrites.
 */
#include "roomview/panel_states.h"

#include "world/material_palette.h"

plat::D3DMATERIAL PaletteMaterial(int slot) {
  // The slot is not range-checked, so callers must pass one the palette has. An empty slot gives
  // the white fallback.
  if (gMaterialPalette && gMaterialPalette->materials[static_cast<size_t>(slot)])
    return *gMaterialPalette->materials[static_cast<size_t>(slot)];
  plat::D3DMATERIAL m;
  m.diffuse = m.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  return m;
}

OverlayStates::OverlayStates(plat::Device3D& d)
    : d_(d),
      saved_{{plat::D3DRENDERSTATE_ZENABLE, 1},
             {plat::D3DRENDERSTATE_ZWRITEENABLE, 1},
             {plat::D3DRENDERSTATE_ALPHABLENDENABLE, 0},
             {plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA},
             {plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA}} {
  // Each entry keeps its preset value if the device does not report one.
  for (auto& s : saved_) d.GetRenderState(s.first, &s.second);
  d.GetTextureStageState(0, plat::D3DTSS_ALPHAOP, &alphaOp_);
  d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 0);
  d.SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 0);
  d.SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  d.SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
  d.SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
  d.SetTextureStageState(0, plat::D3DTSS_ALPHAOP, plat::D3DTOP_MODULATE);
}

OverlayStates::~OverlayStates() {
  for (auto& s : saved_) d_.SetRenderState(s.first, s.second);
  d_.SetTextureStageState(0, plat::D3DTSS_ALPHAOP, alphaOp_);
}

PanelLighting::PanelLighting(plat::Device3D& d) : d_(d) {
  d_.GetLightState(plat::D3DLIGHTSTATE_AMBIENT, &ambient_);
  for (uint32_t i = 0; i < plat::kMaxLights; ++i) {
    d_.GetLight(i, &saved_[i]);
    plat::D3DLIGHT2 dark = saved_[i];
    // Clearing the flags drops the active bit, which switches the light off.
    dark.flags = 0;
    d_.SetLight(i, dark);
  }
}

PanelLighting::~PanelLighting() {
  for (uint32_t i = 0; i < plat::kMaxLights; ++i) d_.SetLight(i, saved_[i]);
  d_.SetLightState(plat::D3DLIGHTSTATE_AMBIENT, ambient_);
}

void PanelLighting::LightFromBehindTheEye(const Vector3& forward) {
  plat::D3DLIGHT2 light;
  light.type = plat::D3DLIGHT_DIRECTIONAL;
  light.color = {1.0f, 1.0f, 1.0f, 1.0f};
  light.direction = {forward.x, forward.y, forward.z};
  light.flags = plat::D3DLIGHT_ACTIVE | plat::D3DLIGHT_NO_SPECULAR;
  // Takes over light 0; the scene's own light 0 is in saved_ and returns with the destructor.
  d_.SetLight(0, light);
}
