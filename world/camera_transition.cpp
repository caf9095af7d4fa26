// Black fades and cross-fades over camera changes.
#include "world/camera_transition.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "frame/device_objects.h"
#include "frame/panel_geometry.h"
#include "frame/render_framework.h"
#include "frame/settings_store.h"
#include "frame/shell.h"
#include "frame/texture_registry.h"
#include "world/camera.h"
#include "world/scene_world.h"

CameraTransition* gTransition = nullptr;

namespace {

constexpr float kAngleStep = 0.19625f;  // round the disc (a little short of 2 pi / 32)

uint32_t OptionFlags() { return gSettings ? gSettings->optionFlags : 0; }

// Width and height of the frame being drawn.
void FrameSize(float* width, float* height) {
  // The framework's render rectangle wins when it can be read and has a width; otherwise the back
  // buffer's size stands in.
  plat::Rect r{};
  if (gFramework && plat::Succeeded(gFramework->GetRenderRect(&r)) && r.Width() > 0) {
    *width = static_cast<float>(r.Width());
    *height = static_cast<float>(r.Height());
    return;
  }
  *width = static_cast<float>(gBackBufferWidth);
  *height = static_cast<float>(gBackBufferHeight);
}

// A channel of a pixel widened to 0..255 through its mask.
uint32_t Widen(uint32_t pixel, uint32_t mask) {
  // A format without this channel reads as full, which makes a pixel without alpha opaque.
  if (!mask) return 255;
  const int shift = std::countr_zero(mask);
  const uint32_t max = mask >> shift;
  // Scales by the channel's own maximum: 16 in a five-bit channel becomes 16 * 255 / 31 = 131.
  return ((pixel & mask) >> shift) * 255u / max;
}
uint32_t Narrow(uint32_t value, uint32_t mask) {
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  const uint32_t max = mask >> shift;
  // Adding 127 rounds to the nearest step, so 131 goes back to 16 in five bits, where Widen cut
  // the fraction off. The shift binds tighter than the &, so the value is moved into place first
  // and then masked.
  return ((value * max + 127u) / 255u) << shift & mask;
}

// The block copy between surfaces of different pixel formats: each pixel
// widened to eight bits a channel and narrowed into the target's masks.
bool CopyConverting(plat::Surface& from, plat::Surface& to) {
  const plat::PixelFormat sf = from.Format(), tf = to.Format();
  const uint32_t sb = plat::BytesPerPixel(from.Layout()), tb = plat::BytesPerPixel(to.Layout());
  // Pixels pass through a 32-bit word, so layouts of zero or more than four bytes are refused
  // before anything is locked.
  if (!sb || !tb || sb > 4 || tb > 4) return false;
  plat::LockedRect s, t;
  if (plat::Failed(from.Lock(nullptr, &s))) return false;
  if (plat::Failed(to.Lock(nullptr, &t))) {
    // The source is already locked here and has to be released before giving up.
    from.Unlock();
    return false;
  }
  // Copies the area both surfaces share, without scaling.
  const uint32_t w = std::min(from.Width(), to.Width()), h = std::min(from.Height(), to.Height());
  for (uint32_t y = 0; y < h; ++y) {
    // Rows are found through the pitch, which may be larger than the width in bytes.
    const uint8_t* sp = s.bits + static_cast<size_t>(y) * s.pitch;
    uint8_t* tp = t.bits + static_cast<size_t>(y) * t.pitch;
    for (uint32_t x = 0; x < w; ++x, sp += sb, tp += tb) {
      uint32_t v = 0;
      // Copies just the pixel's own bytes into a cleared word; on a little-endian machine they
      // land in the low bits, where the masks expect them.
      std::memcpy(&v, sp, sb);
      const uint32_t out = Narrow(Widen(v, sf.rMask), tf.rMask) | Narrow(Widen(v, sf.gMask), tf.gMask) |
                           Narrow(Widen(v, sf.bMask), tf.bMask) | Narrow(sf.aMask ? Widen(v, sf.aMask) : 255u, tf.aMask);
      std::memcpy(tp, &out, tb);
    }
  }
  to.Unlock();
  from.Unlock();
  return true;
}

}  // namespace

