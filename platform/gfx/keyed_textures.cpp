// Colour-keyed textures without an alpha channel, drawn with filtering: a
// filtered sample beside a keyed texel mixes the key colour into the edge,
// which then shows as a fringe of the key colour around every cut-out. Such
// textures are drawn from a copy in 8-bit RGBA instead: keyed texels get
// alpha 0 and the mean colour of their unkeyed neighbours, the rest alpha 255,
// and the draw leaves out samples whose filtered alpha is below one half.
#include <algorithm>

#include "platform/gfx/gfx_local.h"
#include "platform/gfx/surface.h"

namespace plat {
namespace {

uint32_t Read(const uint8_t* p, uint32_t bytes) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

std::vector<uint32_t> KeyedTexels(const uint8_t* pixels, int32_t pitch, uint32_t width,
                                  uint32_t height, PixelLayout layout, const ColorKey& key) {
  const PixelFormat f = PixelFormatOf(layout);
  const Channel ch[3] = {ChannelOf(f.rMask), ChannelOf(f.gMask), ChannelOf(f.bMask)};
  const uint32_t bytes = BytesPerPixel(layout);
  std::vector<uint32_t> out(static_cast<size_t>(width) * height);
  std::vector<uint8_t> keyed(out.size());
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t v = Read(pixels + static_cast<size_t>(y) * pitch + x * bytes, bytes);
      bool inKey = true;
      uint32_t rgb = 0;
      for (int i = 0; i < 3; ++i) {
        const Channel& c = ch[i];
        const uint32_t value = (v & c.mask) >> c.shift;
        inKey = inKey && value >= ((key.low & c.mask) >> c.shift) &&
                value <= ((key.high & c.mask) >> c.shift);
        const uint32_t byte = c.max ? (value * 255 + c.max / 2) / c.max : 0;
        rgb |= byte << (8 * (2 - i));
      }
      const size_t at = static_cast<size_t>(y) * width + x;
      keyed[at] = inKey;
      out[at] = inKey ? rgb : 0xFF000000u | rgb;
    }
  // Keyed texels take the mean colour of their unkeyed neighbours (the
  // texture wraps), so filtering across a cut-out's edge mixes in only the
  // colours of the picture itself.
  const std::vector<uint32_t> before = out;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const size_t at = static_cast<size_t>(y) * width + x;
      if (!keyed[at]) continue;
      uint32_t sum[3] = {}, n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const uint32_t nx = (x + width + dx) % width, ny = (y + height + dy) % height;
          const size_t there = static_cast<size_t>(ny) * width + nx;
          if (keyed[there]) continue;
          for (int i = 0; i < 3; ++i) sum[i] += (before[there] >> (8 * (2 - i))) & 0xFF;
          ++n;
        }
      if (n) out[at] = (sum[0] / n) << 16 | (sum[1] / n) << 8 | (sum[2] / n);
    }
  return out;
}

HResult GlContext::KeyedTexture(Surface& top, GLuint* out) {
  if (!top.IsTexture() || top.MipLevel() != 0 || !top.HasSourceKey()) return DDERR_INVALIDPARAMS;
  // The key and every level's content make the copy.
  uint64_t stamp = (static_cast<uint64_t>(top.SourceKey().low) << 32) ^ top.SourceKey().high;
  for (const Surface* level = &top; level; level = level->next_.get())
    stamp = stamp * 1099511628211ull ^ (level->ContentVersion() + level->MipLevel() + 1);
  if (top.glKeyedName && top.keyedStamp == stamp) {
    *out = top.glKeyedName;
    return kOk;
  }
  MakeCurrent();
  while (glGetError() != GL_NO_ERROR) {}
  if (!top.glKeyedName) {
    glGenTextures(1, &top.glKeyedName);
    glBindTexture(GL_TEXTURE_2D, top.glKeyedName);
    glTexStorage2D(GL_TEXTURE_2D, static_cast<GLsizei>(top.MipLevelCount()), GL_RGBA8,
                   static_cast<GLsizei>(top.Width()), static_cast<GLsizei>(top.Height()));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(top.MipLevelCount() - 1));
  }
  glBindTexture(GL_TEXTURE_2D, top.glKeyedName);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  for (Surface* level = &top; level; level = level->next_.get()) {
    const std::vector<uint32_t> texels =
        KeyedTexels(level->pixels_.data(), level->pitch_, level->Width(), level->Height(),
                    top.Layout(), top.SourceKey());
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level->MipLevel()), 0, 0,
                    static_cast<GLsizei>(level->Width()), static_cast<GLsizei>(level->Height()),
                    GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  const GLenum err = glGetError();
  if (err != GL_NO_ERROR) return err == GL_OUT_OF_MEMORY ? DDERR_OUTOFVIDEOMEMORY : E_FAIL;
  top.keyedStamp = stamp;
  *out = top.glKeyedName;
  return kOk;
}

}  // namespace plat
