/*
 * Owns the chain from display driver to 3D device and brings each finished frame to the screen.
 * Creation has a fixed order: driver object, cooperative level, display mode, primary surface,
 * back buffer with optional depth buffer, device, viewport, device objects; TearDown goes back the
 * other way. Render draws the scene into the back buffer and blits it to the primary. The state
 * flags record which stages exist, whether the picture is visible and whether the blit rectangles
 * are stale; a move, a resize or a new device makes them stale, and UpdateBlitRects works them out
 * again. The window learns of changes by messages.
 */
#include "frame/render_framework.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "frame/device_objects.h"
#include "frame/framework_geometry.h"
#include "frame/framework_messages.h"

using plat::HResult;
using plat::Rect;

namespace {

constexpr int32_t kMinRenderSide = 64;

// The largest back buffer: the system's tracking size, and never more than
// the renderer can hold in one texture.
int32_t MaxRenderSide(int metric) {
  const int32_t track = plat::SystemMetric(metric);
  // A probe result of 0 gives 4096 instead. Capping at 16384 also keeps the cast to int32_t in
  // range.
  const uint32_t side = plat::ProbeRenderer().maxTextureSize;
  const int32_t limit = side ? static_cast<int32_t>(std::min<uint32_t>(side, 16384)) : 4096;
  return track > 0 ? std::min(track, limit) : limit;
}

// The window's client area as the framework sees it. Under an exclusive mode
// the window stands for the whole emulated screen, which the layer scales
// onto the real one, so the client is the screen's size.
Rect ClientOf(const RenderFramework& fw) {
  if (fw.exclusive && fw.primary)
    return Rect{0, 0, static_cast<int32_t>(fw.primary->Width()), static_cast<int32_t>(fw.primary->Height())};
  const Rect c = plat::GetClientArea(fw.window);
  return Rect{0, 0, c.Width(), c.Height()};
}

bool IsBusy(HResult hr) { return hr == plat::DDERR_SURFACEBUSY || hr == plat::DDERR_WASSTILLDRAWING; }

}  // namespace

RenderFramework::RenderFramework() = default;

// The device goes before the surfaces it draws into, and directDraw, which made them, goes last.
// Neither OnRelease nor RestoreDisplayMode is called here, so an exclusive framework needs Destroy
// first.
RenderFramework::~RenderFramework() {
  // Teardown is Destroy's job; anything still held goes without messages.
  device.reset();
  zBuffer.reset();
  backBuffer.reset();
  primary.reset();
  directDraw.reset();
}

HResult RenderFramework::Create(plat::WindowHandle w, const plat::Guid* driverGuid, int32_t width,
                                int32_t height, int32_t bpp, int32_t refresh,
                                const plat::Guid* deviceGuid, int wantZBuffer, const Rect* rect) {
  if (!plat::IsWindowAlive(w)) return plat::E_INVALIDARG;
  window = w;
  if (wantZBuffer) options |= kFrameworkWantZBuffer;
  else options &= ~kFrameworkWantZBuffer;

  HResult hr = ChooseDriverDeviceMode(
      driverGuid, static_cast<uint32_t>(std::max(0, width)), static_cast<uint32_t>(std::max(0, height)),
      static_cast<uint32_t>(std::max(0, bpp)), static_cast<uint32_t>(std::max(0, refresh)), deviceGuid,
      exclusive, &driver, &mode, &deviceRecord);
  if (plat::Failed(hr)) return hr;
  return FinishCreate(true, rect);
}

