// The free-flight camera: keys held together with Shift push it with inertia;
// damping, caps and limits keep it inside the world every frame.
#include "world/camera.h"

#include <cmath>

#include "frame/input_state.h"
#include "platform/sys/clock.h"
#include "platform/window/window.h"
#include "roomview/room_viewer.h"
#include "units/tactical_map.h"
#include "world/frame_clock.h"
#include "world/scene_world.h"

namespace {

constexpr uint32_t kMaxStepMs = 200;  // a longer frame counts as this long
constexpr float kLowestHeight = -4.0f;
constexpr float kHighestHeight = 280000.0f;
constexpr float kSnapToZero = 0.000001f;

bool ShiftPhysicallyDown() { return (plat::AsyncKeyState(plat::VK_SHIFT) & 0x8000) != 0; }

float Limit(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

void SnapToZero(float& v) {
  if (v > -kSnapToZero && v < kSnapToZero) v = 0.0f;
}

}  // namespace

KeyDownProbe gShiftDownProbe = ShiftPhysicallyDown;

void Camera::SetPose(float x, float y, float z, float newPitch, float newYaw, float newRoll) {
  position = {x, y, z};
  pitch = newPitch;
  yaw = newYaw;
  roll = newRoll;
}

void Camera::Update() {
  const InputState& in = gInput;
  const bool free = gFreeFlight || gNoCollision;

  // Time step; the unsigned difference survives the clock's wrap.
  const uint32_t now = plat::TickCount();
  const uint32_t elapsed = now - lastTime;
  const float dt = static_cast<float>(elapsed < kMaxStepMs ? elapsed : kMaxStepMs);
  lastTime = now;

  // Shift gives finer pushes and three times the turn; Ctrl only finer pushes.
  float a = 0.00079f, k = 900.0f;
  if (in.shiftHeld) {
    a = 0.000395f;
    k = 300.0f;
  } else if (in.ctrlHeld) {
    a = 0.000395f;
  }

  bool turning = false;
  if (gShiftDownProbe && gShiftDownProbe()) {
    const float push = a * dt, turn = a * dt / k;
    const float s = std::sin(yaw), c = std::cos(yaw);
    if (in.numpad4Held) rollRate -= turn * 0.5f, turning = true;
    if (in.numpad6Held) rollRate += turn * 0.5f, turning = true;
    if (in.homeHeld) {
      if (position.y > eye.y) position.y = eye.y;
      velocity.y -= push;
    }
    if (in.endHeld) {
      const float ground = gWorld.HeightAt(position.x, -position.z);
      if (ground > position.y) position.y = ground;
      velocity.y += push;
    }
    if (in.leftHeld) yawRate += turn, turning = true;
    if (in.rightHeld) yawRate -= turn, turning = true;
    if (in.deleteHeld) pitchRate += turn, turning = true;
    if (in.insertHeld) pitchRate -= turn, turning = true;
    if (in.upHeld) velocity.z += c * push, velocity.x -= s * push;
    if (in.downHeld) velocity.z -= c * push, velocity.x += s * push;
    if (in.pageUpHeld) velocity.z -= s * push, velocity.x -= c * push;
    if (in.pageDownHeld) velocity.z += s * push, velocity.x += c * push;
  }

  // Damping: with Shift held the camera glides; turns settle slower while turning.
  const float f = std::fmin(dt * 0.009f, 0.9f);
  if (!in.shiftHeld) {
    velocity.x -= f * velocity.x;
    velocity.y -= f * velocity.y;
    velocity.z -= f * velocity.z;
  }
  float g = f * 0.9f;
  if (turning) g *= 0.3f;
  rollRate -= g * rollRate;
  yawRate -= g * yawRate;
  pitchRate -= g * pitchRate;

  // Caps on the horizontal speed and on the pitch and yaw rates.
  float speedCap = 0.005f, rateCap = 0.005f;
  if (free) {
    speedCap = 1.951f;
    rateCap = 0.015f;
  } else if (in.shiftHeld) {
    speedCap = 0.02f;
    rateCap = 0.01f;
  }
  const float speed = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
  if (speed > speedCap) {
    velocity.x *= speedCap / speed;
    velocity.z *= speedCap / speed;
  }
  pitchRate = Limit(pitchRate, -rateCap, rateCap);
  yawRate = Limit(yawRate, -rateCap, rateCap);

  SnapToZero(velocity.x);
  SnapToZero(velocity.y);
  SnapToZero(velocity.z);
  SnapToZero(pitchRate);
  SnapToZero(yawRate);

  // Move; the room viewer may adjust the new point or refuse it.
  float nx = position.x + velocity.x * dt;
  float ny = position.y + velocity.y * dt;
  float nz = position.z + velocity.z * dt;
  if (gRoomViewer.ClampCamera(position.x, position.y, position.z, &nx, &ny, &nz))
    position = {nx, ny, nz};

  pitch += pitchRate * dt;
  yaw += yawRate * dt;
  roll += rollRate * dt;

  // The grid's area; tested one bound after the other so an empty grid gives 0.
  const float s = gWorld.cellSize;
  const float maxX = static_cast<float>(gWorld.GridColumns() - 1) * s;
  const float minZ = static_cast<float>(1 - gWorld.GridRows()) * s;
  if (position.x > maxX) position.x = maxX;
  if (position.x < 0.0f) position.x = 0.0f;
  if (position.z < minZ) position.z = minZ;
  if (position.z > 0.0f) position.z = 0.0f;

  if (!free) {
    // Pulls pitch and roll back toward level a little every frame.
    roll = Limit(roll, -gHalfPi, gHalfPi);
    pitch *= 0.9f + 0.039154265f * pitch * pitch;
    roll *= 0.9f + 0.039154265f * roll * roll;
  }
  pitch = Limit(pitch, -gHalfPi, gHalfPi);
  position.y = Limit(position.y, kLowestHeight, kHighestHeight);

  if (gTacticalMap) gTacticalMap->UpdateEditAndChase(gFrameTimer.deltaSeconds);
  gWorld.UpdateNearWindow();
}
