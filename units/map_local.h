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

// The map pixel (column, or row for a negated z) of a world coordinate;
// far-off or odd values stay far off without overflowing.
int32_t MapPixelOf(float world);
