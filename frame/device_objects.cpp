/*
 * Builds, draws with and frees everything tied to one 3D device, and keeps it in globals. OnCreate
 * makes the materials and lights first and gives up at the first failure it checks; the textures,
 * vertex buffers and hooks after them do not affect its result. OnRelease empties the same
 * globals, and has to run while the framework still holds the device, because material handles are
 * deleted through it. RenderSceneFrame passes the frame to gSceneFrame when one is set and
 * otherwise only clears the back buffer.
 */
#include "frame/device_objects.h"

#include <cstdio>
#include <numbers>
#include <string>

#include "frame/device_records.h"
#include "frame/render_framework.h"
#include "frame/shell.h"
#include "frame/texture_registry.h"
#include "platform/gfx/device.h"
#include "platform/sys/paths.h"

BitmapTexture gScenerySourceBitmaps[kSceneryBitmapCount];
BitmapTexture gFireBitmaps[kFireBitmapCount];
int gTextureSetNumber = 1;
plat::DeviceDesc gDeviceDesc;
plat::D3DMATERIAL gBackgroundMaterial;
uint32_t gBackgroundMaterialHandle = 0;
plat::D3DMATERIAL gSharedMaterial;
uint32_t gSharedMaterialHandle = 0;
std::unique_ptr<MaterialHandle> gGroundMaterial;
std::unique_ptr<MaterialHandle> gSceneryMaterials[kSceneryBitmapCount];
std::unique_ptr<MaterialHandle> gFireMaterials[kFireBitmapCount];
std::unique_ptr<plat::VertexBuffer> gTerrainVertexBuffer;
std::unique_ptr<plat::VertexBuffer> gTerrainScreenVertexBuffer;
plat::D3DLIGHT2 gLightDesc;
plat::D3DLIGHT2 gSunLightDesc;
DeviceObjectHooks gDeviceObjectHooks;
SceneFrameCallback gSceneFrame = nullptr;

namespace {

constexpr plat::D3DCOLORVALUE kWhite{1.0f, 1.0f, 1.0f, 0.0f};
constexpr float kPi = std::numbers::pi_v<float>;

// A material for the scene's drawing: white unless told otherwise.
std::unique_ptr<MaterialHandle> NewMaterial(plat::Device3D* device, float diffuseAlpha,
                                            plat::HResult* result = nullptr) {
  // The object comes back even when Create fails, so callers can use the pointer without a check.
  // The result reaches only a caller that passes a place for it, as the ground material's does.
  auto m = std::make_unique<MaterialHandle>();
  const plat::HResult hr = m->Create(device);
  if (result) *result = hr;
  MakeColourMaterial(m->material, 1.0f, 1.0f, 1.0f);
  // This has to follow MakeColourMaterial, which rewrites the whole record with alpha 1.
  m->material.diffuse.a = diffuseAlpha;
  m->dirty = 1;
  m->Upload();
  return m;
}

// A material the device keeps by handle and the scene rewrites through it.
plat::HResult MakeDeviceMaterial(plat::Device3D& device, const plat::D3DMATERIAL& values,
                                 uint32_t* handle) {
  // The caller's handle changes only once the device has made a material, and before its values
  // are set. If SetMaterial then fails, OnRelease can still delete the material.
  uint32_t h = 0;
  if (const plat::HResult hr = device.CreateMaterial(&h); plat::Failed(hr)) return hr;
  *handle = h;
  return device.SetMaterial(h, values);
}

// The handle is zeroed even without a device, so a second call deletes nothing.
void DeleteDeviceMaterial(plat::Device3D* device, uint32_t* handle) {
  if (device && *handle) device->DeleteMaterial(*handle);
  *handle = 0;
}

// The materials and lights every frame needs; the first failure ends it.
plat::HResult CreateMaterialsAndLights(RenderFramework& fw) {
  plat::Device3D& device = *fw.device;
  plat::HResult hr = plat::kOk;
  gGroundMaterial = NewMaterial(&device, 1.0f, &hr);
  if (plat::Failed(hr)) return hr;

  gBackgroundMaterial = plat::D3DMATERIAL{};
  gBackgroundMaterial.diffuse = {0.05f, 0.08f, 0.99f, 0.0f};
  gBackgroundMaterial.ambient = kWhite;
  gBackgroundMaterial.rampSize = 1;
  if (hr = MakeDeviceMaterial(device, gBackgroundMaterial, &gBackgroundMaterialHandle);
      plat::Failed(hr))
    return hr;
  // The framework holds a copy of the handle, which OnRelease sets back to 0 when the material is
  // deleted.
  fw.backgroundMaterial = gBackgroundMaterialHandle;

  MakeColourMaterial(gSharedMaterial, 1.0f, 1.0f, 1.0f);
  // MakeColourMaterial left specular at zero and the other alphas at 1; kWhite fills specular and
  // brings all three alphas to 0.
  gSharedMaterial.diffuse = gSharedMaterial.ambient = gSharedMaterial.specular = kWhite;
  gSharedMaterial.power = 40.0f;
  if (hr = MakeDeviceMaterial(device, gSharedMaterial, &gSharedMaterialHandle); plat::Failed(hr))
    return hr;

  // All four lights exist after this loop, but only 0 and 1 join the viewport here. Light 3 is
  // given the sun's values below without being added, and light 2 gets none.
  for (uint32_t i = 0; i < 4; ++i)
    if (hr = gLights[i].Create(&device, i); plat::Failed(hr)) return hr;
  for (int i = 0; i < 2; ++i)
    if (hr = gLights[i].AddToViewport(); plat::Failed(hr)) return hr;

  // The shared record starts as a dark, inactive point light far off.
  gLightDesc = plat::D3DLIGHT2{};
  gLightDesc.type = plat::D3DLIGHT_POINT;
  gLightDesc.color = {0.0f, 0.0f, 0.0f, 0.99f};
  gLightDesc.position = {-100000.0f, 10000.0f, 0.0f};
  gLightDesc.direction = {100.0f, -10.0f, -30.0f};
  gLightDesc.attenuation0 = 1.0f;
  // These are cone angles of 22.5 and 90 degrees. Direct3D reads them only for spotlights, so they
  // do nothing while the type is a point light.
  gLightDesc.theta = kPi / 8.0f;
  gLightDesc.phi = kPi / 2.0f;
  if (hr = gLights[0].SetLight(gLightDesc); plat::Failed(hr)) return hr;

  gSunLightDesc = plat::D3DLIGHT2{};
  gSunLightDesc.type = plat::D3DLIGHT_DIRECTIONAL;
  gSunLightDesc.color = {0.3f, 0.3f, 0.3f, 0.0f};
  gSunLightDesc.position = {-10000.0f, 10000.0f, -1000.0f};
  // A directional light shines along this vector, here steeply down and towards negative x, and
  // its position has no effect.
  gSunLightDesc.direction = {-0.3f, -0.9f, 0.0f};
  gSunLightDesc.falloff = 1.0f;
  gSunLightDesc.attenuation0 = 1.0f;
  gSunLightDesc.theta = kPi / 8.0f;
  gSunLightDesc.phi = kPi / 2.0f;
  gSunLightDesc.flags = plat::D3DLIGHT_ACTIVE;
  gLights[1].SetLight(gSunLightDesc);
  gLights[3].SetLight(gSunLightDesc);
  return plat::kOk;
}

}  // namespace

