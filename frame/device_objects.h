#pragma once
// The hooks the render framework runs around every device it makes: the
// create hook builds what lives on the device, the release hook frees it,
// and the frame callback draws one frame into the back buffer.
#include <cstdint>

#include "frame/bitmap_texture.h"
#include "platform/gfx/gfx_types.h"

class RenderFramework;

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
