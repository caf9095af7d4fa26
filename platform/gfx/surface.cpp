#include "platform/gfx/surface.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/gfx_local.h"

namespace plat {
namespace {

// Rows start on 32-byte boundaries, as video memory rows did; callers must
// step by the pitch, never by width times bytes per pixel.
int32_t PitchFor(uint32_t width, PixelLayout layout) {
  const uint64_t bytes = static_cast<uint64_t>(width) * BytesPerPixel(layout);
  return static_cast<int32_t>((bytes + 31) & ~uint64_t{31});
}

// Surfaces larger than this are refused rather than risking absurd allocations.
constexpr uint32_t kMaxSurfaceSide = 16384;

}  // namespace

Surface::Surface(SurfaceKind kind, uint32_t width, uint32_t height, PixelLayout layout,
                 uint32_t caps)
    : kind_(kind), width_(width), height_(height), layout_(layout), caps_(caps) {
  if (kind_ != SurfaceKind::kPrimary) {
    pitch_ = PitchFor(width_, layout_);
    pixels_.assign(static_cast<size_t>(pitch_) * height_, 0);
  }
}

Surface::~Surface() {
  if (backend) backend->Forget(*this);
}

HResult Surface::Create(const SurfaceDesc& desc, std::unique_ptr<Surface>* out) {
  if (!out || desc.size != kSurfaceDescSize) return DDERR_INVALIDPARAMS;
  if (!(desc.flags & DDSD_WIDTH) || !(desc.flags & DDSD_HEIGHT) || desc.width == 0 ||
      desc.height == 0 || desc.width > kMaxSurfaceSide || desc.height > kMaxSurfaceSide)
    return DDERR_INVALIDPARAMS;
  PixelLayout layout = PixelLayout::kXrgb8888;
  if (desc.flags & DDSD_PIXELFORMAT) {
    layout = LayoutOf(desc.pixelFormat);
    if (layout == PixelLayout::kUnknown) return DDERR_INVALIDPIXELFORMAT;
  }
  const SurfaceKind kind =
      (layout == PixelLayout::kZ16 || layout == PixelLayout::kZ24) ? SurfaceKind::kZBuffer
                                                                   : SurfaceKind::kPlain;
  try {
    out->reset(new Surface(kind, desc.width, desc.height, layout, desc.caps));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return kOk;
}

HResult Surface::GetDesc(SurfaceDesc* out) const {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = SurfaceDesc{};
  out->flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_PITCH;
  out->width = width_;
  out->height = height_;
  out->pitch = pitch_;
  out->pixelFormat = Format();
  out->caps = caps_;
  return kOk;
}

bool Surface::ValidRect(const Rect* rect, Rect& out) const {
  if (!rect) {
    out = Rect{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
    return true;
  }
  out = *rect;
  return out.left >= 0 && out.top >= 0 && out.left < out.right && out.top < out.bottom &&
         static_cast<uint32_t>(out.right) <= width_ && static_cast<uint32_t>(out.bottom) <= height_;
}

HResult Surface::SyncFromGpu() {
  if (!backend || kind_ == SurfaceKind::kPlain) return kOk;
  return backend->Download(*this, pixels_, pitch_);
}

HResult Surface::SyncToGpu() {
  if (!backend || kind_ == SurfaceKind::kPlain) return kOk;
  return backend->Upload(*this, pixels_, pitch_);
}

HResult Surface::Lock(const Rect* rect, LockedRect* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  if (lost_) return DDERR_SURFACELOST;
  if (locked_) return DDERR_SURFACEBUSY;
  if (kind_ == SurfaceKind::kPrimary) return DDERR_UNSUPPORTED;
  Rect r;
  if (!ValidRect(rect, r)) return DDERR_INVALIDRECT;
  if (HResult hr = SyncFromGpu(); Failed(hr)) return hr;
  locked_ = true;
  out->pitch = pitch_;
  out->bits = Row(static_cast<uint32_t>(r.top)) + static_cast<size_t>(r.left) * BytesPerPixel(layout_);
  return kOk;
}

HResult Surface::Unlock() {
  if (!locked_) return DDERR_NOTLOCKED;
  locked_ = false;
  Touch();
  if (lost_) return DDERR_SURFACELOST;
  return SyncToGpu();
}

HResult Surface::Restore() {
  lost_ = false;
  return kOk;
}

HResult Surface::Blt(const Rect* dstRect, Surface* src, const Rect* srcRect) {
  if (!src) return DDERR_INVALIDPARAMS;
  if (lost_ || src->lost_) return DDERR_SURFACELOST;
  if (locked_ || src->locked_) return DDERR_SURFACEBUSY;
  Rect s;
  if (!src->ValidRect(srcRect, s)) return DDERR_INVALIDRECT;

  if (kind_ == SurfaceKind::kPrimary) {
    // Showing a frame: the source must live on the GPU of this primary.
    Rect d = dstRect ? *dstRect : Rect{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
    if (d.left >= d.right || d.top >= d.bottom) return DDERR_INVALIDRECT;
    if (src->kind_ != SurfaceKind::kRenderTarget || !backend || src->backend != backend)
      return DDERR_UNSUPPORTED;
    return backend->Present(*src, s, *this, d);
  }

  Rect d;
  if (!ValidRect(dstRect, d)) return DDERR_INVALIDRECT;
  if (src->layout_ != layout_ || src->kind_ == SurfaceKind::kPrimary) return DDERR_INVALIDPIXELFORMAT;
  if (HResult hr = src->SyncFromGpu(); Failed(hr)) return hr;
  if (src != this)
    if (HResult hr = SyncFromGpu(); Failed(hr)) return hr;

  const uint32_t bpp = BytesPerPixel(layout_);
  const int sw = s.Width(), sh = s.Height(), dw = d.Width(), dh = d.Height();
  // A copy of the source rows keeps overlapping blits within one surface right.
  std::vector<uint8_t> copy(static_cast<size_t>(sw) * sh * bpp);
  for (int y = 0; y < sh; ++y)
    std::memcpy(copy.data() + static_cast<size_t>(y) * sw * bpp,
                src->Row(static_cast<uint32_t>(s.top + y)) + static_cast<size_t>(s.left) * bpp,
                static_cast<size_t>(sw) * bpp);
  for (int y = 0; y < dh; ++y) {
    const int sy = static_cast<int>(static_cast<int64_t>(y) * sh / dh);
    const uint8_t* from = copy.data() + static_cast<size_t>(sy) * sw * bpp;
    uint8_t* to = Row(static_cast<uint32_t>(d.top + y)) + static_cast<size_t>(d.left) * bpp;
    if (dw == sw) {
      std::memcpy(to, from, static_cast<size_t>(dw) * bpp);
    } else {
      for (int x = 0; x < dw; ++x) {
        const int sx = static_cast<int>(static_cast<int64_t>(x) * sw / dw);
        std::memcpy(to + static_cast<size_t>(x) * bpp, from + static_cast<size_t>(sx) * bpp, bpp);
      }
    }
  }
  Touch();
  return SyncToGpu();
}

HResult Surface::ColorFill(const Rect* dstRect, uint32_t value) {
  if (lost_) return DDERR_SURFACELOST;
  if (locked_) return DDERR_SURFACEBUSY;
  if (kind_ == SurfaceKind::kPrimary) return DDERR_UNSUPPORTED;
  Rect d;
  if (!ValidRect(dstRect, d)) return DDERR_INVALIDRECT;
  if (HResult hr = SyncFromGpu(); Failed(hr)) return hr;
  const uint32_t bpp = BytesPerPixel(layout_);
  for (int y = d.top; y < d.bottom; ++y) {
    uint8_t* row = Row(static_cast<uint32_t>(y)) + static_cast<size_t>(d.left) * bpp;
    for (int x = 0; x < d.Width(); ++x) {
      if (bpp == 2) {
        const uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(row + 2 * x, &v, 2);
      } else {
        std::memcpy(row + 4 * x, &value, 4);
      }
    }
  }
  Touch();
  return SyncToGpu();
}

}  // namespace plat
