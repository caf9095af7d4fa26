// skyhousewalk VIEW [switches]: runs the saver (/s unless other switches
// follow) with a house map object placed where house2's start camera looks,
// and the camera held at one spot each frame:
//   outside  free flight, above and in front of the house, looking down at it
//   entrance walking, held at the start camera (the clamp keeps the eye on the floor)
//   inside   walking, in the hall, looking at the bedroom door (which opens)
//   bedroom  walking, in the bedroom doorway, looking in
//   study    walking, at the study door, looking in
//   icons    walking, in the hall, with the icon panel open
//   notfound as inside, with the panel of a program that would not start
//   ring     as inside, with the ring panel open by the mouse
//   video    walking, before the television, with "start.avi" playing on it
//   chooser  the house chooser (house 0) floating before the outside view
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame/input_state.h"
#include "frame/shell.h"
#include "platform/sys/paths.h"
#include "roomview/room_map_files.h"
#include "roomview/room_viewer.h"
#include "roomview/video_texture.h"
#include "world/camera.h"
#include "world/frame_road.h"
#include "world/map_object.h"
#include "world/scene_world.h"

namespace {

FrameStep gCameraStep = nullptr;
std::string gView = "outside";
bool gPlaced = false;
float gHouseX = 0, gHouseZ = 0;
float gStart[6] = {};  // the start camera of the link file

// The house stands 3 units left of and 0.2 behind its start camera.
bool ReadPlacement() {
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile("house2/maps/maplink.nck", bytes, kMaxRoomMapFileBytes)) return false;
  LinkImage links;
  std::string why;
  if (!ParseLinkImage(bytes.data(), bytes.size(), true, &links, &why)) return false;
  std::copy(links.camera, links.camera + 6, gStart);
  gHouseX = links.camera[0] - 3.0f;
  gHouseZ = links.camera[2] + 0.2f;
  return true;
}

void PlaceHouse() {
  SceneWorld& w = gWorld;
  if (!(w.cellSize > 0.0f) || !ReadPlacement()) return;
  const int column = static_cast<int>(gHouseX / w.cellSize), row = static_cast<int>(-gHouseZ / w.cellSize);
  if (w.AddMapObject(column, row) != 1) return;
  MapObject* o = w.MapObjectById(w.mapObjectCount);
  o->kind = kMapObjectHouse;
  o->position = {gHouseX, w.HeightAt(gHouseX, -gHouseZ), gHouseZ};
  std::printf("house at %.1f %.1f %.1f\n", o->position.x, o->position.y, o->position.z);
  gPlaced = true;
}

void HoldCamera(FrameContext& frame) {
  // The house goes on the terrain once its heights are in (a while at most).
  static int frames = 0;
  ++frames;
  if (!gPlaced && frames > 30 && ReadPlacement() &&
      (gWorld.HeightAt(gHouseX, -gHouseZ) > 0.0f || frames > 300))
    PlaceHouse();
  // The chase camera would take the view to the fleet.
  gInput.chaseMode = 0;
  if (gCameraStep) gCameraStep(frame);
  if (!gCamera) return;
  if (!gPlaced) {
    // Heights are known near the camera only: it waits above the spot.
    if (gHouseX != 0.0f || gHouseZ != 0.0f) gCamera->SetPose(gHouseX, 2000.0f, gHouseZ, 1.2f, 0.0f, 0.0f);
    return;
  }
  const MapObject* o = gWorld.MapObjectById(gWorld.mapObjectCount);
  const float ox = o->position.x, oy = o->position.y + 9.0f, oz = o->position.z;
  Camera& c = *gCamera;
  // The house loads at its first draw and moves the camera to its start
  // pose; from then on the view chosen here holds.
  if (gView == "video") {
    gFreeFlight = 0;
    c.SetPose(ox + 1.3f, c.position.y, oz + 3.0f, 0.12f, 3.1415927f, 0.0f);
    // Once the house is in, the screen plays the demo video.
    static bool started = false;
    VideoTexture* video = TheVideoTexture();
    if (!started && gLastHouseNumber == gHouseNumber && video) {
      started = true;
      video->Open("start.avi");
    }
  } else if (gView == "outside" || gView == "chooser") {
    gFreeFlight = 1;
    c.SetPose(ox + 5.0f, oy + 9.0f, oz - 9.0f, 0.75f, 0.0f, 0.0f);
  } else if (gView == "inside") {
    gFreeFlight = 0;
    c.SetPose(ox + 2.6f, c.position.y, oz + 2.5f, 0.05f, -1.5707964f, 0.0f);
  } else if (gView == "ring") {
    gFreeFlight = 0;
    c.SetPose(ox + 2.6f, c.position.y, oz + 2.5f, 0.05f, -1.5707964f, 0.0f);
    RoomViewer& v = gRoomViewer;
    v.panelState = 8;
    v.ringAngle = 1.0f;
    v.ringTurn = 0.4f;
    gInput.mouseX = 600, gInput.mouseY = 300;
  } else if (gView == "bedroom") {
    gFreeFlight = 0;
    c.SetPose(ox + 5.6f, c.position.y, oz + 2.5f, 0.1f, -1.3f, 0.0f);
  } else if (gView == "icons") {
    gFreeFlight = 0;
    c.SetPose(ox + 2.6f, c.position.y, oz + 2.5f, 0.05f, -1.5707964f, 0.0f);
    // The board opens once the house (and its program links) is in.
    if (gRoomViewer.programCount > 0 && gRoomViewer.panelState == 0) gRoomViewer.panelState = 6;
  } else if (gView == "notfound") {
    gFreeFlight = 0;
    c.SetPose(ox + 2.6f, c.position.y, oz + 2.5f, 0.05f, -1.5707964f, 0.0f);
    RoomViewer& v = gRoomViewer;
    if (v.programCount > 0 && v.panelState == 0) {
      v.missingProgram = v.Program(1);
      v.panelState = 2;
    }
  } else if (gView == "study") {
    gFreeFlight = 0;
    c.SetPose(ox + 5.0f, c.position.y, oz + 4.6f, 0.1f, 0.3f, 0.0f);
  } else {
    // entrance: the start pose held; the clamp eases the eye onto the floor.
    gFreeFlight = 0;
    c.SetPose(gStart[0], c.position.y, gStart[2], gStart[3], gStart[4], gStart[5]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string commandLine;
  int first = 1;
  if (argc > 1 && argv[1][0] != '/' && argv[1][0] != '-') gView = argv[first++];
  for (int i = first; i < argc; ++i) {
    if (!commandLine.empty()) commandLine += ' ';
    commandLine += argv[i];
  }
  if (commandLine.empty()) commandLine = "/s";
  if (gView == "chooser") gHouseNumber = 0;
  gCameraStep = gFrameHooks.updateCamera;
  gFrameHooks.updateCamera = HoldCamera;
  static const char kInstance = 0;
  return WinMain(&kInstance, nullptr, commandLine.c_str(), 1);
}
