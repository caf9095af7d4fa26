/*
 * Builds the list of displays from what SDL and one short-lived OpenGL context report.
 * EnumerateDisplayDrivers takes the probe result first, then gathers each display's desktop mode
 * and reported modes, and hands them to BuildModeList; the device list comes from the same probe
 * for each display. That probe result is the state kept between calls, filled once and then only
 * read. SDL video starts on demand, so callers need no set-up call of their own.
 */
#include "platform/gfx/display.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "platform/gfx/gfx_local.h"
#include "platform/gfx/video_memory.h"
#include "platform/window/window.h"

namespace plat {
namespace {

// SDL counts subsystem starts, so the early return keeps repeated calls from stacking them up. A
// failure is not remembered: the next call tries again.
bool EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  return DisplayAvailable() && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// Sizes offered besides the ones the display reports; modes are emulated by
// the back buffer, so any size up to the desktop's can be shown.
constexpr DisplayModeInfo kStandardSizes[] = {
    {640, 480, 0, 0},   {800, 600, 0, 0},   {1024, 768, 0, 0},  {1152, 864, 0, 0},
    {1280, 720, 0, 0},  {1280, 960, 0, 0},  {1280, 1024, 0, 0}, {1600, 1200, 0, 0},
    {1920, 1080, 0, 0}, {1920, 1200, 0, 0}, {2048, 1536, 0, 0}, {2560, 1440, 0, 0},
};

Guid DisplayGuid(int index, const char* name) {
  // Stable across runs for the same display: a hash of its name and position.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint8_t b) { h = (h ^ b) * 1099511628211ull; };
  for (const char* p = name ? name : ""; *p; ++p) mix(static_cast<uint8_t>(*p));
  // The index is mixed in after the name so that two displays with the same name get different
  // identifiers; index 1 adds the bytes 1, 0, 0, 0. Moving a display to another index therefore
  // changes its identifier.
  for (int i = 0; i < 4; ++i) mix(static_cast<uint8_t>(index >> (8 * i)));
  Guid g;
  for (int i = 0; i < 8; ++i) g.bytes[i] = static_cast<uint8_t>(h >> (8 * i));
  uint64_t h2 = h * 0x9E3779B97F4A7C15ull + 0x5bd1e995;
  for (int i = 0; i < 8; ++i) g.bytes[8 + i] = static_cast<uint8_t>(h2 >> (8 * i));
  g.bytes[0] |= 1;  // never null: null means the primary display
  return g;
}

// Gives no devices without a usable context, the software device alone when the default renderer
// is software, and otherwise the hardware device followed by the software one. Both get the same
// capabilities from desc; what tells them apart is which of the two descriptions is filled.
std::vector<DrawDeviceInfo> DevicesFor(const RendererProbe& probe) {
  std::vector<DrawDeviceInfo> devices;
  if (!probe.available) return devices;
  const uint32_t side = probe.maxTextureSize ? probe.maxTextureSize : 2048;
  auto desc = [&](uint32_t colorModel) {
    DeviceDesc d;
    d.flags = 1;
    d.colorModel = colorModel;
    d.deviceRenderBitDepth = DDBD_16 | DDBD_32;
    d.deviceZBufferBitDepth = DDBD_16 | DDBD_24;
    d.maxTextureWidth = d.maxTextureHeight = side;
    d.maxVertexCount = 65535;
    // Any size up to the maximum works; callers still round to powers of two
    // only when the flag asks them to.
    d.textureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA |
                    D3DPTEXTURECAPS_TRANSPARENCY;
    return d;
  };
  if (!probe.software) {
    DrawDeviceInfo hw;
    hw.guid = kGuidHardwareDevice;
    hw.name = "OpenGL hardware device";
    hw.description = "OpenGL hardware device (" + probe.renderer + ")";
    hw.hardwareDesc = desc(D3DCOLOR_RGB);
    hw.emulationDesc = DeviceDesc{};
    devices.push_back(hw);
  }
  DrawDeviceInfo sw;
  sw.guid = kGuidRgbDevice;
  sw.name = "Software rasteriser";
  sw.description = "Software rasteriser (llvmpipe)";
  // An RGB emulation device: no hardware description (so never taken for
  // a hardware device), the RGB colour model in the emulation one.
  sw.hardwareDesc = DeviceDesc{};
  sw.emulationDesc = desc(D3DCOLOR_RGB);
  devices.push_back(sw);
  return devices;
}

}  // namespace

// Rounds up to the depths that mode lists use: 15 becomes 16, and 24 or 30 become 32. Depths of 8
// and below pass unchanged.
uint32_t ReportedDepth(uint32_t bitsPerPixel) {
  if (bitsPerPixel > 16) return 32;
  if (bitsPerPixel > 8) return 16;
  return bitsPerPixel;
}

DisplayModeInfo DesktopDisplayMode(int displayIndex) {
  DisplayModeInfo m;
  SDL_DisplayMode dm;
  // The checks run left to right, so dm is read only after SDL has filled it. A failure gives
  // 640x480 at 32 bits with refresh rate 0, so callers get a usable size without testing for an
  // error.
  if (!EnsureVideo() || SDL_GetDesktopDisplayMode(displayIndex, &dm) != 0 || dm.w <= 0 ||
      dm.h <= 0) {
    m.width = 640, m.height = 480, m.bitsPerPixel = 32;
    return m;
  }
  m.width = static_cast<uint32_t>(dm.w);
  m.height = static_cast<uint32_t>(dm.h);
  m.bitsPerPixel = ReportedDepth(SDL_BITSPERPIXEL(dm.format));
  // An 8-bit or unknown format ends up as 32, which leaves 16 and 32 as the only depths a desktop
  // mode can have.
  if (m.bitsPerPixel < 16) m.bitsPerPixel = 32;
  m.refreshRate = dm.refresh_rate > 0 ? static_cast<uint32_t>(dm.refresh_rate) : 0;
  return m;
}

std::vector<DisplayModeInfo> BuildModeList(const DisplayModeInfo& desktop,
                                           const std::vector<DisplayModeInfo>& reported) {
  std::vector<DisplayModeInfo> modes;
  // The first entry for a size and depth wins, since the refresh rate is not compared. A size must
  // fit in both directions: a 1920x1080 desktop refuses 1600x1200 because 1200 exceeds 1080.
  auto add = [&](uint32_t w, uint32_t h, uint32_t bpp, uint32_t refresh) {
    if (w == 0 || h == 0 || w > desktop.width || h > desktop.height) return;
    for (const DisplayModeInfo& m : modes)
      if (m.width == w && m.height == h && m.bitsPerPixel == bpp) return;
    modes.push_back({w, h, bpp, refresh});
  };
  // Added first so that the desktop's entry keeps its real refresh rate; the equal standard size,
  // which carries 0, is then dropped as a duplicate. A 1920x1080 desktop at 32 bits with nothing
  // reported ends up with eight sizes at two depths, 16 modes.
  add(desktop.width, desktop.height, desktop.bitsPerPixel, desktop.refreshRate);
  for (uint32_t bpp : {16u, 32u}) {
    add(desktop.width, desktop.height, bpp, desktop.refreshRate);
    for (const DisplayModeInfo& s : kStandardSizes) add(s.width, s.height, bpp, 0);
    // The depth of a reported mode is ignored: its size is offered at both depths.
    for (const DisplayModeInfo& r : reported) add(r.width, r.height, bpp, r.refreshRate);
  }
  // No two entries agree in all three compared fields after add, so the order is fully determined
  // although std::sort is not stable.
  std::sort(modes.begin(), modes.end(), [](const DisplayModeInfo& a, const DisplayModeInfo& b) {
    if (a.width != b.width) return a.width < b.width;
    if (a.height != b.height) return a.height < b.height;
    return a.bitsPerPixel < b.bitsPerPixel;
  });
  return modes;
}

const RendererProbe& ProbeRenderer() {
  static RendererProbe probe;
  static std::once_flag once;
  // Every early return still counts as the one run, so a failed probe leaves the defaults, with
  // available false, for the rest of the process.
  std::call_once(once, [] {
    if (!EnsureVideo()) return;
    SDL_Window* window =
        SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return;
    HResult hr = kOk;
    std::unique_ptr<GlContext> gl = GlContext::Create(window, false, &hr);
    if (gl) {
      probe.available = true;
      probe.renderer = gl->Renderer();
      probe.software = IsSoftwareRenderer(probe.renderer);
      probe.maxTextureSize = static_cast<uint32_t>(gl->MaxTextureSize());
      probe.videoMemoryBytes = QueryFreeVideoMemory(probe.software);
      probe.videoMemoryTotalBytes = QueryTotalVideoMemory(probe.software);
      // The context is released before the window it was made on is destroyed.
      gl.reset();
    }
    SDL_DestroyWindow(window);
  });
  return probe;
}

HResult EnumerateDisplayDrivers(std::vector<DisplayDriverInfo>& out) {
  out.clear();
  if (!EnsureVideo()) return DDERR_NOTINITIALIZED;
  const RendererProbe& probe = ProbeRenderer();
  // SDL returns a negative count on error; display 0 is listed even then, with the fallback
  // desktop mode if SDL cannot describe it.
  const int displays = std::max(1, SDL_GetNumVideoDisplays());
  for (int i = 0; i < displays; ++i) {
    DisplayDriverInfo d;
    d.displayIndex = i;
    const char* name = SDL_GetDisplayName(i);
    d.primary = (i == 0);
    if (!d.primary) d.guid = DisplayGuid(i, name);
    d.name = i == 0 ? "display" : "display" + std::to_string(i + 1);
    d.description = name && *name ? name : "UNKNOWN";
    const DisplayModeInfo desktop = DesktopDisplayMode(i);
    std::vector<DisplayModeInfo> reported;
    // A negative count on error skips the loop, leaving the desktop and standard sizes.
    const int n = SDL_GetNumDisplayModes(i);
    for (int k = 0; k < n; ++k) {
      SDL_DisplayMode dm;
      if (SDL_GetDisplayMode(i, k, &dm) != 0 || dm.w <= 0 || dm.h <= 0) continue;
      reported.push_back({static_cast<uint32_t>(dm.w), static_cast<uint32_t>(dm.h),
                          ReportedDepth(SDL_BITSPERPIXEL(dm.format)),
                          static_cast<uint32_t>(std::max(0, dm.refresh_rate))});
    }
    d.modes = BuildModeList(desktop, reported);
    d.devices = DevicesFor(probe);
    out.push_back(std::move(d));
  }
  return kOk;
}

}  // namespace plat
