// The picture carousel's motion, its frame and the small button row.
#include "roomview/picture_carousel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frame/bitmap_texture.h"
#include "frame/device_objects.h"
#include "frame/input_state.h"
#include "frame/panel_geometry.h"
#include "frame/render_framework.h"
#include "frame/shared_lights.h"
#include "frame/shell.h"
#include "frame/texture_registry.h"
#include "roomview/panel_states.h"
#include "world/camera.h"
#include "world/camera_transition.h"
#include "world/frame_clock.h"
#include "world/scene_world.h"

std::unique_ptr<PictureCarousel> gPictureCarousel;

namespace {

constexpr float kLiftHeld = 0.1f;
// Share of the remaining way covered per call, not per second, so the motion is quicker at higher
// frame rates.
constexpr float kEase = 0.3f;
constexpr float kMaxStep = 20.0f;
constexpr int kTransitionCrossFade = 2;
constexpr int kTransitionMs = 2000;

float TanHalfFov() { return std::tan(gFieldOfView / 2.0f); }

// first applies before second.
Matrix4 Then(const Matrix4& first, const Matrix4& second) { return ConcatMatrices(second, first); }

// Posted rather than carried out here, so the drawing in progress finishes before the close is
// handled.
void PostClose() {
  if (gMainWindow) plat::PostWindowMessage(gMainWindow, plat::WM_COMMAND, kCmdClose, 0);
}

void StartCrossFade() {
  if (gTransition) gTransition->Start(kTransitionCrossFade, kTransitionMs);
}

// Must come after PanelLighting has been constructed, since that switches the lights off. Without
// a camera the light sits at the origin.
void LightFromCamera(float r, float g, float b) {
  const Camera* cam = gCamera.get();
  const Vector3 p = cam ? cam->position : Vector3{};
  SetVideoLights(p.x, p.y, p.z, r, g, b);
}

// The button under the mouse of a row of count buttons ending at the
// right edge, or -1.
int HoveredOf(float a, float b, float h, float rowPitch, int count, float viewRatio) {
  // Works in view-plane units, where h is half the view's width and h * viewRatio half its height.
  // The row is one pitch high and rests on the bottom edge. With h = 1, a pitch of 0.1 and six
  // buttons it starts at 0.4, so a = 0.55 falls on button 1.
  const float left = h - static_cast<float>(count) * rowPitch;
  if (!(a > left && b < rowPitch - h * viewRatio)) return -1;
  const int j = static_cast<int>((a - left) / rowPitch);
  return j >= 0 && j < count ? j : -1;
}

}  // namespace

PictureCarousel::PictureCarousel() = default;
PictureCarousel::~PictureCarousel() = default;

// Keeps the previous size when the framework is absent, the query fails or the rectangle is empty.
void PictureCarousel::TakeViewSize() {
  plat::Rect r{};
  if (gFramework && plat::Succeeded(gFramework->GetRenderRect(&r)) && r.right > 0 && r.bottom > 0)
    viewWidth = r.right, viewHeight = r.bottom;
}

// Turns the mouse position into coordinates on a plane at distance d, with the origin in the
// middle and y upwards. Both axes are divided by half the width, so units are square: at 800 by
// 600 the right edge gives a = t and the top edge b = 0.75 * t.
void PictureCarousel::MapMouse(float d, float* a, float* b) const {
  const float half = static_cast<float>(std::max(viewWidth, 1)) / 2.0f;
  const float t = TanHalfFov() * d;
  *a = t * (static_cast<float>(gInput.mouseX) - half) / half;
  *b = t * (static_cast<float>(viewHeight) / 2.0f - static_cast<float>(gInput.mouseY)) / half;
}

