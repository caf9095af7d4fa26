/*
 * Tests how a driver, a device and a display mode are chosen, first on hand-built lists and
 * finally on what the platform itself enumerates. Device, Mode and AddDriver build the records,
 * and AddDriver puts its driver into the global gDrivers, which the choice functions search.
 * Expected results are given as positions in those lists, so the order in which records are added
 * is part of each case. Because gDrivers outlives a single test, the fixture empties it before and
 * after each one.
 */
#include "frame/display_choice.h"

#include <gtest/gtest.h>

namespace {

using plat::Guid;

// Only the differences between these identifiers matter. kUnknown is never given to a record, so a
// lookup for it has to miss and take the fallback.
const Guid kOtherA = plat::MakeGuid(0x11111111, 1, 1, {1, 1, 1, 1, 1, 1, 1, 1});
const Guid kOtherB = plat::MakeGuid(0x22222222, 2, 2, {2, 2, 2, 2, 2, 2, 2, 2});
const Guid kDriverA = plat::MakeGuid(0xAAAAAAAA, 3, 3, {3, 3, 3, 3, 3, 3, 3, 3});
const Guid kDriverB = plat::MakeGuid(0xBBBBBBBB, 4, 4, {4, 4, 4, 4, 4, 4, 4, 4});
const Guid kUnknown = plat::MakeGuid(0xDEADBEEF, 5, 5, {5, 5, 5, 5, 5, 5, 5, 5});

// The depths go into one description only. A hardware device has a colour model set in the first
// description, while a software device leaves that one at its defaults and keeps its depths in the
// emulation description, which is why a later test edits emulationDesc to make a device useless.
std::unique_ptr<DeviceRecord> Device(const Guid& guid, bool hardware, uint32_t depths) {
  plat::DeviceDesc hw, emu;
  if (hardware) {
    hw.colorModel = plat::D3DCOLOR_RGB;
    hw.deviceRenderBitDepth = depths;
    hw.deviceZBufferBitDepth = plat::DDBD_16;
  } else {
    emu.deviceRenderBitDepth = depths;
  }
  auto d = std::make_unique<DeviceRecord>();
  d->Init(guid, "device", "device", hw, emu);
  return d;
}

// Modes made here differ only in size and depth, as the last argument is the same for all of them.
std::unique_ptr<DisplayModeRecord> Mode(uint32_t w, uint32_t h, uint32_t bpp) {
  return std::make_unique<DisplayModeRecord>(MakeModeRecord(w, h, bpp, 60));
}

// A null identifier makes a primary driver. The returned pointer stays good while more drivers are
// added, since the list holds owning pointers and growth moves those, not the records.
DriverRecord* AddDriver(const Guid* guid) {
  auto d = std::make_unique<DriverRecord>();
  d->flags = DriverRecord::kUsable | DriverRecord::kModesListed | DriverRecord::kDevicesListed;
  if (guid) d->guid = *guid;
  else d->flags |= DriverRecord::kPrimary;
  gDrivers.records.push_back(std::move(d));
  // An unbuilt list makes ChooseDriverDeviceMode enumerate the real drivers, so the flag has to be
  // set for the hand-built ones to be used.
  gDrivers.built = true;
  return gDrivers.records.back().get();
}

class DisplayChoiceTest : public ::testing::Test {
 protected:
  // FreeDrivers does nothing while the list is unbuilt, so the records and the flag are also reset
  // by hand.
  void SetUp() override { FreeDrivers(); gDrivers.records.clear(); gDrivers.built = false; }
  void TearDown() override { FreeDrivers(); gDrivers.records.clear(); gDrivers.built = false; }
};

TEST_F(DisplayChoiceTest, DriverByIdentifierFallsBackToTheLastPrimaryThenTheFirst) {
  EXPECT_EQ(FindDriver(nullptr), nullptr);  // empty list
  DriverRecord* a = AddDriver(&kDriverA);
  DriverRecord* p1 = AddDriver(nullptr);
  DriverRecord* b = AddDriver(&kDriverB);
  DriverRecord* p2 = AddDriver(nullptr);
  const Guid zero{};
  struct Case { const Guid* guid; DriverRecord* expect; };
  // No identifier and an all-zero one both take the first primary, p1. An identifier that matches
  // nothing takes the last primary, p2.
  for (Case c : {Case{nullptr, p1}, {&zero, p1}, {&kDriverB, b}, {&kDriverA, a}, {&kUnknown, p2}})
    EXPECT_EQ(FindDriver(c.guid), c.expect);
  EXPECT_EQ(p1->GuidOrNull(), nullptr);
  // The pointer leads into the record itself, so it is valid only as long as the driver stays in
  // the list.
  EXPECT_EQ(b->GuidOrNull(), &b->guid);

  // An unusable driver is never the match, though it may be the fallback.
  b->flags &= ~DriverRecord::kUsable;
  EXPECT_EQ(FindDriver(&kDriverB), p2);

  // This destroys the records behind a, b, p1 and p2, so none of them may be used below. With no
  // primary left, the fallback is the first driver.
  gDrivers.records.clear();
  DriverRecord* onlyA = AddDriver(&kDriverA);
  AddDriver(&kDriverB);
  EXPECT_EQ(FindDriver(&kUnknown), onlyA);
  EXPECT_EQ(FindDriver(nullptr), onlyA);
}

TEST_F(DisplayChoiceTest, DevicePreferenceWithoutAMatch) {
  const uint32_t all = plat::DDBD_16 | plat::DDBD_32;
  struct Case {
    std::vector<std::pair<Guid, bool>> devices;  // guid, hardware
    int expect;
  };
  // Each row drops the device that won the row before, which shows the order of preference:
  // hardware, then RGB, then MMX, then whichever comes first. The winner is never first in the
  // list until the last row, so position alone cannot explain the result.
  const std::vector<Case> cases = {
      {{{kOtherA, false}, {plat::kGuidMmxDevice, false}, {plat::kGuidRgbDevice, false}, {kOtherB, true}}, 3},
      {{{kOtherA, false}, {plat::kGuidMmxDevice, false}, {plat::kGuidRgbDevice, false}}, 2},
      {{{kOtherA, false}, {plat::kGuidMmxDevice, false}}, 1},
      {{{kOtherA, false}, {kOtherB, false}}, 0},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    DriverRecord driver;
    for (auto& [guid, hw] : cases[i].devices) driver.devices.push_back(Device(guid, hw, all));
    // Address 1 belongs to no record and is never followed. It makes the comparison fail if the
    // first call leaves the fallback unwritten.
    DeviceRecord* fallback = reinterpret_cast<DeviceRecord*>(1);
    EXPECT_EQ(driver.FindDevice(&kUnknown, &fallback), nullptr) << i;
    EXPECT_EQ(fallback, driver.devices[cases[i].expect].get()) << i;
    EXPECT_EQ(driver.FindDevice(nullptr, &fallback), nullptr) << i;
    EXPECT_EQ(fallback, driver.devices[cases[i].expect].get()) << i;
    // The stored identifier wins at once.
    EXPECT_EQ(driver.FindDevice(&driver.devices[0]->guid, &fallback), driver.devices[0].get()) << i;
  }
  DriverRecord empty;
  DeviceRecord* fallback = nullptr;
  EXPECT_EQ(empty.FindDevice(nullptr, &fallback), nullptr);
  EXPECT_EQ(fallback, nullptr);
}

TEST_F(DisplayChoiceTest, FullScreenModeChoice) {
  DriverRecord* driver = AddDriver(nullptr);
  // The only device renders 16 bits, so modes 2 and 4 are listed but can never be chosen. That
  // leaves mode 3 as the last renderable one.
  driver->devices.push_back(Device(plat::kGuidRgbDevice, false, plat::DDBD_16));
  driver->modes.push_back(Mode(640, 480, 16));
  driver->modes.push_back(Mode(800, 600, 16));
  driver->modes.push_back(Mode(800, 600, 32));
  driver->modes.push_back(Mode(1024, 768, 16));
  driver->modes.push_back(Mode(1024, 768, 32));
  struct Case { uint32_t w, h, bpp; int expectMode; };
  for (Case c : {Case{0, 0, 0, 0},         // nothing asked: 640 x 480 x 16
                 Case{800, 600, 0, 0},     // one zero is enough
                 Case{800, 600, 16, 1},    // exact
                 Case{800, 600, 32, 3},    // a depth the device lacks: the last renderable mode
                 Case{1280, 1024, 16, 3}}) {
    DisplayModeRecord* mode = nullptr;
    DeviceRecord* device = nullptr;
    ASSERT_EQ(ChooseFullScreenMode(driver, nullptr, c.w, c.h, c.bpp, 0, &mode, &device), 1);
    EXPECT_EQ(mode, driver->modes[c.expectMode].get()) << c.w << "x" << c.h << "x" << c.bpp;
    EXPECT_EQ(device, driver->devices[0].get());
  }
  DriverRecord* outDriver = nullptr;
  DisplayModeRecord* outMode = nullptr;
  DeviceRecord* outDevice = nullptr;
  // The 1 after the device identifier asks for a full-screen mode. The desktop test passes 0
  // there.
  ASSERT_EQ(ChooseDriverDeviceMode(nullptr, 1024, 768, 16, 0, nullptr, 1, &outDriver, &outMode, &outDevice),
            plat::kOk);
  EXPECT_EQ(outDriver, driver);
  EXPECT_EQ(outMode, driver->modes[3].get());

  // No device can render any mode: nothing is written.
  driver->devices[0]->emulationDesc.deviceRenderBitDepth = plat::DDBD_8;
  // Cleared because the successful call above filled it; otherwise the null check after the
  // failure would prove nothing.
  outMode = nullptr;
  EXPECT_EQ(ChooseDriverDeviceMode(nullptr, 1024, 768, 16, 0, nullptr, 1, &outDriver, &outMode, &outDevice),
            kErrorNoUsableDevice);
  EXPECT_EQ(outMode, nullptr);
  // The missing mode output is reported ahead of the missing device, although the device still
  // cannot render any mode.
  EXPECT_EQ(ChooseDriverDeviceMode(nullptr, 0, 0, 0, 0, nullptr, 1, &outDriver, nullptr, &outDevice),
            kErrorBadDriverChoice);
}

TEST_F(DisplayChoiceTest, DesktopModeNeedsTheDesktopsExactMode) {
  // The sizes come from the machine running the test. Expecting the hardware device below relies
  // on a 32-bit desktop, the only depth that device renders.
  const plat::DisplayModeInfo desktop = plat::DesktopDisplayMode(0);
  DriverRecord* driver = AddDriver(nullptr);
  driver->devices.push_back(Device(plat::kGuidRgbDevice, false, plat::DDBD_16 | plat::DDBD_32));
  driver->devices.push_back(Device(kOtherA, true, plat::DDBD_32));
  driver->modes.push_back(Mode(640, 480, 16));
  DriverRecord* outDriver = nullptr;
  DisplayModeRecord* outMode = nullptr;
  DeviceRecord* outDevice = nullptr;
  // The software device could render 640 x 480 x 16, but a mode that differs from the desktop's is
  // not accepted as a substitute, and the driver output stays null.
  EXPECT_EQ(ChooseDriverDeviceMode(nullptr, 0, 0, 0, 0, nullptr, 0, &outDriver, &outMode, &outDevice),
            kErrorNoUsableDevice);
  EXPECT_EQ(outDriver, nullptr);

  driver->modes.push_back(Mode(desktop.width, desktop.height, desktop.bitsPerPixel));
  ASSERT_EQ(ChooseDriverDeviceMode(nullptr, 0, 0, 0, 0, nullptr, 0, &outDriver, &outMode, &outDevice),
            plat::kOk);
  EXPECT_EQ(outMode, driver->modes[1].get());
  EXPECT_EQ(outDevice, driver->devices[1].get());  // a hardware device that renders the depth
  // The stored device wins when it can render the mode.
  ASSERT_EQ(ChooseDriverDeviceMode(nullptr, 0, 0, 0, 0, &plat::kGuidRgbDevice, 0, &outDriver, &outMode,
                                   &outDevice),
            plat::kOk);
  EXPECT_EQ(outDevice, driver->devices[0].get());
}

TEST_F(DisplayChoiceTest, DeviceForModeAndModeWithoutDevice) {
  DriverRecord driver;
  driver.devices.push_back(Device(kOtherA, false, plat::DDBD_16));
  driver.devices.push_back(Device(kOtherB, true, plat::DDBD_32));
  driver.devices.push_back(Device(plat::kGuidRgbDevice, false, plat::DDBD_32));
  const auto m16 = Mode(800, 600, 16), m32 = Mode(800, 600, 32), m24 = Mode(800, 600, 24);
  DeviceRecord* fallback = nullptr;
  // The stored device cannot render 16 bits: the first able one.
  EXPECT_EQ(driver.FindDeviceForMode(&kOtherB, m16.get(), &fallback), driver.devices[0].get());
  EXPECT_EQ(fallback, driver.devices[0].get());
  // The stored device wins here over the hardware device that stands before it and renders 32 bits
  // too.
  EXPECT_EQ(driver.FindDeviceForMode(&plat::kGuidRgbDevice, m32.get(), &fallback), driver.devices[2].get());
  EXPECT_EQ(driver.FindDeviceForMode(nullptr, m32.get(), &fallback), driver.devices[1].get());
  EXPECT_EQ(fallback, nullptr);  // the first device cannot render 32 bits
  EXPECT_EQ(driver.FindDeviceForMode(nullptr, m24.get(), &fallback), nullptr);
  EXPECT_EQ(driver.FindDeviceForMode(nullptr, nullptr, &fallback), nullptr);
  // This driver is not in gDrivers, so AddDriver has not marked the list as built and the flag is
  // set by hand. The unknown identifier then leads to the hardware device at index 1.
  gDrivers.built = true;
  EXPECT_EQ(PickDevice(&driver, &kUnknown, nullptr), driver.devices[1].get());

  DriverRecord modes;
  // The two equal 640 x 480 x 8 modes, at 1 and 3, show that a miss takes the last of them and not
  // the first.
  modes.modes.push_back(Mode(1024, 768, 32));
  modes.modes.push_back(Mode(640, 480, 8));
  modes.modes.push_back(Mode(800, 600, 16));
  modes.modes.push_back(Mode(640, 480, 8));
  EXPECT_EQ(PickDisplayMode(&modes, 800, 600, 16, 0, nullptr), modes.modes[2].get());
  EXPECT_EQ(PickDisplayMode(&modes, 999, 600, 16, 0, nullptr), modes.modes[3].get());
  // Erasing index 1 moves the second 640 x 480 x 8 mode to the end, where pop_back removes it.
  // With neither left, a miss takes the first mode.
  modes.modes.erase(modes.modes.begin() + 1);
  modes.modes.pop_back();
  EXPECT_EQ(PickDisplayMode(&modes, 999, 600, 16, 0, nullptr), modes.modes[0].get());
}

TEST_F(DisplayChoiceTest, ModeRecordsReadOnlyCompleteDescriptions) {
  const auto device = Device(kOtherA, false, plat::DDBD_16 | plat::DDBD_32);
  DisplayModeRecord m = MakeModeRecord(800, 600, 32, 75);
  // The refresh rate starts at 99 so that the zero expected below must have been written by
  // GetDimensions.
  uint32_t w = 0, h = 0, bpp = 0, refresh = 99;
  ASSERT_EQ(m.GetDimensions(&w, &h, &bpp, &refresh), plat::kOk);
  EXPECT_EQ(w, 800u);
  EXPECT_EQ(h, 600u);
  EXPECT_EQ(bpp, 32u);
  EXPECT_EQ(refresh, 0u);
  EXPECT_TRUE(m.IsRenderableBy(device.get()));
  EXPECT_FALSE(m.IsRenderableBy(nullptr));

  // Each copy spoils one thing: the pixel format flag, the pixel format's size or the
  // description's size. Any of them makes the depth unreadable, but the width depends only on the
  // description's size, so noFormat still reports 800.
  DisplayModeRecord noFormat = m;
  noFormat.desc.flags &= ~plat::DDSD_PIXELFORMAT;
  DisplayModeRecord badFormatSize = m;
  badFormatSize.desc.pixelFormat.size = 31;
  DisplayModeRecord badSize = m;
  badSize.desc.size = 108;
  for (const DisplayModeRecord* bad : {&noFormat, &badFormatSize, &badSize}) {
    EXPECT_EQ(bad->BitDepth(), 0u);
    EXPECT_FALSE(bad->IsRenderableBy(device.get()));
    EXPECT_EQ(bad->GetDimensions(&w, &h, &bpp, &refresh), plat::E_FAIL);
  }
  EXPECT_EQ(noFormat.Width(), 800u);
  EXPECT_EQ(badSize.Width(), 0u);

  // Each greater depth in the table has the next lower bit. A depth outside it, such as 15, gives
  // 0, which shares no bit with a device's mask.
  for (auto [bits, flag] : {std::pair{1u, 0x4000u}, {2u, 0x2000u}, {4u, 0x1000u}, {8u, 0x800u},
                            {16u, 0x400u}, {24u, 0x200u}, {32u, 0x100u}, {15u, 0u}, {0u, 0u}})
    EXPECT_EQ(BitDepthToFlag(bits), flag) << bits;
  plat::PixelFormat pf = plat::PixelFormatOf(plat::PixelLayout::kRgb565);
  EXPECT_FALSE(IsPalettizedFormat(&pf));
  pf.flags |= plat::DDPF_PALETTEINDEXED4;
  EXPECT_TRUE(IsPalettizedFormat(&pf));
  EXPECT_FALSE(IsPalettizedFormat(nullptr));
}

TEST_F(DisplayChoiceTest, RealEnumerationAndFreeingListsAfresh) {
  EXPECT_EQ(FreeDrivers(), plat::kOk);  // unbuilt: nothing to do
  ASSERT_EQ(EnumerateDrivers(), plat::kOk);
  ASSERT_FALSE(gDrivers.records.empty());
  const DriverRecord& primary = *gDrivers.records.front();
  EXPECT_EQ(primary.flags & 0x1B, 0x1Bu);  // usable, primary, modes and devices listed
  EXPECT_GT(primary.ModeCount(), 0u);
  EXPECT_GT(primary.DeviceCount(), 0u);
  DriverRecord* driver = nullptr;
  DisplayModeRecord* mode = nullptr;
  DeviceRecord* device = nullptr;
  ASSERT_EQ(ChooseDriverDeviceMode(nullptr, 0, 0, 0, 0, nullptr, 0, &driver, &mode, &device), plat::kOk);
  const plat::DisplayModeInfo desktop = plat::DesktopDisplayMode(0);
  EXPECT_EQ(mode->Width(), desktop.width);
  EXPECT_EQ(mode->BitDepth(), desktop.bitsPerPixel);
  // The driver, mode and device pointers refer to freed records from here until the next choice
  // fills them again.
  EXPECT_EQ(FreeDrivers(), plat::kOk);
  EXPECT_FALSE(gDrivers.built);
  EXPECT_TRUE(gDrivers.records.empty());
  // No EnumerateDrivers call comes first: the choice finds the list unbuilt and enumerates by
  // itself. Asking for no size in full screen then gives 640 x 480 x 16.
  ASSERT_EQ(ChooseDriverDeviceMode(nullptr, 0, 0, 0, 0, nullptr, 1, &driver, &mode, &device), plat::kOk);
  EXPECT_TRUE(gDrivers.built);
  EXPECT_EQ(mode->Width(), 640u);
  EXPECT_EQ(mode->BitDepth(), 16u);
}

}  // namespace
