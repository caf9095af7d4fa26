#pragma once
// Smoke trails and the afterburner flame. A trail is a ribbon of
// cross-sections, newest first, that a flying unit feeds with its exhaust
// point every update; the trail widens and fades with age and shrinks from
// its tail once points stop. TrailEffects owns a fixed pool of 60 trails,
// the index list they share and the flame fan. Nothing is allocated after
// Init. Window thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "frame/matrix.h"
#include "platform/gfx/device.h"

// Position, colour (ARGB) and one texture pair.
struct TrailVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
constexpr uint32_t kTrailVertexFormat = plat::D3DFVF_XYZ | plat::D3DFVF_DIFFUSE | plat::D3DFVF_TEX1;
static_assert(sizeof(TrailVertex) == 24);

class TrailEmitter {
 public:
  static constexpr int kVerticesPerSection = 4;

  // A trail of 5 x length cross-sections that live 1000 x length ms.
  explicit TrailEmitter(int32_t trailLength);
  virtual ~TrailEmitter() = default;

  // The exhaust point in world space at the frame clock's time.
  void AddPoint(float x, float y, float z);
  // Ages, widens and draws the trail at now (ms); 1 when it just ran out.
  int Draw(plat::Device3D* device, uint32_t now);
  // The sections as an eye at `eye` sees them, written to `out` (room for
  // `room` sections): each one's alpha times the eye's fade, and extra
  // sections along a long piece that runs through the fade zone so that
  // the fade shows along it. The number of sections written.
  int SectionsAsSeen(const Vector3& eye, TrailVertex* out, int room) const;

  TrailVertex* Section(int k) { return &sections[static_cast<size_t>(k) * kVerticesPerSection]; }
  const TrailVertex* Section(int k) const {
    return &sections[static_cast<size_t>(k) * kVerticesPerSection];
  }

  int32_t red = 230, green = 230, blue = 230;
  std::vector<int32_t> sectionTimes;  // ms each section was last set; 0 is the newest
  int32_t sectionCount = 0;
  int32_t index = 0;  // place in the active list: its parity picks the widening
  int32_t capacity = 0;
  int32_t lifetime = 0;  // ms
  std::vector<TrailVertex> sections;  // capacity x 4
  Vector3 lastDirection{};
  float lastDirectionLength = 0.1f;
  Vector3 sectionStart{};
  Vector3 lastPoint{};

 private:
  void AddPointAt(const Vector3& p, uint32_t now);
};

// A trail is see-through within kEyeFadeNear of the eye and fully shown
// from kEyeFadeFar on: the camera often flies in the wake, where a ribbon
// passing beside the eye would spread across the picture. Inside that
// zone a piece is drawn in steps of at most kEyeFadeStep, using at most
// kEyeFadeExtraSections extra sections a trail. A section grown wide with
// age fades the same way by its size as seen: gone nearer than
// kEyeFadeNearWidths of its half widths, whole from kEyeFadeFarWidths on.
constexpr float kEyeFadeNear = 15.0f, kEyeFadeFar = 90.0f, kEyeFadeStep = 15.0f;
constexpr float kEyeFadeNearWidths = 3.0f, kEyeFadeFarWidths = 10.0f;
constexpr int kEyeFadeExtraSections = 64;

class TrailEffects {
 public:
  static constexpr int kPoolSize = 60;
  static constexpr int kFanVertices = 17;
  static constexpr int kFanIndices = 48;

  TrailEffects() = default;
  virtual ~TrailEffects() = default;
  TrailEffects(const TrailEffects&) = delete;
  TrailEffects& operator=(const TrailEffects&) = delete;

  // 60 trails of that length (2 to 100), their index list, the flame fan
  // and the two textures.
  void Init(int32_t trailLength);
  // The next free trail, or null once all 60 are given out (for good).
  TrailEmitter* AcquireEmitter();
  // Every trail given out, at now (ms).
  void Draw(plat::Device3D* device, uint32_t now);
  // The flame cone of that length on the caller's world matrix.
  void DrawFlame(plat::Device3D* device, float length);

  TrailEmitter* active[kPoolSize] = {};
  TrailEmitter* freeList[kPoolSize] = {};
  int32_t activeCount = 0;
  int32_t freeCount = 0;
  int32_t poolSize = kPoolSize;
  plat::Surface** fireTexture = nullptr;
  plat::Surface** smokeTexture = nullptr;
  int32_t fanTriangles = 16;
  uint16_t fanIndices[kFanIndices] = {};
  TrailVertex fanVertices[kFanVertices] = {};
  // Where each trail's sections as seen are put for its draw: room for
  // capacity + kEyeFadeExtraSections sections.
  std::vector<TrailVertex> seenVertices;

 private:
  std::vector<std::unique_ptr<TrailEmitter>> emitters_;
};

extern TrailEffects* gTrails;
// 24 indices per pair of neighbouring sections drawn, shared by every
// trail: for capacity + kEyeFadeExtraSections sections.
extern std::vector<uint16_t> gTrailIndices;
