/*
 * Keeps a registry of textures known by name and builds their surfaces from pictures on demand. A
 * name is first entered by RegisterTextureName or AcquireTexture, which only make an entry;
 * LoadTexture or ReloadAllTextures later decode the picture, choose size and format from the
 * device's rules and fill the surfaces. Every entry is linked into gTextureList and also sits in a
 * numbered slot, so the list, the slot table, the used list and the free stack must change
 * together. ResetTextureSlots has to run before the first name is entered. Surfaces can be dropped
 * and rebuilt at any time because the entry keeps its name and flags.
 */
#include "frame/texture_registry.h"

#include <strings.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string>

#include "frame/image_decode.h"
#include "frame/device_records.h"
#include "platform/gfx/device.h"
#include "platform/sys/embedded_resources.h"

// Indexed by slot number. The table is what owns the entries: ReleaseTextureSlot deletes them
// through it, while the list only links them.
TextureEntry* gTextureSlots[kTextureSlotCount];
// A stack whose top is at gFreeTextureSlotCount - 1. It starts out zero-filled, and NewEntry
// refuses slot 0, so nothing can be registered until ResetTextureSlots has filled it.
int32_t gFreeTextureSlots[kTextureSlotCount];
int32_t gFreeTextureSlotCount = kTextureSlotCount;
// The occupied slots, packed without gaps in the order they were taken, so searches and reloads
// need not scan the whole table.
int32_t gUsedTextureSlots[kTextureSlotCount];
int32_t gUsedTextureSlotCount = 0;
// Newest entry first, since NewEntry links at the head.
TextureEntry* gTextureList = nullptr;
uint8_t gTextureNameLog[kTextureNameLogSize];
int32_t gTextureNameLogLength = 0;
char gTextureSetFolder[kTextureNameSize] = {};
bool gTextureSetFolderOpen = false;

