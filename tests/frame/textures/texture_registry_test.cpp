// The registry's slots and lookups, and textures loaded from picture files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dataset/generate.h"
#include "frame/bitmap_texture.h"
#include "frame/texture_registry.h"
#include "platform/sys/paths.h"

namespace {

using plat::PixelFormat;
using plat::PixelLayout;

// All registry state is global, so it is emptied by hand. The loop keeps releasing the front of
// the used list and ends only because each release shortens that list. The name log length and the
// video memory total are separate globals and are zeroed on their own.
void ClearRegistry() {
  while (gUsedTextureSlotCount > 0) ReleaseTextureSlot(gUsedTextureSlots[0]);
  ResetTextureSlots();
  gTextureNameLogLength = 0;
  gVideoMemoryTotal = 0;
}

// Clears before and after each test, so a test may rely on literal slot numbers starting at 1 and
// leaves nothing registered for the next one.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { ClearRegistry(); }
  void TearDown() override { ClearRegistry(); }
};

// Slots count from 1, which leaves 0 free to mean "not found" in FindTextureSlot.
TEST_F(Registry, SlotsAreHandedOutInOrderAndReused) {
  ASSERT_EQ(RegisterTextureName("a.bmp", 0, 0), plat::kOk);
  ASSERT_EQ(RegisterTextureName("b.bmp", 0, 0), plat::kOk);
  ASSERT_EQ(RegisterTextureName("c.bmp", 0, 0), plat::kOk);
  EXPECT_EQ(FindTextureSlot("a.bmp"), 1);
  EXPECT_EQ(FindTextureSlot("b.bmp"), 2);
  EXPECT_EQ(FindTextureSlot("c.bmp"), 3);
  EXPECT_EQ(ReleaseTextureSlot(2), 0);
  // The second release of the same slot returns 1, because the slot is already free, and must not
  // disturb the used list checked below.
  EXPECT_EQ(ReleaseTextureSlot(2), 1);
  EXPECT_EQ(FindTextureSlot("b.bmp"), 0);
  ASSERT_EQ(gUsedTextureSlotCount, 2);
  // Releasing slot 2 closes the gap in the used list, so 1, 2, 3 becomes 1, 3 with the order kept.
  EXPECT_EQ(gUsedTextureSlots[0], 1);
  EXPECT_EQ(gUsedTextureSlots[1], 3);
  ASSERT_EQ(RegisterTextureName("d.bmp", 0, 0), plat::kOk);
  EXPECT_EQ(FindTextureSlot("d.bmp"), 2);
  // The new name takes the lowest free slot, 2, but goes to the end of the used list. List
  // position and slot number therefore differ: the list is now 1, 3, 2.
  EXPECT_EQ(gUsedTextureSlots[2], 2);
  ASSERT_EQ(RegisterTextureName("e.bmp", 0, 0), plat::kOk);
  EXPECT_EQ(FindTextureSlot("e.bmp"), 4);
  // The list no longer holds the released entry.
  int listed = 0;
  // The walk also counts the entries, so a broken chain shows up as a wrong total. a, c, d and e
  // remain.
  for (TextureEntry* e = gTextureList; e; e = e->next, ++listed) EXPECT_STRNE(e->name, "b.bmp");
  EXPECT_EQ(listed, 4);
}

