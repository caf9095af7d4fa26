// The tactical map's frame: zoom, the window drawn from the map image with
// its labels, camera marker, symbols, routes and hover label, copied onto
// the render target; and the clipped line routine the routes use.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <string_view>

#include "frame/input_state.h"
#include "frame/render_framework.h"
#include "frame/shell.h"
#include "platform/gfx/device.h"
#include "platform/text/text.h"
#include "units/group_manager.h"
#include "units/map_local.h"
#include "units/tactical_map.h"
#include "world/camera.h"
#include "world/scene_world.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Added per frame while a key is held, not per second, so zoom speed follows the frame rate.
constexpr float kZoomStep = 0.02f;
constexpr float kZoomLimit = 0.99f;
constexpr int32_t kLabelSpacing = 120;
// In this byte order the value is red C8, green C8, blue FF: a pale blue.
constexpr uint32_t kLabelBackground = 0xFFC8C8;  // as the text layer takes colours: 0x00BBGGRR
constexpr uint32_t kBlack = 0;

// The labels' font, found once; null when there is none (no labels then).
const plat::Font* MapFont() {
  // A failed creation is kept as well, so the font is not tried again later.
  static const std::unique_ptr<plat::Font> font = plat::Font::Create("Arial", 14, false);
  return font.get();
}

// Prefers the device's current target and falls back to the back buffer. The result may be null,
// and Update then skips the copy to the screen.
plat::Surface* RenderTarget() {
  if (!gFramework) return nullptr;
  if (gFramework->device)
    if (plat::Surface* t = gFramework->device->RenderTarget()) return t;
  return gFramework->backBuffer.get();
}


}  // namespace

int32_t MapPixelOf(float world) {
  const float cell = gWorld.cellSize;
  // The negated test also catches a cell size that is not a number. The cast below drops the
  // fraction toward zero: with cells of 50, 1275 gives 25 and -1275 gives -25.
  if (!(cell > 0.0f) || !std::isfinite(world)) return 0;
  // Far-off points stay far off without overflowing.
  return static_cast<int32_t>(std::clamp(world / cell, -1.0e8f, 1.0e8f));
}

// Steps one pixel at a time along the longer axis and derives the other coordinate by integer
// division. From (0,0) to (4,2) the rows are 0, 0, 1, 1, 2. Both ends are drawn, the clip's right
// and bottom are exclusive, and pitch is in pixels.
void TacticalMap::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const plat::Rect& clip,
                           void* pixels, int32_t bitsPerPixel, uint32_t colour, int32_t pitch) {
  if (!pixels || (bitsPerPixel != 16 && bitsPerPixel != 32)) return;
  // 64-bit differences cannot overflow, however far apart the end points are.
  const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
  // A line of no length draws nothing; this also keeps steps, the divisor below, above zero.
  if (dx == 0 && dy == 0) return;
  const bool alongX = std::llabs(dx) >= std::llabs(dy);
  const int64_t major = alongX ? dx : dy, minor = alongX ? dy : dx;
  const int64_t steps = std::llabs(major), dir = major > 0 ? 1 : -1;
  const int64_t start = alongX ? x0 : y0, minorStart = alongX ? y0 : x0;
  const int64_t lo = alongX ? clip.left : clip.top, hi = alongX ? clip.right : clip.bottom;
  // Only the steps whose major coordinate lies inside the clip can write.
  int64_t k0 = 0, k1 = steps;
  if (dir > 0) {
    // Skipping ahead keeps the loop no longer than the clip's side, even for very distant points.
    // Starting at -5 with the clip's left at 0, the first step is 5.
    k0 = std::max<int64_t>(k0, lo - start);
    k1 = std::min<int64_t>(k1, hi - 1 - start);
  } else {
    k0 = std::max<int64_t>(k0, start - (hi - 1));
    k1 = std::min<int64_t>(k1, start - lo);
  }
  for (int64_t k = k0; k <= k1; ++k) {
    const int64_t a = start + dir * k, b = minorStart + (k * minor) / steps;
    const int64_t x = alongX ? a : b, y = alongX ? b : a;
    // The range above bounds only the longer axis; the other coordinate still has to be tested for
    // each pixel.
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) continue;
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x);
    if (bitsPerPixel == 16)
      static_cast<uint16_t*>(pixels)[at] = static_cast<uint16_t>(colour);
    else
      static_cast<uint32_t*>(pixels)[at] = colour;
  }
}

