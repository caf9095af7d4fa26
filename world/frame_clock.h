#pragma once
// The frame clock: the time of the last frame that every per-frame update
// scales by, the frame rate and the overlay line printed on each frame.
#include <cstdint>
#include <memory>
#include <string>

#include "frame/matrix.h"

class FrameTimer {
 public:
  FrameTimer();
  virtual ~FrameTimer() = default;
  FrameTimer(const FrameTimer&) = delete;
  FrameTimer& operator=(const FrameTimer&) = delete;

  // Measures the frame time: at most 1000 ms, so a stall never makes a jump
  // longer than a second; a wrap of the millisecond clock gives the true
  // small difference.
  void Tick();

  // What the overlay prints on one frame.
  struct OverlayLine {
    std::string text;
    int32_t x = 0, y = 0;
    bool opaque = false;           // background colour behind the text
    uint32_t background = 0;       // 0x00BBGGRR
    uint32_t textColour = 0;       // 0x00BBGGRR
  };
  // Counts the frame, updates the frame rate once a window of at least
  // 1000 ms has passed and lays out the overlay: the frame rate drifting over
  // the top line, or with gNoCollision set the option line and, once, the
  // debug text. Returns the lines in drawing order (one or two).
  int LayOutOverlay(OverlayLine* lines);

  std::unique_ptr<char[]> debugText;  // 256 bytes; printed once, then emptied
  uint32_t windowStart = 0;
  int32_t windowFrames = 0;
  uint32_t lastTick = 0;
  uint32_t deltaMs = 0;
  uint32_t now = 0;
  float framesPerSecond = 0.0f;
  float deltaSeconds = 0.0f;
};

constexpr int kDebugTextSize = 256;
constexpr uint32_t kMaxFrameMs = 1000;

extern FrameTimer gFrameTimer;
extern const float gHalfPi;
extern const float gTwoPi;
// The camera's rolled up vector, rewritten every frame.
extern Vector3 gWorldUp;
// Horizontal drift of the frame-rate text (0..1001) and its direction.
extern int32_t gOverlayDrift;
extern int32_t gOverlayDriftStep;

// Round robin of the units outside the visible cells.
constexpr int32_t kUnitSliceSize = 400;
constexpr int32_t kSliceSlots = 50;
extern int32_t gRoundRobinUnit;   // id of the last unit updated
extern int32_t gRoundRobinSlice;  // slice whose time this frame uses
extern float gSliceElapsed[kSliceSlots];