// fresh is true for the first creation and false from Recreate. Only a fresh one may switch to
// exclusive mode by itself or take its rectangle from the caller or the window; a recreation keeps
// the renderRect that Resize has set, unless SetDisplayMode replaces it. Each failure sends the
// detach message before TearDown, while the objects built so far still exist.
HResult RenderFramework::FinishCreate(bool fresh, const Rect* rect) {
  HResult hr = CreateDirectDraw();
  if (plat::Failed(hr)) {
    plat::SendWindowMessage(window, kMsgDetachFramework, 0, 0);
    TearDown();
    return hr;
  }
  if (fresh) {
    // Too little video memory for three desktop-sized screens: take the whole
    // screen at the desktop's own mode.
    const plat::DisplayModeInfo desktop = plat::DesktopDisplayMode(driver ? driver->displayIndex : 0);
    const uint64_t free = directDraw->AvailableVideoMemory();
    if (!exclusive && ScreensThatFit(free, desktop.width, desktop.height, desktop.bitsPerPixel) < 3) {
      // These settings steer the steps that follow: exclusive picks the cooperative level, and
      // SetDisplayMode reads its size and depth from the gDisplay values.
      exclusive = 1;
      gDisplayWidth = static_cast<int>(desktop.width);
      gDisplayHeight = static_cast<int>(desktop.height);
      gDisplayBpp = static_cast<int>(desktop.bitsPerPixel);
    }
  }
  if (plat::IsWindowAlive(window)) {
    hr = directDraw->SetCooperativeLevel(
        window, exclusive ? plat::DDSCL_FULLSCREEN | plat::DDSCL_EXCLUSIVE : plat::DDSCL_NORMAL);
  } else {
    hr = plat::E_FAIL;
  }
  if (plat::Succeeded(hr)) hr = SetDisplayMode();
  if (plat::Succeeded(hr)) hr = CreatePrimary();
  if (plat::Succeeded(hr)) {
    // This has to follow CreatePrimary: in exclusive mode ClientOf takes its size from primary.
    if (fresh) renderRect = rect ? *rect : ClientOf(*this);
    hr = CreateSurfaces();
  }
  if (plat::Succeeded(hr)) {
    plat::SendWindowMessage(window, kMsgAttachFramework, 0, reinterpret_cast<plat::LParam>(this));
    return plat::kOk;
  }
  plat::SendWindowMessage(window, kMsgDetachFramework, 0, 0);
  TearDown();
  return hr;
}

HResult RenderFramework::CreateDirectDraw() {
  if (!driver) driver = FindDriver(nullptr);
  if (!driver) return plat::E_FAIL;
  std::unique_ptr<plat::DisplayDriver> created;
  HResult hr = plat::DisplayDriver::Create(driver->GuidOrNull(), &created);
  if (plat::Failed(hr)) {
    state &= ~kFrameworkDirectDraw;
    return hr;
  }
  directDraw = std::move(created);
  // A second pointer to the same object, not an owner. TearDown and RebuildForDisplayChange clear
  // it together with directDraw.
  direct3D = directDraw.get();
  if (deviceRecord) directDraw->SelectDevice(deviceRecord->guid);
  state |= kFrameworkDirectDraw;
  return plat::kOk;
}

// In a window the desktop's mode stays and this succeeds at once. In exclusive mode up to three
// modes are tried: the capped wish, 640x480, then the capped size in 16 bits. A failed 1024x768x32
// thus leads to 640x480x16 and then to 1024x768x16, as far as mode records for them are found. The
// first success sets renderRect to the size obtained.
HResult RenderFramework::SetDisplayMode() {
  if (!exclusive) return plat::kOk;
  if (!mode || !directDraw) return kErrorNoDisplayMode;
  const plat::DisplayModeInfo desktop = plat::DesktopDisplayMode(driver ? driver->displayIndex : 0);
  plat::SurfaceDesc current;
  directDraw->GetDisplayMode(&current);
  const bool fitsDesktop = gDisplayWidth <= static_cast<int>(desktop.width) &&
                           gDisplayHeight <= static_cast<int>(desktop.height) && gDisplayHeight >= 480;
  // The current refresh rate is carried over only to a size the desktop also reaches; 0 leaves it
  // to the driver. On a 1920x1080 desktop, 1280x720 keeps the rate, while 2560x1440 or 320x240
  // asks with 0.
  const uint32_t refresh = fitsDesktop ? current.refreshRate : 0;
  const ExclusiveMode m = CapExclusiveMode(gDisplayWidth, gDisplayHeight, gDisplayBpp,
                                           directDraw->AvailableVideoMemory(), desktop.width,
                                           desktop.height);
  HResult hr = directDraw->SetDisplayMode(m.width, m.height, m.bpp, refresh);
  if (plat::Succeeded(hr)) {
    renderRect = Rect{0, 0, static_cast<int32_t>(m.width), static_cast<int32_t>(m.height)};
    state |= kFrameworkModeSet;
    return hr;
  }
  if (!(m.width == 640 && m.height == 480)) {
    if (DisplayModeRecord* vga = PickDisplayMode(driver, 640, 480, m.bpp, 0, deviceRecord)) {
      mode = vga;
      hr = directDraw->SetDisplayMode(640, 480, 16, 0);
      if (plat::Succeeded(hr)) {
        renderRect = Rect{0, 0, 640, 480};
        state |= kFrameworkModeSet;
        return hr;
      }
    }
  }
  if (m.bpp != 16) {
    if (DisplayModeRecord* sixteen = PickDisplayMode(driver, m.width, m.height, 16, 0, deviceRecord)) {
      mode = sixteen;
      hr = directDraw->SetDisplayMode(m.width, m.height, 16, 0);
      if (plat::Succeeded(hr)) {
        renderRect = Rect{0, 0, static_cast<int32_t>(m.width), static_cast<int32_t>(m.height)};
        state |= kFrameworkModeSet;
      }
    }
  }
  return hr;
}

