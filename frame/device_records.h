#pragma once
// Helpers that prepare the drawing layer's records before a call fills them.
#include <cstdint>

#include "platform/gfx/device.h"
#include "platform/gfx/gfx_types.h"

namespace plat {
class DisplayDriver;
}

// Clears a surface description and sets its flags and caps; the record and
// its pixel format carry their sizes (124 and 32) afterwards.
void ClearSurfaceDescription(plat::SurfaceDesc& desc, uint32_t flags, uint32_t caps);

// A plain coloured material: all zero but diffuse and ambient (r, g, b, 1)
// and ramp size 16.
void MakeColourMaterial(plat::D3DMATERIAL& material, float r, float g, float b);

// The drawing driver behind the device's render target; null for a null
// device or one without a target. The framework owns the driver.
plat::DisplayDriver* GetDirectDrawFromDevice(const plat::Device3D* device);
