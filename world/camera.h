#pragma once
// The viewer of the flying scene: position, view angles and their rates, and
// the eye and look-at points of the last frame.
#include <cstdint>
#include <memory>

#include "frame/matrix.h"

class Camera {
 public:
  Camera() = default;
  virtual ~Camera() = default;

  int32_t fogEnabled = 1;
  Vector3 position{};
  float pitch = 0.0f;  // positive looks down
  float yaw = -0.7f;   // forward on the ground is (-sin yaw, cos yaw) in (x, z)
  Vector3 velocity{};
  float pitchRate = 0.0f;
  float yawRate = 0.0f;
  Vector3 eye{};     // position with the frame's height floor
  Vector3 lookAt{};
  // Two bytes per near-window vertex in the window's ring layout; byte 0 is the shade.
  std::unique_ptr<uint8_t[]> shadeMap;
  uint32_t lastTime = 0;
  float roll = 0.0f;
  float rollRate = 0.0f;
};

extern std::unique_ptr<Camera> gCamera;
