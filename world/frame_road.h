#pragma once
// The frame road: what runs in every frame of the flying scene and in which
// order. RenderSceneFrame ticks the clock, sets the projection, the eye and
// the base states, clears, runs the scene passes and lays out the overlay.
//
// Each step whose object belongs to another part of the scene (sky,
// terrain, units, clouds, map, panels, sound, ...) is a hook in gFrameHooks,
// filled by that part when its object is made; a null hook skips the step.
// The states the road itself sets around the steps stay here, so the order
// of the whole frame reads in one place (frame_road.cpp).
#include <cstdint>

#include "frame/matrix.h"
#include "world/frame_clock.h"
#include "platform/gfx/gfx_types.h"

class DeviceObjects;
class RenderFramework;
namespace plat {
class Device3D;
}

struct FrameContext {
  plat::Device3D* device = nullptr;
  float seconds = 0.0f;  // gFrameTimer.deltaSeconds
  uint32_t ms = 0;       // gFrameTimer.deltaMs
};
using FrameStep = void (*)(FrameContext& frame);

// In the order the frame runs them.
struct FrameHooks {
  // Updates, before the eye is placed.
  FrameStep updateUnits = nullptr;
  FrameStep updateGroups = nullptr;
  FrameStep updateCamera = nullptr;
  // Scene passes.
  FrameStep sky = nullptr;
  FrameStep skyTimeOfDay = nullptr;
  FrameStep groundMaterial = nullptr;
  FrameStep terrain = nullptr;
  FrameStep sunHalo = nullptr;
  FrameStep visibleCells = nullptr;
  FrameStep drawUnits = nullptr;
  FrameStep mapObjects = nullptr;
  FrameStep roomMouse = nullptr;
  FrameStep decorations = nullptr;
  FrameStep spriteEffects = nullptr;
  FrameStep projectiles = nullptr;
  FrameStep clouds = nullptr;
  FrameStep trails = nullptr;  // only while the settings' trails are on
  FrameStep tacticalMap = nullptr;
  FrameStep cameraTransition = nullptr;
  FrameStep helpPanel = nullptr;  // only while the help panel is shown
  FrameStep soundVisual = nullptr;
  FrameStep flagBanner = nullptr;
  FrameStep soundListener = nullptr;
  // Prints the overlay lines on the back buffer (the text layer's job).
  void (*drawOverlay)(FrameContext& frame, const FrameTimer::OverlayLine* lines,
                      int count) = nullptr;
};
extern FrameHooks gFrameHooks;
// The hooks the road fills itself from objects that already exist.
FrameHooks DefaultFrameHooks();

// Brightness of the sky's light (SkyDome::lightLevel), read once per frame
// before the sky updates; 1 while there is no sky.
extern float gSkyLightLevel;

// The frame callback of the live scene; 0 for a drawn frame.
plat::HResult RenderSceneFrame(DeviceObjects& objects);

// The eye height for a camera at p: at least the terrain below + 1.6 and 1.6,
// at most the terrain + 25000.6.
float ClampEyeHeight(const Vector3& p);