namespace {

// Compares without regard to case and returns the most recently added match.
TextureEntry* FindInList(const char* name) {
  for (TextureEntry* e = gTextureList; e; e = e->next)
    if (strcasecmp(e->name, name) == 0) return e;
  return nullptr;
}

// Appends one name record; a full log simply stops growing, since only its
// first part is ever saved.
void LogName(const char* name, size_t length) {
  // Three bytes beyond the name: a marker, a length byte and the terminating zero. "sky.bmp" has 7
  // characters and takes 10 bytes: 0xFF, 8, then the name with its zero.
  const size_t record = length + 3;
  if (gTextureNameLogLength < 0 ||
      static_cast<size_t>(gTextureNameLogLength) + record > kTextureNameLogSize)
    return;
  uint8_t* p = gTextureNameLog + gTextureNameLogLength;
  p[0] = 0xFF;
  p[1] = static_cast<uint8_t>(length + 1);
  std::memcpy(p + 2, name, length + 1);
  gTextureNameLogLength += static_cast<int32_t>(record);
}

// Slot 0 is never handed out, so the free stack holds at most 999 slots and
// position 0 is never used.
TextureEntry* NewEntry(const char* name, int32_t value, int32_t flags) {
  // All the checks and the allocation come before the first change to shared state, so a null
  // return leaves the list, log, table and stacks as they were.
  const size_t length = std::strlen(name);
  if (length >= kTextureNameSize || gFreeTextureSlotCount <= 1 ||
      gFreeTextureSlotCount > kTextureSlotCount || gUsedTextureSlotCount >= kTextureSlotCount - 1)
    return nullptr;
  // Only read here; the slot is popped further down, once the entry exists. A failed allocation
  // therefore loses no slot.
  const int32_t slot = gFreeTextureSlots[gFreeTextureSlotCount - 1];
  if (slot <= 0 || slot >= kTextureSlotCount || gTextureSlots[slot]) return nullptr;
  auto* entry = new (std::nothrow) TextureEntry;
  if (!entry) return nullptr;
  std::memcpy(entry->name, name, length + 1);
  entry->value = value;
  entry->flags = flags;
  entry->next = gTextureList;
  if (gTextureList) gTextureList->previous = entry;
  gTextureList = entry;
  LogName(name, length);
  --gFreeTextureSlotCount;
  gTextureSlots[slot] = entry;
  gUsedTextureSlots[gUsedTextureSlotCount++] = slot;
  return entry;
}

// Empties an entry but keeps it registered. The raw pointers are cleared before the surfaces they
// point to are destroyed. The frame arrays themselves stay allocated, so addresses handed out by
// AcquireTexture remain valid and simply read null until the next load.
void ReleaseSurfaces(TextureEntry* e) {
  e->texture = nullptr;
  e->surface.reset();
  if (e->frameTextures) e->frameTextures->fill(nullptr);
  if (e->frameSurfaces)
    for (auto& s : *e->frameSurfaces) s.reset();
}

// An embedded bitmap wins over a file, but one that fails to decode does not end the search. A
// null folder means the bare name is used as the path.
bool LoadBitmapFrom(const char* name, const char* folder, plat::Bitmap& out) {
  if (const plat::EmbeddedResource* r = plat::FindEmbeddedResource("BITMAP", name))
    if (plat::DecodeBitmap(r->data, r->size, out)) return true;
  std::string path = folder ? std::string(folder) + "/" + name : std::string(name);
  return plat::LoadBitmapFile(path, out);
}

// Bitmaps step in only for names with an extension: the program's own
// bitmap, the texture-set folder's, then the same name with ".bmp".
bool FindBitmap(const char* name, plat::Bitmap& out) {
  // The first dot counts, not the last: "wall.old.tga" later becomes "wall.bmp".
  const char* dot = std::strchr(name, '.');
  if (!dot) return false;
  if (const plat::EmbeddedResource* r = plat::FindEmbeddedResource("BITMAP", name))
    if (plat::DecodeBitmap(r->data, r->size, out)) return true;
  if (gTextureSetFolderOpen && gTextureSetFolder[0]) {
    std::string path = std::string(gTextureSetFolder) + "/" + name;
    if (plat::LoadBitmapFile(path, out)) return true;
  }
  std::string bmpName = name;
  // Keeps the text up to and including the dot, so "stone.tga" becomes "stone." plus "bmp". When
  // 32 or more characters precede the dot, the name is tried again unchanged.
  if (dot - name < 32) bmpName = std::string(name, dot + 1) + "bmp";
  return LoadBitmapFrom(bmpName.c_str(), nullptr, out);
}

plat::HResult MakeSurface(const plat::PixelFormat& format, uint32_t width, uint32_t height,
                          uint32_t caps, std::unique_ptr<plat::Surface>* out,
                          uint32_t mipLevels = 1) {
  plat::SurfaceDesc desc;
  desc.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
  desc.width = width;
  desc.height = height;
  desc.pixelFormat = format;
  desc.caps = caps;
  // DirectDraw creates the attached smaller levels only for a surface marked both mipmap and
  // complex, with the count flagged as valid. A single level leaves the caps exactly as the caller
  // gave them.
  if (mipLevels > 1) {
    desc.flags |= plat::DDSD_MIPMAPCOUNT;
    desc.caps |= plat::DDSCAPS_MIPMAP | plat::DDSCAPS_COMPLEX;
    desc.mipMapCount = mipLevels;
  }
  return plat::Surface::Create(desc, out);
}

// The levels a chain can hold below a texture of that size: down to 1 x 1
// on its longer side. The count asked for comes from the picture, which
// the size caps may have made larger than the texture.
uint32_t LevelsThatFit(uint32_t levels, uint32_t width, uint32_t height) {
  // For 64 x 16 the longer side halves 64, 32, 16, 8, 4, 2, 1, which makes 7 possible levels; a
  // request for 9 is cut to 7 and a request for 3 stays 3.
  uint32_t possible = 1;
  for (uint32_t side = std::max(width, height); side > 1; side >>= 1) ++possible;
  return std::min(levels, possible);
}

// The result carries the locked pointer, so it may be used only until the surface is unlocked.
TexelTarget TargetOf(plat::Surface& s, const plat::LockedRect& locked) {
  return TexelTarget{locked, s.Width(), s.Height(), s.Format()};
}

}  // namespace

// Converts the picture in a staging surface of its own size and moves it to
// the texture with one stretching blit.
void CopyRgbToSurface(plat::Surface& texture, const uint8_t* rgb, int width, int height) {
  // Staging shares the texture's format, so the texel conversion happens once here and the blit
  // has only to scale. A failure returns quietly and leaves the texture's contents untouched.
  std::unique_ptr<plat::Surface> staging;
  if (plat::Failed(MakeSurface(texture.Format(), width, height, plat::DDSCAPS_SYSTEMMEMORY,
                               &staging)))
    return;
  plat::LockedRect locked;
  if (plat::Failed(staging->Lock(nullptr, &locked))) return;
  CopyRgbTexels(TargetOf(*staging, locked), rgb, width, height);
  // The lock has to end before the blit, which cannot read from a locked surface.
  staging->Unlock();
  texture.Blt(nullptr, staging.get(), nullptr);
}