// Advances one frame: scrolls and eases the strip, finds what the mouse is over, then acts on
// clicks and held buttons. Place k of the strip is centred at (k + 0.5) * pitch, and scroll is the
// strip position in the middle of the view.
void PictureCarousel::Update(float seconds, int* houseNumber) {
  // The ring length and pitch are divisors below, so neither may be zero.
  if (pictureCount <= 0 || !(pitch > 0.0f)) return;
  const float e = seconds * 20.0f;
  const float w = static_cast<float>(std::max(viewWidth, 1)), h = static_cast<float>(viewHeight);
  const float ring = ringLength = static_cast<float>(pictureCount) * pitch;
  float a, b;
  MapMouse(distance, &a, &b);
  // Pushing against the left or right edge over the strip scrolls it.
  if (-stripHeight / 2 < b && b < stripHeight / 2) {
    if (static_cast<float>(gInput.mouseX) >= w - 1) scrollTarget += e;
    if (gInput.mouseX < 1) scrollTarget -= e;
  }
  // fmod keeps the sign, so a negative target is lifted by one ring: -1 on a ring of 100 becomes
  // 99.
  scrollTarget = std::fmod(scrollTarget, ring);
  if (scrollTarget < 0) scrollTarget += ring;
  // The position follows the short way round the ring.
  float diff = std::fmod(scrollTarget - scroll, ring);
  // On a ring of 100, going from 95 to 5 gives -90, which becomes +10; the step is then 3, and
  // scroll moves to 98 instead of running all the way back.
  if (diff > ring / 2) diff -= ring;
  if (diff <= -ring / 2) diff += ring;
  scroll += std::clamp(diff * kEase, -kMaxStep, kMaxStep);
  if (scroll < 0) scroll += ring;
  if (scroll > ring) scroll -= ring;
  distance += std::clamp((distanceTarget - distance) * kEase, -kMaxStep, kMaxStep);
  distance = std::clamp(distance, minDistance, maxDistance);

  // Narrower than the zone for edge scrolling: 80 percent of the strip's height.
  const bool inBand = std::fabs(b) < 0.4f * stripHeight;
  // Gives a place number, which may be negative or beyond pictureCount because the ring repeats.
  // floor is needed since a plain cast would turn -0.5 into place 0 instead of -1.
  auto pictureAt = [&] { return static_cast<int>(std::floor((a + scroll) / pitch)); };
  if (inBand) {
    const int n = pictureAt();
    // Keeps the unreduced place number, because Draw compares it with its own place counter.
    // Repeats of picture 0 are not highlighted.
    hoveredSlot = n % pictureCount == 0 ? kNoHoveredSlot : n;
  } else {
    hoveredSlot = kNoHoveredSlot;
  }

  float a2, b2;
  MapMouse(buttonDistance, &a2, &b2);
  const float hb = TanHalfFov() * buttonDistance;
  // Lifts decay first; a button still held is set back to full lift at the end of the method.
  for (float& lift : buttonLift) lift *= kEase;
  hoveredButton = HoveredOf(a2, b2, hb, buttonPitch, kCarouselButtons, h / w);

  if (gInput.leftButtonReleased) {
    // Uses up the release even when it hits nothing. Over the band the click belongs to a picture,
    // and only elsewhere to the buttons.
    gInput.leftButtonReleased = 0;
    if (!inBand) {
      const int p = pictureCount;
      switch (hoveredButton) {
        case 0:
          scrollTarget = pitch / 2;
          break;
        case 1: {  // previous
          // Counts from the current position. With a pitch of 10, scroll 27 goes back to 25, the
          // centre of its own place, while scroll 25 goes on to 15. From place 0 it wraps to the
          // last picture. The 0.501 gives some tolerance, as easing may stop just short of a
          // centre.
          const int k = static_cast<int>(scroll / pitch);
          if ((static_cast<float>(k) + 0.501f) * pitch >= scroll)
            scrollTarget = k == 0 ? (static_cast<float>(p) - 0.5f) * pitch
                                  : (static_cast<float>(k) - 0.5f) * pitch;
          else
            scrollTarget = (static_cast<float>(k) + 0.5f) * pitch;
          break;
        }
        case 2: {  // next
          // Counts from the target, so quick clicks add up while the strip is still moving. With a
          // pitch of 10, a target of 22 becomes 25 and 25 becomes 35; the last picture is followed
          // by the first.
          const int k = static_cast<int>(scrollTarget / pitch);
          if (scrollTarget < (static_cast<float>(k) + 0.499f) * pitch)
            scrollTarget = (static_cast<float>(k) + 0.5f) * pitch;
          else if (k < p - 1)
            scrollTarget = (static_cast<float>(k) + 1.5f) * pitch;
          else
            scrollTarget = pitch / 2;
          break;
        }
        case 5:
          PostClose();
          break;
        default:
          break;
      }
    } else {
      // Reduced to a picture index; the remainder of a negative place is negative and needs one
      // more count.
      int n = pictureAt() % pictureCount;
      if (n < 0) n += pictureCount;
      if (houseNumber) *houseNumber = n;
      // Picture 0 is reported as well, but without a fade.
      if (n != 0) StartCrossFade();
    }
  }
  if (gInput.leftButtonDown && hoveredButton >= 0) {
    buttonLift[static_cast<size_t>(hoveredButton)] = kLiftHeld;
    // Buttons 3 and 4 work for as long as they are held, moving the target within its limits; the
    // distance eases after it on later frames.
    if (hoveredButton == 3) distanceTarget = std::max(distanceTarget - e, minDistance);
    if (hoveredButton == 4) distanceTarget = std::min(distanceTarget + e, maxDistance);
  }
}