HResult RenderFramework::CreatePrimary() {
  if (!mode || !directDraw) return plat::E_FAIL;
  plat::SurfaceDesc desc;
  desc.flags = plat::DDSD_CAPS;
  desc.caps = plat::DDSCAPS_PRIMARYSURFACE;
  HResult hr = directDraw->CreateSurface(desc, &primary);
  if (plat::Succeeded(hr)) hr = CreatePalette();
  if (plat::Failed(hr)) {
    primary.reset();
    state &= ~kFrameworkPrimary;
    return hr;
  }
  state |= kFrameworkPrimary;
  return plat::kOk;
}

HResult RenderFramework::CreatePalette() {
  // Every display depth we accept is direct colour; a palette display cannot
  // be drawn on and is refused rather than half served.
  if (!primary) return plat::kOk;
  const plat::PixelFormat format = primary->Format();
  return IsPalettizedFormat(&format) ? plat::DDERR_INVALIDPIXELFORMAT : plat::kOk;
}

HResult RenderFramework::ReapplyPalette() { return plat::kOk; }  // never a palette to attach

HResult RenderFramework::NormaliseRect() {
  if (renderRect.Width() == 0 || renderRect.Height() == 0) {
    if (!plat::IsWindowAlive(window)) return plat::E_FAIL;
    renderRect = ClientOf(*this);
  }
  if (renderRect.left > renderRect.right) std::swap(renderRect.left, renderRect.right);
  if (renderRect.top > renderRect.bottom) std::swap(renderRect.top, renderRect.bottom);
  const int32_t minW = std::max(kMinRenderSide, plat::SystemMetric(plat::SM_CXMIN));
  const int32_t minH = std::max(kMinRenderSide, plat::SystemMetric(plat::SM_CYMIN));
  // std::clamp needs its upper bound not below the lower one, hence the inner max. The top left
  // corner stays: with SM_CXMIN at 112, a rectangle from 10 to 60 becomes 10 to 122.
  const int32_t w = std::clamp(renderRect.Width(), minW, std::max(minW, MaxRenderSide(plat::SM_CXMAXTRACK)));
  const int32_t h = std::clamp(renderRect.Height(), minH, std::max(minH, MaxRenderSide(plat::SM_CYMAXTRACK)));
  renderRect.right = renderRect.left + w;
  renderRect.bottom = renderRect.top + h;
  return plat::kOk;
}

