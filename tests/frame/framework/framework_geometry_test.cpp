/*
 * Tests the arithmetic for wide-screen cuts, exclusive display modes and copy rectangles on plain
 * numbers, with no window or device. The three tests share no state and can run in any order.
 */
#include "frame/framework_geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(WideScreenCut, LetterboxPillarboxAndNone) {
  struct Case { int32_t w, h; float f; WideScreenCut expect; };
  // A factor above 1 divides the height and one below 1 multiplies the width, both rounded down,
  // and half the remainder becomes the offset. For 1.25, 768 / 1.25 gives 614 and (768 - 614) / 2
  // gives 77. Factors as near to 1 as 0.98 and 1.02 cut nothing.
  for (Case c : {Case{1024, 768, 1.25f, {1024, 614, 0, 77}},
                 Case{1024, 768, 0.75f, {768, 768, 128, 0}},
                 Case{1024, 768, 1.0f, {1024, 768, 0, 0}},
                 Case{1024, 768, 1.02f, {1024, 768, 0, 0}},
                 Case{1024, 768, 0.98f, {1024, 768, 0, 0}},
                 Case{1024, 768, 2.0f, {1024, 384, 0, 192}},
                 Case{1024, 768, 0.5f, {512, 768, 256, 0}},
                 Case{1024, 768, 2.55f, {1024, 301, 0, 233}}}) {
    const WideScreenCut cut = CutForWideScreen(c.w, c.h, c.f);
    EXPECT_EQ(cut.width, c.expect.width) << c.f;
    EXPECT_EQ(cut.height, c.expect.height) << c.f;
    EXPECT_EQ(cut.offsetX, c.expect.offsetX) << c.f;
    EXPECT_EQ(cut.offsetY, c.expect.offsetY) << c.f;
  }
}

TEST(ExclusiveModeCaps, VideoMemoryDecidesSizeAndDepth) {
  struct Case { int32_t w, h, bpp; uint64_t free; ExclusiveMode expect; };
  for (Case c : {
           Case{800, 600, 32, 3000000, {640, 480, 16}},         // tight memory
           Case{2048, 1536, 32, 13000000, {1600, 1200, 32}},    // the cap; 4 desktops fit
           Case{2048, 1536, 32, 64000000, {2048, 1536, 32}},
           Case{1280, 1024, 32, 10000000, {1024, 768, 16}},
           Case{1000, 2000, 32, 10000000, {1000, 2000, 16}},    // only the width meets the cap
           Case{100, 100, 32, 64000000, {640, 480, 16}},        // too small: the safe mode
           Case{800, 600, 8, 64000000, {640, 480, 16}},
           // 6 GB free: 32-bit arithmetic would wrap and force 16 bits
           Case{1024, 768, 32, 6ull << 30, {1024, 768, 32}},
       }) {
    // The last two arguments are the desktop's size. 32 bits survive when four such screens fit:
    // one takes 1024 * 768 * 4 = 3145728 bytes, so 13000000 holds 4 and 10000000 only 3.
    const ExclusiveMode m = CapExclusiveMode(c.w, c.h, c.bpp, c.free, 1024, 768);
    EXPECT_EQ(m.width, c.expect.width) << c.w << "x" << c.h << " " << c.free;
    EXPECT_EQ(m.height, c.expect.height) << c.w << "x" << c.h << " " << c.free;
    EXPECT_EQ(m.bpp, c.expect.bpp) << c.w << "x" << c.h << " " << c.free;
  }
  // Cut to 32 bits, this amount would be 0. The next line shows that a zero width gives 0 and not
  // a division by zero.
  EXPECT_EQ(ScreensThatFit(uint64_t{1} << 32, 1024, 768, 32), 1365u);
  EXPECT_EQ(ScreensThatFit(1000, 0, 768, 32), 0u);
}

TEST(BlitRects, OnlyTheOnScreenPartIsCopied) {
  const plat::Rect client{0, 0, 1024, 768};
  // Letterbox on a full-screen window.
  BlitRects r = ComputeBlitRects(client, {0, 0, 1024, 614}, {0, 0}, 1024, 768, 0, 77);
  EXPECT_TRUE(r.visible);
  EXPECT_EQ(r.dest.top, 77);
  EXPECT_EQ(r.dest.bottom, 691);  // rows 77..690
  EXPECT_EQ(r.source.bottom, 614);

  // A window half off the left and top of the screen.
  r = ComputeBlitRects({0, 0, 400, 300}, {0, 0, 400, 300}, {-100, -50}, 1024, 768, 0, 0);
  EXPECT_TRUE(r.visible);
  EXPECT_EQ(r.dest.left, 0);
  EXPECT_EQ(r.dest.top, 0);
  EXPECT_EQ(r.dest.right, 300);
  EXPECT_EQ(r.dest.bottom, 250);
  EXPECT_EQ(r.source.left, 100);
  EXPECT_EQ(r.source.top, 50);
  EXPECT_EQ(r.source.Width(), 300);
  EXPECT_EQ(r.source.Height(), 250);

  // Wholly off screen, and an empty client.
  EXPECT_FALSE(ComputeBlitRects({0, 0, 400, 300}, {0, 0, 400, 300}, {2000, 0}, 1024, 768, 0, 0).visible);
  EXPECT_FALSE(ComputeBlitRects({0, 0, 0, 0}, {0, 0, 400, 300}, {0, 0}, 1024, 768, 0, 0).visible);
}

}  // namespace