// Fills a slot with the picture of place n, wrapped into the ring: with five pictures, place -1
// shows picture 4. A slot whose surface could not be created is skipped.
void PictureCarousel::LoadSlot(int slot, int n) {
  if (slot < 0 || slot >= slotCount || pictureCount <= 0) return;
  plat::Surface* s = slotTextures[static_cast<size_t>(slot)];
  if (!s) return;
  int k = n % pictureCount;
  if (k < 0) k += pictureCount;
  // A missing picture leaves the slot blank, not showing the one before.
  s->ColorFill(nullptr, 0);
  if (static_cast<size_t>(k) < pictureFiles.size())
    LoadBitmapToSurface(pictureFiles[static_cast<size_t>(k)].c_str(), s);
}

// All buttons share one index list. The vertex pointer is advanced to the button's own block, so
// the indices count from that block's start.
void PictureCarousel::DrawButton(plat::Device3D& d, const Matrix4& plane, int block, float x,
                                 float y, float z, bool hovered, float hoveredBlue) {
  plat::D3DMATERIAL m = material;
  if (hovered) m.emissive.b = hoveredBlue;
  LoadSharedMaterial(d, m);
  d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, Then(MakeTranslation(x, y, z), plane));
  d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX,
                         buttonVertices.data() + static_cast<size_t>(block) * buttonVertexCount,
                         static_cast<uint32_t>(buttonVertexCount), buttonIndices.data(),
                         static_cast<uint32_t>(buttonIndexCount));
}

void PictureCarousel::Draw(plat::Device3D* device, int* houseNumber) {
  if (!device || pictureCount <= 0 || slotCount <= 0) return;
  plat::Device3D& d = *device;
  // Update maps the mouse with this size, so it has to be fetched first.
  TakeViewSize();
  // Only the carousel's own lights: the sun or a lamp would wash the
  // pictures out to white, and the hovered one's tint with them.
  PanelLighting lighting(d);
  LightFromCamera(1.0f, 0.9f, 0.8f);
  Update(gFrameTimer.deltaSeconds, houseNumber);
  // Computed after Update, which may have changed scroll and distance. The visible places run from
  // first up to but not including end: pitch 10, scroll 5 and a half width of 12 give -1, 0 and 1.
  const float hw = TanHalfFov() * distance;
  const int first = static_cast<int>(std::floor((scroll - hw) / pitch));
  const int end = static_cast<int>((scroll + hw) / pitch) + 1;

  // Created on the first draw, and tried again on later draws while slot 0 has no surface.
  // slotSurfaces owns the textures and slotTextures holds plain pointers to them, so both must be
  // reordered together.
  if (!slotTextures[0]) {
    for (int s = 0; s < slotCount; ++s) {
      std::unique_ptr<plat::Surface> surface;
      if (plat::Failed(CreateBlankTexture(&surface, static_cast<uint32_t>(textureSize), 0, 0)))
        surface.reset();
      slotTextures[static_cast<size_t>(s)] = surface.get();
      slotSurfaces[static_cast<size_t>(s)] = std::move(surface);
      LoadSlot(s, firstPicture + s);
    }
  }
  // The slots follow the visible places: a ring that wrapped moves the
  // window by whole rings, a scroll moves it slot by slot.
  if (firstPicture - first > slotCount) firstPicture -= pictureCount;
  // Places a whole ring apart show the same picture, so shifting the window by pictureCount needs
  // no reloading. With 50 pictures and 8 slots, a window at -2 and an end of 51 moves to 48.
  if (end - firstPicture > 2 * slotCount) firstPicture += pictureCount;
  auto rotate = [&](int by) {  // positive: slots move up by that many places
    // A jump longer than the window reloads each slot once. The result is the number of slots that
    // now hold outdated pictures.
    const int n = std::min(std::abs(by), slotCount);
    if (by > 0) {
      std::rotate(slotSurfaces.rbegin(), slotSurfaces.rbegin() + n, slotSurfaces.rend());
      std::rotate(slotTextures.rbegin(), slotTextures.rbegin() + n, slotTextures.rend());
    } else {
      std::rotate(slotSurfaces.begin(), slotSurfaces.begin() + n, slotSurfaces.end());
      std::rotate(slotTextures.begin(), slotTextures.begin() + n, slotTextures.end());
    }
    return n;
  };
  if (first < firstPicture) {
    const int n = rotate(firstPicture - first);
    firstPicture = first;
    for (int s = 0; s < n; ++s) LoadSlot(s, firstPicture + s);
  } else if (firstPicture + slotCount < end) {
    // Slots that left at the low end are reused at the high end. With 8 slots from place 0 and an
    // end of 10, the window moves to 2 and only slots 6 and 7 are loaded.
    const int n = rotate(-(end - firstPicture - slotCount));
    firstPicture = end - slotCount;
    for (int s = slotCount - n; s < slotCount; ++s) LoadSlot(s, firstPicture + s);
  }

  OverlayStates states(d);
  Matrix4 plane;
  SetWorldFacingCamera(distance, &d, &plane);
  for (int i = first; i < end; ++i) {
    plat::D3DMATERIAL m = material;
    if (i == hoveredSlot) m.emissive.b = 0.5f;
    LoadSharedMaterial(d, m);
    // A place outside the window is drawn without a texture rather than reading past the array.
    const int slot = i - firstPicture;
    d.SetTexture(0, slot >= 0 && slot < slotCount ? slotTextures[static_cast<size_t>(slot)] : nullptr);
    const float x = (static_cast<float>(i) + 0.5f) * pitch - scroll;
    d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, Then(MakeTranslation(x, 0, 0), plane));
    d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, pictureVertices.data(),
                           static_cast<uint32_t>(pictureVertexCount), pictureIndices.data(),
                           static_cast<uint32_t>(pictureIndexCount));
  }
  d.SetTexture(0, buttonTexture);
  const float hb = TanHalfFov() * buttonDistance;
  const float ratio = static_cast<float>(viewHeight) / static_cast<float>(std::max(viewWidth, 1));
  // Centres the buttons in the cells HoveredOf tests; the 5.5 fits a row of six. The plane lies at
  // distance, so the z offset brings them to buttonDistance, plus the lift.
  for (int j = 0; j < kCarouselButtons; ++j)
    DrawButton(d, plane, j, hb - 5.5f * buttonPitch + static_cast<float>(j) * buttonPitch,
               buttonPitch / 2 - hb * ratio,
               buttonDistance - distance + buttonLift[static_cast<size_t>(j)], j == hoveredButton,
               0.5f);
}