int TacticalMap::Update(float dt) {
  blinkTimer += dt;
  const InputState& in = gInput;
  if ((in.f4Held || in.f3Held) && screenWidth > 0 && screenHeight > 0) {
    // Zoom stops at the larger map-to-screen ratio, but no higher than 0.99. A 512 x 512 map on a
    // 1024 x 768 screen gives 0.5 and 0.667, so the limit is 0.667.
    const float limit =
        std::min(std::max(static_cast<float>(mapWidth) / static_cast<float>(screenWidth),
                          static_cast<float>(mapHeight) / static_cast<float>(screenHeight)),
                 kZoomLimit);
    zoom += in.f4Held ? kZoomStep : -kZoomStep;
    zoom = std::min(std::max(zoom, 0.0f), limit);
    WindowFromZoom();
    ClampScroll();
  }
  const bool shown = windowWidth > 0 && windowHeight > 0 && windowSurface && mapSurface &&
                     windowWidth <= windowSurfaceWidth && windowHeight <= windowSurfaceHeight;
  if (shown) {
    // The copy locks and unlocks the window surface itself, so it must finish before the lock
    // below. It also comes first because it paints over the last frame's drawing.
    CopyMapIntoWindow();
    DrawGridLabels();
  }
  plat::LockedRect locked;
  const bool drawing = shown && plat::Succeeded(windowSurface->Lock(nullptr, &locked));
  const int32_t bits = drawing ? static_cast<int32_t>(windowSurface->Format().rgbBitCount) : 0;
  // The lock reports bytes per row while the line routine wants pixels: 2048 bytes at 16 bits are
  // 1024. Zero bits means no lock was taken, and the test avoids dividing by it.
  const int32_t pitch = bits ? locked.pitch / (bits / 8) : 0;
  // The marker is hidden for the first 0.2 seconds of each cycle of about one second, which makes
  // it blink.
  if (blinkTimer > 1.0f) blinkTimer = 0.0f;
  if (drawing && blinkTimer > 0.2f) DrawCameraMarker(locked, bits, pitch);
  if (drawing && editMode == kMapPlaceGroup)
    DrawSymbol(SymbolSetOfRow(placeRow), 0, in.mouseX - (screenWidth - windowWidth), in.mouseY,
               locked);
  // Runs even when the window is hidden or cannot be locked, since it changes the group and the
  // selection rather than pixels.
  TurnSelectedGroup();
  if (drawing) {
    DrawGroupSymbols(locked);
    if (gGroups) gGroups->DrawAll(windowSurface.get(), locked.bits, bits, pitch, scrollX, scrollY);
    windowSurface->Unlock();
  }
  if (!shown) return 0;
  DrawHoverLabel();
  if (plat::Surface* target = RenderTarget()) {
    const plat::Rect from{0, 0, windowWidth, windowHeight};
    const plat::Rect to{screenWidth - windowWidth, 0, screenWidth, windowHeight};
    target->Blt(&to, windowSurface.get(), &from);
    if (showStrip && stripSurface) {
      const int32_t w = std::min({1024, static_cast<int32_t>(stripSurface->Width()), screenWidth});
      const plat::Rect strip{0, 0, w, kStripHeight};
      const plat::Rect bottom{0, screenHeight - kStripHeight, w, screenHeight};
      // On a screen lower than the strip, the destination's top would be negative, so the strip is
      // left out.
      if (screenHeight >= kStripHeight) target->Blt(&bottom, stripSurface.get(), &strip);
    }
  }
  return 0;
}

