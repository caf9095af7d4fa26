#pragma once
// Shared types of the drawing layer: result codes, identifiers, pixel formats,
// surface and device descriptions. Values of flags and codes are the classic
// ones, so numbers stored by callers keep their meaning.
#include <array>
#include <cstdint>

#include "platform/window/window.h"

namespace plat {

using HResult = int32_t;

constexpr HResult HResultOf(uint32_t v) { return static_cast<HResult>(v); }
constexpr HResult kOk = 0;
constexpr HResult E_FAIL = HResultOf(0x80004005);
constexpr HResult E_INVALIDARG = HResultOf(0x80070057);
constexpr HResult E_OUTOFMEMORY = HResultOf(0x8007000E);
constexpr HResult E_NOTIMPL = HResultOf(0x80004001);
constexpr HResult DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HResult DDERR_UNSUPPORTED = E_NOTIMPL;
constexpr HResult DDERR_INVALIDMODE = HResultOf(0x88760000 + 80);
constexpr HResult DDERR_INVALIDOBJECT = HResultOf(0x88760000 + 130);
constexpr HResult DDERR_INVALIDPIXELFORMAT = HResultOf(0x88760000 + 145);
constexpr HResult DDERR_INVALIDRECT = HResultOf(0x88760000 + 150);
constexpr HResult DDERR_OUTOFVIDEOMEMORY = HResultOf(0x88760000 + 380);
constexpr HResult DDERR_SURFACEBUSY = HResultOf(0x88760000 + 430);
constexpr HResult DDERR_SURFACELOST = HResultOf(0x88760000 + 450);
constexpr HResult DDERR_WASSTILLDRAWING = HResultOf(0x88760000 + 540);
constexpr HResult DDERR_NOTLOCKED = HResultOf(0x88760000 + 584);
constexpr HResult DDERR_NOTINITIALIZED = HResultOf(0x88760000 + 1);
constexpr HResult DDERR_NOTFOUND = HResultOf(0x88760000 + 255);
constexpr HResult DDERR_NOCOLORKEY = HResultOf(0x88760000 + 215);
constexpr HResult D3DERR_INVALIDVERTEXFORMAT = HResultOf(0x88760000 + 2070);
constexpr HResult D3DERR_VERTEXBUFFERLOCKED = HResultOf(0x88760000 + 2080);
constexpr HResult D3DERR_SCENE_IN_SCENE = HResultOf(0x88760000 + 720);
constexpr HResult D3DERR_SCENE_NOT_IN_SCENE = HResultOf(0x88760000 + 721);
constexpr HResult D3DERR_SCENE_END_FAILED = HResultOf(0x88760000 + 722);

inline bool Failed(HResult hr) { return hr < 0; }
inline bool Succeeded(HResult hr) { return hr >= 0; }

// A 16-byte identifier compared byte for byte.
struct Guid {
  std::array<uint8_t, 16> bytes{};
  bool operator==(const Guid&) const = default;
  bool IsNull() const;
};
Guid MakeGuid(uint32_t d1, uint16_t d2, uint16_t d3, std::array<uint8_t, 8> d4);

// The device identifiers that callers store and compare.
extern const Guid kGuidHardwareDevice;  // the system's OpenGL driver
extern const Guid kGuidRgbDevice;       // the software rasteriser
extern const Guid kGuidMmxDevice;       // never offered; kept for stored preferences

// Bit-depth flags of render and z-buffer depths.
constexpr uint32_t DDBD_1 = 0x4000, DDBD_2 = 0x2000, DDBD_4 = 0x1000, DDBD_8 = 0x800,
                   DDBD_16 = 0x400, DDBD_24 = 0x200, DDBD_32 = 0x100;

// Pixel format flags.
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_PALETTEINDEXED4 = 0x8,
                   DDPF_PALETTEINDEXED8 = 0x20, DDPF_RGB = 0x40, DDPF_ZBUFFER = 0x400,
                   DDPF_PALETTEINDEXED1 = 0x800, DDPF_PALETTEINDEXED2 = 0x1000;

constexpr uint32_t kPixelFormatSize = 32;
struct PixelFormat {
  uint32_t size = kPixelFormatSize;
  uint32_t flags = 0;
  uint32_t fourCC = 0;
  uint32_t rgbBitCount = 0;  // also the z depth of a z-buffer format
  uint32_t rMask = 0, gMask = 0, bMask = 0, aMask = 0;
  bool operator==(const PixelFormat&) const = default;
};

// The formats surfaces can hold.
enum class PixelLayout { kUnknown, kRgb565, kArgb1555, kArgb4444, kXrgb8888, kArgb8888, kZ16, kZ24 };
PixelFormat PixelFormatOf(PixelLayout layout);
PixelLayout LayoutOf(const PixelFormat& format);  // kUnknown for palettes and anything else
uint32_t BytesPerPixel(PixelLayout layout);

// Surface description fields and flags.
constexpr uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8,
                   DDSD_CKSRCBLT = 0x10000, DDSD_PIXELFORMAT = 0x1000,
                   DDSD_MIPMAPCOUNT = 0x20000, DDSD_REFRESHRATE = 0x40000,
                   DDSD_TEXTURESTAGE = 0x100000;
constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40, DDSCAPS_PRIMARYSURFACE = 0x200,
                   DDSCAPS_SYSTEMMEMORY = 0x800, DDSCAPS_TEXTURE = 0x1000,
                   DDSCAPS_3DDEVICE = 0x2000, DDSCAPS_VIDEOMEMORY = 0x4000,
                   DDSCAPS_ZBUFFER = 0x20000, DDSCAPS_COMPLEX = 0x8,
                   DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS2_TEXTUREMANAGE = 0x10, DDSCAPS2_HINTDYNAMIC = 0x4,
                   DDSCAPS2_HINTSTATIC = 0x8, DDSCAPS2_OPAQUE = 0x80;

// A colour-key range in the surface's own pixel format (both ends included).
struct ColorKey {
  uint32_t low = 0, high = 0;
  bool operator==(const ColorKey&) const = default;
};
constexpr uint32_t DDCKEY_SRCBLT = 0x8;
constexpr uint32_t kSurfaceDescSize = 124;

struct SurfaceDesc {
  uint32_t size = kSurfaceDescSize;
  uint32_t flags = 0;
  uint32_t height = 0;
  uint32_t width = 0;
  int32_t pitch = 0;
  uint32_t refreshRate = 0;
  PixelFormat pixelFormat{};
  uint32_t caps = 0;
  uint32_t caps2 = 0;
  uint32_t mipMapCount = 0;   // levels of a mip chain (DDSD_MIPMAPCOUNT)
  uint32_t textureStage = 0;  // DDSD_TEXTURESTAGE
  ColorKey ckSrcBlt{};        // DDSD_CKSRCBLT
};

// Colour models of a device description; non-zero on a hardware description.
constexpr uint32_t D3DCOLOR_MONO = 1, D3DCOLOR_RGB = 2;
constexpr uint32_t kDeviceDescSize = 252;
struct DeviceDesc {
  uint32_t size = kDeviceDescSize;
  uint32_t flags = 0;  // non-zero when the description is filled
  uint32_t colorModel = 0;
  uint32_t deviceRenderBitDepth = 0;
  uint32_t deviceZBufferBitDepth = 0;
  uint32_t maxTextureWidth = 0, maxTextureHeight = 0;
  uint32_t maxVertexCount = 0;
  uint32_t textureCaps = 0;  // D3DPTEXTURECAPS_ flags of triangle drawing
};
constexpr uint32_t D3DPTEXTURECAPS_PERSPECTIVE = 0x1, D3DPTEXTURECAPS_POW2 = 0x2,
                   D3DPTEXTURECAPS_ALPHA = 0x4, D3DPTEXTURECAPS_TRANSPARENCY = 0x8,
                   D3DPTEXTURECAPS_SQUAREONLY = 0x20;

// Cooperative levels.
constexpr uint32_t DDSCL_FULLSCREEN = 0x1, DDSCL_NORMAL = 0x8, DDSCL_EXCLUSIVE = 0x10;

}  // namespace plat