namespace {

// Writes straight into the texture, limited to its size.
template <typename Fill>
void FillLocked(plat::Surface& texture, Fill fill) {
  // If the lock fails, the fill is skipped and the caller is not told. The fill must clip to the
  // target's size itself, as nothing here compares it with the picture.
  plat::LockedRect locked;
  if (plat::Failed(texture.Lock(nullptr, &locked))) return;
  fill(TargetOf(texture, locked));
  texture.Unlock();
}

// Bitmaps are drawn the way the system draws them: each channel keeps its
// top bits, so full white stays all colour bits set.
uint32_t TopBits(uint32_t byte, uint32_t mask) {
  // For a 6-bit green mask of 0x07E0 the shift is 5: byte 0xFF drops two bits to 0x3F and lands as
  // 0x07E0, and 0x80 gives 0x0400. Masks wider than 8 bits shift the byte up instead. A channel
  // the format lacks yields 0.
  if (!mask) return 0;
  const int bits = std::popcount(mask);
  const int shift = std::countr_zero(mask);
  const uint32_t v = bits >= 8 ? byte << (bits - 8) : byte >> (8 - bits);
  return (v << shift) & mask;
}

// Packs the colour with alpha fully set, then lets the flags decide the alpha. Colour keys take
// precedence over kTextureAlpha, and white over black when both are set. A format without alpha
// bits ignores all three.
uint32_t BitmapTexel(const plat::PixelFormat& f, uint32_t argb, int32_t flags) {
  uint32_t v = TopBits((argb >> 16) & 0xFF, f.rMask) | TopBits((argb >> 8) & 0xFF, f.gMask) |
               TopBits(argb & 0xFF, f.bMask) | f.aMask;
  if (f.aMask == 0) return v;
  if (flags & (kTextureWhiteKey | kTextureBlackKey)) {
    // The key is compared after the colour has been reduced to the texture's precision. With 4
    // bits per channel, 0xF5F5F5 becomes all ones and counts as white, and any colour with all
    // channels below 0x10 counts as black.
    v &= ~f.aMask;
    const uint32_t colourBits = f.rMask | f.gMask | f.bMask;
    const uint32_t key = (flags & kTextureWhiteKey) ? colourBits : 0;
    if (v != key) v |= f.aMask;
  } else if (flags & kTextureAlpha) {
    // The picture serves as an alpha map: the colour becomes full white and the share of blue sets
    // the alpha. With masks 0x000F and 0xF000, full blue gives 0xF000 and no blue gives 0.
    const double blue = f.bMask ? static_cast<double>(v & f.bMask) / f.bMask : 0.0;
    v = (f.rMask | f.gMask | f.bMask) |
        (std::min(static_cast<uint32_t>(blue * f.aMask), f.aMask) & f.aMask);
  }
  return v;
}

// Needs both the entry's surface and its bitmap. Keying is done at the bitmap's own size, before
// the blit scales it to the texture.
void DrawBitmap(TextureEntry* entry) {
  plat::Surface& texture = *entry->surface;
  const plat::Bitmap& bmp = *entry->bitmap;
  const plat::PixelFormat f = texture.Format();
  std::unique_ptr<plat::Surface> staging;
  if (plat::Failed(MakeSurface(f, bmp.width, bmp.height, plat::DDSCAPS_SYSTEMMEMORY, &staging)))
    return;
  plat::LockedRect locked;
  if (plat::Failed(staging->Lock(nullptr, &locked))) return;
  const uint32_t bytes = f.rgbBitCount / 8;
  for (int y = 0; y < bmp.height; ++y) {
    // Rows are found through the pitch, which may be larger than the width times the texel size.
    uint8_t* dst = locked.bits + static_cast<size_t>(y) * locked.pitch;
    for (int x = 0; x < bmp.width; ++x, dst += bytes) {
      const uint32_t v = BitmapTexel(f, bmp.PixelArgb(x, y), entry->flags);
      // Stores the texel low byte first, for whatever whole number of bytes the format uses.
      for (uint32_t i = 0; i < bytes; ++i) dst[i] = static_cast<uint8_t>(v >> (8 * i));
    }
  }
  staging->Unlock();
  texture.Blt(nullptr, staging.get(), nullptr);
}

// Each attached level is the 2 x 2 average of the level above it.
void BuildMipLevels(plat::Surface& top) {
  // Exactly one lock is held at the top of each round. The lower level's lock is carried over as
  // the next round's upper one, so whichever way the loop ends, the last Unlock releases the one
  // remaining.
  plat::Surface* above = &top;
  plat::LockedRect a;
  if (plat::Failed(above->Lock(nullptr, &a))) return;
  for (;;) {
    plat::Surface* below = nullptr;
    // Failing to find another attached level is the normal end of the chain.
    if (plat::Failed(above->GetAttachedSurface(plat::DDSCAPS_TEXTURE | plat::DDSCAPS_MIPMAP, &below)))
      break;
    plat::LockedRect b;
    if (plat::Failed(below->Lock(nullptr, &b))) break;
    FilterMipLevel(TargetOf(*above, a), TargetOf(*below, b));
    above->Unlock();
    above = below;
    a = b;
  }
  above->Unlock();
}

// The frame cutter reads RGB rows top down; a TGA sheet is turned into that.
std::vector<uint8_t> TgaToRgb(const std::vector<uint8_t>& bgra, int width, int height) {
  const size_t rowBytes = RgbRowBytes(width);
  std::vector<uint8_t> rgb(rowBytes * height, 0);
  for (int y = 0; y < height; ++y) {
    // The source is bottom up, so with a height of 4 output row 0 reads source row 3. Blue and red
    // swap places and the alpha byte is dropped, because frames take their alpha from the
    // picture's blue.
    const uint8_t* src = bgra.data() + static_cast<size_t>(height - 1 - y) * width * 4;
    uint8_t* dst = rgb.data() + y * rowBytes;
    for (int x = 0; x < width; ++x, src += 4, dst += 3) dst[0] = src[2], dst[1] = src[1], dst[2] = src[0];
  }
  return rgb;
}

// The two arrays of an eight-frame entry, made once and kept.
bool MakeFrameArrays(TextureEntry* e) {
  // Existing arrays are never replaced, since AcquireTexture has handed out their address. If one
  // allocation fails, a later call tries again for just the missing one.
  if (!e->frameSurfaces)
    e->frameSurfaces.reset(
        new (std::nothrow) std::array<std::unique_ptr<plat::Surface>, kTextureFrameCount>{});
  if (!e->frameTextures)
    e->frameTextures.reset(new (std::nothrow) std::array<plat::Surface*, kTextureFrameCount>{});
  return e->frameSurfaces && e->frameTextures;
}

// These are the two names CreateBlankTexture looks up for a format, so they must stay the same in
// both places. The comparison is exact in case.
bool IsTemplateName(const char* name) {
  return std::strcmp(name, "videotex.bmp") == 0 || std::strcmp(name, "a4r4g4b4.bmp") == 0;
}

}  // namespace

