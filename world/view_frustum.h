#pragma once
// The camera's view volume as six planes, in view space (from the surface
// size and field of view) and in world space (after each frame's update),
// with the eye's world position. One instance, gFrustum.
#include <cstdint>
#include <memory>

#include "frame/matrix.h"

namespace plat {
class Device3D;
}

constexpr uint16_t kFrustumOutside = 256;
constexpr uint16_t kFrustumInside = 512;
constexpr uint16_t kFrustumCrossing = 1024;

class ViewFrustum {
 public:
  // Plane order; the positive side of every plane is outside.
  enum Plane { kNear = 0, kLeft, kTop, kRight, kBottom, kFar, kPlaneCount };

  ViewFrustum() = default;
  virtual ~ViewFrustum() = default;

  // View-space planes for a width x height surface and a horizontal field of
  // view (radians). World planes wait for the next Update.
  void Build(int width, int height, float fieldOfView, float nearDistance, float farDistance);
  // World planes from the device's view transform.
  void Update(plat::Device3D* device);
  // The same from a view matrix. An eye at or beyond 1e11 on any axis
  // changes nothing: the last good planes stay.
  void Update(const Matrix4& view);
  // kFrustumOutside, kFrustumInside or kFrustumCrossing.
  uint16_t ClassifySphere(const Vector3& centre, float radius) const;

  Vector3 worldNormal[kPlaneCount]{};
  Vector3 viewNormal[kPlaneCount]{};
  float worldDistance[kPlaneCount]{};
  float viewDistance[kPlaneCount]{};
  Vector3 eyePosition{};
};

extern std::unique_ptr<ViewFrustum> gFrustum;
