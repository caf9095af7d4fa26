#include "frame/shared_lights.h"

#include "frame/device_objects.h"
#include "roomview/room_viewer.h"

SharedLight gLights[kSharedLightSlots];
const Vector3* gRoomLightOrigin = nullptr;

namespace {
// A light the device holds while a slot is outside the viewport.
plat::D3DLIGHT2 DarkLight() { return plat::D3DLIGHT2{}; }
}  // namespace

plat::HResult SharedLight::Create(plat::Device3D* device, uint32_t index) {
  // A slot is created on a fresh device; what it held belonged to the old
  // one, which is gone, so nothing is sent there.
  device_ = nullptr;
  inViewport_ = false;
  light_ = plat::D3DLIGHT2{};
  if (!device || index >= plat::kMaxLights) return plat::E_INVALIDARG;
  if (const plat::HResult hr = device->SetLight(index, DarkLight()); plat::Failed(hr)) return hr;
  device_ = device;
  index_ = index;
  return plat::kOk;
}

void SharedLight::Release() {
  if (inViewport_) DeleteFromViewport();
  device_ = nullptr;
  inViewport_ = false;
}

plat::HResult SharedLight::SetLight(const plat::D3DLIGHT2& light) {
  if (!device_) return plat::E_FAIL;
  if (inViewport_)
    if (const plat::HResult hr = device_->SetLight(index_, light); plat::Failed(hr)) return hr;
  light_ = light;
  return plat::kOk;
}

plat::HResult SharedLight::GetLight(plat::D3DLIGHT2* out) const {
  if (!device_) return plat::E_FAIL;
  if (!out) return plat::E_INVALIDARG;
  *out = light_;
  return plat::kOk;
}

plat::HResult SharedLight::AddToViewport() {
  if (!device_) return plat::E_FAIL;
  if (const plat::HResult hr = device_->SetLight(index_, light_); plat::Failed(hr)) return hr;
  inViewport_ = true;
  return plat::kOk;
}

plat::HResult SharedLight::DeleteFromViewport() {
  if (!device_) return plat::E_FAIL;
  inViewport_ = false;
  return device_->SetLight(index_, DarkLight());
}

namespace {

plat::HResult SendLight(int32_t n) {
  if (n < 0 || n >= kSharedLightSlots) return plat::E_INVALIDARG;
  return gLights[n].SetLight(gLightDesc);
}

// What lamps and the screen share: a soft point light without highlights.
void MakeLamp(float r, float g, float b, float x, float y, float z, float range) {
  gLightDesc.size = sizeof(plat::D3DLIGHT2);
  gLightDesc.type = plat::D3DLIGHT_POINT;
  gLightDesc.color = {r, g, b, 0.99f};
  gLightDesc.position = {x, y, z};
  gLightDesc.range = range;
  gLightDesc.falloff = 0.1f;
  gLightDesc.attenuation0 = 0.0f;
  gLightDesc.attenuation1 = 0.9f;
  gLightDesc.attenuation2 = 0.5f;
  gLightDesc.flags = plat::D3DLIGHT_ACTIVE | plat::D3DLIGHT_NO_SPECULAR;
}

}  // namespace

plat::HResult SetItemLight(const RoomLight& light, int32_t n) {
  const Vector3 origin = gRoomLightOrigin ? *gRoomLightOrigin : Vector3{};
  // Every lamp is a point light, whatever type the room file gives it.
  MakeLamp(light.r, light.g, light.b, origin.x + light.x, origin.y + light.y, origin.z + light.z,
           9.0f);
  return SendLight(n);
}

plat::HResult SwitchLightOff(int32_t n) {
  gLightDesc.flags = 0;
  return SendLight(n);
}

plat::HResult SetVideoLights(float x, float y, float z, float r, float g, float b) {
  MakeLamp(r, g, b, x, y, z, 59.0f);
  const plat::HResult first = SendLight(0);
  const plat::HResult second = SendLight(2);
  return plat::Failed(first) ? first : second;
}
