#pragma once
// A list of camera keyframes: the map fills one with copies of the camera's
// pose at start-up. Nothing plays a path back yet; the keyframes keep the
// pose and the room level they were taken at.
#include <cstdint>
#include <memory>
#include <vector>

#include "frame/matrix.h"

struct CameraKeyframe {
  float weight = 1.0f;
  Vector3 position{};
  float pitch = 0.0f, heading = 0.0f, roll = 0.0f;
  int32_t level = 0;  // the room level the pose belongs to
};

class WaypointPath {
 public:
  static constexpr int32_t kCapacity = 10000;
  static constexpr int32_t kFillCount = 200;

  WaypointPath();
  virtual ~WaypointPath();
  WaypointPath(const WaypointPath&) = delete;
  WaypointPath& operator=(const WaypointPath&) = delete;

  // Empties the path, then appends kFillCount copies of the camera's pose.
  void Fill();
  // Appends a keyframe of the camera's pose; false when the path is full.
  bool AppendCameraPose();

  int32_t capacity = kCapacity;
  int32_t count = 0;
  std::vector<std::unique_ptr<CameraKeyframe>> keyframes;
  // The path's pose values: weights, a base point and a point near it (nothing reads them).
  float startWeight = 1.0f, endWeight = 1.0f;
  Vector3 basePoint{1350.0f, 11.0f, -1300.0f};
  Vector3 nearPoint{1350.0f, 20.0f, -1350.0f};
};
