#pragma once
// The aircraft: flies by its autopilot toward its target point, climbing
// over the terrain ahead and banking into turns, or, while the chase camera
// hands it to the keyboard, by a small flight model steered with the arrow
// keys. It fires through the SceneUnit weapons, feeds its smoke trails,
// carries a looping engine sound near the camera and draws its type's model
// at a level of detail with flames and propellers at its attachment points.
#include <cstdint>

#include "units/scene_unit.h"

class TrailEmitter;

// Piloting bits of SceneUnit::pilotFlags.
constexpr uint32_t kPilotKeyboard = 0x01;
constexpr uint32_t kPilotRealign = 0x02;

class FlyingUnit : public SceneUnit {
 public:
  static constexpr int kTrailSlots = 4;

  FlyingUnit();
  // Gives back the engine voice.
  ~FlyingUnit() override;
  int Update(float seconds) override;
  int Render(plat::Device3D* device) override;

  int32_t engineVoice = 0;
  TrailEmitter* trailEmitters[kTrailSlots] = {};
  float climbCommand = 0.0f;

  // The level of detail for a size ratio (radius over distance); -1 draws nothing.
  static int LevelForRatio(float ratio);

 private:
  void Autopilot(float dt, const Vector3& toTarget, float floor);
  // False when the autopilot flies this update instead.
  bool Pilot(float dt);
  void CommonSteps(float dt);
  void PickNewTarget();
};

// The flight frame and key state of piloting: one set for the program, used
// by whichever unit the chase camera pilots.
extern Vector3 gPilotForward, gPilotUp, gPilotSide;
extern float gPilotPitchRate, gPilotRollRate;
extern float gPilotHoldUp, gPilotHoldDown, gPilotHoldLeft, gPilotHoldRight;
extern float gPilotIdle;
// Back to the start state (tests and a new scene).
void ResetPilotState();
