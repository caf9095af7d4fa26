/*
 * Supplies the globals that lit tiles build from and clears them again. SetUp installs an empty
 * tactical map and the height scale; a case adds the texture template with LoadTemplate and the
 * map's picture with MakePicture, builds its tiles, then reads them back through Texels.
 */
#pragma once
// A height grid, a map picture and the blank-texture template the lit tiles
// are made from, all plain CPU surfaces; restored after each case.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "frame/texture_registry.h"
#include "platform/gfx/device.h"
#include "platform/gfx/surface.h"
#include "units/tactical_map.h"
#include "world/fold_index.h"
#include "world/scene_world.h"
#include "world/terrain_tiles.h"

class TilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTextureSlots();
    savedScale_ = gHeightScale;
    // At a scale of 1, a rise of 4 height units over a spacing of 4 is a 45 degree slope, which
    // the lit texel cases count on.
    gHeightScale = 1.0f;
    map_ = std::make_unique<TacticalMap>();
    gTacticalMap = map_.get();
  }
  void TearDown() override {
    const float noSpacing = 0.0f;
    // Spacing and light outlast the cache they are set through, so a throwaway cache without
    // levels can clear them for the next case.
    LitTileCache none(0, 9, 0, 0);
    none.SetSource(1, &noSpacing, nullptr);
    none.SetSource(2, nullptr, nullptr);
    // The global only borrows the map, so it is cleared before the map is destroyed.
    gTacticalMap = nullptr;
    map_.reset();
    // Slot 0 means not found, as in cases that never loaded the template or released it
    // themselves.
    if (int32_t slot = FindTextureSlot("videotex.bmp")) ReleaseTextureSlot(slot);
    gHeightScale = savedScale_;
  }

  static std::unique_ptr<plat::Surface> Make565(uint32_t w, uint32_t h, uint32_t caps) {
    plat::SurfaceDesc desc;
    desc.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
    desc.width = w, desc.height = h, desc.caps = caps;
    desc.pixelFormat = plat::PixelFormatOf(plat::PixelLayout::kRgb565);
    std::unique_ptr<plat::Surface> s;
    EXPECT_EQ(plat::Surface::Create(desc, &s), plat::kOk);
    return s;
  }
  // The template lit tiles copy their 5-6-5 texture format from.
  static void LoadTemplate() {
    ASSERT_EQ(RegisterTextureName("videotex.bmp", 0, 0), plat::kOk);
    TextureEntry* e = FindTextureEntry("videotex.bmp");
    ASSERT_NE(e, nullptr);
    e->surface = Make565(4, 4, plat::DDSCAPS_TEXTURE);
    e->texture = e->surface.get();
  }
  // A w x h picture whose pixel (x, y) is pixel(x, y).
  template <typename F>
  void MakePicture(uint32_t w, uint32_t h, F pixel) {
    map_->pictureSurface = Make565(w, h, plat::DDSCAPS_SYSTEMMEMORY);
    plat::LockedRect l;
    ASSERT_EQ(map_->pictureSurface->Lock(nullptr, &l), plat::kOk);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint16_t v = pixel(x, y);
        std::memcpy(l.bits + y * l.pitch + x * 2, &v, 2);
      }
    map_->pictureSurface->Unlock();
  }
  static std::vector<uint16_t> Texels(plat::Surface* s) {
    // Rows are copied one by one because the pitch may exceed the row's bytes; texel k of row a
    // ends up at a * kLitTileTexels + k.
    std::vector<uint16_t> out(kLitTileTexels * kLitTileTexels);
    plat::LockedRect l;
    EXPECT_EQ(s->Lock(nullptr, &l), plat::kOk);
    for (int a = 0; a < kLitTileTexels; ++a)
      std::memcpy(&out[a * kLitTileTexels], l.bits + a * l.pitch, kLitTileTexels * 2);
    s->Unlock();
    return out;
  }

  std::unique_ptr<TacticalMap> map_;
  float savedScale_ = 1.0f;
};