// Builds the fade disc once, then the surfaces a cross-fade needs. The disc's size is fixed from
// gFieldOfView at this moment, and the capture surface from the back buffer's format, so both must
// be set up before this runs. Without a capture texture or back buffer the constructor stops early
// and the disc still works.
CameraTransition::CameraTransition() {
  // The disc, ring i of radius i / 15 of the rim's, black with alpha 15 i.
  vertices.resize(kFadeVertexCount);
  indices.resize(kFadeIndexCount);
  // One fifteenth of the rim's radius, which is 200 times the tangent of half the field of view.
  const float ringStep = std::tan(gFieldOfView * 0.5f) * 200.0f * 0.06666667f;
  vertices[0] = {0.0f, 0.0f, 0.0f, 0u};
  for (int i = 1; i <= kFadeRingCount; ++i)
    for (int j = 0; j < kFadeSegmentCount; ++j) {
      const float a = kAngleStep * static_cast<float>(j), r = ringStep * static_cast<float>(i);
      // Vertex 0 is the centre and ring i starts at 1 + kFadeSegmentCount * (i - 1). DrawFadeDisc
      // finds the rings by the same formula, so the two must change together.
      vertices[1 + kFadeSegmentCount * (i - 1) + j] = {std::cos(a) * r, std::sin(a) * r, 0.0f,
                                                        0x0F000000u * static_cast<uint32_t>(i)};
    }
  size_t n = 0;
  const auto tri = [&](int a, int b, int c) {
    indices[n++] = static_cast<uint16_t>(a);
    indices[n++] = static_cast<uint16_t>(b);
    indices[n++] = static_cast<uint16_t>(c);
  };
  // A fan of triangles joins the centre to the first ring; the call after the loop closes it from
  // the last vertex back to the first.
  for (int j = 1; j < kFadeSegmentCount; ++j) tri(0, j + 1, j);
  tri(0, 1, kFadeSegmentCount);
  // Joins each ring, starting at h, to the next one out, starting at g, with two triangles per
  // segment.
  for (int k = 0; k < kFadeRingCount - 1; ++k) {
    const int h = 1 + kFadeSegmentCount * k, g = h + kFadeSegmentCount;
    for (int j = 0; j < kFadeSegmentCount - 1; ++j) {
      tri(h + j, h + j + 1, g + j + 1);
      tri(h + j, g + j + 1, g + j);
    }
    // Closes the band from the last segment to the first. The 31 is the last place in a ring of
    // 32, so it has to follow any change of kFadeSegmentCount.
    tri(h + 31, h, g);
    tri(h + 31, g, g + 31);
  }

  material.emissive = {1.0f, 1.0f, 1.0f, 1.0f};
  material.power = 100.0f;
  material.rampSize = 16;

  if (plat::Failed(CreateBlankTexture(&captureTextureSurface, kCaptureSize, kCaptureSize, 0)) ||
      !captureTextureSurface) {
    captureTextureSurface.reset();
    return;  // no capture will be possible
  }
  captureTexture = captureTextureSurface.get();
  plat::Surface* back = gFramework ? gFramework->backBuffer.get() : nullptr;
  if (!back) return;
  plat::SurfaceDesc desc;
  desc.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
  desc.width = kCaptureSize;
  desc.height = kCaptureSize;
  // Takes the back buffer's format so that the copy in CaptureFrame needs no conversion;
  // CopyConverting does that afterwards.
  desc.pixelFormat = back->Format();
  desc.caps = plat::DDSCAPS_OFFSCREENPLAIN;
  if (plat::Failed(plat::Surface::Create(desc, &captureSurface))) captureSurface.reset();
  const plat::PixelFormat t = captureTextureSurface->Format(), b = back->Format();
  // 0 when all four channel masks agree, which lets CaptureFrame copy straight into the texture.
  formatsDiffer = t.rMask == b.rMask && t.gMask == b.gMask && t.bMask == b.bMask && t.aMask == b.aMask ? 0 : 1;
}

// Starts the countdown and its quarter marks: 1000 ms gives marks at 750, 500 and 250. Below 4 ms
// a quarter would be zero, so the call is ignored. Kinds add up, but a second call replaces the
// times of the first.
void CameraTransition::Start(int kind, int ms) {
  if (ms < 4) return;
  kinds |= kind;
  remainingMs = durationMs = ms;
  halfMs = ms / 2;
  quarterMs = ms / 4;
  threeQuarterMs = ms / 2 + ms / 4;
}

// Only stores the pose; the camera moves when Begin runs.
void CameraTransition::SetNextPose(float x, float y, float z, float pitch, float yaw, float roll) {
  const float pose[6] = {x, y, z, pitch, yaw, roll};
  std::copy(pose, pose + 6, pendingPose);
  poseSet = true;
}

