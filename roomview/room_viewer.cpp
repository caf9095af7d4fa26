// The room viewer object, its tables and the per-frame house step.
#include "roomview/room_viewer.h"

#include <algorithm>
#include <cmath>

#include "frame/input_state.h"
#include "frame/shared_lights.h"
#include "frame/shell.h"
#include "platform/sys/random.h"
#include "roomview/picture_carousel.h"
#include "roomview/room_object.h"
#include "roomview/static_mesh.h"
#include "roomview/video_texture.h"
#include "world/camera.h"
#include "world/frame_clock.h"
#include "world/map_object.h"
#include "world/scene_world.h"

RoomViewer gRoomViewer;
int gHouseNumber = 2;
int gLastHouseNumber = 0;
int gHouseMapShown = 1;
int gPortalStamp = 0;
int gViewerClock = 0;
void (*gSetHouseMapWindow)(int32_t width, int32_t height) = nullptr;
plat::Surface* (*gHouseMapSurface)() = nullptr;

namespace {
// The lamps of the shared lights sit relative to the viewer's origin.
[[maybe_unused]] const bool kLampOriginShared = (gRoomLightOrigin = &gRoomViewer.origin, true);
// The scene's house map objects draw through the viewer.
[[maybe_unused]] const bool kHouseHooked =
    (gRenderHouse = [](plat::Device3D* device, float x, float y, float z) {
      gRoomViewer.RenderHouse(device, x, y, z);
    },
     true);

// Objects 1 to this many never expire.
constexpr int kPermanentObjects = 171;
// The eye opens a door within this distance on every axis.
constexpr float kDoorReach = 1.2f;

RoomLight LampOf(const RoomObject& o) {
  RoomLight l;
  l.x = o.position.x, l.y = o.position.y, l.z = o.position.z;
  l.r = o.scale.x, l.g = o.scale.y, l.b = o.scale.z;
  l.type = 1;
  return l;
}

}  // namespace

RoomViewer::RoomViewer()
    : floorVertices(kFloorVertexCapacity), floorIndices(kFloorIndexCapacity) {
  objects.resize(1);
  programs.resize(1);
  gCameraChangePending = 0;
  modelTable[0] = new VideoTexture;
}

RoomViewer::~RoomViewer() {
  DeleteObjects();
  DeletePrograms();
  DeleteModels();
  delete modelTable[0];
  modelTable[0] = nullptr;
}

RoomObject* RoomViewer::Object(int i) const {
  return i >= 1 && i <= objectCount && static_cast<size_t>(i) < objects.size()
             ? objects[static_cast<size_t>(i)].get()
             : nullptr;
}

StaticMesh* RoomViewer::HouseModel(int slot) const {
  return slot >= kFirstHouseModel && slot < kModelTableSize ? modelTable[slot] : nullptr;
}

void RoomViewer::DeleteObjects() {
  dragTarget = hovered = menuTarget = linkHover = nullptr;
  // No list may keep a deleted object.
  candidates.clear();
  candidateCount = 0;
  drawnObjects.clear();
  drawnRects.clear();
  drawnCount = 0;
  walk = PortalWalk{};
  animatedCount = roomCount = 0;
  for (auto& p : animatedList) p = nullptr;
  for (auto& p : roomList) p = nullptr;
  objects.clear();
  objects.resize(1);
  objectCount = 0;
}

void RoomViewer::DeletePrograms() {
  programs.resize(1);
  programCount = 0;
}

int RoomViewer::DeleteObject(RoomObject* object) {
  int found = 0;
  for (int i = 1; i <= objectCount; ++i)
    if (Object(i) == object) found = i;
  if (!object || !found) return 1;
  for (RoomObject** p : {&dragTarget, &hovered, &menuTarget, &linkHover})
    if (*p == object) *p = nullptr;
  auto drop = [object](std::vector<RoomObject*>& list) {
    list.erase(std::remove(list.begin(), list.end(), object), list.end());
  };
  drop(candidates);
  candidateCount = std::min<int32_t>(candidateCount, static_cast<int32_t>(candidates.size()));
  // The drawn list is only read within the frame that filled it.
  drawnObjects.clear();
  drawnRects.clear();
  drawnCount = 0;
  walk = PortalWalk{};
  objects.erase(objects.begin() + found);
  --objectCount;
  RebuildObjectIndex();
  return 0;
}

void RoomViewer::ExpireObjects() {
  gViewerClock += static_cast<int>(gFrameTimer.deltaMs);
  plat::Rand();
  plat::SeedRand(static_cast<uint32_t>(gViewerClock));
  for (int i = kPermanentObjects + 1; i <= objectCount; ++i) {
    RoomObject* o = Object(i);
    if (!o || o->expiry == 0) continue;
    if (o->expiry < gViewerClock) {
      DeleteObject(o);  // rebuilds the index
      --i;
    } else if (o->expiry - gViewerClock > 50000) {
      o->expiry = gViewerClock + 50000;
    }
  }
}