// Draws the short button row and handles its input. Both pointers may be null, in which case their
// buttons change nothing.
void PictureCarousel::DrawSmall(plat::Device3D* device, float* eyeHeight, int* mapFlag) {
  if (!device) return;
  plat::Device3D& d = *device;
  TakeViewSize();
  PanelLighting lighting(d);
  LightFromCamera(1.0f, 0.99f, 0.6f);
  const float w = static_cast<float>(std::max(viewWidth, 1)), h = static_cast<float>(viewHeight);
  float a, b;
  MapMouse(buttonDistance, &a, &b);
  const float hb = TanHalfFov() * buttonDistance;
  for (float& lift : smallButtonLift) lift *= kEase;
  const int hovered = HoveredOf(a, b, hb, buttonPitch, kSmallButtons, h / w);
  // Unlike Update, it uses up the release only when a button was hit, leaving other clicks to
  // whoever reads the input next.
  if (gInput.leftButtonReleased && hovered >= 0) {
    gInput.leftButtonReleased = 0;
    if (hovered == 2 && mapFlag) *mapFlag = !*mapFlag;
    if (hovered == 3) {
      StartCrossFade();
      PostClose();
    }
  }
  if (gInput.leftButtonDown && hovered >= 0) {
    smallButtonLift[static_cast<size_t>(hovered)] = kLiftHeld;
    // Half a unit per second while held: a 0.02 s frame moves the eye by 0.01. The height is kept
    // from 0.1 to 1.8.
    const float step = gFrameTimer.deltaSeconds * 0.5f;
    if (eyeHeight && hovered == 1) *eyeHeight = std::max(*eyeHeight - step, 0.1f);
    if (eyeHeight && hovered == 0) *eyeHeight = std::min(*eyeHeight + step, 1.8f);
  }
  LoadSharedMaterial(d, material);
  d.SetTexture(0, buttonTexture);
  OverlayStates states(d);
  Matrix4 plane;
  SetWorldFacingCamera(distance, &d, &plane);
  // The vertex blocks of this row follow those of the carousel's buttons. Hovering removes the
  // material's blue glow here, where the carousel sets it to 0.5.
  for (int i = 0; i < kSmallButtons; ++i)
    DrawButton(d, plane, kCarouselButtons + i,
               hb - 3.5f * buttonPitch + static_cast<float>(i) * buttonPitch,
               buttonPitch / 2 - hb * h / w,
               buttonDistance - distance + smallButtonLift[static_cast<size_t>(i)], i == hovered,
               0.0f);
}