void ResetTextureSlots() {
  std::fill(std::begin(gTextureSlots), std::end(gTextureSlots), nullptr);
  gFreeTextureSlots[0] = 0;
  // Filled in descending order so the lowest slots are popped first: with 1000 slots, position 1
  // holds 999 and the top, position 999, holds 1.
  for (int i = 1; i < kTextureSlotCount; ++i) gFreeTextureSlots[i] = kTextureSlotCount - i;
  gFreeTextureSlotCount = kTextureSlotCount;
}

// A name already present counts as success and keeps its old value and flags. A new one always
// gets the black key. Any refusal by NewEntry, a full table included, is reported as out of
// memory.
plat::HResult RegisterTextureName(const char* name, int32_t value, int32_t flags) {
  if (!name || std::strlen(name) >= kTextureNameSize) return plat::E_INVALIDARG;
  if (FindInList(name)) return plat::kOk;
  return NewEntry(name, value, flags | kTextureBlackKey) ? plat::kOk : plat::E_OUTOFMEMORY;
}

// Returns the address of the entry's surface pointer rather than the surface, so the caller sees
// later loads and releases without asking again. It loads nothing, so a new entry reads null at
// first. The address is good until ReleaseTextureSlot deletes the entry. For an entry that already
// exists, its own flags, not the argument, decide whether one pointer or the frame array is
// returned.
plat::Surface** AcquireTexture(const char* name, int32_t value, int32_t flags) {
  if (!name) return nullptr;
  // Eight-frame holders read the frames where the entry keeps them.
  auto holder = [](TextureEntry* e) -> plat::Surface** {
    if (!(e->flags & kTextureEightFrames)) return &e->texture;
    return MakeFrameArrays(e) ? e->frameTextures->data() : nullptr;
  };
  if (FindInList(name))
    if (TextureEntry* e = FindTextureEntry(name)) return holder(e);
  TextureEntry* e = NewEntry(name, value, flags);
  return e ? holder(e) : nullptr;
}

