#include "frame/device_records.h"

void ClearSurfaceDescription(plat::SurfaceDesc& desc, uint32_t flags, uint32_t caps) {
  desc = plat::SurfaceDesc{};
  desc.flags = flags;
  desc.caps = caps;
}
