// The frame clock and the overlay's layout.
#include "world/frame_clock.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/input_state.h"
#include "platform/sys/clock.h"
#include "world/camera.h"
#include "world/scene_world.h"

// Exact float patterns, so every use of the angles agrees to the last bit.
const float gHalfPi = std::bit_cast<float>(0x3FC90FDAu);
// Exactly four times gHalfPi: the mantissa is the same and the exponent two higher.
const float gTwoPi = std::bit_cast<float>(0x40C90FDAu);
Vector3 gWorldUp{0.0f, 1.0f, 0.0f};
int32_t gOverlayDrift = 0;
int32_t gOverlayDriftStep = 1;
FrameTimer gFrameTimer;

FrameTimer::FrameTimer() : debugText(new char[kDebugTextSize]()) {
  // Starts both measurements at construction, so the first Tick also covers the start-up time, up
  // to the cap.
  windowStart = lastTick = plat::TickCount();
}

void FrameTimer::Tick() {
  const uint32_t t = plat::TickCount();
  const uint32_t delta = t - lastTick;  // unsigned: a wrap still gives the small difference
  // Time above the cap is dropped, not carried over: after a stall of 2500 ms the scene advances
  // 1000.
  deltaMs = delta < kMaxFrameMs ? delta : kMaxFrameMs;
  lastTick = t;
  deltaSeconds = static_cast<float>(deltaMs) * 0.001f;
}

int FrameTimer::LayOutOverlay(OverlayLine* lines) {
  const uint32_t t = plat::TickCount();
  // The trails read this as their time, but they are drawn before the overlay is laid out, so they
  // see the previous frame's tick.
  now = t;
  ++windowFrames;
  const uint32_t window = t - windowStart;
  if (window >= 1000) {
    // Divides by the real window length, not 1000: 61 frames in 1016 ms give 60.04. The window is
    // at least 1000 here, so never zero.
    framesPerSecond = static_cast<float>(windowFrames * 1000) / static_cast<float>(window);
    windowStart = t;
    windowFrames = 0;
  }
  char text[256];
  if (gNoCollision) {
    constexpr float kDegrees = 57.29578f;
    // Without a camera the line still prints, with zeros for its values.
    const Camera* cam = gCamera.get();
    const Vector3 pos = cam ? cam->position : Vector3{};
    const float pitch = cam ? cam->pitch : 0.0f, yaw = cam ? cam->yaw : 0.0f;
    const float eyeY = cam ? cam->eye.y : 0.0f;
    std::snprintf(text, sizeof text,
                  "Options f=%.4d x=%.4d z=%.4d a=%.4d t=%.4d d=%.4d r=%.4d h=%.4d m1=%.4d "
                  "m2=%.4d m3=%.4d s=%.4d",
                  static_cast<int>(framesPerSecond), static_cast<int>(pos.x),
                  static_cast<int>(pos.z), static_cast<int>(pitch * kDegrees),
                  static_cast<int>(yaw * kDegrees), static_cast<int>(eyeY * 10.0f),
                  gWorld.editRadius, gWorld.editHeight, gEditOptionM1, gEditOptionM2,
                  gEditOptionM3, gRoomMode);
    lines[0] = {text, 2, 2, true, 0x00FFC1AD, 0x00000000};
    if (debugText[0] == '\0') return 1;
    // strnlen bounds the copy even when the buffer is full and has no terminator.
    lines[1] = {std::string(debugText.get(), strnlen(debugText.get(), kDebugTextSize)), 2, 20, true, 0x00FFC1AD, 0x00000000};
    debugText[0] = '\0';
    return 2;
  }
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(framesPerSecond));
  // Moves one step a frame, whatever the frame time. Drawn at a tenth, the text shifts a pixel
  // every ten frames between x 0 and 100.
  gOverlayDrift += gOverlayDriftStep;
  if (gOverlayDrift > 1000)
    gOverlayDriftStep = -1;
  else if (gOverlayDrift < 1)
    gOverlayDriftStep = 1;
  lines[0] = {text, gOverlayDrift / 10, 2, false, 0, 0x007F7F7F};
  return 1;
}