HResult RenderFramework::CreateSurfaces() {
  if (!plat::IsWindowAlive(window) || !deviceRecord || !mode || !directDraw || !direct3D || !primary)
    return plat::E_FAIL;
  deviceRecord = PickDevice(driver, &deviceRecord->guid, mode);
  if (!deviceRecord) return plat::E_FAIL;
  if (HResult hr = NormaliseRect(); plat::Failed(hr)) return hr;
  // Kept before the cut, so that Resize can go back to the old size without cutting an already cut
  // rectangle again.
  uncutRect_ = renderRect;

  const WideScreenCut cut = CutForWideScreen(renderRect.Width(), renderRect.Height(), gWideFactor);
  renderRect.right = renderRect.left + cut.width;
  renderRect.bottom = renderRect.top + cut.height;
  renderOffsetX = cut.offsetX;
  renderOffsetY = cut.offsetY;

  const bool hardware = deviceRecord->IsHardware();
  // A hardware device draws into video memory, a software one into system memory; the back buffer
  // and the depth buffer both follow it.
  const uint32_t memory = hardware ? plat::DDSCAPS_VIDEOMEMORY : plat::DDSCAPS_SYSTEMMEMORY;
  const plat::DeviceDesc& desc = hardware ? deviceRecord->hardwareDesc : deviceRecord->emulationDesc;

  plat::SurfaceDesc bb;
  bb.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
  bb.caps = plat::DDSCAPS_OFFSCREENPLAIN | plat::DDSCAPS_3DDEVICE | memory;
  bb.width = static_cast<uint32_t>(cut.width);
  bb.height = static_cast<uint32_t>(cut.height);
  // With the primary's own format the blit in Render needs no colour conversion.
  bb.pixelFormat = primary->Format();
  if (HResult hr = directDraw->CreateSurface(bb, &backBuffer); plat::Failed(hr)) return hr;

  if ((options & kFrameworkWantZBuffer) && desc.deviceZBufferBitDepth != 0) {
    std::vector<plat::PixelFormat> formats;
    plat::PixelFormat chosen{};
    bool any = false;
    if (plat::Succeeded(direct3D->EnumZBufferFormats(deviceRecord->guid, formats))) {
      // The last one offered, unless a 16-bit one comes first.
      for (const plat::PixelFormat& f : formats) {
        chosen = f;
        any = true;
        if (f.rgbBitCount == 16) break;
      }
    }
    if (any) {
      plat::SurfaceDesc zd;
      zd.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
      zd.caps = plat::DDSCAPS_ZBUFFER | memory;
      zd.width = bb.width;
      zd.height = bb.height;
      zd.pixelFormat = chosen;
      if (plat::Failed(directDraw->CreateSurface(zd, &zBuffer))) zBuffer.reset();  // go on without
    }
  }

  if (HResult hr = direct3D->CreateDevice(deviceRecord->guid, backBuffer.get(), zBuffer.get(), &device);
      plat::Failed(hr)) {
    zBuffer.reset();
    backBuffer.reset();
    return hr;
  }
  if (HResult hr = SetupViewport(); plat::Failed(hr)) return hr;
  // Marked before OnCreate runs, so the device objects receive a framework that already counts its
  // device. A failing OnCreate becomes the result of the whole creation.
  state |= kFrameworkDevice | kFrameworkRectsStale;
  if (deviceObjects) return deviceObjects->OnCreate(this);
  return plat::kOk;
}

HResult RenderFramework::SetupViewport() {
  if (!device) return plat::E_FAIL;
  const uint32_t w = static_cast<uint32_t>(std::abs(renderRect.Width()));
  const uint32_t h = static_cast<uint32_t>(std::abs(renderRect.Height()));
  // The viewport carries the aspect ratio, which suits a projection without an aspect term such as
  // MakePerspective gives. At 640x480 a is 0.75, and the clip volume runs from -1 to 1 in x and
  // from 0.75 down to -0.75 in y.
  const float a = w ? static_cast<float>(h) / static_cast<float>(w) : 1.0f;
  viewport = plat::Viewport2{};
  viewport.x = 0;
  viewport.y = 0;
  viewport.width = w;
  viewport.height = h;
  viewport.clipX = -1.0f;
  viewport.clipWidth = 2.0f;
  viewport.clipY = a;
  viewport.clipHeight = 2.0f * a;
  viewport.minZ = 0.0f;
  viewport.maxZ = 1.0f;
  return device->SetViewport(viewport);
}

HResult RenderFramework::ReleaseSurfaces() {
  state &= ~kFrameworkDevice;
  // OnRelease comes while the device still exists, so that the objects can give back what they
  // hold on it. It may come without an earlier OnCreate, as after a failed creation, and has to
  // cope with that.
  if (deviceObjects) deviceObjects->OnRelease();
  device.reset();
  backgroundMaterial = 0;
  zBuffer.reset();
  backBuffer.reset();
  return plat::kOk;
}

