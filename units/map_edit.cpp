// The map's per-frame input: the M key pausing the formations, clicks that
// select, place, route and target groups, dragging the map, hovering over
// groups; then the chase camera (chase_camera.cpp).
#include <algorithm>

#include "frame/input_state.h"
#include "units/group_manager.h"
#include "units/tactical_map.h"
#include "world/map_object.h"
#include "world/scene_world.h"

namespace {

// Placed groups keep this many cells away from the map's edges.
constexpr float kPlaceMarginCells = 50.0f;
// Groups a placement leaves free in the manager.
constexpr int32_t kPlaceReserve = 20;
// Groups slower than this are ground groups: they are turned after placing.
constexpr float kGroundSpeedLimit = 30.0f;

}  // namespace

int TacticalMap::UpdateEditAndChase(float dt) {
  InputState& in = gInput;
  showStrip = 0;
  if (in.mReleased) {
    if (gGroups) gGroups->enabled = gGroups->enabled ? 0 : 1;
    in.mReleased = 0;
  }
  // While a house is drawn, the mouse beside the map's window is the
  // house's: its panels and the room viewer's mouse step take those clicks
  // later in the frame, and a press there drags in the house, not the map.
  const auto forHouse = [&](int at) {  // 0 left press, 1 left release, 3 right release
    return gHouseOnScreen && !OnWindow(in.clickX[at], in.clickY[at]);
  };
  if (in.leftButtonReleased) {
    if (!forHouse(1)) {
      in.leftButtonReleased = 0;
      HandleLeftClick();
    }
    dragged = 0;
    dragStarted = 0;
  } else if (in.rightButtonReleased && !forHouse(3)) {
    turnEnabled = 0;
    editMode = kMapSelect;
    in.rightButtonReleased = 0;
  } else if (in.leftButtonDown) {
    if (editMode == kMapSelect && !forHouse(0)) DragMap();
  } else {
    UpdateHover();
  }
  UpdateChaseCamera(dt);
  return 1;
}

bool TacticalMap::OnWindow(int32_t x, int32_t y) const {
  return windowWidth > 0 && windowHeight > 0 && x > screenWidth - windowWidth && x < screenWidth &&
         y >= 0 && y < windowHeight;
}

bool TacticalMap::ClickPoint(int32_t rx, int32_t ry, bool outside, float* x, float* z) const {
  if (outside || rx >= screenWidth || ry >= windowHeight) {
    Vector3 p{};
    if (gWorld.PickTerrain(rx, ry, &p) != 0) return false;  // nothing under the point
    *x = p.x;
    *z = p.z;
    return true;
  }
  MapPointUnder(rx, ry, x, z);
  return true;
}

void TacticalMap::HandleLeftClick() {
  const InputState& in = gInput;
  const int32_t left = screenWidth - windowWidth;
  const int32_t rx = in.clickX[1], ry = in.clickY[1];
  const bool outside = rx <= left;
  GroupInstance* selected = gGroups ? gGroups->At(selectedGroup) : nullptr;
  float x = 0.0f, z = 0.0f;
  switch (editMode) {
    case kMapSelect: {
      const int32_t mx = in.mouseX, my = in.mouseY;
      if (mx > left && mx < screenWidth && my >= 1 && my < windowHeight && !dragged) {
        MapPointUnder(mx, my, &x, &z);
        if (const int32_t found = LeaderNear(x, z); found >= 0) selectedGroup = found;
      }
      break;
    }
    case kMapPlaceGroup:
      if (ClickPoint(rx, ry, outside, &x, &z)) PlaceGroupAt(x, z);
      break;
    case kMapAddWaypoints:
      if (selected && ClickPoint(rx, ry, outside, &x, &z)) selected->AppendWaypoint(x, z);
      break;
    case kMapSetTarget:
      if (selected && ClickPoint(rx, ry, outside, &x, &z)) SetTargetAt(x, z);
      editMode = kMapSelect;  // with or without a group, the click ends the mode
      break;
    case kMapTurnGroup: editMode = kMapAddWaypoints; break;
    default: break;
  }
}

void TacticalMap::PlaceGroupAt(float x, float z) {
  GroupManager* groups = gGroups;
  if (!groups) return;
  const float cell = gWorld.cellSize, margin = kPlaceMarginCells * cell;
  const float right = (static_cast<float>(gWorld.GridColumns()) - kPlaceMarginCells) * cell;
  const float bottom = -(static_cast<float>(gWorld.GridRows()) - kPlaceMarginCells) * cell;
  // The margin holds on all four sides: the top edge of the map is z = 0.
  if (!(margin < x && x < right && bottom < z && z < -margin)) return;
  if (groups->count >= groups->capacity - kPlaceReserve) return;
  const int32_t index = groups->count;
  selectedGroup = index;
  groups->CreateGroup(1, placeRow, x, z, 0.0f, nullptr);
  GroupInstance* g = groups->At(index);
  if (!g) return;
  g->SetFormationTarget(x, gWorld.HeightAt(x, -z), z, 0.0f);
  if (g->baseSpeed < kGroundSpeedLimit) {
    editMode = kMapTurnGroup;
    turnEnabled = 1;
  }
}

void TacticalMap::SetTargetAt(float x, float z) {
  GroupInstance* selected = gGroups ? gGroups->At(selectedGroup) : nullptr;
  if (!selected) return;
  const float h = gWorld.HeightAt(x, -z);
  const int32_t found = LeaderNear(x, z);
  if (found < 0) {
    selected->targetPoint = {x, h, z};
    selected->hasTargetPoint = 1;
    selected->targetGroup = nullptr;
  } else {
    selected->hasTargetPoint = 0;
    selected->targetGroup = gGroups->At(found);
  }
}

void TacticalMap::DragMap() {
  const int32_t mx = gInput.mouseX, my = gInput.mouseY;
  if (!dragStarted) {
    dragStarted = 1;
    dragLastX = mx;
    dragLastY = my;
    return;
  }
  if (mx == dragLastX && my == dragLastY) return;
  dragged = 1;
  scrollX += dragLastX - mx;
  scrollY += dragLastY - my;
  ClampScroll();
  dragLastX = mx;
  dragLastY = my;
}

void TacticalMap::UpdateHover() {
  const int32_t mx = gInput.mouseX, my = gInput.mouseY;
  if (!(mx > screenWidth - windowWidth && mx < screenWidth && my < windowHeight && windowHeight > 0))
    return;
  float x = 0.0f, z = 0.0f;
  MapPointUnder(mx, my, &x, &z);
  hoverGroup = LeaderNear(x, z);
}
