#pragma once
// The drawing objects of the main window: the display driver, the primary
// surface, the back buffer frames are drawn into, the z-buffer, the device
// and its viewport. Built for the chosen driver, device and display mode,
// rebuilt on lost surfaces, resizes and display changes.
#include <cstdint>
#include <memory>

#include "frame/display_choice.h"
#include "platform/gfx/device.h"
#include "platform/gfx/display_driver.h"
#include "platform/gfx/surface.h"
#include "platform/window/window.h"

class DeviceObjects;

// Shell globals the framework reads (set from the settings).
extern int gFullScreen;
extern int gDisplayWidth, gDisplayHeight, gDisplayBpp;
extern float gWideFactor;

constexpr uint32_t kFrameworkDirectDraw = 0x1;
constexpr uint32_t kFrameworkPrimary = 0x2;
constexpr uint32_t kFrameworkDevice = 0x4;
constexpr uint32_t kFrameworkRectsStale = 0x20;
constexpr uint32_t kFrameworkVisible = 0x40;
constexpr uint32_t kFrameworkModeSet = 0x80;
constexpr uint32_t kFrameworkWantZBuffer = 0x4;  // in options

// SetDisplayMode without a mode or a driver.
constexpr plat::HResult kErrorNoDisplayMode = plat::HResultOf(0x88762713);

class RenderFramework {
 public:
  RenderFramework();
  ~RenderFramework();
  RenderFramework(const RenderFramework&) = delete;
  RenderFramework& operator=(const RenderFramework&) = delete;

  plat::HResult Create(plat::WindowHandle window, const plat::Guid* driverGuid, int32_t width,
                       int32_t height, int32_t bpp, int32_t refresh, const plat::Guid* deviceGuid,
                       int wantZBuffer, const plat::Rect* rect);
  plat::HResult Destroy();
  void Detach();
  plat::HResult Render();
  plat::HResult Move(int32_t x, int32_t y);
  plat::HResult Resize(int32_t width, int32_t height);
  plat::HResult RebuildForDisplayChange();
  plat::HResult AttachDeviceObjects(DeviceObjects* objects);
  plat::HResult GetViewportRect(plat::Rect* out);
  plat::HResult GetRenderRect(plat::Rect* out) const;
  plat::HResult ReapplyPalette();

  bool IsFullyCreated() const {
    const uint32_t all = kFrameworkDirectDraw | kFrameworkPrimary | kFrameworkDevice;
    return (state & all) == all;
  }

  // Render-and-copy attempts on busy surfaces before a frame is given up.
  static constexpr int kMaxBusyRetries = 64;

  int32_t exclusive = 0;
  int32_t renderOffsetX = 0;
  int32_t renderOffsetY = 0;
  uint32_t options = kFrameworkWantZBuffer;
  uint32_t state = 0;
  plat::WindowHandle window = nullptr;
  DriverRecord* driver = nullptr;
  DisplayModeRecord* mode = nullptr;
  DeviceRecord* deviceRecord = nullptr;
  std::unique_ptr<plat::DisplayDriver> directDraw;
  plat::DisplayDriver* direct3D = nullptr;  // the same driver, in its 3D role
  std::unique_ptr<plat::Surface> primary;
  std::unique_ptr<plat::Surface> backBuffer;
  std::unique_ptr<plat::Surface> zBuffer;
  std::unique_ptr<plat::Device3D> device;
  plat::Viewport2 viewport;
  plat::Rect screenRect;
  plat::Rect renderRect;
  plat::Rect blitDest;
  plat::Rect blitSource;
  DeviceObjects* deviceObjects = nullptr;
  // The viewport's background: the device material whose diffuse colour
  // fills the target when a frame clears it (0: none, black). The device
  // objects set it; it goes with the device.
  uint32_t backgroundMaterial = 0;
  // That colour as an opaque A8R8G8B8 value.
  uint32_t BackgroundColor() const;

  // Steps of the above, in the order they run.
  plat::HResult CreateDirectDraw();
  plat::HResult SetDisplayMode();
  plat::HResult CreatePrimary();
  plat::HResult CreatePalette();
  plat::HResult NormaliseRect();
  plat::HResult CreateSurfaces();
  plat::HResult SetupViewport();
  plat::HResult ReleaseSurfaces();
  plat::HResult UpdateBlitRects();
  plat::HResult Recreate();
  plat::HResult ChooseDesktopDevice();

 private:
  // Create from the driver object on; a fresh creation also runs the
  // video-memory test and takes its render rectangle anew.
  plat::HResult FinishCreate(bool fresh, const plat::Rect* rect);
  void TearDown();
  // The render rectangle before the last wide-screen cut: what a resize that
  // runs out of memory goes back to, so the old size is not cut twice.
  plat::Rect uncutRect_;
};
