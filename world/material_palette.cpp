// The room viewer's house materials.
#include "world/material_palette.h"

#include "frame/texture_registry.h"

// Builds the four house materials from a constant table, pairs each with its own surface set
// filled from the same bitmap, and keeps them in one global palette. Making a palette deletes the
// previous one first, so a repeated start-up does not leak it. Deletion nulls the global, which
// makes a second deletion harmless.
MaterialPalette* gMaterialPalette = nullptr;

namespace {

struct Entry {
  plat::D3DCOLORVALUE diffuse, ambient, specular, emissive;
  float power;
};
constexpr Entry kEntries[MaterialPalette::kFilled] = {
    {{0.995f, 0.99f, 0.79f, 0.899f}, {0.2f, 0.2f, 0.2f, 0.92f}, {0.5f, 0.2f, 1.0f, 1.0f},
     {0, 0, 0, 0}, 40.0f},
    {{0.4995f, 0.599f, 0.5f, 1.0f}, {0.99f, 0.99f, 0.99f, 0}, {0.5f, 0.2f, 1.0f, 0},
     {0, 0, 0, 0}, 40.0f},
    {{0.04995f, 0.0599f, 0.995f, 0.3f}, {0.99f, 0.99f, 0.99f, 0}, {0.5f, 0.92f, 1.0f, 0},
     {0, 0, 1.0f, 1.0f}, 2.0f},
    {{0.9995f, 0.0599f, 0.05f, 0.3f}, {0.99f, 0.99f, 0.99f, 0}, {0.5f, 0.2f, 1.0f, 0},
     {0, 0, 0, 0}, 40.0f},
};

}  // namespace

int MaterialPalette::Build(plat::Device3D* device) {
  int result = 0;
  for (int i = 0; i < kFilled; ++i) {
    auto m = std::make_unique<plat::D3DMATERIAL>();
    m->diffuse = kEntries[i].diffuse;
    m->ambient = kEntries[i].ambient;
    m->specular = kEntries[i].specular;
    m->emissive = kEntries[i].emissive;
    m->power = kEntries[i].power;
    m->hTexture = 0;
    m->rampSize = 16;
    materials[static_cast<size_t>(i)] = std::move(m);
    auto set = std::make_unique<TextureSurfaceSet>();
    // Without a device the fill is skipped and the result is 0, but the material and an empty set
    // are still stored. Each pass overwrites the result, so an earlier failure does not show.
    result = device ? BlitBitmapToTexture(*set, TextureRulesOf(*device), "house0.bmp") : 0;
    textures[static_cast<size_t>(i)] = std::move(set);
  }
  return result;
}

void MakeMaterialPalette(plat::Device3D* device) {
  delete gMaterialPalette;
  gMaterialPalette = new MaterialPalette;
  gMaterialPalette->Build(device);
}

void DeleteMaterialPalette() {
  delete gMaterialPalette;
  gMaterialPalette = nullptr;
}
