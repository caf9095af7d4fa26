/*
 * Keeps a device material in step with a local copy of its values. Create uploads a first version,
 * and SetColours touches only the copy and marks it dirty. Upload sends a dirty copy, and Bind
 * runs it first, which also guarantees a valid device for the calls that follow.
 */
#include "frame/material_handle.h"

#include "frame/device_records.h"

plat::HResult MaterialHandle::Create(plat::Device3D* device) {
  Release();
  if (!device) return plat::E_INVALIDARG;
  MakeColourMaterial(material, 0.0f, 0.0f, 0.0f);  // black, diffuse alpha 1
  uint32_t h = 0;
  if (const plat::HResult hr = device->CreateMaterial(&h); plat::Failed(hr)) return hr;
  if (const plat::HResult hr = device->SetMaterial(h, material); plat::Failed(hr)) {
    // The members are not set yet, so Release could not delete this handle later.
    device->DeleteMaterial(h);
    return hr;
  }
  object = device;
  handle = h;
  dirty = 0;
  return plat::kOk;
}

void MaterialHandle::Release() {
  if (object && handle) object->DeleteMaterial(handle);
  object = nullptr;
  handle = 0;
  dirty = 0;
}

void MaterialHandle::SetColours(const plat::D3DCOLORVALUE& diffuse,
                                const plat::D3DCOLORVALUE& ambient) {
  material.diffuse = diffuse;
  material.ambient = ambient;
  dirty = 1;
}

plat::HResult MaterialHandle::Upload() {
  if (!object || !handle) return plat::E_FAIL;
  if (dirty) {
    if (const plat::HResult hr = object->SetMaterial(handle, material); plat::Failed(hr)) return hr;
    // Cleared only after success, so a failed upload is tried again at the next Bind.
    dirty = 0;
  }
  return plat::kOk;
}

plat::HResult MaterialHandle::Bind() {
  if (const plat::HResult hr = Upload(); plat::Failed(hr)) return hr;
  if (const plat::HResult hr = object->SetLightState(plat::D3DLIGHTSTATE_MATERIAL, handle);
      plat::Failed(hr))
    return hr;
  return object->SetTexture(0, texture);
}
