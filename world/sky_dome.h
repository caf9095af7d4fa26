#pragma once
// The sky around the camera and the hour's lights: a lit hemisphere that
// follows the eye and fogs towards the horizon, the skirt between the
// terrain's outer ring and the dome's rim, the sun's disc and its additive
// halo, and the sun, fill and overall light levels of the time of day.
#include <array>
#include <cstdint>

#include "frame/matrix.h"
#include "platform/gfx/device.h"

// Dome and skirt record: position, normal, diffuse colour, one coordinate pair.
struct SkyVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t diffuse;
  float tu, tv;
};
static_assert(sizeof(SkyVertex) == 36);
constexpr uint32_t kSkyVertexFormat =
    plat::D3DFVF_XYZ | plat::D3DFVF_NORMAL | plat::D3DFVF_DIFFUSE | plat::D3DFVF_TEX1;

// Sun record: position and colour, drawn unlit.
struct SunVertex {
  float x, y, z;
  uint32_t diffuse;
};
static_assert(sizeof(SunVertex) == 16);
constexpr uint32_t kSunVertexFormat = plat::D3DFVF_XYZ | plat::D3DFVF_DIFFUSE;

constexpr int kDomeVertexCount = 241;
constexpr int kDomeIndexCount = 1392;
constexpr int kSkirtVertexCount = 44;
constexpr int kSkirtIndexCount = 132;
constexpr int kSkirtInnerPoints = 28;  // the terrain's border points
constexpr int kSunDiscVertexCount = 33;
constexpr int kSunHaloVertexCount = 65;
constexpr int kSunDiscIndexCount = 96;
constexpr int kSunHaloIndexCount = 288;
constexpr int kSunHaloFirst = kSunDiscVertexCount;                        // 33
constexpr int kSunRingCopyFirst = kSunHaloFirst + kSunHaloVertexCount;    // 98
constexpr int kSunVertexCount = kSunRingCopyFirst + kSunHaloVertexCount - 1;  // 162

constexpr float kDomeRadius = 600000.0f;
constexpr float kSunDistance = 400000.0f;
constexpr float kSunScale = 20.57f;
// Fog pair of the rare evening-pink sky (one run in 128).
constexpr uint32_t kRareSceneFog = 0xFFE898B6;
constexpr uint32_t kRareDomeFog = 0xFFFCACC0;

class SkyDome {
 public:
  SkyDome();
  virtual ~SkyDome() = default;
  SkyDome(const SkyDome&) = delete;
  SkyDome& operator=(const SkyDome&) = delete;

  // Geometry, colours and lights for the hour (0..24); the scene passes 8.
  void Build(float hour);
  // The dome, then the sun disc.
  void Render(plat::Device3D* device);
  // Light level, sun light and fill light from the day fraction, applied to
  // the shared light slots.
  void UpdateTimeOfDay();
  // The sun's rays, longer as the camera looks towards the sun.
  void RenderSunHalo(plat::Device3D* device);
  // The skirt with the caller's 28 points (relative to the eye horizontally)
  // as its inner edge.
  void DrawFan(plat::Device3D* device, const Vector3* points);

  // The sun's angle above the +x horizon: 0 at six, pi/2 at noon.
  float SunAngle() const;

  std::array<SkyVertex, kDomeVertexCount> domeVertices{};
  std::array<SkyVertex, kSkirtVertexCount> skirtVertices{};
  std::array<uint16_t, kDomeIndexCount> domeIndices{};
  std::array<uint16_t, kSkirtIndexCount> skirtIndices{};
  int32_t domeVertexCount = 0;
  int32_t domeIndexCount = 0;
  int32_t skirtVertexCount = 0;
  int32_t skirtIndexCount = 0;
  plat::D3DMATERIAL material{};
  float lightLevel = 0.0f;
  float sunStrength = 0.0f;
  float fillLevel = 0.0f;
  float lightColour[3] = {};
  float dayFraction = 0.0f;
  float drift[2] = {};
  uint32_t sceneFogColour = 0;
  uint32_t domeFogColour = 0;
  float fogEnd = 0.0f;
  float fogStartLimit = 0.0f;
  std::array<SunVertex, kSunVertexCount> sunVertices{};
  std::array<uint16_t, kSunDiscIndexCount + kSunHaloIndexCount> sunIndices{};
  int32_t sunDiscVertexCount = 0;
  int32_t sunHaloVertexCount = 0;
  int32_t sunDiscIndexCount = 0;
  int32_t sunHaloIndexCount = 0;

 private:
  void BuildDome(int ringOffset);
  void BuildSkirt();
  void BuildSun();
};

// The scene's one sky; null outside a scene.
extern SkyDome* gSky;
// Scene start-up and teardown: makes the sky for eight o'clock and hands its
// skirt to the terrain engine; deletes it again.
void MakeSkyDome();
void DeleteSkyDome();
