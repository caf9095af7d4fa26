// Drawing the objects seen from the eye: the portal walk from the room that
// holds it, one visibility test for all of them, the screen rectangle of
// each drawn object for picking, the doors near the eye, and the selected
// object's box.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frame/device_objects.h"
#include "frame/input_state.h"
#include "frame/shared_lights.h"
#include "roomview/room_object.h"
#include "roomview/room_viewer.h"
#include "roomview/static_mesh.h"
#include "world/camera.h"
#include "world/frame_clock.h"

namespace {

// The eye opens a door within this distance on every axis.
constexpr float kDoorReach = 1.2f;
constexpr float kDegreesPerRadian = 57.295784f;

// A lamp carries its colour in its scale: a scale of (1, 0.8, 0.6) becomes r = 1, g = 0.8, b =
// 0.6. The position is passed on without adding the viewer's origin.
RoomLight LampOf(const RoomObject& o) {
  RoomLight l;
  l.x = o.position.x, l.y = o.position.y, l.z = o.position.z;
  l.r = o.scale.x, l.g = o.scale.y, l.b = o.scale.z;
  l.type = 1;
  return l;
}

// first applies before second.
Matrix4 Then(const Matrix4& first, const Matrix4& second) { return ConcatMatrices(second, first); }

}  // namespace

