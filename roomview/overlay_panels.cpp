// Panels drawn in front of the camera over the house: the message panel,
// which fades out, and the ring panel, a tapered arc that follows the mouse.
#include <algorithm>
#include <cmath>

#include "frame/device_objects.h"
#include "frame/input_state.h"
#include "frame/panel_geometry.h"
#include "roomview/panel_local.h"
#include "roomview/panel_states.h"
#include "roomview/room_viewer.h"
#include "world/frame_clock.h"
#include "world/scene_world.h"

// Milliseconds the current message has been on screen. Zero also means that none of its time has
// been counted yet, which DrawMessagePanel uses to recognise the first frame, so whatever ends a
// message must put it back to zero.
int gMessageElapsed = 0;

namespace {

constexpr float kMessageDistance = 4.0f;
// Upper limit on what the first frame may count, so a long frame just before the message does not
// eat into its time: a first delta of 400 ms counts as 50.
constexpr uint32_t kFirstMessageFrameMs = 50;
constexpr float kRingDistance = 4.8f;
constexpr int kRingSegments = 20;
constexpr uint32_t kRingVertices = 2 * kRingSegments;        // 40
constexpr uint32_t kRingIndices = 6 * (kRingSegments - 1);   // 114

// Render states a panel changes and gives back.
class SavedStates {
 public:
  // Takes at most eight states, the size of saved_; both panels pass five. The device is held by
  // reference and has to outlive the object.
  SavedStates(plat::Device3D& d, std::initializer_list<uint32_t> states) : d_(d) {
    for (uint32_t s : states) {
      uint32_t v = 0;
      d.GetRenderState(s, &v);
      saved_[count_++] = {s, v};
    }
  }
  ~SavedStates() {
    for (int i = count_ - 1; i >= 0; --i) d_.SetRenderState(saved_[i].first, saved_[i].second);
  }

 private:
  plat::Device3D& d_;
  std::pair<uint32_t, uint32_t> saved_[8];
  int count_ = 0;
};

}  // namespace

// Returns 1 when nothing was drawn (no message, or its time has just run out) and 0 after drawing.
// It advances the message's clock itself, so it should run once per frame.
int RoomViewer::DrawMessagePanel(plat::Device3D* device) {
  if (!messageActive) return 1;
  const uint32_t delta = gMessageElapsed == 0 ? std::min(gFrameTimer.deltaMs, kFirstMessageFrameMs)
                                              : gFrameTimer.deltaMs;
  gMessageElapsed += static_cast<int>(delta);
  // The comparison is strict: at exactly the full duration the panel is still drawn, with alpha 0,
  // and it ends on the next frame that adds time.
  if (messageDuration < gMessageElapsed) {
    messageActive = 0;
    gMessageElapsed = 0;
    messageTexture.reset();
    return 1;
  }
  plat::Device3D& d = *device;
  const plat::Rect client = PanelClientArea(device);
  // The full width of the view at the panel's distance: 2 * 4.0 * tan(fov / 2). The height follows
  // from the client area's shape, so 800 by 600 gives h = 0.75 * c; an area without width would
  // divide by zero and gets a square instead.
  const float c = 8.0f * std::tan(gFieldOfView / 2.0f);
  const float h = client.Width() > 0 ? c * static_cast<float>(client.Height()) / static_cast<float>(client.Width())
                                     : c;
  plat::D3DVERTEX vertices[24];
  uint16_t indices[36];
  BuildBoxVertices(c, h, 0.8f, 1.0f, 1.0f, vertices, indices);
  // A copy of the palette's first material, so the palette stays as it was.
  plat::D3DMATERIAL m = PaletteMaterial(0);
  // Falls in a straight line from 1 to 0: after 750 of 3000 ms it is 0.75. A duration of zero can
  // get here when no time has passed yet, hence the guard on the division.
  m.diffuse.a = messageDuration > 0
                    ? 1.0f - static_cast<float>(gMessageElapsed) / static_cast<float>(messageDuration)
                    : 0.0f;
  m.specular.b = 0.2f;
  m.emissive = {1.0f, 1.0f, 1.0f, 1.0f};
  LoadSharedMaterial(d, m);
  Matrix4 facing;
  SetWorldFacingCamera(kMessageDistance, nullptr, &facing);
  // The shift applies first, in the panel's own plane, and the result is then turned to face the
  // camera. It moves the box about half a view width left and half a view height up.
  d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD,
                 ConcatMatrices(facing, MakeTranslation(-0.498f * c, 0.5f * h, 0.0f)));
  // Preset in case the query leaves the variable untouched. SavedStates covers render states only,
  // so this texture stage state is saved and put back by hand.
  uint32_t alphaOp = plat::D3DTOP_SELECTARG1;
  d.GetTextureStageState(0, plat::D3DTSS_ALPHAOP, &alphaOp);
  {
    SavedStates states(d, {plat::D3DRENDERSTATE_ZENABLE, plat::D3DRENDERSTATE_ZWRITEENABLE,
                           plat::D3DRENDERSTATE_ALPHABLENDENABLE, plat::D3DRENDERSTATE_SRCBLEND,
                           plat::D3DRENDERSTATE_DESTBLEND});
    d.SetTexture(0, messageTexture.get());
    // The fade is the material's alpha.
    d.SetTextureStageState(0, plat::D3DTSS_ALPHAOP, plat::D3DTOP_MODULATE);
    d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 0);
    d.SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 0);
    d.SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    d.SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
    d.SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
    d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, vertices, 24, indices, 36);
  }
  d.SetTextureStageState(0, plat::D3DTSS_ALPHAOP, alphaOp);
  // Unbinds the texture, which is released once the message expires.
  d.SetTexture(0, nullptr);
  return 0;
}

