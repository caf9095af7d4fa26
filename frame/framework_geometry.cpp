/*
 * Works out sizes and rectangles from plain numbers, with no device calls and no shared state, so
 * each result depends on the arguments alone. CapExclusiveMode settles a display mode and asks
 * ScreensThatFit how much memory the desktop size would take at the requested depth.
 * ComputeBlitRects clips twice through IntersectRects, first in client and then in screen
 * coordinates, and relies on its all-zero result for an empty overlap.
 */
#include "frame/framework_geometry.h"

#include <algorithm>

using plat::Rect;

WideScreenCut CutForWideScreen(int32_t w, int32_t h, float f) {
  WideScreenCut cut{w, h, 0, 0};
  if (f > 1.02f) {
    // With h 600 and factor 1.25 the height becomes 480 and offsetY 60; factors from 0.98 to 1.02
    // leave the buffer whole.
    cut.height = static_cast<int32_t>(static_cast<double>(h) / f);  // letterbox
    cut.offsetY = (h - cut.height) / 2;
  } else if (f < 0.98f) {
    cut.width = static_cast<int32_t>(static_cast<double>(w) * f);  // pillarbox
    cut.offsetX = (w - cut.width) / 2;
  }
  return cut;
}

uint64_t ScreensThatFit(uint64_t freeMemory, uint32_t width, uint32_t height, uint32_t bpp) {
  // 64-bit throughout: free memory times 8 passes 32 bits at half a gigabyte.
  const uint64_t screenBits = static_cast<uint64_t>(width) * height * bpp;
  if (screenBits == 0) return 0;
  return freeMemory * 8 / screenBits;
}

ExclusiveMode CapExclusiveMode(int32_t w, int32_t h, int32_t bpp, uint64_t freeMemory,
                               uint32_t desktopWidth, uint32_t desktopHeight) {
  if (w < 320 || bpp < 16 || h < 200) w = 640, h = 480, bpp = 16;
  ExclusiveMode m{static_cast<uint32_t>(w), static_cast<uint32_t>(h), static_cast<uint32_t>(bpp)};
  // Counted at the requested depth, before the caps below: 12000000 free bytes hold 3 screens of
  // 1024x768 at 32 bits, so the depth drops to 16.
  const uint64_t screens = ScreensThatFit(freeMemory, desktopWidth, desktopHeight, m.bpp);
  uint32_t capW, capH;
  if (freeMemory < 4000000) {
    m.bpp = 16;
    capW = 640, capH = 480;
  } else if (freeMemory < 12000000) {
    capW = 1024, capH = 768;
  } else if (freeMemory < 16000000) {
    capW = 1600, capH = 1200;
  } else {
    capW = 2048, capH = 1536;
  }
  // Only the width is compared: a tall narrow request keeps its height.
  if (m.width > capW) m.width = capW, m.height = capH;
  if (screens <= 3) m.bpp = 16;
  return m;
}

Rect IntersectRects(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) return Rect{};
  return r;
}

BlitRects ComputeBlitRects(const Rect& client, const Rect& renderRect, plat::Point origin,
                           int32_t screenWidth, int32_t screenHeight, int32_t offsetX,
                           int32_t offsetY) {
  BlitRects out{true, {}, {}};
  const Rect v = IntersectRects(client, renderRect);
  if (v.Width() <= 0) out.visible = false;
  const Rect screen{0, 0, screenWidth, screenHeight};
  const plat::Point p{v.left + origin.x, v.top + origin.y};
  const Rect s{p.x, p.y, p.x + v.Width(), p.y + v.Height()};
  const Rect d = IntersectRects(screen, s);
  if (d.Width() <= 0) out.visible = false;
  out.dest = Rect{d.left + offsetX, d.top + offsetY, d.right + offsetX, d.bottom + offsetY};
  // Moves the clipped corner back into back-buffer coordinates: with v.left 0 and p.x -50, d.left
  // is 0 and the source starts at 50.
  const int32_t left = v.left + d.left - p.x, top = v.top + d.top - p.y;
  out.source = Rect{left, top, left + d.Width(), top + d.Height()};
  return out;
}
