// Routes, target lines and the selection box of the groups on the tactical
// map, drawn into the map window's locked pixels.
#include <algorithm>

#include "frame/input_state.h"
#include "units/group_manager.h"
#include "units/map_local.h"
#include "units/tactical_map.h"

namespace {

// Everything a line needs, gathered once per colour so that callers pass only end points. The
// pitch counts pixels, not bytes, because DrawLine indexes whole pixels, and the pixels must stay
// locked while the pen is used.
struct RoutePen {
  const TacticalMap* map;
  void* pixels;
  int32_t bits, pitch, offsetX, offsetY;
  uint32_t colour;
  plat::Rect clip;

  int32_t X(float x) const { return MapPixelOf(x) - offsetX; }
  // World z falls going down the map while rows grow, so z is negated first. With cells of 10, z =
  // -500 and offsetY = 20 give row 50 - 20 = 30.
  int32_t Y(float z) const { return MapPixelOf(-z) - offsetY; }
  void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    TacticalMap::DrawLine(x0, y0, x1, y1, clip, pixels, bits, colour, pitch);
  }
  void Line(float xa, float za, float xb, float zb) const { Line(X(xa), Y(za), X(xb), Y(zb)); }
};

RoutePen PenFor(const TacticalMap* map, void* pixels, int32_t bits, int32_t pitch, int32_t offsetX,
                int32_t offsetY, uint32_t colour) {
  // Without a map the clip is empty, so the pen writes nothing.
  const plat::Rect clip{0, 0, map ? map->windowWidth : 0, map ? map->windowHeight : 0};
  return {map, pixels, bits, pitch, offsetX, offsetY, colour, clip};
}

}  // namespace

void GroupManager::DrawAll(plat::Surface* surface, void* pixels, int32_t bitsPerPixel,
                           int32_t pitch, int32_t offsetX, int32_t offsetY) const {
  // Without a map, -1 matches no index and no box is drawn.
  const int32_t selected = gTacticalMap ? gTacticalMap->selectedGroup : -1;
  for (int32_t i = 0; i < count; ++i) {
    const GroupInstance* g = At(i);
    if (!g || !g->isLeader || !g->active) continue;
    g->DrawRoute(surface, pixels, bitsPerPixel, pitch, offsetX, offsetY);
    if (i == selected) g->DrawSelection(surface, pixels, bitsPerPixel, pitch, offsetX, offsetY);
  }
}

void GroupInstance::DrawRoute(plat::Surface*, void* pixels, int32_t bitsPerPixel, int32_t pitch,
                              int32_t offsetX, int32_t offsetY) const {
  const TacticalMap* map = gTacticalMap;
  if (!map) return;
  const bool wide = bitsPerPixel == 32;
  const uint32_t colour = side == 2 ? (wide ? 0x0000FFu : 0x001Fu) : (wide ? 0xFF0000u : 0xF000u);
  const RoutePen pen = PenFor(map, pixels, bitsPerPixel, pitch, offsetX, offsetY, colour);
  // A route from a file may claim more points than it holds.
  const int32_t length = std::clamp(routeLength, 0, kMaxWaypoints);
  // Points 0 to length are used, so length counts the segments. With length 3 and cursor 1, lines
  // run from the group to point 1, then 1 to 2 and 2 to 3; points already passed are left out.
  const int32_t cursor = std::clamp(routeCursor, 0, length);
  if (length > 0) {
    const RoutePoint& next = route[static_cast<size_t>(cursor)];
    pen.Line(position.x, position.z, next.x, next.z);
    for (int32_t i = cursor; i < length; ++i) {
      const RoutePoint &a = route[static_cast<size_t>(i)], &b = route[static_cast<size_t>(i + 1)];
      pen.Line(a.x, a.z, b.x, b.z);
    }
  }
  // Only the selected group goes on to show its target and the line following the mouse.
  if (!gGroups || gGroups->At(map->selectedGroup) != this) return;
  // The map window sits at the right of the screen, so its left edge is taken off the mouse column
  // to get a window column.
  const int32_t mx = gInput.mouseX - (map->screenWidth - map->windowWidth), my = gInput.mouseY;
  const bool mouseInside = map->WindowContains(gInput.mouseX, gInput.mouseY);
  if (map->editMode == kMapAddWaypoints && mouseInside) {
    // A new waypoint would follow the route's last point, or the group itself when the route is
    // empty.
    const float fx = length > 0 ? route[static_cast<size_t>(length)].x : position.x;
    const float fz = length > 0 ? route[static_cast<size_t>(length)].z : position.z;
    pen.Line(pen.X(fx), pen.Y(fz), mx, my);
  }
  // While a target is being chosen, the mouse line replaces the stored target line, even when the
  // mouse is outside the window and nothing is drawn.
  if (map->editMode == kMapSetTarget) {
    if (mouseInside) pen.Line(pen.X(position.x), pen.Y(position.z), mx, my);
  } else if (hasTargetPoint) {
    pen.Line(position.x, position.z, targetPoint.x, targetPoint.z);
  }
}

void GroupInstance::DrawSelection(plat::Surface*, void* pixels, int32_t bitsPerPixel,
                                  int32_t pitch, int32_t offsetX, int32_t offsetY) const {
  const uint32_t green = bitsPerPixel == 32 ? 0x00FF00u : 0x0700u;
  const RoutePen pen = PenFor(gTacticalMap, pixels, bitsPerPixel, pitch, offsetX, offsetY, green);
  // The box is sized in pixels, 12 to each side of the group, so zooming leaves it unchanged;
  // DrawLine cuts it at the window's edges.
  const int32_t x = pen.X(position.x), y = pen.Y(position.z);
  pen.Line(x - 12, y - 12, x + 12, y - 12);
  pen.Line(x + 12, y - 12, x + 12, y + 12);
  pen.Line(x + 12, y + 12, x - 12, y + 12);
  pen.Line(x - 12, y + 12, x - 12, y - 12);
}
