#pragma once
// One display as a drawing driver: its display mode, the primary surface of
// its window, off-screen surfaces, z-buffers and drawing devices. It owns the
// OpenGL context that every GPU-backed surface and device of it lives in, so
// it must outlive them.
#include <memory>
#include <vector>

#include "platform/gfx/display.h"
#include "platform/gfx/gfx_types.h"

struct SDL_Window;

namespace plat {

class Surface;
class Device3D;
class GlContext;

class DisplayDriver {
 public:
  // The driver of the display with this identifier (null: the primary display).
  static HResult Create(const Guid* driverGuid, std::unique_ptr<DisplayDriver>* out);
  ~DisplayDriver();
  DisplayDriver(const DisplayDriver&) = delete;
  DisplayDriver& operator=(const DisplayDriver&) = delete;

  const DisplayDriverInfo& Info() const { return info_; }

  // Binds the driver to the window it draws into (the GL context is made here).
  HResult SetCooperativeLevel(WindowHandle window, uint32_t flags);
  bool Exclusive() const { return (cooperativeFlags_ & DDSCL_EXCLUSIVE) != 0; }

  // The display mode is emulated: the screen keeps the desktop's mode and the
  // primary is scaled onto the window. Modes outside the list are refused.
  HResult SetDisplayMode(uint32_t width, uint32_t height, uint32_t bpp, uint32_t refresh);
  HResult RestoreDisplayMode();
  HResult GetDisplayMode(SurfaceDesc* out) const;

  // Free and total memory for surfaces, in bytes (64-bit: cards hold more
  // than 4 GB).
  uint64_t AvailableVideoMemory() const;
  uint64_t TotalVideoMemory() const;

  // The device that will draw, named before the window is bound: the
  // software device gets a context on the software rasteriser.
  HResult SelectDevice(const Guid& deviceGuid);

  // The primary (DDSCAPS_PRIMARYSURFACE), a render target (DDSCAPS_3DDEVICE),
  // a z-buffer (DDSCAPS_ZBUFFER with a z format) or a plain surface.
  HResult CreateSurface(const SurfaceDesc& desc, std::unique_ptr<Surface>* out);

  // z-buffer formats of a device in the order they are offered.
  HResult EnumZBufferFormats(const Guid& deviceGuid, std::vector<PixelFormat>& out) const;
  HResult CreateDevice(const Guid& deviceGuid, Surface* renderTarget, Surface* zBuffer,
                       std::unique_ptr<Device3D>* out);

  // Test hook and its cure: every surface of the driver reports
  // DDERR_SURFACELOST until restored.
  void MarkSurfacesLost();
  HResult RestoreAllSurfaces();
  // Test hook: render targets and z-buffers of more than this many pixels
  // fail with DDERR_OUTOFVIDEOMEMORY, as on a card short of memory (0: no limit).
  void LimitDeviceSurfacePixels(uint64_t pixels) { devicePixelLimit_ = pixels; }

  // Internal: binds a backend window directly (tests, and SetCooperativeLevel).
  HResult BindWindow(SDL_Window* native, WindowHandle window, uint32_t flags);
  GlContext* Gl() const { return gl_.get(); }
  explicit DisplayDriver(DisplayDriverInfo info);

 private:
  const DrawDeviceInfo* FindDevice(const Guid& guid) const;

  DisplayDriverInfo info_;
  uint64_t devicePixelLimit_ = 0;
  WindowHandle window_ = nullptr;
  SDL_Window* native_ = nullptr;
  uint32_t cooperativeFlags_ = 0;
  DisplayModeInfo mode_;
  bool software_ = false;
  std::unique_ptr<GlContext> gl_;
};

}  // namespace plat
