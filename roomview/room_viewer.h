#pragma once
// The room viewer: houses walked through on foot. Here: what the scene
// needs while no house is loaded (the camera clamp and the lamp origin).
#include <cstdint>

#include "frame/matrix.h"

class StaticMesh;

// A lamp of a room: its position relative to the viewer's origin, its
// colour and its kind (1 point, 2 spot, 3 directional, 4 parallel point).
struct RoomLight {
  float x = 0, y = 0, z = 0;
  float r = 0, g = 0, b = 0;
  int32_t type = 1;
};

// The model table: slot 0 the video screen, 1 to 4 special objects, house
// models from slot 5 on.
constexpr int kModelTableSize = 400;
constexpr int kFirstHouseModel = 5;

class RoomViewer {
 public:
  RoomViewer() = default;
  RoomViewer(const RoomViewer&) = delete;
  RoomViewer& operator=(const RoomViewer&) = delete;
  ~RoomViewer();

  // 1 to take the (possibly changed) new point, 0 to keep the old one.
  // Outside the floor grid (always so without a house) the eye glides
  // halfway toward eye height over the terrain, never below 14.
  int ClampCamera(float oldX, float oldY, float oldZ, float* x, float* y, float* z);
  bool HasAreaGrid() const { return false; }

  // Builds the house models from the built-in model list in the models
  // folder (relative to the current folder) and writes the model cache
  // beside the house's other files. 0.
  int LoadModelList(const char* folder);
  // The house models from the model cache, or, when the cache is damaged,
  // from the model list (rebuilding the cache); any bit of 0xff00 in n asks
  // for the model list at once. 0.
  int LoadHouseModels(int n);
  // Deletes the house models (each object once) and empties their slots.
  void DeleteModels();

  StaticMesh* modelTable[kModelTableSize] = {};
  int32_t modelCount = 0;  // house model slots from slot 5 on

  int32_t panelState = 0;
  Vector3 origin{};
  float eyeHeight = 1.2f;
};

// The lowest eye height outside a house.
constexpr float kMinOutsideEyeHeight = 14.0f;

extern RoomViewer gRoomViewer;
// gRoomMode (1: the viewer picks objects; 0: the hidden editor) lives with the input state.