int RoomViewer::DrawObjects(plat::Device3D* device) {
  plat::Device3D& d = *device;
  ++gPortalStamp;
  if (gPortalStamp == 0) ++gPortalStamp;  // 0 is the stamp of an object never walked
  drawnRects.clear();
  drawnObjects.clear();
  walk = PortalWalk{};
  const Camera* cam = gCamera.get();
  const Vector3 eye = cam ? Vector3{cam->eye.x - origin.x, cam->eye.y - origin.y,
                                    cam->eye.z - origin.z}
                          : Vector3{};
  const bool walking = !gFreeFlight;
  std::vector<RoomObject*> list;
  if (walking) {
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
    for (int i = 1; i <= objectCount; ++i) list.push_back(Object(i));
  }
  d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, MakeTranslation(origin.x, origin.y, origin.z));
  std::vector<plat::D3DVECTOR> centres(list.size());
  std::vector<float> radii(list.size());
  std::vector<uint32_t> visibility(list.size(), plat::D3DVIS_OUTSIDE_FRUSTUM);
  for (size_t i = 0; i < list.size(); ++i) {
    const RoomObject& o = *list[i];
    centres[i] = {o.position.x, o.position.y, o.position.z};
    const StaticMesh* m =
        o.model >= 0 && o.model < kModelTableSize ? modelTable[o.model] : nullptr;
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
    if (!visible && !(o->flags & kObjectAnimated)) return;
    plat::D3DCLIPSTATUS reset;
    reset.flags = plat::D3DCLIPSTATUS_EXTENTS2;
    reset.minx = reset.miny = 2000.0f;
    reset.maxx = reset.maxy = -1.0f;
    d.SetClipStatus(reset);
    o->Update(device);
    plat::D3DCLIPSTATUS got;
    d.GetClipStatus(&got);
    if (!(got.flags & plat::D3DCLIPSTATUS_EXTENTS2)) return;
    const int left = static_cast<int>(std::floor(std::clamp(got.minx, -1.0e6f, 1.0e6f)));
    const int right = static_cast<int>(std::ceil(std::clamp(got.maxx, -1.0e6f, 1.0e6f)));
    const int top = static_cast<int>(std::floor(std::clamp(got.miny, -1.0e6f, 1.0e6f)));
    const int bottom = static_cast<int>(std::ceil(std::clamp(got.maxy, -1.0e6f, 1.0e6f)));
    if (left <= 1900 && right >= 0 && top <= 1900 && bottom >= 0) {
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
      const size_t end = static_cast<size_t>(walk.segmentEnds[r]);
      for (size_t i = start; i < end && i < list.size(); ++i) draw(i);
      start = end;
    }
    for (int i = 0; i < animatedCount; ++i) {
      RoomObject* door = animatedList[i];
      const Vector3& p = door->position;
      const bool near = std::fabs(eye.x - p.x) < kDoorReach && std::fabs(eye.y - p.y) < kDoorReach &&
                        std::fabs(eye.z - p.z) < kDoorReach;
      if (near) {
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
  return 0;
}

int RoomViewer::RenderHouse(plat::Device3D* device, float x, float y, float z) {
  plat::Device3D& d = *device;
  // The house has a near view of its own; the passes after it get the
  // scene's projection back.
  Matrix4 sceneProjection = MakeIdentity();
  const bool kept = plat::Succeeded(d.GetTransform(plat::D3DTRANSFORMSTATE_PROJECTION, &sceneProjection));
  d.SetTransform(plat::D3DTRANSFORMSTATE_PROJECTION,
                 MakePerspective(eyeHeight * 0.1f, kHouseViewFar, gFieldOfView));
  // The house's models are textured: stage 0 modulates the texture with the
  // lit colour whatever the passes before left there.
  uint32_t colourOp = plat::D3DTOP_MODULATE;
  d.GetTextureStageState(0, plat::D3DTSS_COLOROP, &colourOp);
  d.SetTextureStageState(0, plat::D3DTSS_COLOROP, plat::D3DTOP_MODULATE);
  const int result = DrawHouseStep(device, x, y, z);
  d.SetTextureStageState(0, plat::D3DTSS_COLOROP, colourOp);
  if (kept) d.SetTransform(plat::D3DTRANSFORMSTATE_PROJECTION, sceneProjection);
  return result;
}

int RoomViewer::DrawHouseStep(plat::Device3D* device, float x, float y, float z) {
  plat::Device3D& d = *device;
  // House 0 is the picture carousel, the house chooser.
  if (gHouseNumber == 0) {
    if (PictureCarousel* carousel = HouseCarousel()) carousel->Draw(device, &gHouseNumber);
    return 0;
  }
  if (gHouseNumber != gLastHouseNumber) {
    LoadHouse(gHouseNumber);
    gLastHouseNumber = gHouseNumber;  // a failing house is tried once
  }
  ExpireObjects();
  origin = {x, y, z};
  // The scene's depth values are those of its own far-reaching projection,
  // which the house's near one cannot be tested against: while the eye is
  // near enough to see the house, the house draws on a cleared depth buffer.
  if (const Camera* cam = gCamera.get()) {
    const float dx = cam->eye.x - x, dy = cam->eye.y - y, dz = cam->eye.z - z;
    if (dx * dx + dy * dy + dz * dz < kHouseViewFar * kHouseViewFar * 1.5f)
      d.Clear(0, nullptr, plat::D3DCLEAR_ZBUFFER, 0, 1.0f);
  }
  d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD,
                 MakeTranslation(x + gridOriginX, y, z + gridOriginZ));
  if (gInput.editTool == 0 && gFreeFlight && HasAreaGrid()) DrawFloorView(device);
  VideoTexture* video = TheVideoTexture();
  if (video) video->screenDrawn = 0;
  if (objectCount > 0) DrawObjects(device);
  if (video) video->Update();
  gCursorKind = 1;
  if (hovered && panelState == 0)
    gCursorKind = hovered->model == kObjectPlain && !(hovered->flags & kObjectDraggable) ? 1 : 2;
  if (PictureCarousel* carousel = HouseCarousel())
    carousel->DrawSmall(device, &eyeHeight, &gHouseMapShown);
  const int32_t mapSize = gHouseMapShown ? 150 : 0;
  if (gSetHouseMapWindow) gSetHouseMapWindow(mapSize, mapSize);
  return 0;
}
