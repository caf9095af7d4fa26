// The viewer's per-frame mouse step: hovering and selecting the drawn
// objects by the screen rectangles their drawing recorded, the editor's mode
// switch and the drag edit of the selected object.
#include <algorithm>
#include <cmath>

#include "frame/input_state.h"
#include "roomview/room_object.h"
#include "roomview/room_viewer.h"
#include "world/camera.h"
#include "world/frame_clock.h"
#include "world/map_object.h"
#include "world/scene_world.h"

int gLinkHoverTime = 0;

namespace {

int HalfDown(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// Strictly inside the rectangle shrunk about its centre to `keep` of its
// half size.
bool InShrunk(const std::array<int32_t, 4>& r, int x, int y, float keep) {
  const int cx = HalfDown(r[0] + r[2]), cy = HalfDown(r[1] + r[3]);
  const int hw = static_cast<int>(static_cast<float>(HalfDown(r[2] - r[0])) * keep);
  const int hh = static_cast<int>(static_cast<float>(HalfDown(r[3] - r[1])) * keep);
  return cx - hw < x && x < cx + hw && cy - hh < y && y < cy + hh;
}

}  // namespace

namespace {

// The index of the object nearest to the eye: strictly nearer than every
// earlier one and nearer than 10000, else the first.
size_t Nearest(const std::vector<RoomObject*>& list, const Vector3& origin) {
  const Camera* cam = gCamera.get();
  const Vector3 eye = cam ? Vector3{cam->eye.x - origin.x, cam->eye.y - origin.y,
                                    cam->eye.z - origin.z}
                          : Vector3{};
  size_t best = 0;
  float bestDistance = 10000.0f;
  for (size_t i = 0; i < list.size(); ++i) {
    const Vector3& p = list[i]->position;
    const float d = VectorLength({p.x - eye.x, p.y - eye.y, p.z - eye.z});
    if (d < bestDistance) bestDistance = d, best = i;
  }
  return best;
}

}  // namespace

int RoomViewer::Pick(int mx, int my) {
  if (panelState != 0) return 0;
  menuTarget = nullptr;
  InputState& in = gInput;
  if (linkHover) {
    gLinkHoverTime += static_cast<int>(gFrameTimer.deltaMs);
    if (linkHover->animState == 1 && gLinkHoverTime < 5000) {
      if (in.leftButtonReleased) {
        if (linkHover->model == kObjectProgramLink) {
          panelState = 6;
        } else {
          const int n = linkHover->programIndex;
          // The index comes from a house file: only a real entry starts.
          if (n >= 1 && n <= programCount && gRoomTargets.launchProgram) gRoomTargets.launchProgram(n);
        }
        in.leftButtonReleased = 0;
      }
    } else {
      linkHover = nullptr;
      gLinkHoverTime = 0;
    }
  }
  std::vector<RoomObject*>& found = hoverCandidates;
  found.clear();
  for (size_t i = 0; i < drawnObjects.size() && i < drawnRects.size(); ++i)
    if (drawnObjects[i]->model < kFirstHouseModel && InShrunk(drawnRects[i], mx, my, 0.9995f))
      found.push_back(drawnObjects[i]);
  if (found.empty()) {
    hovered = nullptr;
    return 1;
  }
  hovered = found[Nearest(found, origin)];
  if (in.leftButtonReleased) {
    // A click on the video screen stops the video, or starts the house's.
    if (hovered->model == kObjectVideoScreen) {
      if (gRoomTargets.videoOpen && gRoomTargets.videoOpen()) {
        if (gRoomTargets.closeVideo) gRoomTargets.closeVideo();
      } else if (gRoomTargets.openVideo) {
        gRoomTargets.openVideo("start.avi");
      }
    }
    in.leftButtonReleased = 0;
  }
  return 1;
}

int RoomViewer::SelectAt(int x, int y, int /*releaseX*/, int /*releaseY*/) {
  std::vector<RoomObject*> found;
  for (size_t i = 0; i < drawnObjects.size() && i < drawnRects.size(); ++i)
    if (InShrunk(drawnRects[i], x, y, 0.999f)) found.push_back(drawnObjects[i]);
  candidateCount = static_cast<int32_t>(found.size());
  if (found.empty()) return 1;
  // The nearest goes into entry 0; the other entries stay as found.
  found[0] = found[Nearest(found, origin)];
  candidates.clear();
  for (const RoomObject* o : found) candidates.push_back(o->id);
  return 1;
}

void RoomViewer::UpdateMouse() {
  MouseStep();
  // In a house frame the tactical map left the clicks beside its window to
  // the house; its panels have seen them and so has this step: what none of
  // them took ends with the frame.
  if (gHouseOnScreen) gInput.leftButtonReleased = gInput.rightButtonReleased = 0;
}

void RoomViewer::MouseStep() {
  InputState& in = gInput;
  if (panelState != 0) return;
  if (gRoomMode == 1) {
    if (in.leftButtonDown && in.mouseMoved) {
      in.mouseMoved = 0;
      // Pressing on a link or a turnable object and moving opens its panel.
      if (hovered && hovered->model == kObjectProgramLink) {
        panelState = 3;
        dragTarget = hovered;
      } else if (menuTarget) {
        panelState = 3;
        dragTarget = menuTarget;
      } else if (hovered && hovered->model == kObjectTurnable) {
        panelState = 4;
      }
      return;
    }
    Pick(in.mouseX, in.mouseY);
  }
  // The editor's mode switch: right button, tool 0, option h 4.
  if (in.rightButtonDown && in.editTool == 0 && gWorld.editHeight == 4) {
    brushMode = gWorld.editRadius;
    gRoomMode = gWorld.editRadius;
  }
  if (in.editTool == 2 && in.leftButtonReleased)
    SelectAt(in.clickX[0], in.clickY[0], in.clickX[1], in.clickY[1]);
  if (in.editTool == 0 && in.leftButtonDown && candidateCount > 0 && gRoomMode == 3) {
    RoomObject* selected = SelectedObject();
    if (dragging && selected) {
      const float d = std::clamp(static_cast<float>(in.mouseX) - lastMouseX, -1000.1f, 1000.1f);
      selected->ApplyCommand(gEditOptionM1, d);
    }
    dragging = 1;
    lastMouseX = static_cast<float>(in.mouseX), lastMouseY = static_cast<float>(in.mouseY);
  }
  if (in.leftButtonReleased) {
    dragging = 0;
    in.leftButtonReleased = 0;
  }
}
