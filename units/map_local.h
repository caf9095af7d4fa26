#pragma once
// Helpers shared by the tactical map's files.
#include <bit>
#include <cstdint>

#include "platform/gfx/gfx_types.h"

// An 8-bit channel put into a mask the way the system draws a bitmap into a
// surface: its top bits.
inline uint32_t TopBits(uint32_t byte, uint32_t mask) {
  if (!mask) return 0;
  const int bits = std::popcount(mask);
  const uint32_t v = bits >= 8 ? byte << (bits - 8) : byte >> (8 - bits);
  return (v << std::countr_zero(mask)) & mask;
}

// A 0x..RRGGBB colour as a pixel of the format (alpha bits all set).
inline uint32_t PackRgb(uint32_t rgb, const plat::PixelFormat& f) {
  return TopBits((rgb >> 16) & 0xFF, f.rMask) | TopBits((rgb >> 8) & 0xFF, f.gMask) |
         TopBits(rgb & 0xFF, f.bMask) | f.aMask;
}

// A pixel of the format as 0x..RRGGBB: each channel widened to 8 bits by
// repeating its top bits, so full channels stay full.
inline uint32_t UnpackRgb(uint32_t pixel, const plat::PixelFormat& f) {
  const auto widen = [pixel](uint32_t mask) -> uint32_t {
    if (!mask) return 0;
    const int bits = std::popcount(mask);
    uint32_t v = (pixel & mask) >> std::countr_zero(mask);
    if (bits >= 8) return v >> (bits - 8);
    uint32_t out = 0;
    for (int filled = 0; filled < 8; filled += bits) out = out << bits | v;
    return out >> ((8 + bits - 1) / bits * bits - 8);
  };
  return widen(f.rMask) << 16 | widen(f.gMask) << 8 | widen(f.bMask);
}

// The map pixel (column, or row for a negated z) of a world coordinate;
// far-off or odd values stay far off without overflowing.
int32_t MapPixelOf(float world);
