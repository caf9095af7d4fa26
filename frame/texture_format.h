#pragma once
// The rules that turn a picture into a texture description: which of the
// device's pixel formats it gets, how large it becomes and how many mip
// levels it has, and the texel conversions that fill locked surfaces.
#include <cstdint>
#include <vector>

#include "platform/gfx/gfx_types.h"
#include "platform/gfx/surface.h"

// Texture flags kept in TextureEntry::flags.
constexpr int32_t kTextureMipLimitMask = 0x000F;
constexpr int32_t kTextureWhiteKey = 0x0100;
constexpr int32_t kTextureBlackKey = 0x0200;
constexpr int32_t kTexturePrefer32 = 0x0400;
constexpr int32_t kTextureAlpha = 0x0800;
constexpr int32_t kTextureEightFrames = 0x1000;
constexpr int32_t kTextureWhiteAlpha = 0x2000;
constexpr int32_t kTextureFourBitAlpha = 0x4000;

// Pixel format flags the format choice passes over.
constexpr uint32_t DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_YUV = 0x200,
                   DDPF_BUMPDUDV = 0x80000, DDPF_BUMPLUMINANCE = 0x40000,
                   DDPF_LUMINANCE = 0x20000;

struct TextureFormatRequest {
  int32_t wantedBits = 16;
  bool wantAlpha = false;
  bool keyAlpha = false;
  bool paletteAllowed = false;
  bool found = false;
  uint32_t greenMask = 0;
  int32_t fourBitAlpha = 0;  // kTextureFourBitAlpha or 0
  plat::PixelFormat* chosen = nullptr;
};

// What the texture rules need to know of a device.
struct TextureDeviceRules {
  uint32_t textureCaps = 0;  // plat::D3DPTEXTURECAPS_*
  uint32_t maxWidth = 0, maxHeight = 0;
  uint64_t videoMemoryTotal = 0;  // 0 while not yet known
  std::vector<plat::PixelFormat> formats;  // in the order the device lists them
  // The device's hardware layer has a colour model; a software device keys
  // bitmap textures by colour, not by alpha.
  bool hardwareDevice = true;
};

// One offered format. Returns true to continue the enumeration.
bool ChooseTextureFormat(const plat::PixelFormat& format, TextureFormatRequest& request);
// The passes over the device's formats for a picture of that depth and
// width with those flags. False when nothing fits.
bool PickTextureFormat(const std::vector<plat::PixelFormat>& formats, int32_t flags,
                       int pictureBits, int pictureWidth, plat::PixelFormat* out);

// The texture's size for a picture of w x h under the device's rules.
void TextureSizeFor(const TextureDeviceRules& rules, int pictureWidth, int pictureHeight,
                    uint32_t* width, uint32_t* height);
// Mip levels for a picture and the flags' limit (at least 1).
uint32_t MipCountFor(int32_t flags, int pictureWidth, int pictureHeight);

// Fills over a locked surface of the given size and format. Each writes at
// most min(picture, surface) texels per side, so a texture that came out
// smaller than its picture is never written past.
struct TexelTarget {
  plat::LockedRect locked;
  uint32_t width = 0, height = 0;
  plat::PixelFormat format;
};
// RGB bytes (3 per texel, rows packed at width * 3, as the decoders deliver them).
size_t RgbRowBytes(int width);
void CopyRgbTexels(const TexelTarget& target, const uint8_t* rgb, int width, int height);
void FillRgbWithAlphaTexels(const TexelTarget& target, const uint8_t* rgb, int width, int height,
                            int32_t flags);
// BGRA rows bottom up.
void FillTgaTexels(const TexelTarget& target, const uint8_t* bgra, int width, int height);
// Frame k of eight: colour from the lower half, alpha from the upper half's blue.
// False when the picture holds no frames or more than eight.
bool EightFrameCount(int width, int height, int* frames);
void FillFrameTexels(const TexelTarget& target, int frame, const uint8_t* rgb, int width,
                     int height);
// One mip level: 2 x 2 averages of 16-bit texels, alpha cleared.
void FilterMipLevel(const TexelTarget& above, const TexelTarget& below);
// An 0xAARRGGBB colour in a 16- or 32-bit RGB format (channels scaled by
// (byte * mask) >> 8; alpha taken from the colour when the format has alpha).
uint32_t PackTexel(const plat::PixelFormat& format, uint32_t argb);
