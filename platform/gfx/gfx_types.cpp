/*
 * Translates between pixel layouts and the format records callers pass, and builds and tests
 * identifiers. PixelFormatOf is the single table of masks, and LayoutOf finds a layout by
 * comparing a record with that table's entries. A new layout therefore needs a case in
 * PixelFormatOf and BytesPerPixel and a place in LayoutOf's list.
 */
#include "platform/gfx/gfx_types.h"

namespace plat {

bool Guid::IsNull() const {
  for (uint8_t b : bytes)
    if (b != 0) return false;
  return true;
}

Guid MakeGuid(uint32_t d1, uint16_t d2, uint16_t d3, std::array<uint8_t, 8> d4) {
  // Stored the way a little-endian machine lays the record out, so identifiers
  // kept in settings files compare equal byte for byte.
  Guid g;
  // Lowest byte first: 0x84E63DE0 is stored as E0 3D E6 84, and the 16-bit 0x46AA as AA 46. The
  // eight bytes of d4 are copied in the order given.
  for (int i = 0; i < 4; ++i) g.bytes[i] = static_cast<uint8_t>(d1 >> (8 * i));
  for (int i = 0; i < 2; ++i) g.bytes[4 + i] = static_cast<uint8_t>(d2 >> (8 * i));
  for (int i = 0; i < 2; ++i) g.bytes[6 + i] = static_cast<uint8_t>(d3 >> (8 * i));
  for (int i = 0; i < 8; ++i) g.bytes[8 + i] = d4[i];
  return g;
}

// These constants are set by calls to MakeGuid, so initialisers of globals in other source files
// must not rely on them being ready.
const Guid kGuidHardwareDevice =
    MakeGuid(0x84E63DE0, 0x46AA, 0x11CF, {0x81, 0x6F, 0x00, 0x00, 0xC0, 0x20, 0x15, 0x6E});
const Guid kGuidRgbDevice =
    MakeGuid(0xA4665C60, 0x2673, 0x11CF, {0xA3, 0x1A, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56});
const Guid kGuidMmxDevice =
    MakeGuid(0x881949A1, 0xD6F3, 0x11D0, {0x89, 0xAB, 0x00, 0xA0, 0xC9, 0x05, 0x41, 0x29});

PixelFormat PixelFormatOf(PixelLayout layout) {
  PixelFormat f;
  switch (layout) {
    case PixelLayout::kRgb565:
      f.flags = DDPF_RGB; f.rgbBitCount = 16;
      f.rMask = 0xF800; f.gMask = 0x07E0; f.bMask = 0x001F;
      break;
    case PixelLayout::kArgb1555:
      f.flags = DDPF_RGB | DDPF_ALPHAPIXELS; f.rgbBitCount = 16;
      f.rMask = 0x7C00; f.gMask = 0x03E0; f.bMask = 0x001F; f.aMask = 0x8000;
      break;
    case PixelLayout::kArgb4444:
      f.flags = DDPF_RGB | DDPF_ALPHAPIXELS; f.rgbBitCount = 16;
      f.rMask = 0x0F00; f.gMask = 0x00F0; f.bMask = 0x000F; f.aMask = 0xF000;
      break;
    case PixelLayout::kXrgb8888:
      f.flags = DDPF_RGB; f.rgbBitCount = 32;
      f.rMask = 0xFF0000; f.gMask = 0xFF00; f.bMask = 0xFF;
      break;
    case PixelLayout::kArgb8888:
      f.flags = DDPF_RGB | DDPF_ALPHAPIXELS; f.rgbBitCount = 32;
      f.rMask = 0xFF0000; f.gMask = 0xFF00; f.bMask = 0xFF; f.aMask = 0xFF000000u;
      break;
    case PixelLayout::kZ16:
      f.flags = DDPF_ZBUFFER; f.rgbBitCount = 16; f.gMask = 0xFFFF;  // the z mask
      break;
    case PixelLayout::kZ24:
      // Depth takes the upper 24 bits of a 32-bit word; the low 8 bits lie outside the mask.
      f.flags = DDPF_ZBUFFER; f.rgbBitCount = 32; f.gMask = 0xFFFFFF00u;
      break;
    case PixelLayout::kUnknown:
      break;
  }
  return f;
}

// Returns kUnknown for a record of the wrong size, a palette format or masks not in the table, so
// callers must check for it.
PixelLayout LayoutOf(const PixelFormat& f) {
  if (f.size != kPixelFormatSize) return PixelLayout::kUnknown;
  const uint32_t palette =
      DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8;
  if (f.flags & palette) return PixelLayout::kUnknown;
  for (PixelLayout l : {PixelLayout::kRgb565, PixelLayout::kArgb1555, PixelLayout::kArgb4444,
                        PixelLayout::kXrgb8888, PixelLayout::kArgb8888, PixelLayout::kZ16,
                        PixelLayout::kZ24}) {
    PixelFormat k = PixelFormatOf(l);
    // Flags count as much as masks: kXrgb8888 and kArgb8888 share their colour masks and differ in
    // the alpha flag and alpha mask.
    if (k.flags == f.flags && k.rgbBitCount == f.rgbBitCount && k.rMask == f.rMask &&
        k.gMask == f.gMask && k.bMask == f.bMask && k.aMask == f.aMask)
      return l;
  }
  // 1555 without its alpha bit is the same memory layout.
  if (f.flags == DDPF_RGB && f.rgbBitCount == 16 && f.rMask == 0x7C00 && f.gMask == 0x03E0 &&
      f.bMask == 0x001F)
    return PixelLayout::kArgb1555;
  // The alpha-less 1555 case above does not survive a round trip: PixelFormatOf(kArgb1555) gives a
  // record with the alpha flag and mask set.
  return PixelLayout::kUnknown;
}

// Counts storage, not useful bits, so kZ24 takes 4 bytes. An unknown layout gives 0, which must
// not be used as a divisor.
uint32_t BytesPerPixel(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::kRgb565:
    case PixelLayout::kArgb1555:
    case PixelLayout::kArgb4444:
    case PixelLayout::kZ16:
      return 2;
    case PixelLayout::kXrgb8888:
    case PixelLayout::kArgb8888:
    case PixelLayout::kZ24:
      return 4;
    case PixelLayout::kUnknown:
      break;
  }
  return 0;
}

}  // namespace plat