int RoomViewer::DrawObjects(plat::Device3D* device) {
  plat::Device3D& d = *device;
  // A new stamp for each call lets the walk tell its own marks from those of earlier calls, so no
  // object has to be cleared first.
  ++gPortalStamp;
  if (gPortalStamp == 0) ++gPortalStamp;  // 0 is the stamp of an object never walked
  drawnRects.clear();
  drawnObjects.clear();
  walk = PortalWalk{};
  const Camera* cam = gCamera.get();
  // Object positions do not include the origin, so it is taken off the eye before the two are
  // compared: an eye at x = 12 with the origin at 10 is tested as 2.
  const Vector3 eye = cam ? Vector3{cam->eye.x - origin.x, cam->eye.y - origin.y,
                                    cam->eye.z - origin.z}
                          : Vector3{};
  const bool walking = !gFreeFlight;
  std::vector<RoomObject*> list;
  if (walking) {
    // The first room whose box holds the eye starts the walk, edges included, so where boxes
    // overlap the lower index wins. A room at x = 5 with bounds from -2 to 2 covers 3 to 7. If no
    // room holds the eye, nothing is collected and no object is drawn.
    for (int i = 0; i < roomCount; ++i) {
      RoomObject* r = roomList[i];
      const StaticMesh* m = HouseModel(r->model);
      if (!m) continue;
      const Vector3& p = r->position;
      if (eye.x >= p.x + m->boundsMin.x && eye.x <= p.x + m->boundsMax.x &&
          eye.y >= p.y + m->boundsMin.y && eye.y <= p.y + m->boundsMax.y &&
          eye.z >= p.z + m->boundsMin.z && eye.z <= p.z + m->boundsMax.z) {
        r->CollectVisible(&walk, nullptr, gPortalStamp);
        break;
      }
    }
    list = walk.collected;
  } else {
    // Free flight bypasses the rooms and takes every object; object numbers start at 1.
    for (int i = 1; i <= objectCount; ++i) list.push_back(Object(i));
  }
  // The sphere test works through the current world transform, so this must be set before it; the
  // centres can then stay relative to the origin.
  d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, MakeTranslation(origin.x, origin.y, origin.z));
  std::vector<plat::D3DVECTOR> centres(list.size());
  std::vector<float> radii(list.size());
  std::vector<uint32_t> visibility(list.size(), plat::D3DVIS_OUTSIDE_FRUSTUM);
  for (size_t i = 0; i < list.size(); ++i) {
    const RoomObject& o = *list[i];
    centres[i] = {o.position.x, o.position.y, o.position.z};
    const StaticMesh* m =
        o.model >= 0 && o.model < kModelTableSize ? modelTable[o.model] : nullptr;
    // For a model centred on its own origin, boundsMax is half the extents, so its scaled length
    // encloses the box at any rotation. Half extents of 1, 2 and 2 give 3, or 6 at scale 2. An
    // object without a model is tested as a point.
    radii[i] = m ? VectorLength({m->boundsMax.x * o.scale.x, m->boundsMax.y * o.scale.y,
                                 m->boundsMax.z * o.scale.z})
                 : 0.0f;
  }
  if (!list.empty())
    d.ComputeSphereVisibility(centres.data(), radii.data(), static_cast<uint32_t>(list.size()), 0,
                              visibility.data());
  auto draw = [&](size_t i) {
    RoomObject* o = list[i];
    const bool visible = (visibility[i] & plat::D3DVIS_MASK_FRUSTUM) != plat::D3DVIS_OUTSIDE_FRUSTUM;
    // An object flagged as animated goes on even when out of view, since returning here would also
    // skip its Update.
    if (!visible && !(o->flags & kObjectAnimated)) return;
    plat::D3DCLIPSTATUS reset;
    reset.flags = plat::D3DCLIPSTATUS_EXTENTS2;
    // The extents start inside out, so that what is read back belongs to this object alone. If
    // nothing widens them, left stays at 2000, fails the test against 1900 below, and no rectangle
    // is recorded.
    reset.minx = reset.miny = 2000.0f;
    reset.maxx = reset.maxy = -1.0f;
    d.SetClipStatus(reset);
    o->Update(device);
    plat::D3DCLIPSTATUS got;
    d.GetClipStatus(&got);
    if (!(got.flags & plat::D3DCLIPSTATUS_EXTENTS2)) return;
    // Clamping comes first because converting a float beyond the range of int is undefined.
    // Rounding outwards keeps partly covered pixels inside: 10.3 to 20.2 becomes 10 to 21.
    const int left = static_cast<int>(std::floor(std::clamp(got.minx, -1.0e6f, 1.0e6f)));
    const int right = static_cast<int>(std::ceil(std::clamp(got.maxx, -1.0e6f, 1.0e6f)));
    const int top = static_cast<int>(std::floor(std::clamp(got.miny, -1.0e6f, 1.0e6f)));
    const int bottom = static_cast<int>(std::ceil(std::clamp(got.maxy, -1.0e6f, 1.0e6f)));
    if (left <= 1900 && right >= 0 && top <= 1900 && bottom >= 0) {
      // Both lists grow together, so the same index names a rectangle and its object. Later
      // entries were drawn later.
      drawnRects.push_back({left, top, right, bottom});
      drawnObjects.push_back(o);
    }
  };
  if (walking) {
    size_t start = 0;
    for (int r = 0; r < walk.roomCount; ++r) {
      // Light 2 from the room's first lamp and light 0 from its second.
      if (const RoomObject* lamp = walk.lamps[r][1]) {
        SetItemLight(LampOf(*lamp), 2);
        if (const RoomObject* second = walk.lamps[r][0])
          SetItemLight(LampOf(*second), 0);
        else
          SwitchLightOff(0);
      } else {
        SwitchLightOff(2);
      }
      // Each room owns a run of the list that ends before its segmentEnds value: ends of 5 and 9
      // give objects 0 to 4 to the first room and 5 to 8 to the second. The lights have to be set
      // before the run is drawn.
      const size_t end = static_cast<size_t>(walk.segmentEnds[r]);
      for (size_t i = start; i < end && i < list.size(); ++i) draw(i);
      start = end;
    }
    for (int i = 0; i < animatedCount; ++i) {
      RoomObject* door = animatedList[i];
      const Vector3& p = door->position;
      // The reach is a cube, not a sphere: an eye 1.0 away on both x and z is near, although the
      // straight distance is about 1.41. Exactly 1.2 is not near.
      const bool near = std::fabs(eye.x - p.x) < kDoorReach && std::fabs(eye.y - p.y) < kDoorReach &&
                        std::fabs(eye.z - p.z) < kDoorReach;
      if (near) {
        // A door caught in mid-swing only changes direction and keeps its animTime; one that
        // starts from rest has it set to 0. Doors are handled after the drawing, so a new state
        // first shows in the next call.
        if (door->animState == kDoorClosing) door->animState = kDoorOpening;
        if (door->animState == kDoorClosed) door->animState = kDoorOpening, door->animTime = 0;
      } else {
        if (door->animState == kDoorOpening) door->animState = kDoorClosing;
        if (door->animState == kDoorOpen) door->animState = kDoorClosing, door->animTime = 0;
      }
    }
  } else {
    for (size_t i = 0; i < list.size(); ++i) draw(i);
  }
  drawnCount = static_cast<int32_t>(drawnRects.size());
  // Comes last because the box is drawn without a depth test and would be covered by objects drawn
  // after it. It adds no rectangle, so the box itself cannot be picked.
  DrawSelection(device);
  return 0;
}