// Builds the arc as a strip of 20 vertex pairs, then places it by the mouse. The arc's circle
// passes through (0, 0) at angle A and (0, -0.2) at -A, so ringAngle sets how strongly it bends: a
// quarter turn gives radius 0.1 and a centre at c = 0.
int RoomViewer::DrawRing(plat::Device3D* device) {
  const float A = ringAngle;
  // A straight arc has no centre: nothing to draw.
  if (!(std::fabs(std::sin(A)) > 1e-6f)) return 0;
  const float a = 0.1f / std::sin(A), c = -a * std::cos(A);
  // The ring overwrites the start of the floor buffers on every call, so their earlier contents do
  // not survive it. Buffers that are too small skip the drawing.
  if (floorVertices.size() < kRingVertices || floorIndices.size() < kRingIndices) return 0;
  for (int i = 0; i < kRingSegments; ++i) {
    // Half the band's width, shaped like an arrow. It grows from a point to 0.06 at segment 6,
    // drops to 0.028 at segment 7, and widens again to 0.076 at segment 19. Because 6 and 7 share
    // an angle, the drop is a square step.
    const float w = i <= 6 ? 0.01f * static_cast<float>(i) : 0.004f * static_cast<float>(i);
    const int k = i <= 6 ? i : i - 1;  // segments 6 and 7 share an angle
    // Runs from A at the tip to -0.8 * A at segment 19, where k is 18.
    const float t = A - 0.1f * A * static_cast<float>(k);
    const float v = static_cast<float>(i) / 19.0f;
    for (int side = 0; side < 2; ++side) {
      const float r = side == 0 ? a - w : a + w;
      floorVertices[static_cast<size_t>(2 * i + side)] = {
          c + r * std::cos(t), r * std::sin(t) - 0.1f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, v};
    }
    if (i < kRingSegments - 1) {
      const uint16_t b = static_cast<uint16_t>(2 * i);
      // Two triangles between this pair and the next: 0, 1, 2 and 2, 1, 3 for the first segment.
      // The last pair has no successor, which leaves 19 quads and 114 indices.
      const uint16_t quad[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                                static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 1),
                                static_cast<uint16_t>(b + 3)};
      std::copy(quad, quad + 6, floorIndices.begin() + 6 * i);
    }
  }
  plat::Device3D& d = *device;
  const plat::Rect client = PanelClientArea(device);
  const float width = client.Width() > 0 ? static_cast<float>(client.Width()) : 1.0f;
  const float perPixel = kRingDistance * std::tan(gFieldOfView / 2.0f) / width;
  const float ox = (static_cast<float>(gInput.mouseX) - static_cast<float>(client.Width()) / 2.0f) * perPixel;
  // Flipped, because mouse rows count downwards while the panel's y points up.
  const float oy = (static_cast<float>(client.Height()) / 2.0f - static_cast<float>(gInput.mouseY)) * perPixel;
  Matrix4 facing;
  SetWorldFacingCamera(kRingDistance, nullptr, &facing);
  // The turn applies before the shift. The arrow's tip lies at the local origin, so it stays at
  // (ox, oy) while the rest swings round it.
  const Matrix4 placed = ConcatMatrices(MakeTranslation(ox, oy, 0.0f), MakeRotationZ(-ringTurn));
  d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, ConcatMatrices(facing, placed));
  plat::D3DMATERIAL m = PaletteMaterial(2);
  m.diffuse.a = 0.6f;
  m.emissive.b = 1.0f;
  LoadSharedMaterial(d, m);
  d.SetTexture(0, nullptr);
  {
    SavedStates states(d, {plat::D3DRENDERSTATE_ZENABLE, plat::D3DRENDERSTATE_ZWRITEENABLE,
                           plat::D3DRENDERSTATE_ALPHABLENDENABLE, plat::D3DRENDERSTATE_SRCBLEND,
                           plat::D3DRENDERSTATE_DESTBLEND});
    d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 0);
    d.SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 0);
    d.SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    d.SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
    d.SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
    d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, floorVertices.data(),
                           kRingVertices, floorIndices.data(), kRingIndices);
  }
  return 0;
}
