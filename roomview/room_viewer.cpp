// The room viewer object, its tables and the per-frame house step.
#include "roomview/room_viewer.h"

#include <algorithm>
#include <cmath>

#include "frame/input_state.h"
#include "frame/shared_lights.h"
#include "frame/shell.h"
#include "platform/sys/random.h"
#include "roomview/icon_panel.h"
#include "roomview/picture_carousel.h"
#include "roomview/program_launcher.h"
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
// The room menu's commands reach the viewer through the dispatcher.
[[maybe_unused]] const bool kCommandsHooked =
    (gInputTargets.roomCommand = [](plat::WindowHandle window, uint16_t id) {
      return gRoomViewer.HandleCommand(window, id);
    },
     true);

}  // namespace

RoomViewer::RoomViewer()
    : floorVertices(kFloorVertexCapacity), floorIndices(kFloorIndexCapacity) {
  objects.resize(1);
  programs.resize(1);
  gCameraChangePending = 0;
  // Slot 0 holds the video screen's player; the room's clicks and commands
  // reach it through the viewer's targets.
  modelTable[0] = new VideoTexture;
  gRoomTargets.videoOpen = [] {
    const VideoTexture* v = TheVideoTexture();
    return v && v->videoStream != nullptr;
  };
  gRoomTargets.closeVideo = [] {
    if (VideoTexture* v = TheVideoTexture()) v->Close();
  };
  gRoomTargets.openVideo = [](const char* path) {
    if (VideoTexture* v = TheVideoTexture()) v->Open(path);
  };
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
  hoverCandidates.clear();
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
  // The not-found panel closes rather than show a deleted entry.
  missingProgram = nullptr;
  programs.resize(1);
  programCount = 0;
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
  DrawLinkLabel(device);
  switch (panelState) {
    case 1: DrawAddObjectPanel(device); break;
    case 2: DrawNotFoundPanel(missingProgram, device); break;
    case 3:
      DragObject(dragTarget, device);
      gCursorKind = 2;
      break;
    case 4:
      gCursorKind = 2;
      TurnObject(hovered, device);
      break;
    case 6: gIconPanel.DrawPanel(device); break;
    case 8:
      DrawRing(device);
      gCursorKind = 0;
      break;
    default: break;
  }
  DrawMessagePanel(device);
  if (PictureCarousel* carousel = HouseCarousel())
    carousel->DrawSmall(device, &eyeHeight, &gHouseMapShown);
  const int32_t mapSize = gHouseMapShown ? 150 : 0;
  if (gSetHouseMapWindow) gSetHouseMapWindow(mapSize, mapSize);
  return 0;
}
