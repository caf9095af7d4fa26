#pragma once
// Every texture of the program has a registered name. The registry hands out
// slot numbers and keeps names and flags for the program's life; surfaces
// are made from the names whenever a device exists and dropped when it goes.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "frame/shell.h"
#include "frame/texture_format.h"
#include "platform/gfx/bitmap_file.h"
#include "platform/gfx/gfx_types.h"
#include "platform/gfx/surface.h"

namespace plat {
class Device3D;
}

constexpr int kTextureSlotCount = 1000;
constexpr int kTextureNameLogSize = 64000;
constexpr int kTextureNameSize = 256;
constexpr int kTextureFrameCount = 8;
constexpr plat::HResult kErrorTextureNotFound = plat::HResultOf(0x887600FF);

struct TextureEntry {
  std::unique_ptr<plat::Bitmap> bitmap;  // the picture while it loads from a bitmap
  // The texture: a mip-mapped texture whose attached levels are the chain
  // when the entry's flags ask for levels.
  std::unique_ptr<plat::Surface> surface;
  plat::Surface* texture = nullptr;  // what holders read; null while nothing is loaded
  // Eight-frame entries: the frames' surfaces and what holders read (the
  // arrays stay for the entry's life; reloads refill them in place).
  std::unique_ptr<std::array<std::unique_ptr<plat::Surface>, kTextureFrameCount>> frameSurfaces;
  std::unique_ptr<std::array<plat::Surface*, kTextureFrameCount>> frameTextures;
  int32_t value = 0;
  char name[kTextureNameSize] = {};
  int32_t flags = 0;
  TextureEntry* previous = nullptr;
  TextureEntry* next = nullptr;
};

extern TextureEntry* gTextureSlots[kTextureSlotCount];
extern int32_t gFreeTextureSlots[kTextureSlotCount];
extern int32_t gFreeTextureSlotCount;
extern int32_t gUsedTextureSlots[kTextureSlotCount];
extern int32_t gUsedTextureSlotCount;
extern TextureEntry* gTextureList;
extern uint8_t gTextureNameLog[kTextureNameLogSize];
extern int32_t gTextureNameLogLength;
// The texture-set folder ("bmp%d") whose bitmaps step in for missing
// pictures while gTextureSetFolderOpen is set; relative to the data folder.
extern char gTextureSetFolder[kTextureNameSize];
extern bool gTextureSetFolderOpen;

void ResetTextureSlots();
// 0; E_OUTOFMEMORY when no slot is left; E_INVALIDARG for a name that does
// not fit. Adds the black key; an existing name is left as it is.
plat::HResult RegisterTextureName(const char* name, int32_t value, int32_t flags);
// Where holders read the entry's texture, or null when no slot is left: the
// address of its texture field, and for an eight-frame entry the address of
// its eight frames (frame k at [k]). Holders see every reload through it.
plat::Surface** AcquireTexture(const char* name, int32_t value, int32_t flags);
TextureEntry* FindTextureEntry(const char* name);
int32_t FindTextureSlot(const char* name);
plat::Surface* GetTextureByName(const char* name);
plat::Surface* GetTextureBySlot(int32_t slot);
int32_t ReleaseTextureSlot(int32_t slot);
void DestroyTextureEntry(TextureEntry* entry);

// The texture rules of a device: its texture caps, size limits and the
// texture formats it offers, in its order.
TextureDeviceRules TextureRulesOf(const plat::Device3D& device);
plat::HResult LoadTexture(const char* name, const TextureDeviceRules* rules);
plat::HResult LoadTexture(const char* name, plat::Device3D* device);
plat::HResult LoadTextureImage(TextureEntry* entry, const TextureDeviceRules& rules);
plat::HResult ReloadAllTextures(const TextureDeviceRules& rules);
plat::HResult ReloadAllTextures(plat::Device3D* device);
plat::HResult ReleaseAllTextures();
// The RGB picture (rows at RgbRowBytes(width)) converted into the texture's
// format through a staging surface of the picture's size and one stretching
// blit; a staging surface that cannot be made leaves the texture as it was.
void CopyRgbToSurface(plat::Surface& texture, const uint8_t* rgb, int width, int height);
// caps -1: an A4R4G4B4 surface like "a4r4g4b4.bmp"; other caps: in the
// format of "videotex.bmp". -1 when the template is not loaded.
plat::HResult CreateBlankTexture(std::unique_ptr<plat::Surface>* out, uint32_t width,
                                 uint32_t height, int32_t caps);
