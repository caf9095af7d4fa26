// Making the picture carousel: its pictures from the data folder, its
// sizes, the quads of the pictures and of the button atlas's icons.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frame/bitmap_texture.h"
#include "frame/device_records.h"
#include "frame/texture_registry.h"
#include "platform/sys/paths.h"
#include "roomview/picture_carousel.h"
#include "world/scene_world.h"

namespace {

// The button atlas's size in pixels.
constexpr int kAtlasWidth = kButtonIconSize * kButtonIconsPerRow;
constexpr int kAtlasHeight = kButtonIconSize * 2;
constexpr int kButtonBlocks = kCarouselButtons + kSmallButtons;

// A quad of half sizes hx, hy facing the camera (clockwise as it sees it)
// with the texture rectangle u0..u1, v0..v1.
void AddQuad(std::vector<plat::D3DVERTEX>& v, float hx, float hy, float u0, float v0, float u1,
             float v1) {
  v.push_back({-hx, hy, 0, 0, 0, -1, u0, v0});
  v.push_back({hx, hy, 0, 0, 0, -1, u1, v0});
  v.push_back({hx, -hy, 0, 0, 0, -1, u1, v1});
  v.push_back({-hx, -hy, 0, 0, 0, -1, u0, v1});
}

}  // namespace

void PictureCarousel::BuildGeometry() {
  ringLength = static_cast<float>(pictureCount) * pitch;
  pictureVertices.clear();
  AddQuad(pictureVertices, pitch * 0.45f, stripHeight * 0.45f, 0, 0, 1, 1);
  pictureIndices = {0, 1, 2, 0, 2, 3};
  pictureVertexCount = 4;
  pictureIndexCount = 6;
  // Icon k of the atlas on button block k: the carousel's six, then the
  // small row's four.
  buttonVertices.clear();
  const float half = buttonPitch * 0.45f;
  for (int k = 0; k < kButtonBlocks; ++k) {
    const float u0 = static_cast<float>(k % kButtonIconsPerRow * kButtonIconSize) / kAtlasWidth;
    const float v0 = static_cast<float>(k / kButtonIconsPerRow * kButtonIconSize) / kAtlasHeight;
    AddQuad(buttonVertices, half, half, u0, v0,
            u0 + static_cast<float>(kButtonIconSize) / kAtlasWidth,
            v0 + static_cast<float>(kButtonIconSize) / kAtlasHeight);
  }
  buttonIndices = {0, 1, 2, 0, 2, 3};
  buttonVertexCount = 4;
  buttonIndexCount = 6;
}

std::unique_ptr<PictureCarousel> MakePictureCarousel() {
  auto c = std::make_unique<PictureCarousel>();
  for (int n = 0; n < kCarouselMaxPictures; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, kCarouselPictureFormat, n);
    if (!plat::FileExists(name)) break;
    c->pictureFiles.push_back(name);
  }
  if (c->pictureFiles.empty()) return nullptr;
  c->pictureCount = static_cast<int32_t>(c->pictureFiles.size());
  // Enough slots for the widest view, at the largest distance.
  const float places = 2.0f * std::tan(gFieldOfView / 2.0f) * c->maxDistance / c->pitch + 2.0f;
  c->slotCount = std::clamp(static_cast<int>(std::ceil(places)), 2, kCarouselMaxPictures);
  c->slotTextures.assign(static_cast<size_t>(c->slotCount), nullptr);
  c->slotSurfaces.resize(static_cast<size_t>(c->slotCount));
  c->scroll = c->scrollTarget = c->pitch / 2;  // picture 0 in the middle
  MakeColourMaterial(c->material, 1.0f, 1.0f, 1.0f);
  c->material.emissive = {0.35f, 0.35f, 0.35f, 1.0f};
  c->BuildGeometry();
  if (plat::Succeeded(CreateBlankTexture(&c->buttonSurface, kAtlasWidth, kAtlasHeight, 0)) &&
      c->buttonSurface) {
    c->buttonSurface->ColorFill(nullptr, 0);
    LoadBitmapToSurface(kCarouselButtonFile, c->buttonSurface.get());
    c->buttonTexture = c->buttonSurface.get();
  }
  return c;
}

PictureCarousel* HouseCarousel() {
  // Made once, the first time a house frame needs it.
  static bool tried = false;
  if (!gPictureCarousel && !tried) {
    tried = true;
    gPictureCarousel = MakePictureCarousel();
  }
  return gPictureCarousel.get();
}