TEST_F(Registry, LookupCases) {
  ASSERT_EQ(RegisterTextureName("land2.bmp", 7, 0), plat::kOk);
  // Registering with flags 0 turns the black key on, while acquiring with flags 0 further down
  // leaves the flags at 0.
  EXPECT_EQ(FindTextureEntry("land2.bmp")->flags, kTextureBlackKey);
  // Case ignored: nothing changes.
  ASSERT_EQ(RegisterTextureName("Land2.bmp", 9, kTextureAlpha), plat::kOk);
  EXPECT_EQ(gUsedTextureSlotCount, 1);
  EXPECT_EQ(FindTextureEntry("LAND2.BMP"), nullptr);  // first character counts
  // The lookup compares the first character exactly and the rest without case. The value is still
  // 7, which shows that the registration with 9 was dropped.
  EXPECT_EQ(FindTextureEntry("lAND2.BMP")->value, 7);
  // Acquire searches the used list by the first character: a second entry.
  plat::Surface** second = AcquireTexture("Land2.bmp", 3, 0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(gUsedTextureSlotCount, 2);
  EXPECT_EQ(FindTextureSlot("Land2.bmp"), 2);
  EXPECT_EQ(FindTextureSlot("land2.bmp"), 1);
  EXPECT_EQ(FindTextureEntry("Land2.bmp")->flags, 0);
  // Acquiring a name that is already held returns the same holder address, and the new value and
  // flags create no new entry.
  EXPECT_EQ(AcquireTexture("Land2.bmp", 5, 1), second);
  EXPECT_EQ(AcquireTexture("LAND2.bmp", 5, 1), second);
  // A lower-case first letter leads to the entry in slot 1, so the two spellings keep separate
  // holders.
  EXPECT_EQ(AcquireTexture("lAND2.BMP", 5, 1), &FindTextureEntry("land2.bmp")->texture);
  EXPECT_EQ(gUsedTextureSlotCount, 2);
  // Slot lookups: only 1..499 by number.
  EXPECT_EQ(GetTextureBySlot(0), nullptr);
  EXPECT_EQ(GetTextureBySlot(500), nullptr);
  EXPECT_EQ(GetTextureBySlot(-1), nullptr);
  EXPECT_EQ(FindTextureSlot(""), 0);
}

TEST_F(Registry, NameLogRecordsAndCapacities) {
  ASSERT_EQ(RegisterTextureName("ab", 0, 0), plat::kOk);
  ASSERT_EQ(RegisterTextureName("AB", 0, 0), plat::kOk);  // no second record
  ASSERT_EQ(gTextureNameLogLength, 5);
  // A record here is two lead bytes, the name and its closing zero, 5 bytes for "ab". The literal
  // is split after \x03 because a and b are hex digits and would otherwise be read as part of the
  // escape.
  EXPECT_EQ(0, std::memcmp(gTextureNameLog, "\xFF\x03" "ab\0", 5));
  // A 300-character name is refused before it takes a slot. The count after the loop depends on
  // that: "ab" and the kTextureSlotCount - 2 names of the loop give exactly kTextureSlotCount - 1.
  EXPECT_EQ(RegisterTextureName(std::string(300, 'x').c_str(), 0, 0), plat::E_INVALIDARG);
  // 999 slots in all: the next registration is refused, not written past the arrays.
  for (int i = 1; i < kTextureSlotCount - 1; ++i)
    ASSERT_EQ(RegisterTextureName(("n" + std::to_string(i) + std::string(80, 'z')).c_str(), 0, 0),
              plat::kOk) << i;
  EXPECT_EQ(gUsedTextureSlotCount, kTextureSlotCount - 1);
  EXPECT_EQ(RegisterTextureName("one-too-many", 0, 0), plat::E_OUTOFMEMORY);
  // With the registry full, acquiring reports failure as a null holder, where registering gives an
  // error code.
  EXPECT_EQ(AcquireTexture("one-too-many", 0, 0), nullptr);
  // The 80-character tails make the log grow quickly, so its bound is checked after heavy use.
  EXPECT_LE(gTextureNameLogLength, kTextureNameLogSize);
  EXPECT_EQ(FindTextureSlot("one-too-many"), 0);
}

// A picture folder of its own per test process, as the current folder.
class Pictures : public Registry {
 protected:
  // Builds an empty folder, makes it current so that textures can be named by relative path, and
  // sets device rules for the loads. The process id in the folder name keeps test processes
  // running side by side apart, and the removal clears what an earlier process with the same id
  // left.
  void SetUp() override {
    Registry::SetUp();
    const char* bin = getenv("SKY_BINARY_DIR");
    folder_ = std::filesystem::path(bin ? bin : "/tmp") / "test-scratch" /
              ("textures-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    // Must be read before the current folder changes, since TearDown goes back to it.
    saved_ = plat::GetCurrentFolder();
    ASSERT_TRUE(plat::SetCurrentFolder(folder_.string()));
    rules_.maxWidth = rules_.maxHeight = 2048;
    // The order matters, because format choice depends on which match is offered first. One-bit
    // alpha stands before four-bit alpha, and the 32-bit format comes last.
    for (PixelLayout l : {PixelLayout::kRgb565, PixelLayout::kArgb1555, PixelLayout::kArgb4444,
                          PixelLayout::kArgb8888})
      rules_.formats.push_back(plat::PixelFormatOf(l));
  }
  void TearDown() override {
    // Leaves the folder before deleting it, so that the process does not stay in a folder that no
    // longer exists.
    plat::SetCurrentFolder(saved_);
    std::filesystem::remove_all(folder_);
    Registry::TearDown();
  }
  // Writes under the full folder path, so it does not depend on the current folder. The helper
  // returns void because ASSERT_NE needs that, and a failed open ends only the helper, not the
  // calling test.
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen((folder_ / name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  // Appends the low byte first, as both picture formats need. Bits above the sixteenth are lost,
  // so Put32 splits its value into halves first.
  static void Put16(std::vector<uint8_t>& b, uint32_t v) { b.push_back(v & 0xFF), b.push_back(v >> 8); }
  static void Put32(std::vector<uint8_t>& b, uint32_t v) { Put16(b, v & 0xFFFF), Put16(b, v >> 16); }
  // An 8-bit bitmap; colours 0 black, 1 white, 2 red; indices top row first.
  void WriteBitmap8(const std::string& name, int w, int h, const std::vector<uint8_t>& indices) {
    // Bitmap rows are padded to a multiple of four bytes: widths 2, 3 and 4 all give a stride of
    // 4.
    const uint32_t stride = (w + 3) & ~3;
    std::vector<uint8_t> b = {'B', 'M'};
    // The pixels start after the 14-byte file header, the 40-byte info header and 256 palette
    // entries of 4 bytes, at offset 1078. A 4 x 2 picture adds 8 bytes, for a file size of 1086.
    Put32(b, 14 + 40 + 1024 + stride * h), Put32(b, 0), Put32(b, 14 + 40 + 1024);
    // Header size, width, height, one plane, 8 bits a pixel and no compression. The positive
    // height says that rows are stored bottom up.
    Put32(b, 40), Put32(b, w), Put32(b, h), Put16(b, 1), Put16(b, 8), Put32(b, 0);
    Put32(b, stride * h), Put32(b, 2835), Put32(b, 2835), Put32(b, 256), Put32(b, 0);
    // Palette entries are stored as blue, green, red and a spare byte. 0xFF0000 written low byte
    // first becomes 00 00 FF 00, which is red.
    for (int i = 0; i < 256; ++i) Put32(b, i == 1 ? 0xFFFFFF : i == 2 ? 0xFF0000 : 0);
    // Callers give the top row first, so the rows are written in reverse. The columns past the
    // width are zero padding up to the stride.
    for (int y = h - 1; y >= 0; --y)
      for (uint32_t x = 0; x < stride; ++x) b.push_back(x < uint32_t(w) ? indices[y * w + x] : 0);
    Write(name, b);
  }
  // A 32-bit TGA from BGRA rows, bottom row first.
  void WriteTga(const std::string& name, int w, int h, const std::vector<uint8_t>& bgra) {
    // Type 2 in the third byte is uncompressed true colour. Width, height, 32 bits a pixel and a
    // descriptor of 8 complete the 18-byte header; the descriptor means eight alpha bits and a
    // bottom-left origin.
    std::vector<uint8_t> b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, w), Put16(b, h), b.push_back(32), b.push_back(8);
    b.insert(b.end(), bgra.begin(), bgra.end());
    Write(name, b);
  }
  // Returns the raw texel in the surface's own layout, built low byte first and zero-extended, so
  // a 16-bit format gives at most 0xFFFF. The lock is checked with EXPECT because ASSERT cannot be
  // used in a function that returns a value.
  static uint32_t Texel(plat::Surface* s, uint32_t x, uint32_t y) {
    plat::LockedRect l;
    EXPECT_EQ(s->Lock(nullptr, &l), plat::kOk);
    const uint32_t n = plat::BytesPerPixel(s->Layout());
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v |= l.bits[y * l.pitch + x * n + i] << (8 * i);
    // Needed before the next read, since a surface that is still locked cannot be locked again.
    s->Unlock();
    return v;
  }

  std::filesystem::path folder_;
  std::string saved_;
  TextureDeviceRules rules_;
};

TEST_F(Pictures, KeyedBitmapGetsOneBitAlpha) {
  WriteBitmap8("keyed.bmp", 4, 2, {0, 1, 2, 0, 1, 1, 0, 2});
  ASSERT_EQ(RegisterTextureName("keyed.bmp", 0, 0), plat::kOk);
  ASSERT_EQ(LoadTexture("keyed.bmp", &rules_), plat::kOk);
  plat::Surface* t = GetTextureByName("keyed.bmp");
  ASSERT_NE(t, nullptr);
  // Flags 0 at registration mean the black key, and a keyed 8-bit picture takes the one-bit alpha
  // format.
  EXPECT_EQ(t->Layout(), PixelLayout::kArgb1555);
  EXPECT_EQ(Texel(t, 0, 0), 0x0000u);  // black: transparent
  EXPECT_EQ(Texel(t, 1, 0), 0xFFFFu);
  // Opaque red is the alpha bit 0x8000 plus five full red bits, 0x7C00.
  EXPECT_EQ(Texel(t, 2, 0), 0xFC00u);
  EXPECT_EQ(Texel(t, 2, 1), 0x0000u);
  // The decoded picture is not kept in the entry once the texture is built.
  EXPECT_EQ(FindTextureEntry("keyed.bmp")->bitmap, nullptr);
  // The white key instead: white goes, black stays.
  ASSERT_NE(AcquireTexture("white.bmp", 0, kTextureWhiteKey), nullptr);
  WriteBitmap8("white.bmp", 4, 2, {0, 1, 2, 0, 1, 1, 0, 2});
  ASSERT_EQ(LoadTexture("white.bmp", &rules_), plat::kOk);
  EXPECT_EQ(Texel(GetTextureByName("white.bmp"), 0, 0), 0x8000u);
  // The keyed white texel loses its alpha bit but keeps its colour bits, 0xFFFF becoming 0x7FFF,
  // while black above is now opaque at 0x8000.
  EXPECT_EQ(Texel(GetTextureByName("white.bmp"), 1, 0), 0x7FFFu);
}

TEST_F(Pictures, TgaAlphaAndOtherExtensions) {
  // Bottom row: opaque blue, transparent red; top row: half green, white.
  WriteTga("glow.tga", 2, 2, {0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF});
  // Only "glow.tga" exists, so the load has to find it under the ".bmp" name, and it then marks
  // the entry as having alpha.
  ASSERT_NE(AcquireTexture("glow.bmp", 0, 0), nullptr);
  ASSERT_EQ(LoadTexture("glow.bmp", &rules_), plat::kOk);
  EXPECT_EQ(FindTextureEntry("glow.bmp")->flags & kTextureAlpha, kTextureAlpha);
  plat::Surface* t = GetTextureByName("glow.bmp");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Layout(), PixelLayout::kArgb4444);
  // The top-left texel is the third one stored. Its alpha 0x80 scales to 128 x 15 / 255, cut to 7,
  // and full green gives F.
  EXPECT_EQ(Texel(t, 0, 0), 0x70F0u);
  // Zero alpha does not wipe the colour: the transparent red keeps its F.
  EXPECT_EQ(Texel(t, 1, 1), 0x0F00u);
  // A name with a long extension falls back to its ".bmp" twin.
  WriteBitmap8("twin.bmp", 2, 2, {2, 2, 2, 2});
  ASSERT_EQ(RegisterTextureName("twin.picture", 0, 0), plat::kOk);
  EXPECT_EQ(LoadTexture("twin.picture", &rules_), plat::kOk);
  EXPECT_NE(GetTextureByName("twin.picture"), nullptr);
}

TEST_F(Pictures, FailuresLeaveNoTexture) {
  // The name was not registered, which has an error of its own, apart from a registered name
  // without a file below.
  EXPECT_EQ(LoadTexture("never.bmp", &rules_), kErrorTextureNotFound);
  // The same unregistered name with null rules gives the argument error, so the rules are checked
  // before the name is looked up.
  EXPECT_EQ(LoadTexture("never.bmp", static_cast<const TextureDeviceRules*>(nullptr)),
            plat::E_INVALIDARG);
  ASSERT_EQ(RegisterTextureName("missing.bmp", 0, 0), plat::kOk);
  EXPECT_EQ(LoadTexture("missing.bmp", &rules_), plat::E_FAIL);
  EXPECT_EQ(GetTextureByName("missing.bmp"), nullptr);
  // The signature is right but the data ends inside the header, so the decoder has to fail on the
  // length.
  Write("broken.bmp", {'B', 'M', 1, 2, 3});
  ASSERT_EQ(RegisterTextureName("broken.bmp", 0, 0), plat::kOk);
  EXPECT_EQ(LoadTexture("broken.bmp", &rules_), plat::E_FAIL);
  // Four-bit alpha on a device without 4-4-4-4.
  WriteTga("soft.tga", 1, 1, {1, 2, 3, 4});
  ASSERT_NE(AcquireTexture("soft.tga", 0, kTextureFourBitAlpha), nullptr);
  // A copy, so that the fixture's rules still offer four-bit alpha to the sheet load at the end.
  TextureDeviceRules no4444 = rules_;
  no4444.formats = {plat::PixelFormatOf(PixelLayout::kRgb565),
                    plat::PixelFormatOf(PixelLayout::kArgb1555)};
  EXPECT_EQ(LoadTexture("soft.tga", &no4444), plat::E_FAIL);
  EXPECT_EQ(GetTextureByName("soft.tga"), nullptr);
  // An eight-frame sheet with more than eight frames is refused.
  WriteTga("wide.tga", 384, 384, std::vector<uint8_t>(384 * 384 * 4, 0x40));
  // A frame uses one 64 x 64 block for colour and one for alpha. 384 x 384 holds 36 blocks, so 18
  // frames, more than the eight the holder has room for.
  ASSERT_NE(AcquireTexture("wide.tga", 0, kTextureEightFrames), nullptr);
  EXPECT_EQ(LoadTexture("wide.tga", &rules_), plat::E_FAIL);
}

TEST_F(Pictures, MipLevelsAndSizeCaps) {
  WriteTga("big.tga", 512, 512, std::vector<uint8_t>(512 * 512 * 4, 0xFF));
  // The low bits of the flags limit the mip levels. 15 is above the 10 levels from 512 down to 1,
  // so the full chain is built.
  ASSERT_NE(AcquireTexture("big.tga", 0, 15), nullptr);
  ASSERT_EQ(LoadTexture("big.tga", &rules_), plat::kOk);
  TextureEntry* e = FindTextureEntry("big.tga");
  // One mip-mapped texture whose attached levels are the chain.
  auto levels = [](plat::Surface* top) {
    std::vector<plat::Surface*> chain{top};
    plat::Surface* next = nullptr;
    while (plat::Succeeded(
        chain.back()->GetAttachedSurface(plat::DDSCAPS_TEXTURE | plat::DDSCAPS_MIPMAP, &next)))
      chain.push_back(next);
    return chain;
  };
  ASSERT_EQ(e->texture, e->surface.get());
  EXPECT_EQ(e->texture->MipLevelCount(), 10u);
  EXPECT_NE(e->texture->Caps() & plat::DDSCAPS_MIPMAP, 0u);
  std::vector<plat::Surface*> chain = levels(e->texture);
  ASSERT_EQ(chain.size(), 10u);
  EXPECT_EQ(chain.back()->Width(), 1u);
  // Level 4 is 32 x 32. Filtered levels carry no alpha, while the top level, read below, keeps it.
  EXPECT_EQ(Texel(chain[4], 0, 0), 0x0FFFu);  // averaged colour, alpha cleared
  // Small video memory caps the texture; the picture is written within it
  // and the chain holds what fits under 128 x 128.
  rules_.videoMemoryTotal = 2000000;
  // Loading again replaces the surface inside the same entry, so e stays usable until the slot is
  // released.
  ASSERT_EQ(LoadTexture("big.tga", &rules_), plat::kOk);
  EXPECT_EQ(e->texture->Width(), 128u);
  EXPECT_EQ(Texel(e->texture, 127, 127), 0xFFFFu);
  // 128 halved down to 1 gives 8 levels.
  EXPECT_EQ(levels(e->texture).size(), 8u);
  // A limit of 8 gives 8 levels; no limit, one.
  ReleaseTextureSlot(FindTextureSlot("big.tga"));
  // Zero means no memory cap, so the texture is 512 wide again. At 128 the full chain would also
  // have 8 levels, and the limit of 8 could not be told apart from it.
  rules_.videoMemoryTotal = 0;
  ASSERT_NE(AcquireTexture("big.tga", 0, 8), nullptr);
  ASSERT_EQ(LoadTexture("big.tga", &rules_), plat::kOk);
  EXPECT_EQ(levels(GetTextureByName("big.tga")).size(), 8u);
  ReleaseTextureSlot(FindTextureSlot("big.tga"));
  // From here the texture is looked up by name, because e belonged to an entry that has been
  // released.
  ASSERT_NE(AcquireTexture("big.tga", 0, 0), nullptr);
  ASSERT_EQ(LoadTexture("big.tga", &rules_), plat::kOk);
  EXPECT_EQ(levels(GetTextureByName("big.tga")).size(), 1u);
  EXPECT_EQ(GetTextureByName("big.tga")->Caps() & plat::DDSCAPS_MIPMAP, 0u);
}

TEST_F(Pictures, EightFramesFromOneSheet) {
  // Frame 6 (frame row 1, column 2): alpha from the upper half's blue, colour
  // from the lower half. TGA rows are stored bottom up.
  std::vector<uint8_t> sheet(256 * 256 * 4, 0);
  // Turns a row counted from the top into the stored bottom-up row: row 64 is stored row 191. Each
  // texel is four bytes, blue first.
  auto px = [&](int x, int yFromTop) { return &sheet[((255 - yFromTop) * 256 + x) * 4]; };
  // Four 64-wide frames fit in a row, so frame 6 starts at x 2 x 64 = 128 and y 64. Its colour
  // block lies 128 rows lower, at 192.
  px(128, 64)[0] = 0xFF;                         // blue of the alpha block
  px(128, 192)[2] = 0xF0, px(128, 192)[1] = 0x80;  // red and green of the colour block
  WriteTga("puffs.tga", 256, 256, sheet);
  // The holder gets the eight frames (frame k at [k]), before and after loads.
  plat::Surface** frames = AcquireTexture("puffs.tga", 0, kTextureEightFrames | kTextureAlpha);
  ASSERT_NE(frames, nullptr);
  // The eight pointers exist from the acquire onwards and are null until a load fills them.
  for (int k = 0; k < kTextureFrameCount; ++k) EXPECT_EQ(frames[k], nullptr);
  ASSERT_EQ(LoadTexture("puffs.tga", &rules_), plat::kOk);
  TextureEntry* e = FindTextureEntry("puffs.tga");
  ASSERT_TRUE(e->frameTextures);
  // Holders keep this address across loads and releases, so the array must neither move nor be
  // replaced while the entry lives.
  EXPECT_EQ(frames, e->frameTextures->data());
  EXPECT_EQ(AcquireTexture("puffs.tga", 0, 0), frames) << "a second holder reads the same frames";
  for (int k = 0; k < kTextureFrameCount; ++k) {
    ASSERT_NE(frames[k], nullptr);
    // The array only borrows its pointers; the surfaces are owned by frameSurfaces.
    EXPECT_EQ(frames[k], (*e->frameSurfaces)[k].get());
    EXPECT_EQ(frames[k]->Width(), 64u);
  }
  // Alpha F from the blue byte 0xFF, then red F, green 8 and blue 0.
  EXPECT_EQ(Texel(frames[6], 0, 0), 0xFF80u);
  EXPECT_EQ(Texel(frames[6], 1, 0), 0x0000u);
  // Frame 2 lies directly above frame 6 on the sheet, so a mistake in the row offset would show
  // here.
  EXPECT_EQ(Texel(frames[2], 0, 0), 0x0000u);
  ReleaseAllTextures();
  // Releasing sets the pointers to null in place and keeps the entry, so the reload below can fill
  // the same array.
  for (int k = 0; k < kTextureFrameCount; ++k) EXPECT_EQ(frames[k], nullptr);
  ASSERT_EQ(ReloadAllTextures(rules_), plat::kOk);
  EXPECT_EQ(Texel(frames[6], 0, 0), 0xFF80u) << "the holder sees the reload";

  // The cloud sheet's flags (eight frames, alpha, 32 bits first) registered
  // by name first: an acquiring holder still gets the frames.
  WriteTga("sheet.tga", 256, 256, sheet);
  ASSERT_EQ(RegisterTextureName("sheet.tga", 0, kTextureEightFrames | 0x0C00), plat::kOk);
  plat::Surface** sheetFrames = AcquireTexture("sheet.tga", 0, 0x1C00);
  ASSERT_NE(sheetFrames, nullptr);
  ASSERT_EQ(LoadTexture("sheet.tga", &rules_), plat::kOk);
  // Reading past index 0 is valid only because the acquire returned the frame array and not a
  // single texture pointer.
  for (int k = 0; k < kTextureFrameCount; ++k) ASSERT_NE(sheetFrames[k], nullptr) << k;
  EXPECT_EQ(sheetFrames[6]->Layout(), PixelLayout::kArgb8888);
}

TEST_F(Pictures, ReleaseAndReloadRebuildEveryTexture) {
  WriteBitmap8("one.bmp", 2, 2, {1, 1, 1, 1});
  WriteBitmap8("two.bmp", 2, 2, {2, 2, 2, 2});
  WriteTga("three.tga", 2, 2, std::vector<uint8_t>(16, 0xFF));
  ASSERT_EQ(RegisterTextureName("one.bmp", 0, 0), plat::kOk);
  // This holder address is kept through loading, releasing and reloading, and the texture is read
  // through it each time.
  plat::Surface** two = AcquireTexture("two.bmp", 0, 0);
  ASSERT_EQ(RegisterTextureName("three.tga", 0, 0), plat::kOk);
  // Nothing has been loaded yet, so a reload also serves as the first load of every registered
  // name.
  ASSERT_EQ(ReloadAllTextures(rules_), plat::kOk);
  for (const char* n : {"one.bmp", "two.bmp", "three.tga"}) EXPECT_NE(GetTextureByName(n), nullptr) << n;
  EXPECT_EQ(*two, GetTextureByName("two.bmp"));
  EXPECT_EQ(GetTextureBySlot(2), *two);
  ReleaseAllTextures();
  for (const char* n : {"one.bmp", "two.bmp", "three.tga"}) EXPECT_EQ(GetTextureByName(n), nullptr) << n;
  EXPECT_EQ(*two, nullptr);
  ASSERT_EQ(ReloadAllTextures(rules_), plat::kOk);
  // Releasing all textures drops the surfaces but not the registrations, so slot numbers stay the
  // same.
  EXPECT_EQ(FindTextureSlot("three.tga"), 3);
  for (const char* n : {"one.bmp", "two.bmp", "three.tga"}) EXPECT_NE(GetTextureByName(n), nullptr) << n;
  EXPECT_EQ(*two, GetTextureByName("two.bmp"));
  EXPECT_EQ(Texel(*two, 1, 1), 0xF800u);  // acquired without a key: 5-6-5
}

TEST_F(Pictures, BlankTexturesTakeTheTemplateFormat) {
  std::unique_ptr<plat::Surface> blank;
  // The format is copied from the loaded "videotex.bmp", so without that texture the call fails.
  EXPECT_EQ(CreateBlankTexture(&blank, 256, 0, 0x800), -1);
  WriteBitmap8("videotex.bmp", 4, 4, std::vector<uint8_t>(16, 2));
  ASSERT_EQ(RegisterTextureName("videotex.bmp", 0, 0), plat::kOk);
  ASSERT_EQ(ReloadAllTextures(rules_), plat::kOk);
  // A height of 0 makes the texture square, 256 x 256 here.
  ASSERT_EQ(CreateBlankTexture(&blank, 256, 0, plat::DDSCAPS_SYSTEMMEMORY), plat::kOk);
  EXPECT_EQ(blank->Width(), 256u);
  EXPECT_EQ(blank->Height(), 256u);
  EXPECT_EQ(blank->Caps(), plat::DDSCAPS_SYSTEMMEMORY | plat::DDSCAPS_OFFSCREENPLAIN);
  EXPECT_EQ(blank->Format(), GetTextureByName("videotex.bmp")->Format());
  // The template needed for this call is not registered, so it fails even though "videotex.bmp" is
  // loaded.
  EXPECT_EQ(CreateBlankTexture(&blank, 64, 32, -1), -1);  // no "a4r4g4b4.bmp" yet
}

TEST_F(Pictures, GeneratedDataSetLoads) {
  std::string error;
  ASSERT_FALSE(dataset::GenerateDataSet(folder_.string(), &error).empty()) << error;
  struct Case {
    const char* name;
    int32_t flags;
    // A zero width or height means that the size is not checked for that picture.
    uint32_t w, h;
  } cases[] = {{"videotex.bmp", 0, 256, 256},  {"a4r4g4b4.bmp", kTextureFourBitAlpha | kTextureAlpha, 64, 64},
               {"tree.bmp", 0, 64, 128},     {"road.bmp", 0, 0, 0},
               {"path.bmp", 0, 64, 256},     {"rail.bmp", 0, 0, 0},
               {"blacktrans.bmp", 0, 64, 64}, {"exp/08/Fire01.bmp", 0, 0, 0},
               {"exp/08/Fire16.bmp", 0, 0, 0}};
  for (const Case& c : cases) {
    // Every case also asks for the black key, yet the four-bit alpha request still decides the
    // layout checked after the loop.
    ASSERT_NE(AcquireTexture(c.name, 0, c.flags | kTextureBlackKey), nullptr) << c.name;
    ASSERT_EQ(LoadTexture(c.name, &rules_), plat::kOk) << c.name;
    plat::Surface* t = GetTextureByName(c.name);
    ASSERT_NE(t, nullptr) << c.name;
    if (c.w) {
      EXPECT_EQ(t->Width(), c.w) << c.name;
    }
    if (c.h) {
      EXPECT_EQ(t->Height(), c.h) << c.name;
    }
  }
  EXPECT_EQ(GetTextureByName("a4r4g4b4.bmp")->Layout(), PixelLayout::kArgb4444);
}

TEST_F(Pictures, BitmapTexturesWithAndWithoutTheAlphaKey) {
  // Bottom-left is red (index 2): with the key, every red texel goes.
  WriteBitmap8("leaf.bmp", 3, 2, {1, 2, 0, 2, 1, 1});
  BitmapTexture keyed;
  keyed.alphaKey = 1;
  // Load and BlitBitmapToTexture return 1 for success and 0 for failure, unlike the registry
  // calls, where kOk is success.
  ASSERT_EQ(keyed.Load(rules_, "leaf.bmp"), 1);
  plat::Surface* t = keyed.set.texture;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Layout(), PixelLayout::kArgb1555);
  EXPECT_EQ(Texel(t, 0, 0), 0xFFFFu);
  EXPECT_EQ(Texel(t, 1, 0), 0x0000u);
  // Black stays opaque at 0x8000: the key is the colour of the bottom-left pixel, not a fixed
  // black.
  EXPECT_EQ(Texel(t, 2, 0), 0x8000u);
  EXPECT_EQ(Texel(t, 0, 1), 0x0000u);
  // A real texel can be 0xFFFF, so the result has to be wider than 16 bits for -1 to mean failure.
  EXPECT_EQ(ReadFirstPixel(t), 0xFFFF);
  BitmapTexture plain;
  ASSERT_EQ(plain.Load(rules_, "leaf.bmp"), 1);
  EXPECT_EQ(plain.set.texture->Layout(), PixelLayout::kRgb565);
  EXPECT_EQ(Texel(plain.set.texture, 1, 0), 0xF800u);
  plat::ColorKey key{};
  EXPECT_EQ(plain.set.texture->GetColorKey(plat::DDCKEY_SRCBLT, &key), plat::DDERR_NOCOLORKEY);
  // A software device keys by colour: the alpha key goes, and the red of
  // the bottom-left pixel becomes the texture's source colour key instead.
  TextureDeviceRules software = rules_;
  software.hardwareDevice = false;
  BitmapTexture unkeyed;
  unkeyed.alphaKey = 1;
  ASSERT_EQ(unkeyed.Load(software, "leaf.bmp"), 1);
  // Load changes the caller's field, so afterwards it tells which kind of keying was used.
  EXPECT_EQ(unkeyed.alphaKey, 0);
  EXPECT_EQ(unkeyed.set.texture->Layout(), PixelLayout::kRgb565);
  // With a colour key the red texels stay in the picture, and the key alone marks them.
  EXPECT_EQ(Texel(unkeyed.set.texture, 1, 0), 0xF800u);
  ASSERT_EQ(unkeyed.set.texture->GetColorKey(plat::DDCKEY_SRCBLT, &key), plat::kOk);
  // Low and high are equal, so the key covers this one colour and not a range.
  EXPECT_EQ(key.low, 0xF800u);
  EXPECT_EQ(key.high, 0xF800u);
  BitmapTexture softPlain;
  ASSERT_EQ(softPlain.Load(software, "leaf.bmp"), 1);
  // Without a requested key, a software device sets no colour key either.
  EXPECT_EQ(softPlain.set.texture->GetColorKey(plat::DDCKEY_SRCBLT, &key), plat::DDERR_NOCOLORKEY);
  TextureSurfaceSet set;
  ASSERT_EQ(BlitBitmapToTexture(set, rules_, "leaf.bmp"), 1);
  EXPECT_EQ(set.texture->Layout(), PixelLayout::kRgb565);
  // A missing or broken bitmap gives 0 and keeps what was there.
  EXPECT_EQ(plain.Load(rules_, "absent.bmp"), 0);
  EXPECT_NE(plain.set.texture, nullptr);
  Write("bad.bmp", {'B', 'M', 0, 0});
  EXPECT_EQ(BlitBitmapToTexture(set, rules_, "bad.bmp"), 0);
  plat::LockedRect l;
  // Holding the lock makes the lock inside ReadFirstPixel fail, which it reports as -1.
  ASSERT_EQ(t->Lock(nullptr, &l), plat::kOk);
  EXPECT_EQ(ReadFirstPixel(t), -1);
  t->Unlock();
  EXPECT_EQ(ReadFirstPixel(nullptr), -1);
}

TEST_F(Pictures, ABitmapIntoASurfaceChangesOnlyItsOwnCorner) {
  // 128 x 64: white, with red in the top-left and bottom-right pixels.
  std::vector<uint8_t> indices(128 * 64, 1);
  // Marking two opposite corners shows up a flipped, shifted or cut copy that plain white would
  // hide.
  indices[0] = 2, indices.back() = 2;
  WriteBitmap8("plan.bmp", 128, 64, indices);
  plat::SurfaceDesc desc;
  desc.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
  desc.width = desc.height = 256;
  desc.pixelFormat = plat::PixelFormatOf(PixelLayout::kRgb565);
  desc.caps = plat::DDSCAPS_SYSTEMMEMORY;
  std::unique_ptr<plat::Surface> s;
  ASSERT_EQ(plat::Surface::Create(desc, &s), plat::kOk);
  // Steps by the surface's own pitch, which may be larger than 512 bytes for 256 two-byte texels.
  auto fill = [&](uint16_t v) {
    plat::LockedRect l;
    ASSERT_EQ(s->Lock(nullptr, &l), plat::kOk);
    for (uint32_t y = 0; y < 256; ++y)
      for (uint32_t x = 0; x < 256; ++x) std::memcpy(l.bits + y * l.pitch + 2 * x, &v, 2);
    s->Unlock();
  };
  // Neither red 0xF800 nor white 0xFFFF, so untouched texels can be told from written ones.
  fill(0x1234);
  LoadBitmapToSurface("plan.bmp", s.get());
  int changed = 0;
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x) {
      const uint32_t t = Texel(s.get(), x, y);
      if (x < 128 && y < 64) {
        const bool red = (x == 0 && y == 0) || (x == 127 && y == 63);
        // ASSERT stops at the first wrong texel, where EXPECT could report up to 65536 of them.
        ASSERT_EQ(t, red ? 0xF800u : 0xFFFFu) << x << "," << y;
        ++changed;
      } else {
        ASSERT_EQ(t, 0x1234u) << x << "," << y;
      }
    }
  EXPECT_EQ(changed, 128 * 64);
  // Larger than the surface: cut at its edges. Missing file or no surface:
  // nothing happens.
  fill(0x1234);
  std::unique_ptr<plat::Surface> small;
  desc.width = 100, desc.height = 10;
  ASSERT_EQ(plat::Surface::Create(desc, &small), plat::kOk);
  LoadBitmapToSurface("plan.bmp", small.get());
  EXPECT_EQ(Texel(small.get(), 0, 0), 0xF800u);
  EXPECT_EQ(Texel(small.get(), 99, 9), 0xFFFFu);
  LoadBitmapToSurface("absent.bmp", s.get());
  LoadBitmapToSurface("plan.bmp", nullptr);
  EXPECT_EQ(Texel(s.get(), 0, 0), 0x1234u);
}

