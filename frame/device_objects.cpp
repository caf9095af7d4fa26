#include "frame/device_objects.h"

#include <cstdio>
#include <string>

#include "frame/render_framework.h"
#include "frame/shell.h"
#include "frame/texture_registry.h"
#include "platform/gfx/device.h"
#include "platform/sys/paths.h"

BitmapTexture gScenerySourceBitmaps[kSceneryBitmapCount];
BitmapTexture gFireBitmaps[kFireBitmapCount];
int gTextureSetNumber = 1;
plat::DeviceDesc gDeviceDesc;
std::unique_ptr<plat::VertexBuffer> gTerrainVertexBuffer;
std::unique_ptr<plat::VertexBuffer> gTerrainScreenVertexBuffer;
plat::D3DLIGHT2 gLightDesc;
plat::D3DLIGHT2 gSunLightDesc;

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
  const TextureDeviceRules rules = TextureRulesOf(*fw->device);

  // Failures leave the buffer null; the terrain draws nothing without it.
  gTerrainVertexBuffer.reset();
  gTerrainScreenVertexBuffer.reset();
  fw->device->CreateVertexBuffer(kTerrainVertexFormat, kTerrainVertexCount, &gTerrainVertexBuffer);
  fw->device->CreateVertexBuffer(kTerrainScreenVertexFormat, kTerrainVertexCount,
                                 &gTerrainScreenVertexBuffer);

  static const char* const kScenery[] = {"tree.bmp", "road.bmp", "path.bmp", "rail.bmp"};
  for (int i = 0; i < 4; ++i) {
    gScenerySourceBitmaps[i].alphaKey = i == 0 ? 1 : 0;
    gScenerySourceBitmaps[i].Load(rules, kScenery[i]);
  }
  // The fire frames sit in their own folder; the folder we came from is
  // restored by name rather than by climbing back up.
  const std::string saved = plat::GetCurrentFolder();
  if (plat::SetCurrentFolder("exp/08")) {
    for (int i = 0; i < kFireBitmapCount; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Fire%.2d.bmp", i + 1);
      gFireBitmaps[i].alphaKey = 0;
      gFireBitmaps[i].Load(rules, name);
    }
    plat::SetCurrentFolder(saved);
  }

  RegisterTextureName("videotex.bmp", 0, 0);
  RegisterTextureName("blacktrans.bmp", 0, kTextureBlackKey);
  // The texture set's bitmaps are seen only while every texture reloads.
  std::snprintf(gTextureSetFolder, sizeof gTextureSetFolder, "bmp%d", gTextureSetNumber);
  gTextureSetFolderOpen = true;
  ReloadAllTextures(rules);
  gTextureSetFolderOpen = false;
  plat::SetCurrentFolder(saved);

  if (fw->backBuffer) {
    gBackBufferWidth = static_cast<int>(fw->backBuffer->Width());
    gBackBufferHeight = static_cast<int>(fw->backBuffer->Height());
  }
  plat::DeviceDesc hw, emu;
  if (plat::Succeeded(fw->device->GetCaps(&hw, &emu))) gDeviceDesc = hw.colorModel ? hw : emu;
  return plat::kOk;
}

plat::HResult DeviceObjects::OnRelease() {
  gTerrainVertexBuffer.reset();
  gTerrainScreenVertexBuffer.reset();
  for (BitmapTexture& b : gScenerySourceBitmaps) b.set.Release();
  for (BitmapTexture& b : gFireBitmaps) b.set.Release();
  ReleaseAllTextures();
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