// Returns 0 for not found, which cannot be mistaken for a texture because slot 0 is never handed
// out.
int32_t FindTextureSlot(const char* name) {
  if (!name) return 0;
  for (int32_t i = 0; i < gUsedTextureSlotCount; ++i) {
    const int32_t slot = gUsedTextureSlots[i];
    const TextureEntry* e = gTextureSlots[slot];
    if (e && e->name[0] == name[0] && strcasecmp(e->name, name) == 0) return slot;
  }
  return 0;
}

TextureEntry* FindTextureEntry(const char* name) {
  const int32_t slot = FindTextureSlot(name);
  return slot ? gTextureSlots[slot] : nullptr;
}

// Null means either an unknown name or one not loaded. Eight-frame entries also give null, as
// their surfaces are reached through frameTextures.
plat::Surface* GetTextureByName(const char* name) {
  if (!name) return nullptr;
  TextureEntry* e = FindInList(name);
  return e ? e->texture : nullptr;
}

plat::Surface* GetTextureBySlot(int32_t slot) {
  // Only the lower half of the slots is handed out by number.
  if (slot < 1 || slot > 499 || !gTextureSlots[slot]) return nullptr;
  return gTextureSlots[slot]->texture;
}

// Unlinks the entry and frees what it holds, but neither deletes it nor clears its slot;
// ReleaseTextureSlot does both. Clearing the links afterwards keeps a second call from touching
// former neighbours.
void DestroyTextureEntry(TextureEntry* entry) {
  if (!entry) return;
  if (entry->previous) entry->previous->next = entry->next;
  if (entry->next) entry->next->previous = entry->previous;
  if (gTextureList == entry) gTextureList = entry->next;
  entry->previous = entry->next = nullptr;
  ReleaseSurfaces(entry);
  entry->frameSurfaces.reset();
  entry->frameTextures.reset();
  entry->bitmap.reset();
}

// Returns 0 when the slot was released and 1 when there was nothing to release.
int32_t ReleaseTextureSlot(int32_t slot) {
  if (slot < 1 || slot >= kTextureSlotCount || !gTextureSlots[slot]) return 1;
  TextureEntry* entry = gTextureSlots[slot];
  DestroyTextureEntry(entry);
  delete entry;
  gTextureSlots[slot] = nullptr;
  int32_t* end = gUsedTextureSlots + gUsedTextureSlotCount;
  int32_t* it = std::find(gUsedTextureSlots, end, slot);
  if (it != end) {
    // Closes the gap by moving the later slots down, which keeps the used list packed and in
    // order.
    std::copy(it + 1, end, it);
    --gUsedTextureSlotCount;
  }
  // The slot goes on top of the stack, so the next new name receives it. A slot number kept after
  // its release may thus come to mean another texture.
  if (gFreeTextureSlotCount < kTextureSlotCount) gFreeTextureSlots[gFreeTextureSlotCount++] = slot;
  return 0;
}

// Texture pictures are a few hundred pixels a side; a larger one would only
// be scaled down to what the device holds. The bound keeps a picture's
// header from deciding how much memory its decode takes.
constexpr uint32_t kTexturePictureMaxSide = 4096;

