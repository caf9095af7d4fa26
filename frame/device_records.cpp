/*
 * Puts surface and material records into a known state before use, and finds the driver behind a
 * device.
 */
#include "frame/device_records.h"

#include "platform/gfx/surface.h"

void ClearSurfaceDescription(plat::SurfaceDesc& desc, uint32_t flags, uint32_t caps) {
  desc = plat::SurfaceDesc{};
  desc.flags = flags;
  desc.caps = caps;
}

void MakeColourMaterial(plat::D3DMATERIAL& material, float r, float g, float b) {
  material = plat::D3DMATERIAL{};
  // Set after the reset above, which replaces the whole record and would wipe it.
  material.size = sizeof(plat::D3DMATERIAL);
  material.diffuse = {r, g, b, 1.0f};
  material.ambient = {r, g, b, 1.0f};
  material.rampSize = 16;
}

plat::DisplayDriver* GetDirectDrawFromDevice(const plat::Device3D* device) {
  if (!device) return nullptr;
  const plat::Surface* target = device->RenderTarget();
  return target ? target->Driver() : nullptr;
}
