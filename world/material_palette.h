#pragma once
// The four house materials and textures the room viewer draws its house
// parts with; scene start-up builds them once on the device.
#include <array>
#include <memory>

#include "frame/bitmap_texture.h"
#include "platform/gfx/device.h"

class MaterialPalette {
 public:
  static constexpr int kSlots = 100;
  static constexpr int kFilled = 4;

  MaterialPalette() = default;
  // Frees the filled entries and releases their surfaces.
  virtual ~MaterialPalette() = default;
  MaterialPalette(const MaterialPalette&) = delete;
  MaterialPalette& operator=(const MaterialPalette&) = delete;

  // Entries 0..3: their material values and "house0.bmp" as texture. The
  // result of the last texture fill (1 filled, 0 not).
  int Build(plat::Device3D* device);

  std::array<std::unique_ptr<TextureSurfaceSet>, kSlots> textures;
  std::array<std::unique_ptr<plat::D3DMATERIAL>, kSlots> materials;
};

extern MaterialPalette* gMaterialPalette;

// Scene start-up and teardown steps.
void MakeMaterialPalette(plat::Device3D* device);
void DeleteMaterialPalette();
