#pragma once
// The scene's light slots and the functions that turn them into the room
// viewer's lamps and the video screen's glow. Slot i is the device's light i.
// A light shines only while it is in the viewport: a slot outside keeps its
// record and the device's light stays dark until the slot is added.
#include <cstdint>

#include "frame/matrix.h"
#include "platform/gfx/device.h"

struct RoomLight;

class SharedLight {
 public:
  // Takes device light `index` for this slot; the light starts dark.
  plat::HResult Create(plat::Device3D* device, uint32_t index);
  // Leaves the viewport (when in it) and empties the slot.
  void Release();
  bool Exists() const { return device_ != nullptr; }
  bool InViewport() const { return inViewport_; }

  // Keeps the record; while in the viewport the device gets it too.
  plat::HResult SetLight(const plat::D3DLIGHT2& light);
  plat::HResult GetLight(plat::D3DLIGHT2* out) const;
  plat::HResult AddToViewport();
  plat::HResult DeleteFromViewport();

 private:
  plat::Device3D* device_ = nullptr;
  uint32_t index_ = 0;
  bool inViewport_ = false;
  plat::D3DLIGHT2 light_{};
};

constexpr int kSharedLightSlots = 16;
extern SharedLight gLights[kSharedLightSlots];

// The room viewer's origin that lamp positions are relative to; the room
// viewer points it at its own origin (null: the world's origin).
extern const Vector3* gRoomLightOrigin;

// Light n becomes a room lamp: a point light of the lamp's colour at the
// room's origin plus the lamp's position, range 9. The SetLight result.
plat::HResult SetItemLight(const RoomLight& light, int32_t n);
// Light n keeps its record but stops shining. The SetLight result.
plat::HResult SwitchLightOff(int32_t n);
// Lights 0 and 2 become point lights of range 59 at the screen in its colour.
// The first failing SetLight, else 0.
plat::HResult SetVideoLights(float x, float y, float z, float r, float g, float b);
