#pragma once
// The arithmetic of the render framework, apart from the objects it drives.
#include <cstdint>

#include "platform/window/window.h"

// The back buffer left by the wide-screen factor, and where it sits.
struct WideScreenCut {
  int32_t width, height;
  int32_t offsetX, offsetY;
};
WideScreenCut CutForWideScreen(int32_t width, int32_t height, float factor);

// The exclusive display mode asked for, after the video-memory caps.
struct ExclusiveMode {
  uint32_t width, height, bpp;
};
ExclusiveMode CapExclusiveMode(int32_t width, int32_t height, int32_t bpp, uint64_t freeVideoMemory,
                               uint32_t desktopWidth, uint32_t desktopHeight);

// How many desktop-sized screens of the given depth fit into free memory.
uint64_t ScreensThatFit(uint64_t freeVideoMemory, uint32_t width, uint32_t height, uint32_t bpp);

// The copy of the back buffer to the screen: what part of it shows and where.
struct BlitRects {
  bool visible;
  plat::Rect source;  // in the back buffer
  plat::Rect dest;    // on the screen
};
BlitRects ComputeBlitRects(const plat::Rect& client, const plat::Rect& renderRect,
                           plat::Point clientOrigin, int32_t screenWidth, int32_t screenHeight,
                           int32_t offsetX, int32_t offsetY);

plat::Rect IntersectRects(const plat::Rect& a, const plat::Rect& b);  // empty: all zero
