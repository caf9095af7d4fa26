#pragma once
// The machine's displays as drawing drivers, each with its display modes and
// its drawing devices. Listed on request; the lists are stable within a run.
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/gfx_types.h"

namespace plat {

struct DisplayModeInfo {
  uint32_t width = 0, height = 0, bitsPerPixel = 0, refreshRate = 0;
};

struct DrawDeviceInfo {
  Guid guid;
  std::string name, description;
  DeviceDesc hardwareDesc;   // colour model non-zero for a hardware device
  DeviceDesc emulationDesc;
};

struct DisplayDriverInfo {
  bool primary = false;  // the desktop's display: no identifier of its own
  Guid guid;             // null for the primary display
  std::string name, description;
  int displayIndex = 0;
  std::vector<DisplayModeInfo> modes;  // ascending; the desktop mode is always there
  std::vector<DrawDeviceInfo> devices;
};

// What the enumeration learnt about the system's OpenGL driver.
struct RendererProbe {
  bool available = false;   // a context could be made at all
  bool software = false;    // the default renderer is a software rasteriser
  std::string renderer;     // the renderer's own name
  uint64_t videoMemoryBytes = 0;  // free video memory (system memory for software)
  uint64_t videoMemoryTotalBytes = 0;
  uint32_t maxTextureSize = 0;
};

// Lists every display. Fails with DDERR_NOTINITIALIZED when video cannot start.
HResult EnumerateDisplayDrivers(std::vector<DisplayDriverInfo>& out);

// The desktop's mode of a display (24-bit desktops report 32).
DisplayModeInfo DesktopDisplayMode(int displayIndex = 0);

// Probes the OpenGL driver once per process (a hidden window and context).
const RendererProbe& ProbeRenderer();

// The display mode list of a display given the desktop mode and the modes the
// display reports: ascending by width, height and depth, each size at 16 and
// 32 bits, the desktop mode always present, nothing larger than the desktop.
std::vector<DisplayModeInfo> BuildModeList(const DisplayModeInfo& desktop,
                                           const std::vector<DisplayModeInfo>& reported);

// Depth a display reports, in the terms callers compare (24 is shown as 32).
uint32_t ReportedDepth(uint32_t bitsPerPixel);

}  // namespace plat
