// The unit pass: one batch visibility test of the gathered units, then each
// kept unit drawn with the clip extents watched, so that the units that came
// out on screen can be picked by their rectangles next frame.
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/gfx/device.h"
#include "units/scene_unit.h"
#include "world/scene_world.h"

int gImpostorRenders = 0;

namespace {

// Any of the two-bit fields saying "outside": the whole volume or one plane.
constexpr uint32_t kOutsideBits = 0x2AAA;
// Extents beyond these lie wholly off any frame we draw.
constexpr float kExtentLimit = 1900.0f;

// Extents arrive as floats of any size; an int rectangle needs them bounded.
int32_t ToPixel(float v) { return static_cast<int32_t>(std::clamp(v, -1.0e6f, 1.0e6f)); }

}  // namespace

void SceneWorld::DrawUnits(plat::Device3D* device) {
  if (!device) return;
  device->SetTransform(plat::D3DTRANSFORMSTATE_WORLD, MakeTranslation(0.0f, 0.0f, 0.0f));

  const int n = std::clamp(shownUnitCount, 0,
                           std::min(kDrawnCapacity, static_cast<int>(visibleUnits.size())));
  std::array<plat::D3DVECTOR, kDrawnCapacity> centres{};
  std::array<float, kDrawnCapacity> radii{};
  std::array<uint32_t, kDrawnCapacity> results{};
  for (int i = 0; i < n; ++i) {
    if (const SceneUnit* u = visibleUnits[i]) {
      centres[i] = {u->position.x, u->position.y, u->position.z};
      radii[i] = u->radius;
    }
  }
  // A failed test keeps every unit: drawing too many beats losing some.
  if (plat::Failed(device->ComputeSphereVisibility(centres.data(), radii.data(),
                                                   static_cast<uint32_t>(n), 0, results.data())))
    results.fill(0);
  int kept = 0;
  for (int i = 0; i < n; ++i)
    if (visibleUnits[i] && !(results[i] & kOutsideBits)) visibleUnits[kept++] = visibleUnits[i];

  device->SetTextureStageState(0, plat::D3DTSS_ALPHAOP, plat::D3DTOP_SELECTARG1);
  gImpostorRenders = 0;
  int k = 0;
  for (int i = 0; i < kept; ++i) {
    SceneUnit* u = visibleUnits[i];
    plat::D3DCLIPSTATUS watch;
    watch.flags = plat::D3DCLIPSTATUS_STATUS | plat::D3DCLIPSTATUS_EXTENTS2;
    watch.status = 0;
    watch.minx = 2000.0f, watch.maxx = -1.0f, watch.miny = 2000.0f, watch.maxy = -1.0f;
    watch.minz = 0.0f, watch.maxz = 0.0f;
    device->SetClipStatus(watch);
    u->Render(device);
    u->stateFlags |= kUnitDrawn;
    plat::D3DCLIPSTATUS got;
    if (plat::Failed(device->GetClipStatus(&got)) || !(got.flags & plat::D3DCLIPSTATUS_EXTENTS2))
      continue;
    const float left = std::floor(got.minx), right = std::ceil(got.maxx);
    const float top = std::floor(got.miny), bottom = std::ceil(got.maxy);
    // Written as "not outside" so that a NaN extent records nothing.
    if (!(left <= kExtentLimit && right >= 0.0f && top <= kExtentLimit && bottom >= 0.0f)) continue;
    drawnRects[k] = {ToPixel(left), ToPixel(top), ToPixel(right), ToPixel(bottom)};
    drawnUnits[k] = u;
    ++k;
  }
  shownUnitCount = k;
  RunEditor();
}
