/*
 * Prepares one textured quad per animation frame and the keyed sheet they are drawn with. Build
 * fills the arrays and then calls Load, which can also be called again by itself. The bitmap
 * member owns the surface; material.texture and keyedSurface only point to it.
 */
#include "frame/animated_texture.h"

#include "frame/texture_registry.h"

std::unique_ptr<AnimatedTexture> gAnimatedTexture;

AnimatedTexture::~AnimatedTexture() {
  // The material goes first because it still points to the surface that bitmap owns.
  material.Release();
  bitmap.set.Release();
}

plat::HResult AnimatedTexture::Build(plat::Device3D* device) {
  if (!device) return plat::E_INVALIDARG;
  quadIndices = {0, 3, 2, 0, 2, 1};
  frameVertices.assign(4 * kFrameCount, plat::D3DVERTEX{});
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const float left = col / 8.0f, right = (col + 1) / 8.0f;
      const float top = row / 8.0f, bottom = (row + 1) / 8.0f;
      // Frame 9 is row 1, column 1: vertices 36 to 39, with both texture coordinates running from
      // 0.125 to 0.25.
      plat::D3DVERTEX* v = &frameVertices[4 * (row * kColumns + col)];
      v[0] = {-0.5f, 0.0f, 0.0f, 0.7f, 0.7f, 0.0f, left, bottom};
      v[1] = {0.5f, 0.0f, 0.0f, 0.7f, 0.7f, 0.0f, right, bottom};
      v[2] = {0.5f, 2.0f, 0.0f, 0.7f, 0.7f, 0.0f, right, top};
      v[3] = {-0.5f, 2.0f, 0.0f, 0.7f, 0.7f, 0.0f, left, top};
    }
  }
  frameTimes = std::make_unique<float[]>(kFrameTimeCount);
  for (int i = 0; i < kFrameTimeCount; ++i) frameTimes[i] = 0.1f * static_cast<float>(i + 1);
  Load(device);
  return plat::kOk;
}

int AnimatedTexture::Load(plat::Device3D* device) {
  if (!device) return 0;
  if (!material.IsCreated() && plat::Failed(material.Create(device))) return 0;
  material.SetColours({1.0f, 1.0f, 1.0f, 1.0f}, {0.9f, 0.9f, 0.9f, 0.0f});
  // bitmap.Load may free the old surface, so the pointers to it are cleared beforehand.
  material.texture = nullptr;
  keyedSurface = nullptr;
  // Set before each load, because a load on a software device clears it.
  bitmap.alphaKey = 1;
  const int loaded = bitmap.Load(TextureRulesOf(*device), "anim.bmp");
  if (!loaded) return 0;
  material.texture = bitmap.set.texture;
  keyedSurface = bitmap.set.surface.get();
  // Texels of the first one's colour are left out where keying is on.
  if (const int64_t first = ReadFirstPixel(keyedSurface); first >= 0) {
    const plat::ColorKey key{static_cast<uint32_t>(first), static_cast<uint32_t>(first)};
    keyedSurface->SetColorKey(plat::DDCKEY_SRCBLT, &key);
  }
  return 1;
}