plat::HResult DeviceObjects::OnCreate(RenderFramework* fw) {
  if (!fw) return plat::E_INVALIDARG;
  // Stored before the checks below, so OnRelease can still find the device and free what a
  // half-finished create has made.
  framework = fw;
  if (!fw->IsFullyCreated() || !fw->direct3D || !fw->device) return plat::E_FAIL;
  plat::Device3D* device = fw->device.get();
  if (const plat::HResult hr = CreateMaterialsAndLights(*fw); plat::Failed(hr)) return hr;

  gAnimatedTexture = std::make_unique<AnimatedTexture>();
  gAnimatedTexture->Build(device);
  gGroundMaterial->texture = nullptr;
  // The ground material was made with alpha 1 in CreateMaterialsAndLights; it drops to 0.3 here
  // and is uploaded again.
  gGroundMaterial->material.diffuse.a = 0.3f;
  gGroundMaterial->dirty = 1;
  gGroundMaterial->Upload();

  // Failures leave a buffer null; the terrain draws nothing without it.
  gTerrainVertexBuffer.reset();
  gTerrainScreenVertexBuffer.reset();
  // At 48 and 40 bytes a vertex, 10240 vertices take 491520 and 409600 bytes.
  device->CreateVertexBuffer(kTerrainVertexFormat, kTerrainVertexCount, &gTerrainVertexBuffer);
  device->CreateVertexBuffer(kTerrainScreenVertexFormat, kTerrainVertexCount,
                             &gTerrainScreenVertexBuffer);

  const TextureDeviceRules rules = TextureRulesOf(*device);
  static const char* const kScenery[] = {"tree.bmp", "road.bmp", "path.bmp", "rail.bmp"};
  for (int i = 0; i < kSceneryBitmapCount; ++i) {
    gSceneryMaterials[i] = NewMaterial(device, 1.0f);
    // All ten slots get a material, but kScenery has just four names, so going on with i = 4 would
    // read past its end.
    if (i >= 4) continue;
    // Only the tree bitmap is loaded with an alpha key.
    gScenerySourceBitmaps[i].alphaKey = i == 0 ? 1 : 0;
    gScenerySourceBitmaps[i].Load(rules, kScenery[i]);
    gSceneryMaterials[i]->texture = gScenerySourceBitmaps[i].set.texture;
  }
  // The fire frames sit in their own folder; the folder we came from is
  // restored by name rather than by climbing back up.
  const std::string saved = plat::GetCurrentFolder();
  const bool inFireFolder = plat::SetCurrentFolder("exp/08");
  for (int i = 0; i < kFireBitmapCount; ++i) {
    gFireMaterials[i] = NewMaterial(device, 0.2f);
    // White emissive makes the flames glow on their own, whatever the scene's lights do.
    gFireMaterials[i]->material.emissive = kWhite;
    gFireMaterials[i]->dirty = 1;
    gFireMaterials[i]->Upload();
    char name[32];
    // The precision pads to two digits: i = 0 gives Fire01.bmp and i = 15 gives Fire16.bmp.
    std::snprintf(name, sizeof name, "Fire%.2d.bmp", i + 1);
    gFireBitmaps[i].alphaKey = 0;
    gFireBitmaps[i].Load(rules, name);
    gFireMaterials[i]->texture = gFireBitmaps[i].set.texture;
  }
  if (inFireFolder) plat::SetCurrentFolder(saved);

  RegisterTextureName("videotex.bmp", 0, 0);
  RegisterTextureName("blacktrans.bmp", 0, kTextureBlackKey);
  // The texture set's bitmaps are seen only while every texture reloads.
  std::snprintf(gTextureSetFolder, sizeof gTextureSetFolder, "bmp%d", gTextureSetNumber);
  gTextureSetFolderOpen = true;
  ReloadAllTextures(rules);
  gTextureSetFolderOpen = false;
  plat::SetCurrentFolder(saved);

  // Without a back buffer the globals keep their earlier size, and the frustum hook below is
  // called with that.
  if (fw->backBuffer) {
    gBackBufferWidth = static_cast<int>(fw->backBuffer->Width());
    gBackBufferHeight = static_cast<int>(fw->backBuffer->Height());
  }
  if (gDeviceObjectHooks.rebuildFrustum)
    gDeviceObjectHooks.rebuildFrustum(gBackBufferWidth, gBackBufferHeight);
  if (gDeviceObjectHooks.restoreMapSurfaces)
    gDeviceObjectHooks.restoreMapSurfaces(fw->backBuffer.get());

  plat::DeviceDesc hw, emu;
  // When GetCaps fails, gDeviceDesc keeps its earlier contents and the create still succeeds.
  if (plat::Succeeded(device->GetCaps(&hw, &emu))) gDeviceDesc = hw.colorModel ? hw : emu;
  return plat::kOk;
}