// Counts down by the frame's ms and draws the running effect. The black fade goes first, so when
// both kinds are set and enabled the cross-fade is not drawn. A kind whose option is off draws
// nothing, and the nonzero kinds is returned.
int CameraTransition::Render(plat::Device3D* device, int ms) {
  if (kinds == 0) return 0;
  remainingMs -= ms;
  // Exactly 0 left still counts as running; the transition ends on the first frame that goes
  // below.
  if (remainingMs < 0) {
    kinds = 0;
    changeApplied = 0;
  }
  if ((kinds & kTransitionBlackFade) && (OptionFlags() & kOptionBlackfade)) return DrawFadeDisc(device);
  if ((kinds & kTransitionCrossFade) && (OptionFlags() & kOptionCrossfade)) return DrawCrossFade(device);
  return kinds;
}

// Gives the darkness, 0 to 1, at the disc's centre and rim in four equal stages: the rim darkens,
// the centre follows, the centre clears, the rim clears. With 1000 ms, k is 0.004: at 1000 left
// both are 0, at 750 the rim is 1, at 500 both are 1, at 250 the centre is back to 0, and at 0 the
// rim is too.
void CameraTransition::FadeAlphas(float* inner, float* outer) const {
  const float r = static_cast<float>(remainingMs);
  // Each stage lasts half of halfMs, hence the 2; the guard avoids dividing by zero before any
  // Start has set a time.
  const float k = 2.0f / static_cast<float>(halfMs > 0 ? halfMs : 1);
  if (remainingMs > threeQuarterMs) {
    *inner = 0.0f;
    *outer = 1.0f - k * (r - static_cast<float>(threeQuarterMs));
  } else if (remainingMs > halfMs) {
    *inner = 1.0f - k * (r - static_cast<float>(halfMs));
    *outer = 1.0f;
  } else if (remainingMs > quarterMs) {
    *inner = k * (r - static_cast<float>(quarterMs));
    *outer = 1.0f;
  } else {
    *inner = 0.0f;
    *outer = k * r;
  }
}

int CameraTransition::DrawFadeDisc(plat::Device3D* device) {
  if (remainingMs > 0) {
    // The change comes after this frame: the darkest moment.
    if (!changeApplied && remainingMs < halfMs) gCameraChangePending = -1;
    float inner = 0.0f, outer = 0.0f;
    FadeAlphas(&inner, &outer);
    // Spreads the darkness evenly from the centre to the rim, one step per ring.
    const float step = (outer - inner) / static_cast<float>(ringCount);
    const auto alpha = [](float level) {
      // Only the top byte is filled, so the colour stays black and the level becomes its alpha:
      // 0.5 gives 127.
      return static_cast<uint32_t>(std::clamp(static_cast<int>(level * 255.0f), 0, 255)) << 24;
    };
    vertices[0].colour = alpha(inner);
    for (int i = 1; i <= ringCount; ++i) {
      const uint32_t a = alpha(inner + static_cast<float>(i) * step);
      for (int j = 0; j < segmentCount; ++j) vertices[static_cast<size_t>(1 + segmentCount * (i - 1) + j)].colour = a;
    }
  }
  if (!device) return 0;
  plat::Device3D& d = *device;
  Matrix4 facing;
  SetWorldFacingCamera(26.0f, device, &facing);
  float w = 0.0f, h = 0.0f;
  FrameSize(&w, &h);
  // The small addend avoids a division by zero for a frame without width. A 640 by 480 frame gives
  // 0.75, which flattens the disc to the frame's shape.
  const float aspect = h / (w + 0.00001f);
  d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, ConcatMatrices(facing, MakeScale(0.2f, 0.2f * aspect, 0.2f)));
  // With the texture stage off the vertex colours alone decide the result, and with depth testing
  // off the disc covers the scene whatever its distance.
  d.SetTextureStageState(0, plat::D3DTSS_COLOROP, plat::D3DTOP_DISABLE);
  d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 0);
  d.SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 0);
  d.SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  const plat::HResult hr =
      d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, kFadeVertexFormat, vertices.data(),
                             static_cast<uint32_t>(vertexCount), indices.data(), static_cast<uint32_t>(indexCount));
  // Depth testing, depth writing and the colour operation are put back for later drawing; alpha
  // blending stays on.
  d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 1);
  d.SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 1);
  d.SetTextureStageState(0, plat::D3DTSS_COLOROP, plat::D3DTOP_MODULATE);
  return hr;
}

