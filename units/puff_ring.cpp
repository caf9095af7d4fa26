// The puff ring: rising, growing, fading smoke puffs over a map object.
#include "units/puff_ring.h"

#include <cmath>

#include "platform/gfx/device.h"
#include "units/sprite_effects.h"
#include "world/camera.h"
#include "world/frame_clock.h"
#include "world/sky_dome.h"

namespace {

constexpr float kMinDrift = 5.0f;
// Ten of these steps make 0.99, so the ten slots spread their alphas over nearly the whole range
// from 0 to 1.
constexpr float kFadeStep = 0.099f;
constexpr float kPuffInterval = 1.0f;

// One quad and one material shared by every ring; the quad's corners are
// rewritten for each puff.
SpriteVertex gPuffQuad[4];
const uint16_t kPuffIndices[6] = {0, 1, 3, 1, 2, 3};
plat::D3DMATERIAL gPuffMaterial;

}  // namespace

// Each new ring sets up the shared quad and material again. That does not disturb other rings,
// because Draw writes the corner positions and the alpha anew before every puff it draws.
PuffRing::PuffRing() {
  static const float kUv[4][2] = {{0.95f, 0.05f}, {0.95f, 0.95f}, {0.05f, 0.95f}, {0.05f, 0.05f}};
  for (int i = 0; i < 4; ++i) gPuffQuad[i] = {0, 0, 0, 0, 0, 1, kUv[i][0], kUv[i][1]};
  gPuffMaterial = plat::D3DMATERIAL{};
  gPuffMaterial.diffuse = {0.995f, 0.99f, 0.99f, 1.0f};
  gPuffMaterial.ambient = {0.99f, 0.99f, 0.99f, 0.992f};
  gPuffMaterial.power = 40.0f;
  gPuffMaterial.rampSize = 16;
}

// Moving and drawing happen in one pass, so this is to be called once a frame for each ring: a
// second call would age the puffs twice. With a null device the puffs still move and spawn.
void PuffRing::Draw(plat::Device3D* device, uint32_t materialHandle) {
  const float dt = gFrameTimer.deltaSeconds;
  // The wind, at least a gentle one (none stays none).
  float dx = gSky ? gSky->drift[0] : 0.0f, dz = gSky ? gSky->drift[1] : 0.0f;
  // The 0.01 keeps the division below away from zero. A drift of (1, 0) gives 1.01 and is scaled
  // up to about 4.95.
  const float length = std::sqrt(dx * dx + dz * dz) + 0.01f;
  if (length < kMinDrift) {
    dx *= kMinDrift / length;
    dz *= kMinDrift / length;
  }
  const float fade = timer * kFadeStep;
  // The corners are spread along (ch, sh) in x and z, so the quad turns with the camera's yaw but
  // stays upright.
  const float h = gCamera ? gCamera->yaw : 0.0f;
  const float ch = std::cos(h), sh = std::sin(h);

  if (device) {
    // Blending is switched on here: a muzzle flash drawn before may have
    // left it off, and unblended the puffs are dark squares.
    device->SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    device->SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 0);
    device->SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
    // Adding to the picture, with depth writes off, means the puffs need no sorting from back to
    // front.
    device->SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_ONE);
    device->SetRenderState(plat::D3DRENDERSTATE_FOGENABLE, 0);
  }
  plat::Surface* texture =
      gSpriteEffects ? gSpriteEffects->FrameTexture(kPuffRingSpriteSet, 0) : nullptr;
  const float g = 1.0f + 0.05f * dt, q = 4.0f * dt;
  for (int i = 0; i < liveCount && i < kPuffs; ++i) {
    // The old size sets this frame's drift: at a half width of 20 a puff moves sideways at twice
    // the wind.
    const float w0 = halfWidth[i], v0 = halfHeight[i];
    halfWidth[i] = g * w0 + q;
    halfHeight[i] = q + g * v0;
    x[i] += dt * (0.05f * w0 + 1.0f) * dx;
    y[i] += dt * (w0 * 0.05f / 3.0f + 1.0f) * 4.0f;
    z[i] += dt * (0.05f * v0 + 1.0f) * dz;
    if (!device || !texture) continue;
    const float w = halfWidth[i], v = halfHeight[i];
    const float corners[4][3] = {{x[i] + w * ch, y[i] + v, z[i] + w * sh},
                                 {x[i] + w * ch, y[i] - v, z[i] + w * sh},
                                 {x[i] - w * ch, y[i] - v, z[i] - w * sh},
                                 {x[i] - w * ch, y[i] + v, z[i] - w * sh}};
    for (int k = 0; k < 4; ++k)
      gPuffQuad[k].x = corners[k][0], gPuffQuad[k].y = corners[k][1], gPuffQuad[k].z = corners[k][2];
    // Older puffs are fainter; the whole column fades through each second.
    const int n = nextSlot;
    // With nextSlot 3 and timer 0, slot 2, the newest, gets 1 - 2 * 0.099 = 0.802, and slot 3, the
    // next to be reused, gets 0.099. The fade brings slot 3 to zero just as its second ends.
    const float alpha = (i < n ? 1.0f - (n - i + 1) * kFadeStep : (i - n + 1) * kFadeStep) - fade;
    gPuffMaterial.diffuse.a = alpha;
    device->SetMaterial(materialHandle, gPuffMaterial);
    device->SetLightState(plat::D3DLIGHTSTATE_MATERIAL, materialHandle);
    device->SetTexture(0, texture);
    device->DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, kSpriteVertexFormat, gPuffQuad, 4,
                                 kPuffIndices, 6);
  }

  timer += dt;
  // At most one puff starts per call, however long the frame was, since the timer restarts from
  // zero. Once all ten slots are live, the slot reset here holds the oldest puff.
  if (timer > kPuffInterval) {
    timer = 0.0f;
    const int s = nextSlot;
    x[s] = y[s] = z[s] = 0.0f;
    halfWidth[s] = halfHeight[s] = 0.0f;
    nextSlot = nextSlot >= kPuffs - 1 ? 0 : nextSlot + 1;
    if (liveCount < kPuffs) ++liveCount;
  }
  if (device) {
    // These are fixed values, not the states found on entry, and blending is left on for whatever
    // is drawn next.
    device->SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 1);
    device->SetRenderState(plat::D3DRENDERSTATE_FOGENABLE, 1);
    device->SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
    device->SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
  }
}