uint32_t RenderFramework::BackgroundColor() const {
  plat::D3DMATERIAL m;
  if (!device || !backgroundMaterial || plat::Failed(device->GetMaterial(backgroundMaterial, &m)))
    return 0xFF000000;
  // Clamping keeps each channel within its own byte. A diffuse colour of (1, 0.5, 0) gives
  // 0xFFFF8000, as 127.5 rounds up to 128.
  const auto byte = [](float v) {
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  return 0xFF000000 | byte(m.diffuse.r) << 16 | byte(m.diffuse.g) << 8 | byte(m.diffuse.b);
}

void RenderFramework::TearDown() {
  ReleaseSurfaces();
  state &= ~kFrameworkPrimary;
  primary.reset();
  // The mode is restored through directDraw, so this must precede its reset; the surfaces are gone
  // by then. A half-built framework can be torn down too, as FinishCreate does.
  if (exclusive && directDraw) {
    state &= ~kFrameworkModeSet;
    directDraw->RestoreDisplayMode();
  }
  state &= ~kFrameworkDirectDraw;
  direct3D = nullptr;
  directDraw.reset();
}

HResult RenderFramework::Destroy() {
  if (window) plat::SendWindowMessage(window, kMsgDetachFramework, 0, 0);
  TearDown();
  return plat::kOk;
}

// Releases nothing and only forgets pointers. With window null, a later Destroy sends no message,
// and the device objects get no OnRelease any more.
void RenderFramework::Detach() {
  window = nullptr;
  driver = nullptr;
  mode = nullptr;
  deviceRecord = nullptr;
  deviceObjects = nullptr;
}

HResult RenderFramework::Render() {
  // A pending rebuild replaces drawing: frames are skipped, and the request is posted only when
  // the window is in the foreground. The flag is not cleared here, so the message goes out again
  // with each such call until the flag drops.
  if (deviceObjects && deviceObjects->rebuildRequested) {
    if (plat::ForegroundWindow() == window)
      plat::PostWindowMessage(window, plat::WM_DISPLAYCHANGE, kDisplayChangeRebuild, 0);
    return plat::kOk;
  }
  if (!IsFullyCreated() || !primary || !backBuffer) return plat::E_FAIL;
  if (HResult hr = UpdateBlitRects(); plat::Failed(hr)) return hr;
  if (!(state & kFrameworkVisible)) return plat::kOk;

  // Busy surfaces get the whole frame again, a bounded number of times: a
  // surface that stays busy must not hang the window thread.
  HResult hr = plat::kOk;
  for (int attempt = 0; attempt < kMaxBusyRetries; ++attempt) {
    hr = deviceObjects ? deviceObjects->RenderSceneFrame() : plat::kOk;
    if (plat::Succeeded(hr)) hr = primary->Blt(&blitDest, backBuffer.get(), &blitSource);
    if (plat::Succeeded(hr)) return hr;
    if (!IsBusy(hr)) break;
  }
  // A lost surface is no error to the caller: the flags turn the next Render calls into rebuild
  // requests, and the window is told by message at once.
  if (hr == plat::DDERR_SURFACELOST) {
    if (deviceObjects) {
      deviceObjects->surfacesLost = 1;
      deviceObjects->rebuildRequested = 1;
    }
    plat::PostWindowMessage(window, plat::WM_DISPLAYCHANGE, 0, 0);
    return plat::kOk;
  }
  return hr;
}

HResult RenderFramework::UpdateBlitRects() {
  if (!(state & kFrameworkRectsStale)) return plat::kOk;
  if (!IsFullyCreated() || !backBuffer || !primary) return plat::E_FAIL;
  state |= kFrameworkVisible;
  const Rect client = ClientOf(*this);
  renderRect.right = renderRect.left + static_cast<int32_t>(backBuffer->Width());
  renderRect.bottom = renderRect.top + static_cast<int32_t>(backBuffer->Height());
  screenRect = Rect{0, 0, static_cast<int32_t>(primary->Width()), static_cast<int32_t>(primary->Height())};
  // An exclusive mode fills the screen whatever the window's own place.
  const plat::Point origin = exclusive ? plat::Point{} : plat::ClientToScreen(window, plat::Point{});
  const BlitRects r = ComputeBlitRects(client, renderRect, origin, screenRect.right,
                                       screenRect.bottom, renderOffsetX, renderOffsetY);
  if (!r.visible) state &= ~kFrameworkVisible;
  blitDest = r.dest;
  blitSource = r.source;
  // Cleared last, so an early failure leaves the work to the next call.
  state &= ~kFrameworkRectsStale;
  return plat::kOk;
}

HResult RenderFramework::Move(int32_t, int32_t) {
  // The new position is not needed: UpdateBlitRects asks the window for it on the next frame.
  state |= kFrameworkRectsStale;
  return plat::kOk;
}

HResult RenderFramework::Resize(int32_t width, int32_t height) {
  state |= kFrameworkRectsStale;
  const Rect old = uncutRect_;  // the back buffer's size is cut from it again
  renderRect = Rect{0, 0, width, height};
  if (exclusive && primary) {
    const Rect screen = ClientOf(*this);
    renderRect.right = std::min(renderRect.right, screen.right);
    renderRect.bottom = std::min(renderRect.bottom, screen.bottom);
  }
  if (IsFullyCreated()) {
    ReleaseSurfaces();
    HResult hr = CreateSurfaces();
    if (hr == plat::E_OUTOFMEMORY || hr == plat::DDERR_OUTOFVIDEOMEMORY) {
      renderRect = old;  // the old size stays
      ReleaseSurfaces();
      return CreateSurfaces();
    }
    return hr;
  }
  plat::SendWindowMessage(window, kMsgDetachFramework, 0, 0);
  TearDown();
  return Recreate();
}

HResult RenderFramework::ChooseDesktopDevice() {
  if (plat::Failed(EnumerateDrivers())) return plat::E_INVALIDARG;
  // The driver is looked up again by GUID after the enumeration, so the pointer comes from the
  // present list. mode and deviceRecord change only once a choice has succeeded.
  DriverRecord* found = FindDriver(driver ? driver->GuidOrNull() : nullptr);
  if (!found) return plat::E_INVALIDARG;
  driver = found;
  const plat::Guid* deviceGuid = deviceRecord ? &deviceRecord->guid : nullptr;
  DisplayModeRecord* newMode = nullptr;
  DeviceRecord* newDevice = nullptr;
  if (!ChooseDesktopMode(driver, deviceGuid, &newMode, &newDevice)) return plat::E_FAIL;
  mode = newMode;
  deviceRecord = newDevice;
  return plat::kOk;
}

HResult RenderFramework::Recreate() {
  if (!plat::IsWindowAlive(window)) return plat::E_INVALIDARG;
  if (HResult hr = ChooseDesktopDevice(); plat::Failed(hr)) return hr;
  return FinishCreate(false, nullptr);
}

HResult RenderFramework::RebuildForDisplayChange() {
  if (deviceObjects) deviceObjects->surfacesLost = 0;
  if (!plat::IsWindowAlive(window)) return plat::E_INVALIDARG;
  if (!driver) return plat::E_FAIL;
  const plat::Guid* deviceGuid = deviceRecord ? &deviceRecord->guid : nullptr;
  DisplayModeRecord* newMode = nullptr;
  DeviceRecord* newDevice = nullptr;
  // Choosing comes before any release, so a failure here leaves the existing surfaces in place.
  if (!ChooseDesktopMode(driver, deviceGuid, &newMode, &newDevice)) return plat::E_FAIL;

  ReleaseSurfaces();
  state &= ~kFrameworkPrimary;
  primary.reset();
  state &= ~kFrameworkDirectDraw;
  direct3D = nullptr;
  directDraw.reset();  // the display mode is not restored here

  // With primary gone, ClientOf gives the window's own client area even in exclusive mode; a
  // successful SetDisplayMode then replaces it.
  renderRect = ClientOf(*this);
  if (HResult hr = CreateDirectDraw(); plat::Failed(hr)) return hr;
  directDraw->SetCooperativeLevel(
      window, exclusive ? plat::DDSCL_FULLSCREEN | plat::DDSCL_EXCLUSIVE : plat::DDSCL_NORMAL);
  SetDisplayMode();
  // Set after SetDisplayMode, which still checks the old mode and may point it at a fallback
  // record; the desktop choice has the last word.
  mode = newMode;
  if (newDevice) deviceRecord = newDevice;
  if (HResult hr = CreatePrimary(); plat::Failed(hr)) return hr;
  if (HResult hr = CreateSurfaces(); plat::Failed(hr)) return hr;
  plat::SendWindowMessage(window, kMsgFrameworkRebuilt, 0, 0);
  return plat::kOk;
}

HResult RenderFramework::AttachDeviceObjects(DeviceObjects* objects) {
  if (!objects) return plat::E_INVALIDARG;
  // The old objects are released while the device, if there is one, still exists. New ones get
  // OnCreate at once when the framework is complete; otherwise CreateSurfaces calls it later.
  if (deviceObjects) deviceObjects->OnRelease();
  deviceObjects = objects;
  if (IsFullyCreated()) deviceObjects->OnCreate(this);
  return plat::kOk;
}

HResult RenderFramework::GetViewportRect(Rect* out) {
  if (!out || !IsFullyCreated()) return plat::E_FAIL;
  // Brings renderRect to the back buffer's size first when it is stale; GetRenderRect returns it
  // as it stands and needs no device.
  UpdateBlitRects();
  *out = renderRect;
  return plat::kOk;
}

HResult RenderFramework::GetRenderRect(Rect* out) const {
  if (!out) return plat::E_INVALIDARG;
  *out = renderRect;
  return plat::kOk;
}