TEST(BitmapFormat, ChoiceTable) {
  // A palette format has no colour masks and is told apart by its flag and its 8 bits.
  const PixelFormat pal8{plat::kPixelFormatSize, plat::DDPF_PALETTEINDEXED8 | plat::DDPF_RGB, 0, 8,
                         0, 0, 0, 0};
  const PixelFormat x888 = plat::PixelFormatOf(PixelLayout::kXrgb8888);
  const PixelFormat r565 = plat::PixelFormatOf(PixelLayout::kRgb565);
  const PixelFormat a1555 = plat::PixelFormatOf(PixelLayout::kArgb1555);
  const PixelFormat a4444 = plat::PixelFormatOf(PixelLayout::kArgb4444);
  // The offers are tried in order, so their order is part of each case. A keyed 8-bit picture
  // takes 4-4-4-4 when it is listed before 1-5-5-5, though both have alpha in 16 bits. For 24
  // wanted bits, 16 and 32 are both 8 away and the earlier one stays.
  struct Case {
    const char* what;
    std::vector<PixelFormat> offered;
    int bits;
    bool key;
    bool found;
    PixelFormat expected;
  } cases[] = {
      {"palette for a palette picture", {r565, pal8}, 8, false, true, pal8},
      {"no palette: 16 bits without alpha", {a1555, r565}, 8, false, true, r565},
      {"no palette, keyed: 16 bits with alpha", {r565, a4444, a1555}, 8, true, true, a4444},
      {"nearer at or above the wanted bits", {x888, r565}, 16, false, true, r565},
      {"a farther one does not replace", {r565, x888}, 24, false, true, r565},
      {"alpha formats need the key", {a1555}, 16, false, false, {}},
      {"keyed replacement needs alpha and fewer bits", {x888, a1555}, 16, true, true, a1555},
  };
  for (const Case& c : cases) {
    PixelFormat got;
    EXPECT_EQ(ChooseBitmapTextureFormat(c.offered, c.bits, c.key, &got), c.found) << c.what;
    // The format is compared only when one was found; in the other case just the return value
    // counts.
    if (c.found) {
      EXPECT_EQ(got, c.expected) << c.what;
    }
  }
}

}  // namespace
