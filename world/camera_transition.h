#pragma once
// Transitions that hide a camera change: a black fade, where a dark disc
// closes over the view and the camera jumps at the darkest moment, and a
// cross-fade, where the last frame of the old view is captured and fades
// out over the new one.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/surface.h"

constexpr int32_t kTransitionBlackFade = 1;
constexpr int32_t kTransitionCrossFade = 2;
constexpr int kFadeRingCount = 15;
constexpr int kFadeSegmentCount = 32;
constexpr int kFadeVertexCount = 1 + kFadeRingCount * kFadeSegmentCount;                    // 481
constexpr int kFadeIndexCount = 3 * kFadeSegmentCount + (kFadeRingCount - 1) * 6 * kFadeSegmentCount;  // 2784
constexpr int kCaptureSize = 256;

// Position and colour, drawn unlit.
struct FadeVertex {
  float x, y, z;
  uint32_t colour;
};
static_assert(sizeof(FadeVertex) == 16);
constexpr uint32_t kFadeVertexFormat = plat::D3DFVF_XYZ | plat::D3DFVF_DIFFUSE;

class CameraTransition {
 public:
  // Builds the disc for the field of view of the moment, the material and
  // the capture surfaces (none when the device has no texture template).
  CameraTransition();
  virtual ~CameraTransition() = default;
  CameraTransition(const CameraTransition&) = delete;
  CameraTransition& operator=(const CameraTransition&) = delete;

  // Starts or extends a transition of the kind; ignored below 4 ms.
  void Start(int kind, int ms);
  // The pose Begin applies: Camera::SetPose's six values in its order.
  void SetNextPose(float x, float y, float z, float pitch, float yaw, float roll);
  // Counts down by the frame time and draws what the settings allow;
  // returns the draw's result, or the kinds.
  int Render(plat::Device3D* device, int ms);
  // After a frame rendered while a camera change was asked for: captures
  // the frame for a cross-fade and applies the pending pose. Returns 0.
  int Begin();
  int DrawFadeDisc(plat::Device3D* device);
  int DrawCrossFade(plat::Device3D* device);
  // 1 when there is nothing to capture into or from, else 0.
  int CaptureFrame();

  // The disc's alphas, inner (centre) and outer (rim), for the remaining time.
  void FadeAlphas(float* inner, float* outer) const;

  int32_t vertexCount = kFadeVertexCount;
  int32_t indexCount = kFadeIndexCount;
  int32_t segmentCount = kFadeSegmentCount;
  int32_t ringCount = kFadeRingCount;
  std::vector<FadeVertex> vertices;
  std::vector<uint16_t> indices;
  int32_t remainingMs = 0;
  int32_t threeQuarterMs = 0;
  int32_t halfMs = 0;
  int32_t quarterMs = 0;
  int32_t durationMs = 0;
  int32_t kinds = 0;
  int32_t changeApplied = 0;
  int32_t restartPending = 0;
  bool poseSet = false;  // a pose was stored since the last one was applied
  float pendingPose[6] = {};
  std::unique_ptr<plat::Surface> captureTextureSurface;
  plat::Surface* captureTexture = nullptr;
  std::unique_ptr<plat::Surface> captureSurface;
  int32_t formatsDiffer = 0;
  plat::D3DMATERIAL material{};
};

extern CameraTransition* gTransition;
// Scene start-up (once the device exists) and teardown.
void MakeCameraTransition();
void DeleteCameraTransition();
// The idle step's call after a frame rendered while gCameraChangePending is set.
void BeginPendingCameraChange();