void RoomViewer::DrawSelection(plat::Device3D* device) {
  const RoomObject* o = SelectedObject();
  if (!o || o->model < 0 || o->model >= kModelTableSize || !modelTable[o->model]) return;
  const StaticMesh& m = *modelTable[o->model];
  // The text is cut to fit the shared debug buffer. Whole numbers are padded to four digits, so
  // model 7 shows as 0007, and only the low 24 bits of the flags are shown.
  std::snprintf(gFrameTimer.debugText.get(), kDebugTextSize,
                "Sel type=%.4d anim=%.4d x=%.2f y=%.2f z=%.2f a=%.2f b=%.2f c=%.2f kx=%.3f ky=%.3f "
                "kz=%.3f sound=%.4d ar=%.4d,lk=%d",
                o->model, o->clip, o->position.x, o->position.y, o->position.z,
                o->rotation[0] * kDegreesPerRadian, o->rotation[1] * kDegreesPerRadian,
                o->rotation[2] * kDegreesPerRadian, o->scale.x, o->scale.y, o->scale.z, o->sound,
                static_cast<int>(o->flags & 0xFFFFFF), o->programIndex);
  plat::Device3D& d = *device;
  // Scale comes first, then the turns about z, x and y, and the move last, so the object turns
  // about its own origin. The viewer's origin is added here because this matrix replaces the world
  // transform set in DrawObjects.
  Matrix4 world = Then(MakeScale(o->scale.x, o->scale.y, o->scale.z), MakeRotationZ(o->rotation[2]));
  world = Then(world, MakeRotationX(o->rotation[1]));
  world = Then(world, MakeRotationY(o->rotation[0]));
  world = Then(world, MakeTranslation(origin.x + o->position.x, origin.y + o->position.y,
                                      origin.z + o->position.z));
  d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, world);
  const Vector3 lo = m.boundsMin, hi = m.boundsMax;
  const Vector3 c{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
  const Vector3 size{hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
  // Points 0 to 3 are the corners at the lowest y, 4 to 7 those at the highest, and 8 to 13 the
  // ends of the axis lines. Each axis reaches a full size from the centre: for x from -1 to 3 it
  // runs from -3 to 5, standing 2 out of either face.
  const Vector3 points[14] = {
      {lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z},
      {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z},
      {c.x - size.x, c.y, c.z}, {c.x + size.x, c.y, c.z}, {c.x, c.y - size.y, c.z},
      {c.x, c.y + size.y, c.z}, {c.x, c.y, c.z - size.z}, {c.x, c.y, c.z + size.z}};
  plat::LVertex vertices[14];
  for (int i = 0; i < 14; ++i)
    vertices[i] = {points[i].x, points[i].y, points[i].z, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0};
  // The two squares, the four verticals and the three axis lines.
  static constexpr uint16_t kLines[30] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4,
                                          0, 4, 1, 5, 2, 6, 3, 7, 8, 9, 10, 11, 12, 13};
  d.SetLightState(plat::D3DLIGHTSTATE_MATERIAL, 0);
  // Without the depth test the box stays visible behind walls. Depth testing and the shared
  // material are set again afterwards, but the world transform and the empty texture stage stay as
  // left here, so later drawing must set its own.
  d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 0);
  d.SetTexture(0, nullptr);
  d.DrawIndexedPrimitive(plat::D3DPT_LINELIST, plat::D3DFVF_LVERTEX, vertices, 14, kLines, 30);
  d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 1);
  d.SetLightState(plat::D3DLIGHTSTATE_MATERIAL, gSharedMaterialHandle);
}
