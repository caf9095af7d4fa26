#include "frame/device_objects.h"

#include "frame/render_framework.h"
#include "platform/gfx/device.h"

namespace {
// The background of the sky before anything else draws: the background
// material's diffuse colour (0.05, 0.08, 0.99).
constexpr uint32_t kBackgroundColor = 0xFF0D14FC;
}  // namespace

SceneFrameCallback gSceneFrame = nullptr;

plat::HResult DeviceObjects::OnCreate(RenderFramework* fw) {
  if (!fw) return plat::E_INVALIDARG;
  framework = fw;
  if (!fw->IsFullyCreated() || !fw->direct3D || !fw->device) return plat::E_FAIL;
  return plat::kOk;
}

plat::HResult DeviceObjects::OnRelease() {
  if (!framework) return plat::E_FAIL;
  return plat::kOk;
}

plat::HResult DeviceObjects::RenderSceneFrame() {
  // The live scene draws through its frame callback; before it is live (and
  // after it is released) a frame is the bare background.
  if (gSceneFrame) return gSceneFrame(*this);
  if (!framework || !framework->device) return plat::E_FAIL;
  plat::Device3D& device = *framework->device;
  if (plat::HResult hr = device.BeginScene(); plat::Failed(hr)) return hr;
  plat::HResult hr = device.Clear(0, nullptr, plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER,
                                  kBackgroundColor, 1.0f);
  const plat::HResult end = device.EndScene();
  return plat::Failed(hr) ? hr : end;
}
