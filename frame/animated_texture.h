#pragma once
// A strip of 64 animation frames cut from "anim.bmp" (an 8 x 8 grid): one
// quad 1 wide and 2 high standing on its base, with the texture coordinates
// of every frame, drawn through its own material.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "frame/bitmap_texture.h"
#include "frame/material_handle.h"
#include "platform/gfx/device.h"

class AnimatedTexture {
 public:
  static constexpr int kColumns = 8, kRows = 8;
  static constexpr int kFrameCount = kColumns * kRows;
  static constexpr int kFrameTimeCount = 8;

  AnimatedTexture() = default;
  virtual ~AnimatedTexture();
  AnimatedTexture(const AnimatedTexture&) = delete;
  AnimatedTexture& operator=(const AnimatedTexture&) = delete;

  // The frames, indices and times, and the material with the sheet's
  // texture (Load). 0; a missing sheet leaves the material untextured.
  plat::HResult Build(plat::Device3D* device);
  // The sheet with its alpha key, the first texel its colour key, bound to
  // the material. 1 when the sheet became the texture, else 0.
  int Load(plat::Device3D* device);
  // The four vertices of frame f (0..63; others wrap).
  const plat::D3DVERTEX* Frame(int f) const {
    return frameVertices.data() + 4 * (((f % kFrameCount) + kFrameCount) % kFrameCount);
  }

  std::vector<plat::D3DVERTEX> frameVertices;  // 4 per frame, frame = row * 8 + column
  std::array<uint16_t, 6> quadIndices{};
  int32_t frame = 0;
  int32_t frameSize = 32;  // texels of a frame on the 256-texel sheet
  int32_t frameCount = kFrameCount;
  int32_t rows = kRows, columns = kColumns;
  std::unique_ptr<float[]> frameTimes;  // kFrameTimeCount seconds
  plat::Surface* keyedSurface = nullptr;  // the sheet's surface carrying the colour key
  BitmapTexture bitmap;
  MaterialHandle material;
};

extern std::unique_ptr<AnimatedTexture> gAnimatedTexture;
