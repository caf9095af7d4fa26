#pragma once
// What the scene's grids and frame road know of a unit. The unit classes
// themselves (ground units, flying units, their types) build on this record.
#include <cstdint>

#include "frame/matrix.h"

namespace plat {
class Device3D;
}

// SceneUnit::flags bits the scene reads and writes.
constexpr uint32_t kUnitUpdatedVisible = 0x01;  // updated as visible this frame
constexpr uint32_t kUnitDrawn = 0x10;           // drawn this frame
constexpr uint32_t kUnitAlwaysUpdate = 0x20;    // never updated off screen

// Unit slot draw data filled this frame: SceneUnit::Render raises it and holds
// back further rebuilds at 20; the unit pass sets it to 0 after drawing.
extern int gUnitSlotBuildCount;

class SceneUnit {
 public:
  virtual ~SceneUnit() = default;
  // Advances the unit by the given time.
  virtual int Update(float seconds) = 0;
  // Draws the unit, or leaves it undrawn.
  virtual int Render(plat::Device3D* device) = 0;

  int32_t id = 0;  // index in SceneWorld::units
  uint32_t flags = 0;
  Vector3 position{};
  float radius = 0.0f;  // bounding-sphere radius
  // The grid point under which the unit is filed; a bucket that splits puts
  // the unit into the cell these name.
  int32_t gridColumn = 0;
  int32_t gridRow = 0;
};
