/*
 * Copies the camera's pose into slots allocated up front, with count marking the next free one.
 */
#include "units/waypoint_path.h"

#include "world/camera.h"

WaypointPath::WaypointPath() { keyframes.resize(static_cast<size_t>(capacity)); }

WaypointPath::~WaypointPath() = default;

bool WaypointPath::AppendCameraPose() {
  // capacity and keyframes are public and can drift apart, so the index is checked against both.
  if (count < 0 || count >= capacity || count >= static_cast<int32_t>(keyframes.size()))
    return false;
  // Without a camera the keyframe keeps its defaults and still takes a slot.
  auto k = std::make_unique<CameraKeyframe>();
  if (const Camera* camera = gCamera.get()) {
    k->position = camera->position;
    k->pitch = camera->pitch;
    k->heading = camera->yaw;
    k->roll = camera->roll;
  }
  keyframes[static_cast<size_t>(count++)] = std::move(k);
  return true;
}

void WaypointPath::Fill() {
  for (int32_t i = 0; i < count && i < static_cast<int32_t>(keyframes.size()); ++i)
    keyframes[static_cast<size_t>(i)].reset();
  count = 0;
  for (int32_t i = 0; i < kFillCount; ++i) AppendCameraPose();
}
