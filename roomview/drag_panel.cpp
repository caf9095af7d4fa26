// The drag panel (an object moved along the floor with the mouse, the
// cursor kept on it) and the turn panel (an object tilted with the mouse).
#include <algorithm>
#include <cmath>

#include "frame/input_state.h"
#include "frame/shell.h"
#include "roomview/panel_local.h"
#include "roomview/room_object.h"
#include "roomview/room_viewer.h"
#include "roomview/static_mesh.h"
#include "world/camera.h"
#include "world/scene_world.h"

namespace {

constexpr float kMouseScale = 0.01f;
// A drag's end adds this to a highlighted object's time to live.
constexpr int32_t kDragExpiryBonus = 10000;
// Bits 24 to 31 of the flags: the end of a drag makes the object permanent.
constexpr uint32_t kPermanentOnDrag = 0xFF000000u;
// The turn panel's limits: a linked object tilts about z within these; any
// other about x no further back than this.
constexpr float kLinkTiltMin = 0.02f, kLinkTiltMax = 1.5f;
constexpr float kTiltBackLimit = -0.9f;

}  // namespace

plat::Rect PanelClientArea(const plat::Device3D* device) {
  plat::Rect r;
  if (gMainWindow) r = plat::GetClientArea(gMainWindow);
  if ((r.Width() <= 0 || r.Height() <= 0) && device) {
    const plat::Viewport2& v = device->GetViewport();
    r = {0, 0, static_cast<int32_t>(v.width), static_cast<int32_t>(v.height)};
  }
  return r;
}

void RoomViewer::ProjectToScreen(plat::Device3D* device, float x, float y, float z, int* sx,
                                 int* sy) const {
  Matrix4 world, view, projection;
  device->GetTransform(plat::D3DTRANSFORMSTATE_WORLD, &world);
  device->GetTransform(plat::D3DTRANSFORMSTATE_VIEW, &view);
  device->GetTransform(plat::D3DTRANSFORMSTATE_PROJECTION, &projection);
  const Matrix4 all = ConcatMatrices(projection, ConcatMatrices(view, world));
  const Vector3 clip = TransformPoint({x, y, z}, all);
  const plat::Viewport2& v = device->GetViewport();
  const float px = static_cast<float>(v.x) + (clip.x + 1.0f) * 0.5f * static_cast<float>(v.width);
  const float py = static_cast<float>(v.y) + (1.0f - clip.y) * 0.5f * static_cast<float>(v.height);
  // Far off screen (or behind the eye) still gives a point outside the window.
  *sx = static_cast<int>(std::clamp(std::isfinite(px) ? px : -1.0e6f, -1.0e6f, 1.0e6f));
  *sy = static_cast<int>(std::clamp(std::isfinite(py) ? py : -1.0e6f, -1.0e6f, 1.0e6f));
}

void RoomViewer::DragStep(RoomObject& o) {
  const InputState& in = gInput;
  const float dx = (static_cast<float>(in.mouseX) - lastMouseX) * kMouseScale;
  const float dy = (static_cast<float>(in.mouseY) - lastMouseY) * -kMouseScale;
  lastMouseX = static_cast<float>(in.mouseX), lastMouseY = static_cast<float>(in.mouseY);
  const float oldX = o.position.x, oldZ = o.position.z;
  const float h = gCamera ? gCamera->yaw : 0.0f;
  // An empty model slot has no size: the object's origin rides on the floor.
  const StaticMesh* m = o.model >= 0 && o.model < kModelTableSize ? modelTable[o.model] : nullptr;
  const float half = m ? m->boundsMax.y : 0.0f;
  float tx, ty, tz;
  if (gInput.editTool == 5) {
    // Lift and turn.
    tx = origin.x + o.position.x;
    ty = origin.y + eyeHeight + dy + o.position.y - half;
    tz = origin.z + o.position.z;
    o.position.y += dy;
    o.rotation[0] += dx * 0.1f;
  } else {
    // Slide along the floor in the view's directions.
    tx = origin.x + o.position.x + std::cos(h) * dx - std::sin(h) * dy;
    ty = origin.y + eyeHeight + o.position.y - half;
    tz = origin.z + o.position.z + std::sin(h) * dx + std::cos(h) * dy;
  }
  // The object walks like the eye: walls stop it and floors carry it.
  if (!ClampCamera(origin.x + oldX, origin.y + o.position.y, origin.z + oldZ, &tx, &ty, &tz)) return;
  o.position.x = tx - origin.x;
  o.position.z = tz - origin.z;
  const float floor = ty - origin.y - eyeHeight + half;
  if (floor > o.position.y) o.position.y = floor;
  const float ground = gWorld.HeightAt(tx, -tz);
  if (ground - 1.0f + eyeHeight > ty) o.position.y = ground - 1.0f - origin.y + half;
}

