/*
 * BuildModeList and ReportedDepth are fed made-up values, so their sorting, filtering and rounding
 * can be checked exactly. EnumerateDisplayDrivers, DesktopDisplayMode and ProbeRenderer answer for
 * the running system, so their results are mostly compared with each other.
 */
#include "platform/gfx/display.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(DisplayModes, ListIsAscendingHoldsTheDesktopAndStaysWithinIt) {
  const DisplayModeInfo desktop{1280, 1024, 32, 60};
  // The list repeats the desktop, holds an empty entry and an unusual size that must be kept, and
  // ends with a mode wider than the desktop that must go.
  const std::vector<DisplayModeInfo> reported = {
      {1280, 1024, 32, 60}, {0, 0, 0, 0}, {1000, 700, 16, 75}, {1920, 1080, 32, 60}};
  const auto modes = BuildModeList(desktop, reported);
  ASSERT_FALSE(modes.empty());
  bool desktopSeen = false, oddSeen = false;
  for (size_t i = 0; i < modes.size(); ++i) {
    const auto& m = modes[i];
    EXPECT_LE(m.width, desktop.width);
    EXPECT_LE(m.height, desktop.height);
    EXPECT_TRUE(m.bitsPerPixel == 16 || m.bitsPerPixel == 32);
    if (m.width == 1280 && m.height == 1024 && m.bitsPerPixel == 32) desktopSeen = true;
    if (m.width == 1000 && m.height == 700) oddSeen = true;
    if (i) {
      const auto& p = modes[i - 1];
      // Order is by width, then height, then depth. The comparison is strict, so a duplicate fails
      // too.
      EXPECT_TRUE(p.width < m.width || (p.width == m.width && p.height < m.height) ||
                  (p.width == m.width && p.height == m.height && p.bitsPerPixel < m.bitsPerPixel))
          << i;
    }
  }
  EXPECT_TRUE(desktopSeen);
  EXPECT_TRUE(oddSeen);
  // This would be 0 if the empty entry had got through.
  EXPECT_EQ(modes.front().width, 640u);

  // A desktop smaller than every standard size still lists itself.
  const auto tiny = BuildModeList({320, 200, 32, 0}, {});
  // With nothing reported, the desktop size is still offered at both depths, 16 before 32.
  ASSERT_EQ(tiny.size(), 2u);
  EXPECT_EQ(tiny[0].bitsPerPixel, 16u);
  EXPECT_EQ(tiny[1].bitsPerPixel, 32u);
}

TEST(DisplayModes, DepthsAreReportedInTheirUsualTerms) {
  EXPECT_EQ(ReportedDepth(24), 32u);
  EXPECT_EQ(ReportedDepth(32), 32u);
  EXPECT_EQ(ReportedDepth(15), 16u);
  EXPECT_EQ(ReportedDepth(16), 16u);
  EXPECT_EQ(ReportedDepth(8), 8u);
}

TEST(DisplayDrivers, PrimaryDisplayWithStableDevices) {
  std::vector<DisplayDriverInfo> a, b;
  ASSERT_EQ(EnumerateDisplayDrivers(a), kOk);
  // Enumerated twice to check that device identifiers stay the same between calls.
  ASSERT_EQ(EnumerateDisplayDrivers(b), kOk);
  ASSERT_FALSE(a.empty());
  EXPECT_TRUE(a[0].primary);
  EXPECT_TRUE(a[0].guid.IsNull());
  const DisplayModeInfo desktop = DesktopDisplayMode(0);
  EXPECT_EQ(desktop.bitsPerPixel, 32u);  // the offscreen desktop is 24-bit
  bool found = false;
  for (const auto& m : a[0].modes)
    found |= m.width == desktop.width && m.height == desktop.height &&
             m.bitsPerPixel == desktop.bitsPerPixel;
  EXPECT_TRUE(found);
  ASSERT_EQ(a[0].devices.size(), b[0].devices.size());
  ASSERT_FALSE(a[0].devices.empty());
  bool software = false;
  for (size_t i = 0; i < a[0].devices.size(); ++i) {
    const auto& d = a[0].devices[i];
    EXPECT_EQ(d.guid, b[0].devices[i].guid);
    // A zero colour model in hardwareDesc means that the device is described by emulationDesc
    // instead, as for the software device looked for below.
    const DeviceDesc& desc = d.hardwareDesc.colorModel ? d.hardwareDesc : d.emulationDesc;
    EXPECT_EQ(desc.deviceRenderBitDepth & (DDBD_16 | DDBD_32), DDBD_16 | DDBD_32);
    software |= d.guid == kGuidRgbDevice && d.hardwareDesc.colorModel == 0;
  }
  EXPECT_TRUE(software);
  EXPECT_GT(ProbeRenderer().videoMemoryBytes, 0u);
}

}  // namespace
}  // namespace plat