void TacticalMap::CopyMapIntoWindow() {
  // Near the map's right or bottom edge fewer pixels remain than the window holds; the copy stops
  // there so it never reads past the map.
  const int32_t w = std::min(windowWidth, mapWidth - scrollX);
  const int32_t h = std::min(windowHeight, mapHeight - scrollY);
  if (w <= 0 || h <= 0 || scrollX < 0 || scrollY < 0) return;
  plat::LockedRect from, to;
  if (plat::Failed(mapSurface->Lock(nullptr, &from))) return;
  if (plat::Failed(windowSurface->Lock(nullptr, &to))) {
    // The map is already locked here and must be released before leaving.
    mapSurface->Unlock();
    return;
  }
  const plat::PixelFormat f = windowSurface->Format();
  const plat::PixelFormat map565 = plat::PixelFormatOf(plat::PixelLayout::kRgb565);
  const uint32_t bytes = f.rgbBitCount / 8;
  const bool same = windowSurface->Layout() == plat::PixelLayout::kRgb565;
  for (int32_t y = 0; y < h; ++y) {
    // Source pixels are taken as 16-bit 5-6-5, hence two bytes per column. Rows are found through
    // each surface's own pitch, which may be wider than the pixels copied.
    const uint8_t* src = from.bits + static_cast<size_t>(y + scrollY) * from.pitch + 2 * scrollX;
    uint8_t* dst = to.bits + static_cast<size_t>(y) * to.pitch;
    if (same) {
      std::memcpy(dst, src, 2 * static_cast<size_t>(w));
      continue;
    }
    for (int32_t x = 0; x < w; ++x) {
      uint16_t v;
      std::memcpy(&v, src + 2 * static_cast<size_t>(x), 2);
      const uint32_t p = PackRgb(UnpackRgb(v, map565), f);
      std::memcpy(dst + static_cast<size_t>(x) * bytes, &p, bytes);
    }
  }
  windowSurface->Unlock();
  mapSurface->Unlock();
}

void TacticalMap::DrawGridLabels() {
  const plat::Font* font = MapFont();
  if (!font) return;
  char text[16];
  for (int32_t j = 0; j <= windowWidth / kLabelSpacing; ++j) {
    // Labels stay fixed to the map as it scrolls. At scrollX = 250 the first is "02" at x = -10
    // and the next "03" at 110. The loop's inclusive end covers the right edge after this shift.
    const int32_t x = -(scrollX % kLabelSpacing) + kLabelSpacing * j;
    std::snprintf(text, sizeof text, "%.2d", (j + scrollX / kLabelSpacing) % 100);
    plat::DrawTextAt(*windowSurface, *font, x, 2, text, kBlack);
    plat::DrawTextAt(*windowSurface, *font, x, windowHeight - 15, text, kBlack);
  }
  for (int32_t k = 0; k <= windowHeight / kLabelSpacing; ++k) {
    const int32_t y = -(scrollY % kLabelSpacing) + kLabelSpacing * k;
    // Row numbers fall going down the map: at scrollY = 250 the top label is 40 - 2 = 38, the next
    // 37.
    std::snprintf(text, sizeof text, "%.2d", (40 - scrollY / kLabelSpacing - k) % 100);
    plat::DrawTextAt(*windowSurface, *font, 2, y, text, kBlack);
    plat::DrawTextAt(*windowSurface, *font, windowWidth - 25, y, text, kBlack);
  }
}

void TacticalMap::DrawCameraMarker(const plat::LockedRect& locked, int32_t bits, int32_t pitch) {
  const Camera* camera = gCamera.get();
  if (!camera) return;
  const plat::Rect clip{0, 0, windowWidth, windowHeight};
  const float px = static_cast<float>(MapPixelOf(camera->position.x) - scrollX);
  const float py = static_cast<float>(MapPixelOf(-camera->position.z) - scrollY);
  // Screen rows grow downward, so yaw 0 gives -pi/2, pointing straight up. The blue line runs 10
  // pixels that way, and the black bar crosses it at the camera with 5 pixels on each side.
  const float a = -kPi / 2.0f - camera->yaw;
  // Converting a float beyond the integer range is undefined, so values are bounded first.
  const auto at = [](float v) { return static_cast<int32_t>(std::clamp(v, -1.0e8f, 1.0e8f)); };
  const uint32_t blue = bits == 32 ? 255u : 31u;
  DrawLine(at(px), at(py), at(px + 10.0f * std::cos(a)), at(py + 10.0f * std::sin(a)), clip,
           locked.bits, bits, blue, pitch);
  DrawLine(at(px + 5.0f * std::cos(a + kPi / 2.0f)), at(py + 5.0f * std::sin(a + kPi / 2.0f)),
           at(px + 5.0f * std::cos(a - kPi / 2.0f)), at(py + 5.0f * std::sin(a - kPi / 2.0f)), clip,
           locked.bits, bits, kBlack, pitch);
}

