#pragma once
// The hooks the render framework runs around every device it makes: the
// create hook builds what lives on the device, the release hook frees it,
// and the frame callback draws one frame into the back buffer.
#include <cstdint>
#include <memory>

#include "frame/animated_texture.h"
#include "frame/bitmap_texture.h"
#include "frame/material_handle.h"
#include "frame/shared_lights.h"
#include "platform/gfx/device.h"
#include "platform/gfx/gfx_types.h"

class RenderFramework;
class DeviceObjects;

// The live scene's frame: set by the scene's start-up, cleared by its teardown.
using SceneFrameCallback = plat::HResult (*)(DeviceObjects& objects);
extern SceneFrameCallback gSceneFrame;

// What other parts keep in step with the device, filled by those parts (the
// frame does not depend on them); a null hook is skipped.
struct DeviceObjectHooks {
  // The view volume for a back buffer of that size (when the scene has one).
  void (*rebuildFrustum)(int width, int height) = nullptr;
  // The tactical map's device surfaces (when there is a map).
  void (*restoreMapSurfaces)(plat::Surface* renderTarget) = nullptr;
  void (*releaseMapSurfaces)() = nullptr;
};
extern DeviceObjectHooks gDeviceObjectHooks;

class DeviceObjects {
 public:
  RenderFramework* framework = nullptr;
  int32_t rebuildRequested = 0;  // a display-change rebuild is wanted; frames wait
  int32_t surfacesLost = 0;      // a copy to the screen found the surfaces lost

  // E_INVALIDARG without a framework, E_FAIL for one not fully created,
  // else the first failure among the materials and lights; the rest of the
  // objects are made whatever their own results.
  plat::HResult OnCreate(RenderFramework* framework);
  // Frees everything OnCreate made; E_FAIL when there never was a framework.
  plat::HResult OnRelease();
  // Draws one frame into the framework's back buffer.
  plat::HResult RenderSceneFrame();
};

// Bitmap textures the create hook loads: the four scenery strips (tree,
// road, path, rail; 4..9 stay empty) and the sixteen fire frames.
constexpr int kSceneryBitmapCount = 10;
constexpr int kFireBitmapCount = 16;
extern BitmapTexture gScenerySourceBitmaps[kSceneryBitmapCount];
extern BitmapTexture gFireBitmaps[kFireBitmapCount];
// The texture-set folder number ("bmp%d"); the room viewer may change it.
extern int gTextureSetNumber;
// The device's description: hardware when it has a colour model, else emulation.
extern plat::DeviceDesc gDeviceDesc;

// Materials shared by the scene, made with every device. The background
// material is the viewport's background (the sky's colour behind
// everything); the shared one is the scene's light-state material. Their
// records are the values last uploaded; the handles are 0 without a device.
extern plat::D3DMATERIAL gBackgroundMaterial;
extern uint32_t gBackgroundMaterialHandle;
extern plat::D3DMATERIAL gSharedMaterial;
extern uint32_t gSharedMaterialHandle;
// The terrain's material, and those of the scenery strips and fire frames
// (textured with the bitmaps above).
extern std::unique_ptr<MaterialHandle> gGroundMaterial;
extern std::unique_ptr<MaterialHandle> gSceneryMaterials[kSceneryBitmapCount];
extern std::unique_ptr<MaterialHandle> gFireMaterials[kFireBitmapCount];

// The terrain's vertex buffers, made with every device: world records
// (position, normal, diffuse, specular, two coordinate pairs; 48 bytes) and
// the same transformed to the screen (40 bytes).
constexpr uint32_t kTerrainVertexFormat = plat::D3DFVF_XYZ | plat::D3DFVF_NORMAL |
                                          plat::D3DFVF_DIFFUSE | plat::D3DFVF_SPECULAR |
                                          plat::D3DFVF_TEX2;
constexpr uint32_t kTerrainScreenVertexFormat =
    plat::D3DFVF_XYZRHW | plat::D3DFVF_DIFFUSE | plat::D3DFVF_SPECULAR | plat::D3DFVF_TEX2;
static_assert(kTerrainVertexFormat == 0x2d2 && kTerrainScreenVertexFormat == 0x2c4);
constexpr uint32_t kTerrainVertexCount = 10240;
extern std::unique_ptr<plat::VertexBuffer> gTerrainVertexBuffer;
extern std::unique_ptr<plat::VertexBuffer> gTerrainScreenVertexBuffer;

// The shared light record every SetLight of the scene is filled in, and the
// sun's record (the sky keeps it up to date).
extern plat::D3DLIGHT2 gLightDesc;
extern plat::D3DLIGHT2 gSunLightDesc;
