/*
 * Keeps pixels in CPU rows with a padded pitch and, where a backend is set, moves them to and from
 * the GPU. Blits and fills between pixel-holding surfaces follow one order: refuse lost or locked
 * surfaces, check rectangles, bring pixels back with SyncFromGpu, write the rows, raise the
 * version with Touch, then send them with SyncToGpu. Lock and Unlock split that order in two, with
 * the caller writing in between. The primary holds no pixels, so a blit onto it becomes a Present
 * by the backend. Mip levels form a list in which each level owns the next.
 */
#include "platform/gfx/surface.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/gfx_local.h"

namespace plat {
namespace {

// Rows start on 32-byte boundaries, as video memory rows did; callers must
// step by the pitch, never by width times bytes per pixel.
int32_t PitchFor(uint32_t width, PixelLayout layout) {
  // Adding 31 and clearing the low five bits rounds up: 10 bytes become 32, 33 become 64, and 32
  // stay 32.
  const uint64_t bytes = static_cast<uint64_t>(width) * BytesPerPixel(layout);
  return static_cast<int32_t>((bytes + 31) & ~uint64_t{31});
}

// Surfaces larger than this are refused rather than risking absurd allocations.
constexpr uint32_t kMaxSurfaceSide = 16384;

}  // namespace

Surface::Surface(SurfaceKind kind, uint32_t width, uint32_t height, PixelLayout layout,
                 uint32_t caps)
    : kind_(kind), width_(width), height_(height), layout_(layout), caps_(caps) {
  // The primary keeps pitch 0 and an empty pixel vector, so Row must not be used on it. Lock,
  // ColorFill and Blt each turn it away before they reach a row.
  if (kind_ != SurfaceKind::kPrimary) {
    pitch_ = PitchFor(width_, layout_);
    pixels_.assign(static_cast<size_t>(pitch_) * height_, 0);
  }
}

Surface::~Surface() {
  // This body runs before next_ is destroyed, so a top level is forgotten by the backend before
  // the levels below it.
  if (backend) backend->Forget(*this);
}

HResult Surface::Create(const SurfaceDesc& desc, std::unique_ptr<Surface>* out) {
  if (!out || desc.size != kSurfaceDescSize) return DDERR_INVALIDPARAMS;
  if (!(desc.flags & DDSD_WIDTH) || !(desc.flags & DDSD_HEIGHT) || desc.width == 0 ||
      desc.height == 0 || desc.width > kMaxSurfaceSide || desc.height > kMaxSurfaceSide)
    return DDERR_INVALIDPARAMS;
  // Without DDSD_PIXELFORMAT the surface gets this 32-bit layout.
  PixelLayout layout = PixelLayout::kXrgb8888;
  if (desc.flags & DDSD_PIXELFORMAT) {
    layout = LayoutOf(desc.pixelFormat);
    if (layout == PixelLayout::kUnknown) return DDERR_INVALIDPIXELFORMAT;
  }
  const bool depth = layout == PixelLayout::kZ16 || layout == PixelLayout::kZ24;
  // A field of the description counts only when its flag is set, so caps left unflagged are read
  // as 0.
  const uint32_t caps = (desc.flags & DDSD_CAPS) ? desc.caps : 0;
  const bool texture = (caps & DDSCAPS_TEXTURE) != 0;
  if (texture && depth) return DDERR_INVALIDPIXELFORMAT;
  uint32_t levels = 1;
  if (texture && (caps & DDSCAPS_MIPMAP) && (desc.flags & DDSD_MIPMAPCOUNT)) {
    // A chain may not go below 1 x 1 on its longer side.
    uint32_t possible = 1;
    // Counts the halvings down to 1: for 256 x 64 the longer side takes 8 shifts, so 9 levels are
    // possible and a request for 10 is refused.
    for (uint32_t side = std::max(desc.width, desc.height); side > 1; side >>= 1) ++possible;
    if (desc.mipMapCount == 0 || desc.mipMapCount > possible) return DDERR_INVALIDPARAMS;
    levels = desc.mipMapCount;
  }
  const SurfaceKind kind = depth ? SurfaceKind::kZBuffer
                           : texture ? SurfaceKind::kTexture
                                     : SurfaceKind::kPlain;
  // The pixel vectors throw when memory runs out. The unique_ptr then frees whatever part of the
  // chain exists, and the caller's pointer is written only once the whole chain is built.
  try {
    std::unique_ptr<Surface> s(new Surface(kind, desc.width, desc.height, layout, caps));
    // Has to be set before MakeChain, which copies the stage to the lower levels.
    if (desc.flags & DDSD_TEXTURESTAGE) s->textureStage_ = desc.textureStage;
    if (desc.flags & DDSD_CKSRCBLT) {
      s->hasSourceKey_ = true;
      s->sourceKey_ = desc.ckSrcBlt;
    }
    if (HResult hr = MakeChain(*s, levels); Failed(hr)) return hr;
    *out = std::move(s);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return kOk;
}

// Builds the levels below top, each sized from the one above: 8 x 2 with four levels gives 4 x 1,
// 2 x 1 and 1 x 1. With one level the loop does nothing.
HResult Surface::MakeChain(Surface& top, uint32_t levels) {
  top.levelCount_ = levels;
  Surface* above = &top;
  for (uint32_t level = 1; level < levels; ++level) {
    const uint32_t w = std::max(1u, above->width_ / 2), h = std::max(1u, above->height_ / 2);
    // Lower levels answer to the caps a caller asks the chain for.
    above->next_.reset(new Surface(SurfaceKind::kTexture, w, h, top.layout_,
                                   DDSCAPS_TEXTURE | DDSCAPS_MIPMAP));
    Surface* s = above->next_.get();
    s->mipLevel_ = level;
    s->levelCount_ = levels;
    // A plain back pointer that owns nothing; ownership runs downward from the top through next_.
    s->top_ = &top;
    s->textureStage_ = top.textureStage_;
    above = s;
  }
  return kOk;
}

HResult Surface::GetAttachedSurface(uint32_t caps, Surface** out) const {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  // Every requested bit must be present, so caps of 0 match whatever level comes next. The pointer
  // handed out is borrowed and stays owned by this surface.
  if (!next_ || (next_->caps_ & caps) != caps) return DDERR_NOTFOUND;
  *out = next_.get();
  return kOk;
}

HResult Surface::SetColorKey(uint32_t flags, const ColorKey* key) {
  if (flags != DDCKEY_SRCBLT) return DDERR_UNSUPPORTED;
  if (kind_ == SurfaceKind::kZBuffer || kind_ == SurfaceKind::kPrimary) return DDERR_UNSUPPORTED;
  // A null key also resets the stored range to zeros, but hasSourceKey_ alone decides whether a
  // key exists.
  hasSourceKey_ = key != nullptr;
  sourceKey_ = key ? *key : ColorKey{};
  // The key changes what the texture looks like once drawn.
  Touch();
  return kOk;
}

HResult Surface::GetColorKey(uint32_t flags, ColorKey* out) const {
  if (!out || flags != DDCKEY_SRCBLT) return DDERR_INVALIDPARAMS;
  if (!hasSourceKey_) return DDERR_NOCOLORKEY;
  *out = sourceKey_;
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
  if (kind_ == SurfaceKind::kTexture) {
    out->flags |= DDSD_MIPMAPCOUNT;
    // Counts from this level down: level 1 of a 4-level chain reports 3, while MipLevelCount still
    // gives 4.
    out->mipMapCount = levelCount_ - mipLevel_;
  }
  if (hasSourceKey_) {
    out->flags |= DDSD_CKSRCBLT;
    out->ckSrcBlt = sourceKey_;
  }
  return kOk;
}

bool Surface::ValidRect(const Rect* rect, Rect& out) const {
  if (!rect) {
    out = Rect{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
    return true;
  }
  out = *rect;
  // Right and bottom are exclusive and empty rectangles fail, so a passing one is at least 1 x 1,
  // which the divisions in Blt rely on. The sign tests come first so that no negative edge reaches
  // the unsigned casts.
  return out.left >= 0 && out.top >= 0 && out.left < out.right && out.top < out.bottom &&
         static_cast<uint32_t>(out.right) <= width_ && static_cast<uint32_t>(out.bottom) <= height_;
}

HResult Surface::SyncFromGpu() {
  // A texture's own pixels are the truth; the GPU copy only follows them.
  if (!backend || kind_ == SurfaceKind::kPlain || kind_ == SurfaceKind::kTexture) return kOk;
  return backend->Download(*this, pixels_, pitch_);
}

HResult Surface::SyncToGpu() {
  // Textures are skipped when reading back but not here, since their GPU copy has to follow the
  // CPU pixels.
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
  // Set only after the download worked, so a failed Lock leaves nothing to unlock.
  locked_ = true;
  out->pitch = pitch_;
  // The pointer is already moved to the rectangle's corner; with 2-byte pixels, left 3 adds 6
  // bytes. The caller steps down from there by the full pitch.
  out->bits = Row(static_cast<uint32_t>(r.top)) + static_cast<size_t>(r.left) * BytesPerPixel(layout_);
  return kOk;
}

HResult Surface::Unlock() {
  if (!locked_) return DDERR_NOTLOCKED;
  // Released before the lost check, so a surface lost while locked can still be unlocked. Its
  // upload is then skipped and the caller is told.
  locked_ = false;
  Touch();
  if (lost_) return DDERR_SURFACELOST;
  return SyncToGpu();
}

HResult Surface::Restore() {
  lost_ = false;
  // A texture's CPU pixels outlive the loss and are sent again. Other kinds only have the flag
  // cleared.
  if (kind_ == SurfaceKind::kTexture) return SyncToGpu();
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
    // Only emptiness is checked here, so the target rectangle may reach outside the primary's
    // size.
    if (d.left >= d.right || d.top >= d.bottom) return DDERR_INVALIDRECT;
    if (src->kind_ != SurfaceKind::kRenderTarget || !backend || src->backend != backend)
      return DDERR_UNSUPPORTED;
    return backend->Present(*src, s, *this, d);
  }

  Rect d;
  if (!ValidRect(dstRect, d)) return DDERR_INVALIDRECT;
  if (src->layout_ != layout_ || src->kind_ == SurfaceKind::kPrimary) return DDERR_INVALIDPIXELFORMAT;
  if (HResult hr = src->SyncFromGpu(); Failed(hr)) return hr;
  // The upload at the end sends the whole surface, so pixels outside the target rectangle must be
  // current first. A blit within one surface has already fetched them.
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
    // Maps each target row to a source row, rounding down: 2 rows stretched to 4 read 0, 0, 1, 1.
    // As y stays below dh, sy stays below sh.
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
  // A partial fill must keep the pixels around it, so they are fetched before the upload of the
  // whole surface.
  if (HResult hr = SyncFromGpu(); Failed(hr)) return hr;
  const uint32_t bpp = BytesPerPixel(layout_);
  for (int y = d.top; y < d.bottom; ++y) {
    uint8_t* row = Row(static_cast<uint32_t>(y)) + static_cast<size_t>(d.left) * bpp;
    for (int x = 0; x < d.Width(); ++x) {
      // Pixels are either 2 or 4 bytes here; for 2, only the low 16 bits of value are used.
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