void TacticalMap::TurnSelectedGroup() {
  GroupInstance* g = gGroups ? gGroups->At(selectedGroup) : nullptr;
  if (!g) return;
  if (!g->active) {
    // An inactive group stays selected until it is within one unit of the ground or below it, then
    // the selection is dropped.
    if (g->position.y <= gWorld.HeightAt(g->position.x, -g->position.z) + 1.0f)
      selectedGroup = -1;
    return;
  }
  if (editMode != kMapTurnGroup || !turnEnabled) return;
  const float dx = static_cast<float>(gInput.mouseX - (screenWidth - windowWidth) -
                                      (MapPixelOf(g->position.x) - scrollX));
  const float dy =
      static_cast<float>(gInput.mouseY - (MapPixelOf(-g->position.z) - scrollY));
  // The added 0.01 keeps the divisor above zero when the mouse is exactly on the group. With dx =
  // -3 and dy = -4, asin gives about 0.92, and the left side turns it into pi - 0.92 = 2.22.
  float h = std::asin(std::clamp(-dy / (std::sqrt(dx * dx + dy * dy) + 0.01f), -1.0f, 1.0f));
  if (dx < 0.0f) h = kPi - h;
  else if (-dy < 0.0f) h += 2.0f * kPi;
  turnHeading = h;
  // The group's own position is passed back, so only the heading is new.
  g->MoveTo(g->position.x, g->position.z, h);
}

void TacticalMap::DrawGroupSymbols(const plat::LockedRect& locked) {
  const GroupManager* groups = gGroups;
  if (!groups) return;
  // Walks the leaders' list, so each formation gets one symbol however many groups its tree holds.
  for (int32_t i = 0; i < groups->leaderCount; ++i) {
    const GroupInstance* g = groups->leaders[static_cast<size_t>(i)];
    if (!g || !g->active) continue;
    const int set = SymbolSetOfRow(g->row);
    const int frame = SymbolFrameOf(g->heading, symbolFrameCounts[static_cast<size_t>(set)]);
    // The symbol is placed with the same conversion and scroll as the routes, so the two line up.
    DrawSymbol(set, frame, MapPixelOf(g->position.x) - scrollX,
               MapPixelOf(-g->position.z) - scrollY, locked);
  }
}

void TacticalMap::DrawHoverLabel() {
  const GroupInstance* g = gGroups ? gGroups->At(hoverGroup) : nullptr;
  const plat::Font* font = MapFont();
  if (!g || !font) return;
  // The mouse column less the window's left edge, screenWidth - windowWidth.
  const int32_t x = gInput.mouseX + windowWidth - screenWidth;
  if (g->isNamed) {
    // A name read from a file may fill its field without an end.
    const std::string_view name(g->name, strnlen(g->name, sizeof g->name));
    plat::DrawTextAt(*windowSurface, *font, x, gInput.mouseY - 30, name, kBlack, true,
                     kLabelBackground);
  }
  char counts[32];
  // Living members over total, at least two digits each: 3 of 12 reads "03/12".
  std::snprintf(counts, sizeof counts, "%.2d/%.2d", g->aliveMembers, g->totalMembers);
  plat::DrawTextAt(*windowSurface, *font, x, gInput.mouseY - 14, counts, kBlack, true,
                   kLabelBackground);
}