int CameraTransition::DrawCrossFade(plat::Device3D* device) {
  if (!changeApplied) {
    gCameraChangePending = -1;  // this frame is the old view: Begin captures it
    return 0;
  }
  // The first frame after Begin restarts the clock, so time spent on the change itself does not
  // shorten the fade and the old picture starts at full strength.
  if (restartPending) {
    restartPending = 0;
    remainingMs = durationMs;
  }
  if (!device) return 0;
  plat::Device3D& d = *device;
  float fw = 0.0f, fh = 0.0f;
  FrameSize(&fw, &fh);
  // A view of this angle spans 8 times the tangent of its half at distance 4, the figure given to
  // SetWorldFacingCamera below; the extra 0.004 makes the picture slightly larger than that.
  const float W = std::tan(gFieldOfView * 0.5f) * 8.004f;
  const float H = fw > 0.0f ? W * fh / fw : W;
  plat::D3DVERTEX box[24];
  uint16_t boxIndices[36];
  BuildBoxVertices(W, H, 0.8f, 1.0f, 1.0f, box, boxIndices);
  // The old picture thins out over the new view: 250 of 1000 ms left gives an alpha of 0.25.
  material.diffuse.a = durationMs > 0 ? static_cast<float>(remainingMs) / static_cast<float>(durationMs) : 0.0f;
  LoadSharedMaterial(d, material);
  Matrix4 facing;
  SetWorldFacingCamera(4.0f, device, &facing);
  d.SetTexture(0, captureTexture);
  d.SetTransform(plat::D3DTRANSFORMSTATE_WORLD, ConcatMatrices(facing, MakeTranslation(-W / 2.0f, H / 2.0f, 0.0f)));
  d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 0);
  d.SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 0);
  d.SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  const plat::HResult hr =
      d.DrawIndexedPrimitive(plat::D3DPT_TRIANGLELIST, plat::D3DFVF_VERTEX, box, 24, boxIndices, 36);
  d.SetRenderState(plat::D3DRENDERSTATE_ZENABLE, 1);
  d.SetRenderState(plat::D3DRENDERSTATE_ZWRITEENABLE, 1);
  return hr;
}

// Carries out the change that the draw methods asked for through gCameraChangePending. Setting
// changeApplied stops them from asking again during this transition.
int CameraTransition::Begin() {
  changeApplied = 1;
  restartPending = 1;
  // The capture has to come before the scene is notified and the pose set, while the back buffer
  // still holds the old view.
  if ((kinds & kTransitionCrossFade) && (OptionFlags() & kOptionCrossfade)) CaptureFrame();
  if (gSettings) gSettings->NotifyScene(-1);
  // Only a pose stored since the last change is applied: a change asked for
  // without one leaves the camera where it is.
  if (poseSet && gCamera)
    gCamera->SetPose(pendingPose[0], pendingPose[1], pendingPose[2], pendingPose[3], pendingPose[4],
                     pendingPose[5]);
  poseSet = false;
  gCameraChangePending = 0;
  return 0;
}

// Copies the back buffer into the texture that DrawCrossFade shows. A result of 1 means the
// texture or back buffer does not exist; a copy that fails still returns 0, so the result does not
// prove a fresh picture.
int CameraTransition::CaptureFrame() {
  plat::Surface* back = gFramework ? gFramework->backBuffer.get() : nullptr;
  if (!captureTextureSurface || !back) return 1;
  if (!formatsDiffer && plat::Succeeded(captureTextureSurface->Blt(nullptr, back, nullptr))) return 0;
  if (!captureSurface) return 0;
  if (plat::Failed(captureSurface->Blt(nullptr, back, nullptr))) return 0;
  // Both surfaces are created at kCaptureSize, so the shared area is the whole picture.
  CopyConverting(*captureSurface, *captureTextureSurface);
  return 0;
}

// Calling it again replaces the old transition, along with any fade in progress and any stored
// pose.
void MakeCameraTransition() {
  delete gTransition;
  gTransition = new CameraTransition;
}

void DeleteCameraTransition() {
  delete gTransition;
  gTransition = nullptr;
}

// Clears gCameraChangePending on both paths, so a request is not carried out twice.
void BeginPendingCameraChange() {
  if (gTransition)
    gTransition->Begin();
  else
    gCameraChangePending = 0;  // nothing holds a pose to apply
}
