#pragma once
// Billboard effects: animated frame sets (explosions, fire, smoke) read from
// the numbered folders below "exp", drawn as camera-facing quads or as
// small fans with additive blending; a pool of five one-shot effects the
// units and projectiles start; and the looping frame draws the units make
// with their own world matrix. Window thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "frame/bitmap_texture.h"
#include "platform/gfx/device.h"

struct SpriteVertex {
  float x, y, z, nx, ny, nz, u, v;
};
constexpr uint32_t kSpriteVertexFormat =
    plat::D3DFVF_XYZ | plat::D3DFVF_NORMAL | plat::D3DFVF_TEX1;

struct SpriteSet {
  int32_t frameCount = 0;
  std::unique_ptr<BitmapTexture[]> frames;
  std::vector<plat::Surface*> frameTextures;  // null for a frame that did not load
  std::vector<float> frameDurations;          // entry 0 is the one used
};

struct SpriteEffect {
  int32_t set = 0;
  float age = 0.0f;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The frame sets: folder below "exp", file prefix, frame count, quad half
// size and lift above a spawn point.
struct SpriteSetDefinition {
  const char* folder;
  const char* prefix;
  int32_t frameCount;
  float size;
  float lift;
};
constexpr int kSpriteSetCount = 8;
extern const SpriteSetDefinition kSpriteSets[kSpriteSetCount];

class SpriteEffects {
 public:
  static constexpr int kPoolSize = 5;
  static constexpr float kFrameDuration = 0.1f;

  SpriteEffects();
  virtual ~SpriteEffects() = default;
  SpriteEffects(const SpriteEffects&) = delete;
  SpriteEffects& operator=(const SpriteEffects&) = delete;

  // Builds the pool and the geometry and loads the frame sets from the
  // current folder's "exp"; the current folder is the same afterwards.
  void Init(plat::Device3D* device);
  // A one-shot effect of a set at a point; ignored with the pool spent or
  // an unknown set.
  void Spawn(int set, float x, float y, float z);
  // Ages the live effects by dt seconds and draws them.
  void UpdateAndDraw(plat::Device3D* device, float dt);
  // The looping frame of a set at time seconds, on the caller's world matrix.
  void DrawFrame(plat::Device3D* device, int set, float time);
  // The set's fan with a frame of set 1, on the caller's world matrix.
  void DrawFan(plat::Device3D* device, int set, float time);

  int32_t setCount = 0;
  std::vector<SpriteSet> sets;
  SpriteEffect* live[kPoolSize] = {};
  SpriteEffect* freeList[kPoolSize] = {};
  int32_t freeTop = 0;
  int32_t liveCount = 0;
  int32_t poolSize = kPoolSize;
  std::vector<std::array<SpriteVertex, 4>> setQuads;
  std::vector<std::array<SpriteVertex, 5>> setFans;
  uint16_t fanIndices[18] = {};
  std::vector<float> setSizes;
  std::vector<float> setLift;
  plat::D3DMATERIAL material{};

  // The texture of frame k of a set, or null (unknown set or frame, or a
  // frame that did not load).
  plat::Surface* FrameTexture(int set, int k) const;

 private:
  void SetAlpha(plat::Device3D* device, float alpha);
  void RestoreFog(plat::Device3D* device);

  SpriteEffect records_[kPoolSize];
};

extern SpriteEffects* gSpriteEffects;

// The frame of a looping animation of n frames at time seconds: negative
// frames count back from the end, later ones wrap.
int LoopFrame(float time, float duration, int n);
