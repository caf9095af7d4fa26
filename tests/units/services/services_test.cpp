// Heading angles and the tactical map's marking of its image.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "frame/device_objects.h"
#include "units/heading.h"
#include "units/tactical_map.h"

namespace {

// Checks the heading function against a table of directions, then a tactical map's image and
// window surface on real surfaces in system memory. The image test marks rectangles and reads
// single pixels back through a helper that locks the surface itself, so no lock may be held when
// it is called. The window test drives one map directly at first and then through the global
// device hooks, which find it by the global map pointer.
constexpr float kPi = std::numbers::pi_v<float>;

TEST(Heading, QuadrantsAndDegenerateLengths) {
  struct Case {
    // The caller supplies the length, and the angle runs from +x toward +z in [0, 2 pi). A length
    // longer than the vector bends the result: 3 / 3.1 gives asin(0.968), about 1.32 instead of pi
    // / 2.
    float x, z, length, expected;
  } cases[] = {
      {1, 0, 1, 0},           {0, 1, 1, kPi / 2},      {-1, 0, 1, kPi},
      {0, -1, 1, 3 * kPi / 2}, {1, 1, std::sqrt(2.f), kPi / 4},
      {-1, 1, std::sqrt(2.f), 3 * kPi / 4}, {-1, -1, std::sqrt(2.f), 5 * kPi / 4},
      {1, -1, std::sqrt(2.f), 7 * kPi / 4},
      {0, 3, 3.1f, std::asin(3 / 3.1f)},  // the cloud's length plus 0.1
      {0, 5, 1, kPi / 2},                 // too short a length: no NaN
      {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const float h = HeadingOf(c.x, c.z, c.length);
    EXPECT_NEAR(h, c.expected, 1e-5f) << c.x << "," << c.z;
    EXPECT_GE(h, 0.0f);
    EXPECT_LT(h, 2 * kPi);
  }
}

uint16_t Pixel(plat::Surface& s, int x, int y) {
  plat::LockedRect l;
  EXPECT_EQ(s.Lock(nullptr, &l), plat::kOk);
  // A pixel is two bytes, low byte first, and the pitch counts bytes, so row y starts at y * pitch
  // whatever the width.
  const uint16_t v = l.bits[y * l.pitch + 2 * x] | (l.bits[y * l.pitch + 2 * x + 1] << 8);
  s.Unlock();
  return v;
}

TEST(TacticalMapImage, FillRectMarksKindsAndClips) {
  TacticalMap map;
  EXPECT_TRUE(plat::Failed(map.FillRect(0, 0, 1, 1, 0)));  // no image yet
  ASSERT_EQ(map.CreateMapSurface(16, 8), plat::kOk);
  EXPECT_EQ(map.mapWidth, 16);
  ASSERT_EQ(map.FillRect(2, 1, 4, 3, 0), plat::kOk);
  EXPECT_EQ(Pixel(*map.mapSurface, 2, 1), kMapMarkRed);
  EXPECT_EQ(Pixel(*map.mapSurface, 3, 2), kMapMarkRed);
  EXPECT_EQ(Pixel(*map.mapSurface, 4, 2), 0);  // x1 and y1 are not filled
  EXPECT_EQ(Pixel(*map.mapSurface, 3, 3), 0);
  // On the 16 x 8 image this clips to column 0 and rows 0 to 7; the pixel in the last row shows
  // that y1 = 100 was cut to 8.
  ASSERT_EQ(map.FillRect(-100, -5, 1, 100, 32), plat::kOk);
  EXPECT_EQ(Pixel(*map.mapSurface, 0, 7), kMapMarkBlue);
  ASSERT_EQ(map.FillRect(15, 7, 1000, 1000, 7), plat::kOk);
  EXPECT_EQ(Pixel(*map.mapSurface, 15, 7), kMapMarkWhite);
  EXPECT_EQ(map.FillRect(20, 20, 30, 30, 0), plat::kOk);  // wholly outside: nothing
  EXPECT_EQ(map.FillRect(5, 5, 2, 2, 0), plat::kOk);      // empty: nothing
  EXPECT_EQ(Pixel(*map.mapSurface, 4, 4), 0);
  plat::LockedRect l;
  ASSERT_EQ(map.mapSurface->Lock(nullptr, &l), plat::kOk);
  EXPECT_TRUE(plat::Failed(map.FillRect(0, 0, 2, 2, 0)));  // a failed lock is a failure
  map.mapSurface->Unlock();
}

// The window surface follows the device: the frame's size and format, as
// large as the map allows; the device hooks reach the live map only.
TEST(TacticalMapImage, WindowSurfaceFollowsTheDevice) {
  // The caller owns the surface; the map gets a plain pointer to it and takes its size and layout
  // from there.
  const auto target = [](uint32_t w, uint32_t h, plat::PixelLayout layout) {
    plat::SurfaceDesc d;
    d.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
    d.width = w, d.height = h;
    d.pixelFormat = plat::PixelFormatOf(layout);
    d.caps = plat::DDSCAPS_OFFSCREENPLAIN | plat::DDSCAPS_SYSTEMMEMORY;
    std::unique_ptr<plat::Surface> s;
    EXPECT_EQ(plat::Surface::Create(d, &s), plat::kOk);
    return s;
  };
  TacticalMap map;
  const auto wide = target(320, 8, plat::PixelLayout::kXrgb8888);
  EXPECT_EQ(map.RestoreSurfaces(wide.get()), plat::kOk);
  EXPECT_EQ(map.windowSurface, nullptr);  // no map image yet
  EXPECT_EQ(map.screenWidth, 320);
  ASSERT_EQ(map.CreateMapSurface(100, 50), plat::kOk);
  ASSERT_EQ(map.RestoreSurfaces(wide.get()), plat::kOk);
  ASSERT_NE(map.windowSurface, nullptr);
  // Each side is the smaller of target and map: min(320, 100) by min(8, 50).
  EXPECT_EQ(map.windowSurface->Width(), 100u);
  EXPECT_EQ(map.windowSurface->Height(), 8u);
  EXPECT_EQ(map.windowSurface->Layout(), plat::PixelLayout::kXrgb8888);
  EXPECT_EQ(map.RestoreSurfaces(nullptr), plat::E_INVALIDARG);
  EXPECT_EQ(map.windowSurface, nullptr);

  ASSERT_NE(gDeviceObjectHooks.restoreMapSurfaces, nullptr);
  ASSERT_NE(gDeviceObjectHooks.releaseMapSurfaces, nullptr);
  gDeviceObjectHooks.restoreMapSurfaces(wide.get());  // no live map: nothing happens
  // The hooks reach the map through this pointer to a local, so it has to be cleared again before
  // the map goes out of scope.
  gTacticalMap = &map;
  const auto small = target(40, 30, plat::PixelLayout::kRgb565);
  gDeviceObjectHooks.restoreMapSurfaces(small.get());
  ASSERT_NE(map.windowSurface, nullptr);
  EXPECT_EQ(map.windowSurface->Width(), 40u);
  EXPECT_EQ(map.windowSurface->Height(), 30u);
  EXPECT_EQ(map.windowSurface->Layout(), plat::PixelLayout::kRgb565);
  gDeviceObjectHooks.releaseMapSurfaces();
  EXPECT_EQ(map.windowSurface, nullptr);
  gTacticalMap = nullptr;
}

}  // namespace
