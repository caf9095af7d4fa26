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

  // Takes a pose at once; rates and velocity keep their values.
  void SetPose(float x, float y, float z, float pitch, float yaw, float roll);
  // Once per frame: the free-flight controller (keys held with Shift), the
  // room viewer's clamp, the angle, area and height limits, the tactical
  // map's chase step and the near window.
  void Update();

  int32_t fogEnabled = 1;
  Vector3 position{};
  float pitch = 0.0f;  // positive looks down
  float yaw = -0.7f;   // forward on the ground is (-sin yaw, cos yaw) in (x, z)
  Vector3 velocity{};  // world units per millisecond
  float pitchRate = 0.0f;  // radians per millisecond, like the other rates
  float yawRate = 0.0f;
  Vector3 eye{};     // position with the frame's height floor
  Vector3 lookAt{};
  // Two bytes per near-window vertex in the window's ring layout; byte 0 is the shade.
  std::unique_ptr<uint8_t[]> shadeMap;
  uint32_t lastTime = 0;  // millisecond clock of the previous update
  float roll = 0.0f;
  float rollRate = 0.0f;
};

extern std::unique_ptr<Camera> gCamera;

// Whether the Shift key is physically down right now (not the flag the key
// messages keep): the keys steer only while it is. Asks the platform's key
// state; tests put their own answer in.
using KeyDownProbe = bool (*)();
extern KeyDownProbe gShiftDownProbe;
