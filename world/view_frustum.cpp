// The view frustum: plane construction, the per-frame world transform and
// the sphere test the terrain patches are culled by.
#include "world/view_frustum.h"

#include <cmath>

#include "frame/device_objects.h"
#include "platform/gfx/device.h"
#include "world/scene_world.h"

std::unique_ptr<ViewFrustum> gFrustum;

namespace {
// Every new device's back buffer gives the view volume its shape.
void RebuildForDevice(int width, int height) {
  if (gFrustum) gFrustum->Build(width, height, gFieldOfView, 0.5f, 750000.0f);
}
[[maybe_unused]] const bool kFrustumHooked =
    (gDeviceObjectHooks.rebuildFrustum = RebuildForDevice, true);
}  // namespace

void ViewFrustum::Build(int width, int height, float fieldOfView, float nearDistance,
                        float farDistance) {
  const float h = fieldOfView * 0.5f;
  const float sinH = std::sin(h), cosH = std::cos(h);
  // tan v = (height / width) tan h; a zero-sized surface counts as square.
  const float aspect = (width > 0 && height > 0) ? static_cast<float>(height) / width : 1.0f;
  const float t = aspect * sinH / cosH;
  const float sinV = t / std::sqrt(t * t + 1.0f);
  const float cosV = std::sqrt(1.0f - sinV * sinV);

  viewNormal[kNear].Set(0, 0, -1);
  viewNormal[kLeft].Set(-cosH, 0, -sinH);
  viewNormal[kTop].Set(0, cosV, -sinV);
  viewNormal[kRight].Set(cosH, 0, -sinH);
  viewNormal[kBottom].Set(0, -cosV, -sinV);
  viewNormal[kFar].Set(0, 0, 1);
  for (float& d : viewDistance) d = 0.0f;
  viewDistance[kNear] = nearDistance;
  viewDistance[kFar] = -farDistance;
}

void ViewFrustum::Update(plat::Device3D* device) {
  Matrix4 view;
  if (device && device->GetTransform(plat::D3DTRANSFORMSTATE_VIEW, &view) == plat::kOk)
    Update(view);
}

namespace {
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
bool Sane(float v) { return v > -1e11f && v < 1e11f; }  // false for NaN too
}  // namespace

void ViewFrustum::Update(const Matrix4& view) {
  const Matrix4 m = InvertMatrix(view);
  const Vector3 eye = TransformPoint({0, 0, 0}, m);
  if (!Sane(eye.x) || !Sane(eye.y) || !Sane(eye.z)) return;
  eyePosition = eye;
  const auto& M = m.m;
  for (int i = 0; i < kPlaneCount; ++i) {
    const Vector3& n = viewNormal[i];
    Vector3& w = worldNormal[i];
    w.Set(n.x * M[0][0] + n.y * M[1][0] + n.z * M[2][0],
          n.x * M[0][1] + n.y * M[1][1] + n.z * M[2][1],
          n.x * M[0][2] + n.y * M[1][2] + n.z * M[2][2]);
    Vector3 onPlane = eye;
    if (i == kNear) onPlane = TransformPoint({0, 0, viewDistance[kNear]}, m);
    if (i == kFar) onPlane = TransformPoint({0, 0, -viewDistance[kFar]}, m);
    worldDistance[i] = -Dot(w, onPlane);
  }
}

uint16_t ViewFrustum::ClassifySphere(const Vector3& centre, float radius) const {
  bool crossing = false;
  for (int i = 0; i < kPlaneCount; ++i) {
    const float s = Dot(worldNormal[i], centre) + worldDistance[i];
    // A sphere just touching a plane from inside is kept: culling it could
    // drop a patch that shows.
    if (s > radius) return kFrustumOutside;
    if (s >= -radius) crossing = true;
  }
  return crossing ? kFrustumCrossing : kFrustumInside;
}
