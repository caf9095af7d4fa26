/*
 * Drives one display from choosing it to creating the surfaces and devices that draw on it. Create
 * picks the display, SelectDevice may then choose hardware or software, and BindWindow makes the
 * OpenGL context, which fixes that choice. The primary, render targets, z-buffers and devices need
 * that context, while textures and plain surfaces can be made before it. The emulated mode in
 * mode_ links the rest: it sets the size and layout of the primary, the default layout of render
 * targets and the screen size given to the context.
 */
#include "platform/gfx/display_driver.h"

#include <SDL2/SDL.h>

#include "platform/gfx/gfx_local.h"
#include "platform/gfx/video_memory.h"

namespace plat {

// Starts in the desktop's mode and prefers hardware: one device with a non-zero hardware colour
// model is enough to clear software_. SelectDevice can change this until a window is bound.
DisplayDriver::DisplayDriver(DisplayDriverInfo info) : info_(std::move(info)) {
  mode_ = DesktopDisplayMode(info_.displayIndex);
  // Without a hardware device the software one is all there is.
  software_ = true;
  for (const DrawDeviceInfo& d : info_.devices)
    if (d.hardwareDesc.colorModel != 0) software_ = false;
}

HResult DisplayDriver::SelectDevice(const Guid& deviceGuid) {
  const DrawDeviceInfo* d = FindDevice(deviceGuid);
  // The identifier is checked even when a context exists, so an unknown device fails at any time,
  // while a known one succeeds without effect after binding.
  if (!d) return DDERR_INVALIDPARAMS;
  if (gl_) return kOk;  // the context is made; it stays what it is
  software_ = d->hardwareDesc.colorModel == 0;
  return kOk;
}

// Defined here because the header only declares GlContext, and destroying the unique_ptr needs the
// complete type.
DisplayDriver::~DisplayDriver() = default;

HResult DisplayDriver::Create(const Guid* driverGuid, std::unique_ptr<DisplayDriver>* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  std::vector<DisplayDriverInfo> drivers;
  if (HResult hr = EnumerateDisplayDrivers(drivers); Failed(hr)) return hr;
  for (DisplayDriverInfo& d : drivers) {
    // A null pointer and an all-zero identifier both mean the primary display, whose own guid is
    // left null. Other displays must match byte for byte.
    const bool match = (!driverGuid || driverGuid->IsNull()) ? d.primary : d.guid == *driverGuid;
    if (match) {
      out->reset(new DisplayDriver(std::move(d)));
      return kOk;
    }
  }
  return DDERR_INVALIDPARAMS;
}

HResult DisplayDriver::BindWindow(SDL_Window* native, WindowHandle window, uint32_t flags) {
  if (!native) return DDERR_INVALIDPARAMS;
  // Exclusive use is accepted only together with full screen.
  if ((flags & DDSCL_EXCLUSIVE) && !(flags & DDSCL_FULLSCREEN)) return DDERR_INVALIDPARAMS;
  if (gl_ && native_ != native) return DDERR_INVALIDPARAMS;  // one window per driver
  window_ = window;
  native_ = native;
  // Stored before SetScreen is called, because Exclusive() reads these flags. Binding the same
  // window again is thus the way to change them without a new context.
  cooperativeFlags_ = flags;
  if (gl_) {
    gl_->SetScreen(mode_.width, mode_.height, Exclusive());
    return kOk;
  }
  HResult hr = kOk;
  gl_ = GlContext::Create(native, software_, &hr);
  // A missing context is never reported as success, even if hr was left at kOk. gl_ stays null, so
  // a later call can try again, also with another window.
  if (!gl_) return Failed(hr) ? hr : E_FAIL;
  gl_->SetScreen(mode_.width, mode_.height, Exclusive());
  return kOk;
}

HResult DisplayDriver::SetDisplayMode(uint32_t width, uint32_t height, uint32_t bpp,
                                      uint32_t refresh) {
  (void)refresh;  // the refresh rate is the display's own
  // Needs an exclusive binding first; the match below is then exact in width, height and depth. On
  // a 1920x1080 desktop, 1600x1200 gives DDERR_INVALIDMODE because the list does not hold it.
  if (!Exclusive()) return DDERR_INVALIDPARAMS;
  for (const DisplayModeInfo& m : info_.modes) {
    if (m.width == width && m.height == height && m.bitsPerPixel == bpp) {
      mode_ = m;
      if (gl_) gl_->SetScreen(mode_.width, mode_.height, true);
      return kOk;
    }
  }
  return DDERR_INVALIDMODE;
}

// Unlike SetDisplayMode this needs no exclusive binding, and it asks for the desktop mode afresh,
// so a desktop changed since construction is picked up.
HResult DisplayDriver::RestoreDisplayMode() {
  mode_ = DesktopDisplayMode(info_.displayIndex);
  if (gl_) gl_->SetScreen(mode_.width, mode_.height, Exclusive());
  return kOk;
}

HResult DisplayDriver::GetDisplayMode(SurfaceDesc* out) const {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = SurfaceDesc{};
  out->flags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
  out->width = mode_.width;
  out->height = mode_.height;
  out->refreshRate = mode_.refreshRate;
  out->pixelFormat = PixelFormatOf(mode_.bitsPerPixel == 16 ? PixelLayout::kRgb565 : PixelLayout::kXrgb8888);
  return kOk;
}

uint64_t DisplayDriver::AvailableVideoMemory() const {
  // Before binding, the figure is the one the probe measured once. Afterwards it is read anew, and
  // the renderer is judged from this driver's own context, which may be software on a machine
  // whose probe found hardware.
  if (!gl_) return ProbeRenderer().videoMemoryBytes;
  gl_->MakeCurrent();
  return QueryFreeVideoMemory(IsSoftwareRenderer(gl_->Renderer()));
}

uint64_t DisplayDriver::TotalVideoMemory() const {
  if (!gl_) return ProbeRenderer().videoMemoryTotalBytes;
  gl_->MakeCurrent();
  return QueryTotalVideoMemory(IsSoftwareRenderer(gl_->Renderer()));
}

// The pointer refers into info_.devices, so it is valid only while this driver lives.
const DrawDeviceInfo* DisplayDriver::FindDevice(const Guid& guid) const {
  for (const DrawDeviceInfo& d : info_.devices)
    if (d.guid == guid) return &d;
  return nullptr;
}

// The capability bits are tested in a fixed order: primary, texture, plain, then render target or
// z-buffer. A request with both the texture and the 3D device bit therefore becomes a texture.
// Without DDSD_CAPS the caps field is ignored and the surface is plain.
HResult DisplayDriver::CreateSurface(const SurfaceDesc& desc, std::unique_ptr<Surface>* out) {
  if (!out || desc.size != kSurfaceDescSize) return DDERR_INVALIDPARAMS;
  const uint32_t caps = (desc.flags & DDSD_CAPS) ? desc.caps : 0;
  if (caps & DDSCAPS_PRIMARYSURFACE) {
    if (!gl_) return DDERR_NOTINITIALIZED;  // no window bound yet
    const PixelLayout layout = mode_.bitsPerPixel == 16 ? PixelLayout::kRgb565 : PixelLayout::kXrgb8888;
    // Size and layout come from the current mode, not from desc.
    std::unique_ptr<Surface> s(new Surface(SurfaceKind::kPrimary, mode_.width, mode_.height, layout, caps));
    s->window = window_;
    s->driver_ = this;
    gl_->Adopt(*s);
    *out = std::move(s);
    return kOk;
  }
  if (caps & DDSCAPS_TEXTURE) {
    // Textures live on the CPU and follow onto the GPU of this driver.
    std::unique_ptr<Surface> s;
    if (HResult hr = Surface::Create(desc, &s); Failed(hr)) return hr;
    // Without a context the texture is created with its CPU pixels alone.
    if (gl_)
      if (HResult hr = gl_->AllocateTexture(*s); Failed(hr)) return hr;
    s->driver_ = this;
    *out = std::move(s);
    return kOk;
  }
  if (!(caps & (DDSCAPS_3DDEVICE | DDSCAPS_ZBUFFER))) {
    const HResult hr = Surface::Create(desc, out);
    if (Succeeded(hr)) (*out)->driver_ = this;
    return hr;
  }

  if (!gl_) return DDERR_NOTINITIALIZED;
  if (!(desc.flags & DDSD_WIDTH) || !(desc.flags & DDSD_HEIGHT) || desc.width == 0 ||
      desc.height == 0)
    return DDERR_INVALIDPARAMS;
  PixelLayout layout;
  if (desc.flags & DDSD_PIXELFORMAT) {
    layout = LayoutOf(desc.pixelFormat);
  } else {
    layout = (caps & DDSCAPS_ZBUFFER) ? PixelLayout::kZ16
             : mode_.bitsPerPixel == 16 ? PixelLayout::kRgb565
                                        : PixelLayout::kXrgb8888;
  }
  const bool depth = layout == PixelLayout::kZ16 || layout == PixelLayout::kZ24;
  // The layout and the z-buffer bit must agree both ways: kZ24 is refused for a render target and
  // kRgb565 for a z-buffer. After this check, depth alone decides the surface kind.
  if (layout == PixelLayout::kUnknown || depth != ((caps & DDSCAPS_ZBUFFER) != 0))
    return DDERR_INVALIDPIXELFORMAT;
  // Widened to 64 bits because 65536 x 65536 would wrap to 0 in 32 bits and slip under the limit.
  if (devicePixelLimit_ && static_cast<uint64_t>(desc.width) * desc.height > devicePixelLimit_)
    return DDERR_OUTOFVIDEOMEMORY;
  std::unique_ptr<Surface> s;
  try {
    s.reset(new Surface(depth ? SurfaceKind::kZBuffer : SurfaceKind::kRenderTarget, desc.width,
                        desc.height, layout, caps));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (HResult hr = gl_->Allocate(*s); Failed(hr)) return hr;
  s->driver_ = this;
  *out = std::move(s);
  return kOk;
}

HResult DisplayDriver::EnumZBufferFormats(const Guid& deviceGuid, std::vector<PixelFormat>& out) const {
  out.clear();
  const DrawDeviceInfo* d = FindDevice(deviceGuid);
  if (!d) return DDERR_INVALIDPARAMS;
  // The device only has to exist; each one is offered the same two formats, the deeper first.
  out.push_back(PixelFormatOf(PixelLayout::kZ24));
  out.push_back(PixelFormatOf(PixelLayout::kZ16));
  return kOk;
}

HResult DisplayDriver::CreateDevice(const Guid& deviceGuid, Surface* renderTarget, Surface* zBuffer,
                                    std::unique_ptr<Device3D>* out) {
  if (!out || !renderTarget) return DDERR_INVALIDPARAMS;
  const DrawDeviceInfo* d = FindDevice(deviceGuid);
  if (!d || !gl_) return DDERR_INVALIDPARAMS;
  // Comparing backends refuses a surface that lives in another driver's context. A z-buffer is
  // optional, but must pass the same test and match the target's size exactly.
  if (renderTarget->Kind() != SurfaceKind::kRenderTarget || renderTarget->backend != gl_.get())
    return DDERR_INVALIDPARAMS;
  if (zBuffer && (zBuffer->Kind() != SurfaceKind::kZBuffer || zBuffer->backend != gl_.get() ||
                  zBuffer->Width() != renderTarget->Width() ||
                  zBuffer->Height() != renderTarget->Height()))
    return DDERR_INVALIDPARAMS;
  if (renderTarget->IsLost()) return DDERR_SURFACELOST;
  std::unique_ptr<Device3D> device(
      new Device3D(gl_.get(), renderTarget, zBuffer, d->hardwareDesc, d->emulationDesc));
  if (HResult hr = device->Init(); Failed(hr)) return hr;
  *out = std::move(device);
  return kOk;
}

void DisplayDriver::MarkSurfacesLost() {
  if (gl_) gl_->MarkAllLost();
}

// Reports success even without a context, when there is nothing to restore.
HResult DisplayDriver::RestoreAllSurfaces() {
  if (gl_) gl_->RestoreAll();
  return kOk;
}

}  // namespace plat
