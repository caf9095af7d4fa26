// A decoded video frame into the screen's texture: centred, converted from
// 5-5-5 into the texture's pixel format.
#include <algorithm>
#include <cstring>

#include "roomview/video_texture.h"

namespace {

// Where the frame and the texture meet along one axis: the middle of the
// larger one.
struct Span {
  int from = 0, to = 0, count = 0;  // offset in the frame, offset in the texture, pixels
};
Span Centre(int frame, int texture) {
  if (texture < frame) return {(frame - texture) / 2, 0, texture};
  return {0, (texture - frame) / 2, frame};
}

uint32_t Expand5To8(uint32_t c) { return (c << 3) | (c >> 2); }

}  // namespace

void CopyFrameToSurface(const uint16_t* frame, int width, int height, plat::Surface* surface,
                        const plat::LockedRect& locked) {
  if (!frame || !surface || !locked.bits || width <= 0 || height <= 0) return;
  const Span sx = Centre(width, static_cast<int>(surface->Width()));
  const Span sy = Centre(height, static_cast<int>(surface->Height()));
  const plat::PixelLayout layout = surface->Layout();
  const uint32_t bytes = plat::BytesPerPixel(layout);
  for (int y = 0; y < sy.count; ++y) {
    const uint16_t* in = frame + static_cast<size_t>(sy.from + y) * width + sx.from;
    uint8_t* out = locked.bits + static_cast<ptrdiff_t>(sy.to + y) * locked.pitch + sx.to * bytes;
    for (int x = 0; x < sx.count; ++x) {
      const uint32_t p = in[x] & 0x7FFF;
      const uint32_t r = p >> 10, g = (p >> 5) & 31, b = p & 31;
      switch (layout) {
        case plat::PixelLayout::kRgb565: {
          const uint16_t v = static_cast<uint16_t>(((p >> 5) << 6) | (p & 0x1F));
          std::memcpy(out + x * 2, &v, 2);
          break;
        }
        case plat::PixelLayout::kArgb1555: {
          const uint16_t v = static_cast<uint16_t>(p | 0x8000);  // opaque
          std::memcpy(out + x * 2, &v, 2);
          break;
        }
        case plat::PixelLayout::kArgb4444: {
          const uint16_t v = static_cast<uint16_t>(0xF000 | (r >> 1) << 8 | (g >> 1) << 4 | b >> 1);
          std::memcpy(out + x * 2, &v, 2);
          break;
        }
        case plat::PixelLayout::kXrgb8888:
        case plat::PixelLayout::kArgb8888: {
          const uint32_t v = 0xFF000000u | Expand5To8(r) << 16 | Expand5To8(g) << 8 | Expand5To8(b);
          std::memcpy(out + x * 4, &v, 4);
          break;
        }
        default:
          return;  // not a colour format: left as it is
      }
    }
  }
}