TextureDeviceRules TextureRulesOf(const plat::Device3D& device) {
  TextureDeviceRules rules;
  plat::DeviceDesc hw, emu;
  if (plat::Succeeded(device.GetCaps(&hw, &emu))) {
    // The emulation description stands in when the hardware one has no flags set. The colour model
    // below is still read from the hardware one.
    const plat::DeviceDesc& d = hw.flags ? hw : emu;
    rules.maxWidth = d.maxTextureWidth;
    rules.maxHeight = d.maxTextureHeight;
    rules.textureCaps = d.textureCaps;
    rules.hardwareDevice = hw.colorModel != 0;
  }
  rules.videoMemoryTotal = gVideoMemoryTotal;
  // With an empty format list no pixel format can be picked, so loads under these rules fail
  // cleanly instead of using a partial list.
  if (plat::Failed(device.EnumTextureFormats(rules.formats))) rules.formats.clear();
  return rules;
}

// Expects the entry's old surfaces to be released already, as its callers do. Three sources are
// tried in turn: LoadImageRgb, LoadTga, then a bitmap. Only the last sets entry->bitmap, and that
// pointer later selects how the texels are written.
plat::HResult LoadTextureImage(TextureEntry* entry, const TextureDeviceRules& rules) {
  if (!entry || !entry->name[0]) return plat::E_FAIL;
  std::vector<uint8_t> picture;
  int width = 0, height = 0, bits = 24;
  bool tga = false;
  if (LoadImageRgb(nullptr, entry->name, picture, width, height, kTexturePictureMaxSide) == 0) {
  } else if (LoadTga(entry->name, picture, width, height) == 0) {
    // Set before the mip count and format are worked out, since both depend on the flags. It stays
    // on the entry for later reloads.
    entry->flags |= kTextureAlpha;
    tga = true;
  } else {
    auto bmp = std::make_unique<plat::Bitmap>();
    if (!FindBitmap(entry->name, *bmp)) return plat::E_FAIL;
    width = bmp->width;
    height = bmp->height;
    bits = bmp->bitsPerPixel;
    entry->bitmap = std::move(bmp);
  }
  const bool eight = entry->flags & kTextureEightFrames;
  const bool isTemplate = IsTemplateName(entry->name);
  // The templates get a single level, so MakeSurface adds no mipmap caps to the surfaces that
  // CreateBlankTexture takes its caps from.
  const uint32_t mips = isTemplate ? 1 : MipCountFor(entry->flags, width, height);
  auto fail = [&] {
    // A bitmap left behind would make the next load take the bitmap branch even if its picture
    // came from another decoder.
    entry->bitmap.reset();
    return plat::E_FAIL;
  };
  // Frames are cut from the picture; a sheet with more than eight frames, or
  // too short for its frames, is refused. Narrower sheets hold no frames.
  if (eight && !entry->bitmap && (entry->flags & kTextureAlpha) && width >= 128 &&
      !EightFrameCount(width, height, nullptr))
    return fail();
  uint32_t texWidth = 0, texHeight = 0;
  TextureSizeFor(rules, width, height, &texWidth, &texHeight);
  plat::PixelFormat format;
  if (!PickTextureFormat(rules.formats, entry->flags, bits, width, &format)) return fail();
  const uint32_t caps = plat::DDSCAPS_TEXTURE;
  if (eight) {
    if (!MakeFrameArrays(entry)) return fail();
    for (int k = 0; k < kTextureFrameCount; ++k) {
      auto& s = (*entry->frameSurfaces)[k];
      // Frames are always 64 x 64 with one level, whatever size was worked out above. One that
      // cannot be created keeps the null pointer ReleaseSurfaces left, and the fills below skip
      // it.
      if (plat::Succeeded(MakeSurface(format, 64, 64, caps, &s))) (*entry->frameTextures)[k] = s.get();
    }
  } else {
    const uint32_t levels = LevelsThatFit(mips, texWidth, texHeight);
    if (plat::Failed(MakeSurface(format, texWidth, texHeight, caps, &entry->surface, levels)))
      return fail();
    // Only a view; entry->surface remains the owner, and both are cleared together in
    // ReleaseSurfaces.
    entry->texture = entry->surface.get();
  }
  if (!entry->bitmap) {
    const bool alpha = entry->flags & kTextureAlpha;
    if (!alpha && !eight) {
      // Plain colour goes through the stretching blit, whereas the alpha fills below write into
      // the locked texture directly.
      CopyRgbToSurface(*entry->surface, picture.data(), width, height);
    } else if (alpha && eight) {
      if (tga) picture = TgaToRgb(picture, width, height);
      for (int k = 0; k < kTextureFrameCount; ++k)
        if (plat::Surface* s = (*entry->frameSurfaces)[k].get())
          FillLocked(*s, [&](const TexelTarget& t) { FillFrameTexels(t, k, picture.data(), width, height); });
    } else if (eight) {
      // Colour-only frames have nowhere to come from but the whole picture.
      for (auto& s : *entry->frameSurfaces)
        if (s) CopyRgbToSurface(*s, picture.data(), width, height);
    } else if (tga) {
      FillLocked(*entry->surface, [&](const TexelTarget& t) { FillTgaTexels(t, picture.data(), width, height); });
    } else {
      FillLocked(*entry->surface, [&](const TexelTarget& t) {
        FillRgbWithAlphaTexels(t, picture.data(), width, height, entry->flags);
      });
    }
  } else {
    if (!eight) DrawBitmap(entry);
    entry->bitmap.reset();
  }
  // Has to follow the fill, because the lower levels are averaged from the finished top one.
  // Eight-frame entries have no entry->surface to ask.
  if (!eight && entry->surface->MipLevelCount() > 1) BuildMipLevels(*entry->surface);
  return plat::kOk;
}

