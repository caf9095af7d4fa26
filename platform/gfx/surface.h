#pragma once
// Surfaces: pixels kept on the CPU with a real row pitch. Render targets and
// z-buffers also live on the GPU; locking one brings its pixels back first.
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/gfx/gfx_types.h"

namespace plat {

class SurfaceBackend;
class DisplayDriver;

enum class SurfaceKind { kPlain, kRenderTarget, kZBuffer, kPrimary, kTexture };

struct LockedRect {
  uint8_t* bits = nullptr;  // the first pixel of the locked rectangle
  int32_t pitch = 0;        // bytes from one row to the next
};

class Surface {
 public:
  // A plain CPU surface from a description (width, height, pixel format, caps).
  // Palette formats and anything not in PixelLayout are refused. DDSCAPS_TEXTURE
  // makes a texture; with DDSCAPS_MIPMAP and DDSD_MIPMAPCOUNT it gets that many
  // levels, each half the size of the one above (at least 1), attached in a
  // chain. A texture's pixels reach the GPU on every unlock, blit and fill.
  static HResult Create(const SurfaceDesc& desc, std::unique_ptr<Surface>* out);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  int32_t Pitch() const { return pitch_; }
  PixelLayout Layout() const { return layout_; }
  PixelFormat Format() const { return PixelFormatOf(layout_); }
  SurfaceKind Kind() const { return kind_; }
  uint32_t Caps() const { return caps_; }
  HResult GetDesc(SurfaceDesc* out) const;

  // Locks a rectangle (null: the whole surface). A locked surface refuses a
  // second lock and every blit with DDERR_SURFACEBUSY until unlocked.
  HResult Lock(const Rect* rect, LockedRect* out);
  HResult Unlock();
  bool IsLocked() const { return locked_; }

  // Copies src's rectangle onto this one, stretching when the sizes differ
  // (nearest pixel). Null rectangles mean the whole surface. Both surfaces
  // must hold the same pixel format; onto the primary it shows the frame.
  HResult Blt(const Rect* dstRect, Surface* src, const Rect* srcRect);
  // Fills a rectangle with a value already in the surface's pixel format
  // (a depth from 0 to the format's maximum on a z-buffer).
  HResult ColorFill(const Rect* dstRect, uint32_t value);

  // The next level of a mip chain: the attached surface holding all of caps.
  // DDERR_NOTFOUND past the last level.
  HResult GetAttachedSurface(uint32_t caps, Surface** out) const;
  uint32_t MipLevel() const { return mipLevel_; }        // 0 for the top level
  uint32_t MipLevelCount() const { return levelCount_; }  // of the whole chain
  Surface* TopLevel() { return top_ ? top_ : this; }
  bool IsTexture() const { return kind_ == SurfaceKind::kTexture; }
  uint32_t TextureStage() const { return textureStage_; }

  // Source colour key (DDCKEY_SRCBLT; a null key removes it). Texels inside
  // the key's range are left out when the device draws with colour keying on.
  HResult SetColorKey(uint32_t flags, const ColorKey* key);
  HResult GetColorKey(uint32_t flags, ColorKey* out) const;
  bool HasSourceKey() const { return hasSourceKey_; }
  const ColorKey& SourceKey() const { return sourceKey_; }

  // The drawing driver that made the surface; null for surfaces made on
  // their own (Surface::Create).
  DisplayDriver* Driver() const { return driver_; }

  bool IsLost() const { return lost_; }
  void MarkLost() { lost_ = true; }
  HResult Restore();

  // Raised on every unlock or write, so copies kept elsewhere know to refresh.
  uint64_t ContentVersion() const { return version_; }

  // Internal: the storage behind GPU-backed surfaces.
  Surface(SurfaceKind kind, uint32_t width, uint32_t height, PixelLayout layout, uint32_t caps);
  SurfaceBackend* backend = nullptr;
  uint32_t glName = 0;  // texture of a render target, renderbuffer of a z-buffer
  uint32_t glKeyedName = 0;  // a keyed texture's copy for filtered drawing (top level)
  uint64_t keyedStamp = 0;   // what that copy was made from
  WindowHandle window = nullptr;  // the primary's window (the clipper)
  uint8_t* Row(uint32_t y) { return pixels_.data() + static_cast<size_t>(y) * pitch_; }
  void Touch() { ++version_; }

 private:
  bool ValidRect(const Rect* rect, Rect& out) const;
  static HResult MakeChain(Surface& top, uint32_t levels);
  HResult SyncFromGpu();
  HResult SyncToGpu();

  SurfaceKind kind_;
  uint32_t width_, height_;
  PixelLayout layout_;
  uint32_t caps_;
  int32_t pitch_ = 0;
  std::vector<uint8_t> pixels_;
  bool locked_ = false;
  bool lost_ = false;
  uint64_t version_ = 0;
  uint32_t mipLevel_ = 0, levelCount_ = 1, textureStage_ = 0;
  Surface* top_ = nullptr;                  // the top level, for lower levels
  std::unique_ptr<Surface> next_;           // the next level, owned by this one
  bool hasSourceKey_ = false;
  ColorKey sourceKey_{};
  DisplayDriver* driver_ = nullptr;

  friend class DisplayDriver;
  friend class GlContext;
};

}  // namespace plat
