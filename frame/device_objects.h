#pragma once
// The hooks the render framework runs around every device it makes: the
// create hook builds what lives on the device, the release hook frees it,
// and the frame callback draws one frame into the back buffer.
#include <cstdint>
#include <memory>

#include "frame/bitmap_texture.h"
#include "platform/gfx/device.h"
#include "platform/gfx/gfx_types.h"

class RenderFramework;
class DeviceObjects;

// The live scene's frame: set by the scene's start-up, cleared by its teardown.
using SceneFrameCallback = plat::HResult (*)(DeviceObjects& objects);
extern SceneFrameCallback gSceneFrame;

class DeviceObjects {
 public:
  RenderFramework* framework = nullptr;
  int32_t rebuildRequested = 0;  // a display-change rebuild is wanted; frames wait
  int32_t surfacesLost = 0;      // a copy to the screen found the surfaces lost

  plat::HResult OnCreate(RenderFramework* framework);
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