plat::HResult LoadTexture(const char* name, const TextureDeviceRules* rules) {
  if (!rules) return plat::E_INVALIDARG;
  TextureEntry* entry = name ? FindInList(name) : nullptr;
  if (!entry) return kErrorTextureNotFound;
  // The old surfaces go first, so after a failed load the entry is still registered but has no
  // texture.
  ReleaseSurfaces(entry);
  return LoadTextureImage(entry, *rules);
}

plat::HResult LoadTexture(const char* name, plat::Device3D* device) {
  if (!device) return plat::E_INVALIDARG;
  if (!GetDirectDrawFromDevice(device)) return plat::E_FAIL;  // a device that draws nowhere
  const TextureDeviceRules rules = TextureRulesOf(*device);
  return LoadTexture(name, &rules);
}

plat::HResult ReloadAllTextures(const TextureDeviceRules& rules) {
  for (int32_t i = 0; i < gUsedTextureSlotCount; ++i)
    if (TextureEntry* e = gTextureSlots[gUsedTextureSlots[i]]) {
      ReleaseSurfaces(e);
      // The result is not passed on: a picture that fails leaves its own entry without a texture
      // and the rest still load.
      LoadTextureImage(e, rules);
    }
  return plat::kOk;
}

plat::HResult ReloadAllTextures(plat::Device3D* device) {
  if (!device) return plat::E_INVALIDARG;
  if (!GetDirectDrawFromDevice(device)) return plat::E_FAIL;
  return ReloadAllTextures(TextureRulesOf(*device));
}

// Names, slots and flags survive, so ReloadAllTextures can bring everything back afterwards.
plat::HResult ReleaseAllTextures() {
  for (TextureEntry* e = gTextureList; e; e = e->next) ReleaseSurfaces(e);
  return plat::kOk;
}

plat::HResult CreateBlankTexture(std::unique_ptr<plat::Surface>* out, uint32_t width,
                                 uint32_t height, int32_t caps) {
  if (!out) return plat::E_INVALIDARG;
  const TextureEntry* tmpl = FindInList(caps == -1 ? "a4r4g4b4.bmp" : "videotex.bmp");
  // The template must be registered and loaded beforehand, as the new surface copies its pixel
  // format. A caps value of -1 selects the template "a4r4g4b4.bmp", any other value
  // "videotex.bmp".
  if (!tmpl || !tmpl->texture) return -1;
  if (!tmpl->surface) return plat::E_FAIL;
  // A height of 0 asks for a square.
  if (height == 0) height = width;
  constexpr uint32_t kPlacement = plat::DDSCAPS_SYSTEMMEMORY | plat::DDSCAPS_VIDEOMEMORY;
  uint32_t surfaceCaps;
  // For -1 and 0 the template's caps are reused without their memory placement. Any other value
  // contributes only its placement bits: DDSCAPS_SYSTEMMEMORY gives a plain offscreen surface in
  // system memory, and further bits the caller sets are dropped.
  if (caps == -1 || caps == 0)
    surfaceCaps = tmpl->surface->Caps() & ~kPlacement;
  else
    surfaceCaps = (static_cast<uint32_t>(caps) & kPlacement) | plat::DDSCAPS_OFFSCREENPLAIN;
  return MakeSurface(tmpl->surface->Format(), width, height, surfaceCaps, out);
}