int RoomViewer::DragObject(RoomObject* object, plat::Device3D* device) {
  if (!object || (!(object->flags & kObjectDraggable) && !gFreeFlight)) {
    panelState = 0;
    return 1;
  }
  InputState& in = gInput;
  RoomObject& o = *object;
  const float oldX = o.position.x, oldZ = o.position.z;
  plat::Point offset;  // the render area's place on the screen
  if (in.leftButtonDown) {
    const plat::Point cursor = plat::CursorPosition();
    offset = {cursor.x - in.mouseX, cursor.y - in.mouseY};
    if (dragging) {
      DragStep(o);
    } else {
      dragging = 1;
      lastMouseX = static_cast<float>(in.mouseX), lastMouseY = static_cast<float>(in.mouseY);
    }
  } else if (in.leftButtonReleased) {
    dragging = 0;
  }
  o.SetDragTransform(device);
  if (in.leftButtonDown) {
    int sx = 0, sy = 0;
    ProjectToScreen(device, 0, 0, 0, &sx, &sy);
    const plat::Rect client = PanelClientArea(device);
    if (sx > client.left && sx < client.right && sy > client.top && sy < client.bottom) {
      plat::SetCursorPosition(sx + offset.x, sy + offset.y);
      lastMouseX = static_cast<float>(sx), lastMouseY = static_cast<float>(sy);
      // The warp reports no mouse move: the mouse is where it was put, or
      // the next frame would read the gap as a drag.
      in.mouseX = sx, in.mouseY = sy;
    } else if (o.position.x != oldX || o.position.z != oldZ) {
      // Off the window: this frame's move along the floor is taken back.
      o.position.x = oldX, o.position.z = oldZ;
    }
  }
  if (in.leftButtonReleased) {
    // The click stays for the mouse step to clear.
    panelState = 0;
    RebuildObjectIndex();
    if (o.flags & kObjectHighlighted) {
      if (o.flags & kPermanentOnDrag)
        o.expiry = 0;
      else
        o.expiry += kDragExpiryBonus;
    }
  }
  return 0;
}

int RoomViewer::TurnObject(RoomObject* object, plat::Device3D* /*device*/) {
  if (!object) {
    panelState = 0;
    return 1;
  }
  if (!(object->flags & kObjectDraggable)) {
    panelState = 0;
    gCursorKind = 1;
    return 1;
  }
  InputState& in = gInput;
  RoomObject& o = *object;
  if (in.leftButtonDown) {
    if (dragging) {
      const float ax = (static_cast<float>(in.mouseX) - lastMouseX) * kMouseScale;
      const float ay = (static_cast<float>(in.mouseY) - lastMouseY) * -kMouseScale;
      lastMouseX = static_cast<float>(in.mouseX), lastMouseY = static_cast<float>(in.mouseY);
      if (o.programIndex != 0) {
        o.rotation[2] = std::clamp(o.rotation[2] + ay, kLinkTiltMin, kLinkTiltMax);
      } else {
        o.rotation[1] = std::max(std::min(o.rotation[1] + ax, o.scale.x), kTiltBackLimit);
        o.rotation[2] += ay;
      }
    } else {
      dragging = 1;
      lastMouseX = static_cast<float>(in.mouseX), lastMouseY = static_cast<float>(in.mouseY);
    }
  } else if (in.leftButtonReleased) {
    dragging = 0;
  }
  if (in.leftButtonReleased) panelState = 0;
  return 0;
}
