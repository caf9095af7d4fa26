#pragma once
// Helpers that prepare the drawing layer's records before a call fills them.
#include <cstdint>

#include "platform/gfx/gfx_types.h"

// Clears a surface description and sets its flags and caps; the record and
// its pixel format carry their sizes (124 and 32) afterwards.
void ClearSurfaceDescription(plat::SurfaceDesc& desc, uint32_t flags, uint32_t caps);