plat::HResult DeviceObjects::OnRelease() {
  gTerrainVertexBuffer.reset();
  gTerrainScreenVertexBuffer.reset();
  for (BitmapTexture& b : gScenerySourceBitmaps) b.set.Release();
  for (BitmapTexture& b : gFireBitmaps) b.set.Release();
  gGroundMaterial.reset();
  for (auto& m : gSceneryMaterials) m.reset();
  for (auto& m : gFireMaterials) m.reset();
  gAnimatedTexture.reset();
  if (gDeviceObjectHooks.releaseMapSurfaces) gDeviceObjectHooks.releaseMapSurfaces();
  ReleaseAllTextures();
  // The check comes this late so that the globals above are freed even when no framework was ever
  // set.
  if (!framework) return plat::E_FAIL;
  for (SharedLight& light : gLights) light.Release();
  plat::Device3D* device = framework->device.get();
  DeleteDeviceMaterial(device, &gSharedMaterialHandle);
  DeleteDeviceMaterial(device, &gBackgroundMaterialHandle);
  framework->backgroundMaterial = 0;
  return plat::kOk;
}

plat::HResult DeviceObjects::RenderSceneFrame() {
  // The live scene draws through its frame callback; before it is live (and
  // after it is released) a frame is the bare background.
  if (gSceneFrame) return gSceneFrame(*this);
  if (!framework || !framework->device) return plat::E_FAIL;
  plat::Device3D& device = *framework->device;
  if (plat::HResult hr = device.BeginScene(); plat::Failed(hr)) return hr;
  // A count of 0 with no rectangles clears the whole target, and depth 1.0 is the farthest value.
  plat::HResult hr = device.Clear(0, nullptr, plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER,
                                  framework->BackgroundColor(), 1.0f);
  // EndScene runs even after a failed Clear, to close the scene that BeginScene opened; Clear's
  // error is the one reported.
  const plat::HResult end = device.EndScene();
  return plat::Failed(hr) ? hr : end;
}
