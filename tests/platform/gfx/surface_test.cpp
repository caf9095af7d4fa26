/*
 * Checks Surface on its own, without a device: creation, locking, filling, blitting and the lost
 * state. Make builds a surface from a layout and a size, the tests write through Lock or
 * ColorFill, and PixelAt reads single pixels back. PixelAt takes and releases its own lock, so it
 * can only be used while the surface is unlocked. Refusals are checked by exact error code, so
 * each bad call is set up with one thing wrong.
 */
#include "platform/gfx/surface.h"

#include <gtest/gtest.h>

#include <cstring>

namespace plat {
namespace {

// Uses EXPECT because a gtest ASSERT returns void and cannot stand in a function that returns a
// value.
std::unique_ptr<Surface> Make(uint32_t w, uint32_t h, PixelLayout layout) {
  SurfaceDesc d;
  d.flags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  d.width = w;
  d.height = h;
  d.pixelFormat = PixelFormatOf(layout);
  std::unique_ptr<Surface> s;
  EXPECT_EQ(Surface::Create(d, &s), kOk);
  return s;
}

uint32_t PixelAt(Surface& s, int x, int y) {
  LockedRect lr;
  EXPECT_EQ(s.Lock(nullptr, &lr), kOk);
  // Zeroed first because a 16-bit layout fills only two of the four bytes; a stored 0x1111 then
  // reads back as 0x00001111.
  uint32_t v = 0;
  std::memcpy(&v, lr.bits + y * lr.pitch + x * BytesPerPixel(s.Layout()), BytesPerPixel(s.Layout()));
  EXPECT_EQ(s.Unlock(), kOk);
  return v;
}

TEST(PixelFormats, EveryLayoutRoundTripsAndPalettesAreRefused) {
  struct Case { PixelLayout layout; uint32_t bits; };
  for (Case c : {Case{PixelLayout::kRgb565, 16}, {PixelLayout::kArgb1555, 16},
                 {PixelLayout::kArgb4444, 16}, {PixelLayout::kXrgb8888, 32},
                 {PixelLayout::kArgb8888, 32}}) {
    const PixelFormat f = PixelFormatOf(c.layout);
    EXPECT_EQ(LayoutOf(f), c.layout);
    EXPECT_EQ(f.rgbBitCount, c.bits);
    EXPECT_EQ(f.rMask & f.gMask, 0u);
  }
  PixelFormat palette;
  palette.flags = DDPF_RGB | DDPF_PALETTEINDEXED8;
  palette.rgbBitCount = 8;
  EXPECT_EQ(LayoutOf(palette), PixelLayout::kUnknown);

  SurfaceDesc d;
  d.flags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  d.width = d.height = 4;
  d.pixelFormat = palette;
  std::unique_ptr<Surface> s;
  EXPECT_EQ(Surface::Create(d, &s), DDERR_INVALIDPIXELFORMAT);
  EXPECT_EQ(s, nullptr);
  // The format is made valid again so that the zero width alone causes the second refusal.
  d.pixelFormat = PixelFormatOf(PixelLayout::kRgb565);
  d.width = 0;
  EXPECT_EQ(Surface::Create(d, &s), DDERR_INVALIDPARAMS);
}

TEST(Surfaces, RowsArePitchApartAndLockedRectsStartAtTheirCorner) {
  auto s = Make(3, 4, PixelLayout::kRgb565);
  EXPECT_GT(s->Pitch(), 3 * 2);  // padded rows: callers must step by the pitch
  LockedRect whole, part;
  ASSERT_EQ(s->Lock(nullptr, &whole), kOk);
  EXPECT_EQ(whole.pitch, s->Pitch());
  const uint16_t v = 0xF800;
  // Row 2, column 1, at two bytes a pixel: byte offset 2 * pitch + 2.
  std::memcpy(whole.bits + 2 * whole.pitch + 1 * 2, &v, 2);
  ASSERT_EQ(s->Unlock(), kOk);
  // Left 1 and top 2 name the pixel just written, so part.bits must point straight at it. Right
  // and bottom are exclusive: 3 and 4 just reach the edges of the 3 x 4 surface.
  Rect r{1, 2, 3, 4};
  ASSERT_EQ(s->Lock(&r, &part), kOk);
  uint16_t got = 0;
  std::memcpy(&got, part.bits, 2);
  EXPECT_EQ(got, 0xF800);
  EXPECT_EQ(s->Unlock(), kOk);
}

TEST(Surfaces, LockStateAndBadRectsAreReported) {
  auto s = Make(8, 8, PixelLayout::kXrgb8888);
  auto t = Make(8, 8, PixelLayout::kXrgb8888);
  LockedRect lr;
  EXPECT_EQ(s->Unlock(), DDERR_NOTLOCKED);
  ASSERT_EQ(s->Lock(nullptr, &lr), kOk);
  EXPECT_EQ(s->Lock(nullptr, &lr), DDERR_SURFACEBUSY);
  // A locked source is enough to refuse the blit, though the target is free.
  EXPECT_EQ(t->Blt(nullptr, s.get(), nullptr), DDERR_SURFACEBUSY);
  EXPECT_EQ(s->ColorFill(nullptr, 0), DDERR_SURFACEBUSY);
  EXPECT_EQ(s->Unlock(), kOk);
  // In turn: one column too wide, a negative left, zero width, and corners in reverse order. The
  // surface is unlocked by now, so a busy error cannot hide the rect error.
  for (Rect bad : {Rect{0, 0, 9, 8}, Rect{-1, 0, 4, 4}, Rect{4, 4, 4, 6}, Rect{5, 5, 2, 2}}) {
    EXPECT_EQ(s->Lock(&bad, &lr), DDERR_INVALIDRECT);
    EXPECT_EQ(s->ColorFill(&bad, 1), DDERR_INVALIDRECT);
    EXPECT_EQ(t->Blt(&bad, s.get(), nullptr), DDERR_INVALIDRECT);
  }
  auto other = Make(8, 8, PixelLayout::kRgb565);
  EXPECT_EQ(t->Blt(nullptr, other.get(), nullptr), DDERR_INVALIDPIXELFORMAT);
}

TEST(Surfaces, FillAndStretchingBlit) {
  auto src = Make(2, 2, PixelLayout::kArgb4444);
  Rect tl{0, 0, 1, 1}, tr{1, 0, 2, 1}, bl{0, 1, 1, 2}, br{1, 1, 2, 2};
  ASSERT_EQ(src->ColorFill(&tl, 0x1111), kOk);
  ASSERT_EQ(src->ColorFill(&tr, 0x2222), kOk);
  ASSERT_EQ(src->ColorFill(&bl, 0x3333), kOk);
  ASSERT_EQ(src->ColorFill(&br, 0x4444), kOk);
  auto dst = Make(6, 6, PixelLayout::kArgb4444);
  ASSERT_EQ(dst->ColorFill(nullptr, 0xFFFF), kOk);
  Rect into{1, 1, 5, 5};  // 2x2 doubled, with a border left alone
  ASSERT_EQ(dst->Blt(&into, src.get(), nullptr), kOk);
  const uint32_t expect[6][6] = {
      {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
      {0xFFFF, 0x1111, 0x1111, 0x2222, 0x2222, 0xFFFF},
      {0xFFFF, 0x1111, 0x1111, 0x2222, 0x2222, 0xFFFF},
      {0xFFFF, 0x3333, 0x3333, 0x4444, 0x4444, 0xFFFF},
      {0xFFFF, 0x3333, 0x3333, 0x4444, 0x4444, 0xFFFF},
      {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(PixelAt(*dst, x, y), expect[y][x]) << x << "," << y;

  // Shrinking picks every other source pixel; an overlapping self-copy reads
  // the source before writing.
  Rect self{0, 0, 6, 3};
  // Six rows shrink to three, so rows 0, 1 and 2 take source rows 0, 2 and 4 while the columns
  // stay put.
  ASSERT_EQ(dst->Blt(&self, dst.get(), nullptr), kOk);
  EXPECT_EQ(PixelAt(*dst, 1, 0), 0xFFFFu);
  EXPECT_EQ(PixelAt(*dst, 1, 1), 0x1111u);
  EXPECT_EQ(PixelAt(*dst, 3, 2), 0x4444u);
}

TEST(Surfaces, LostSurfacesRefuseWorkUntilRestored) {
  auto s = Make(4, 4, PixelLayout::kArgb1555);
  auto t = Make(4, 4, PixelLayout::kArgb1555);
  const uint64_t before = s->ContentVersion();
  s->MarkLost();
  LockedRect lr;
  EXPECT_EQ(s->Lock(nullptr, &lr), DDERR_SURFACELOST);
  EXPECT_EQ(s->ColorFill(nullptr, 0), DDERR_SURFACELOST);
  EXPECT_EQ(t->Blt(nullptr, s.get(), nullptr), DDERR_SURFACELOST);
  // Refused calls must leave the version alone, since nothing was written.
  EXPECT_EQ(s->ContentVersion(), before);
  EXPECT_EQ(s->Restore(), kOk);
  EXPECT_EQ(s->ColorFill(nullptr, 0x8000), kOk);
  EXPECT_GT(s->ContentVersion(), before);
  EXPECT_EQ(t->Blt(nullptr, s.get(), nullptr), kOk);
  // 0x8000 sets only the alpha bit of the 1555 layout, so this also shows that the blit carries
  // alpha across.
  EXPECT_EQ(PixelAt(*t, 3, 3), 0x8000u);
}

}  // namespace
}  // namespace plat
