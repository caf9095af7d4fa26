#pragma once
// A material on the device with the texture drawn with it. Owners change
// `material` and set `dirty`; Bind uploads the values before it selects the
// material, so a change costs one upload at the next draw.
#include <cstdint>

#include "platform/gfx/device.h"

namespace plat {
class Surface;
}

class MaterialHandle {
 public:
  MaterialHandle() = default;
  // Creates the material on the device (see Create); check IsCreated.
  explicit MaterialHandle(plat::Device3D* device) { Create(device); }
  ~MaterialHandle() { Release(); }
  MaterialHandle(const MaterialHandle&) = delete;
  MaterialHandle& operator=(const MaterialHandle&) = delete;

  // A fresh material: everything zero but diffuse alpha 1.0 and ramp size
  // 16, uploaded and given a handle. Any earlier material is released first.
  plat::HResult Create(plat::Device3D* device);
  // Deletes the material from its device; the handle becomes 0. The device
  // must still exist: owners release before the device goes.
  void Release();
  bool IsCreated() const { return handle != 0; }

  // Uploads the values when dirty.
  plat::HResult Upload();
  // Uploads the values when dirty, makes the material the light state's
  // material and binds `texture` (null unbinds) to stage 0.
  plat::HResult Bind();
  // Sets the values and marks them for the next Bind.
  void SetColours(const plat::D3DCOLORVALUE& diffuse, const plat::D3DCOLORVALUE& ambient);

  plat::Surface* texture = nullptr;  // not owned
  plat::D3DMATERIAL material;
  uint32_t handle = 0;
  plat::Device3D* object = nullptr;  // the device holding the material
  int32_t dirty = 0;
};
