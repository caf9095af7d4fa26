// The Device setup dialog over hand-made driver lists, driven headless.
#include "frame/device_dialog.h"

#include <functional>

#include "frame/shell.h"
#include "sheet_fixture.h"

using namespace plat;

namespace {

// Two drivers below can carry the same device GUID, so a device is identified only together with
// its driver. That is why the tests check both GUIDs after OK.
const Guid kSecondDriver = MakeGuid(0x22222222, 2, 2, {2, 2, 2, 2, 2, 2, 2, 2});
const Guid kSoftDevice = MakeGuid(0x33333333, 3, 3, {3, 3, 3, 3, 3, 3, 3, 3});
const Guid kHardDevice = MakeGuid(0x44444444, 4, 4, {4, 4, 4, 4, 4, 4, 4, 4});

// The depth mask goes into either the hardware or the emulated description and the other keeps its
// default values; that choice alone makes the record a hardware or a software device. The returned
// pointer is owned by the driver's device list.
DeviceRecord* AddDevice(DriverRecord* driver, const Guid& guid, bool hardware, uint32_t depths,
                        const char* description) {
  DeviceDesc hw, emu;
  if (hardware) {
    hw.colorModel = D3DCOLOR_RGB;
    hw.deviceRenderBitDepth = depths;
    hw.deviceZBufferBitDepth = DDBD_16;
  } else {
    emu.deviceRenderBitDepth = depths;
  }
  auto d = std::make_unique<DeviceRecord>();
  d->Init(guid, description, description, hw, emu);
  driver->devices.push_back(std::move(d));
  return driver->devices.back().get();
}

// A null guid makes the record the primary display. The flags for listed modes and devices,
// together with gDrivers.built, present the hand-made record as already enumerated, so a test adds
// its own devices and modes afterwards.
DriverRecord* AddDriver(const Guid* guid, const char* name) {
  auto d = std::make_unique<DriverRecord>();
  d->flags = DriverRecord::kUsable | DriverRecord::kModesListed | DriverRecord::kDevicesListed;
  if (guid) d->guid = *guid;
  else d->flags |= DriverRecord::kPrimary;
  d->name = name;
  gDrivers.records.push_back(std::move(d));
  gDrivers.built = true;
  return gDrivers.records.back().get();
}

// Each triple is width, height and bits per pixel; the last argument is the same for all modes.
void AddModes(DriverRecord* driver, std::initializer_list<std::array<uint32_t, 3>> modes) {
  for (const auto& m : modes)
    driver->modes.push_back(std::make_unique<DisplayModeRecord>(MakeModeRecord(m[0], m[1], m[2], 60)));
}

// A test fills the global gDrivers with hand-made records, sets the stored choice in gSettings,
// and lets Run open the dialog with a callback that plays the person. Results are then read back
// from gSettings. Because drivers, settings and gFullScreen are globals, set-up and tear-down both
// reset them.
class DeviceDialogTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    LoadSettings();
    // AddDriver only appends, so each test has to start from an empty list.
    FreeDrivers();
    gFullScreen = 0;
  }
  void TearDown() override {
    gDrivers.records.clear();
    gDrivers.built = false;
    gFullScreen = 0;
    SheetTest::TearDown();
  }
  // The usual machine: the primary display with a software and a hardware
  // device, a second display, and the 3D-only accelerator.
  void UsualDrivers() {
    // Records go in neither in text order nor with the hardware device first, so a list shown in
    // the right order proves that the dialog sorted it.
    DriverRecord* primary = AddDriver(nullptr, "Display");
    AddDevice(primary, kSoftDevice, false, DDBD_16 | DDBD_32, "Software");
    AddDevice(primary, kHardDevice, true, DDBD_16, "Hardware");
    // Of these six modes a 16-bit device can show three and a 16 and 32-bit device five; the 8-bit
    // mode fits neither device of this driver.
    AddModes(primary, {{1024, 768, 32}, {640, 480, 16}, {800, 600, 16}, {640, 480, 32},
                       {1024, 768, 16}, {320, 200, 8}});
    DriverRecord* second = AddDriver(&kSecondDriver, "Second");
    AddDevice(second, kSoftDevice, false, DDBD_32, "Software");
    AddDevice(second, kHardDevice, true, DDBD_32, "Hardware");
    AddModes(second, {{1280, 1024, 32}, {640, 480, 32}});
    DriverRecord* accel = AddDriver(&kGuidSeparateAccelerator, "Accelerator");
    AddDevice(accel, kHardDevice, true, DDBD_16, "Hardware");
    AddModes(accel, {{640, 480, 16}});
  }
  // Runs the dialog for the store's choice with the person's actions.
  intptr_t Run(std::function<void(DialogHandle)> person) {
    SetHeadlessDialogDriver([&](DialogHandle d) { person(d); });
    SettingsStore& s = *gSettings;
    // The dialog gets the fields of the live store itself, so a test sees in gSettings exactly
    // what OK stored or what Escape left alone. The result is 1 after OK.
    return ShowDeviceSetupDialog(nullptr, kDeviceSetupTemplate, &s.driverGuid, &s.deviceGuid,
                                 s.useDesktopMode, s.displayWidth, s.displayHeight, s.displayBpp,
                                 s.wideScreen);
  }
  static std::vector<std::string> Rows(DialogHandle d, int id) {
    std::vector<std::string> rows;
    for (int i = 0; i < GetListCount(d, id); ++i) rows.push_back(GetListItemText(d, id, i));
    return rows;
  }
  // An empty selection is reported as a negative row, which must not be used to ask for a text.
  static std::string Selected(DialogHandle d, int id) {
    const int row = GetListSelection(d, id);
    return row < 0 ? std::string("(none)") : GetListItemText(d, id, row);
  }
};

TEST_F(DeviceDialogTest, ListsInTextOrderWithTheStoredChoiceSelected) {
  UsualDrivers();
  SettingsStore& s = *gSettings;
  s.displayWidth = s.displayHeight = s.displayBpp = 0;  // opens on 640 x 480 x 16
  s.useDesktopMode = 0;
  s.wideScreen = 150;
  Run([&](DialogHandle d) {
    // The accelerator is in gDrivers but is left out while gFullScreen is 0.
    EXPECT_EQ(Rows(d, kIdDriverList), (std::vector<std::string>{"Display (Primary)", "Second"}));
    EXPECT_EQ(Selected(d, kIdDriverList), "Display (Primary)");
    EXPECT_EQ(Rows(d, kIdDeviceList), (std::vector<std::string>{"Hardware", "Software"}));
    // The hardware device comes first in preference; it renders 16 bits only.
    EXPECT_EQ(Selected(d, kIdDeviceList), "Hardware");
    // Numbers are padded with blanks so that text order is also numeric order: " 640" sorts before
    // "1024", while a bare "640" would come after it.
    EXPECT_EQ(Rows(d, kIdModeList),
              (std::vector<std::string>{" 640 x  480 x   16", " 800 x  600 x   16",
                                        "1024 x  768 x   16"}));
    EXPECT_EQ(Selected(d, kIdModeList), " 640 x  480 x   16");
    TrackbarState t;
    ASSERT_TRUE(GetTrackbarState(d, kIdWideScreen, &t));
    EXPECT_EQ(t.minimum, 0);
    EXPECT_EQ(t.maximum, 200);
    EXPECT_EQ(t.position, 150);
    EXPECT_EQ(t.pageSize, 25);
    EXPECT_EQ(t.tickFrequency, 25);
    // One page is 25, so 150 becomes 175. Escape must then throw this away, which the check for
    // 150 below relies on.
    StepTrackbar(d, kIdWideScreen, TB_PAGEDOWN);
    EXPECT_EQ(GetTrackbarPos(d, kIdWideScreen), 175);
    EXPECT_TRUE(IsDialogItemEnabled(d, kIdModeList));
    PressDialogEscape(d);
  });
  // Cancel stores nothing.
  EXPECT_EQ(s.wideScreen, 150);
  EXPECT_EQ(s.displayWidth, 0);

  // Full screen lists the accelerator too.
  gFullScreen = 1;
  Run([&](DialogHandle d) {
    EXPECT_EQ(Rows(d, kIdDriverList),
              (std::vector<std::string>{"Accelerator", "Display (Primary)", "Second"}));
    PressDialogEscape(d);
  });
}

TEST_F(DeviceDialogTest, ChangingDriverAndDeviceRefillsTheListsAndOkStores) {
  UsualDrivers();
  SettingsStore& s = *gSettings;
  s.displayWidth = 800;
  s.displayHeight = 600;
  s.displayBpp = 16;
  s.useDesktopMode = 0;
  EXPECT_EQ(Run([&](DialogHandle d) {
              EXPECT_EQ(Selected(d, kIdModeList), " 800 x  600 x   16");
              // Row 1 is "Software" because the rows are sorted, although that device was added
              // first.
              ChooseListItem(d, kIdDeviceList, 1);  // software: 32-bit modes too
              EXPECT_EQ(Rows(d, kIdModeList).size(), 5u);
              // Refilling the mode list keeps the chosen mode when the new device can show it too.
              EXPECT_EQ(Selected(d, kIdModeList), " 800 x  600 x   16");
              ChooseListItem(d, kIdDriverList, 1);  // Second
              // A new driver brings its own device list and the preferred hardware device is
              // selected again, even though "Software" was picked a moment ago. Both modes of this
              // driver are 32-bit, which its hardware device renders.
              EXPECT_EQ(Selected(d, kIdDeviceList), "Hardware");
              EXPECT_EQ(Rows(d, kIdModeList),
                        (std::vector<std::string>{" 640 x  480 x   32", "1280 x 1024 x   32"}));
              ChooseListItem(d, kIdModeList, 1);
              // "Use Desktop Settings" greys the mode list at once; OK still stores the mode.
              ClickDialogButton(d, kIdUseDesktop);
              EXPECT_FALSE(IsDialogItemEnabled(d, kIdModeList));
              DragTrackbar(d, kIdWideScreen, 40);
              ClickDialogButton(d, IDOK);
            }),
            1);
  EXPECT_EQ(s.driverGuid, kSecondDriver);
  EXPECT_EQ(s.deviceGuid, kHardDevice);
  EXPECT_EQ(s.useDesktopMode, 1);
  // These are the numbers of row 1, "1280 x 1024 x   32", picked before the list was greyed.
  EXPECT_EQ(s.displayWidth, 1280);
  EXPECT_EQ(s.displayHeight, 1024);
  EXPECT_EQ(s.displayBpp, 32);
  EXPECT_EQ(s.wideScreen, 40);
}

TEST_F(DeviceDialogTest, ListsThatCannotBeFilledStoreNothingTheyDidNotShow) {
  // A driver whose only device renders none of its modes: the mode list stays
  // empty, but the switch and slider still show the stored values, and OK
  // keeps the stored mode.
  DriverRecord* primary = AddDriver(nullptr, "Display");
  // No modes are added to this driver, so the list is empty whatever depth the device renders.
  AddDevice(primary, kSoftDevice, false, DDBD_8, "Software");
  SettingsStore& s = *gSettings;
  s.displayWidth = 1024;
  s.displayHeight = 768;
  s.displayBpp = 32;
  s.useDesktopMode = 1;
  s.wideScreen = 170;
  Run([&](DialogHandle d) {
    EXPECT_EQ(GetListCount(d, kIdModeList), 0);
    EXPECT_EQ(IsDialogButtonChecked(d, kIdUseDesktop), BST_CHECKED);
    EXPECT_EQ(GetTrackbarPos(d, kIdWideScreen), 170);
    ClickDialogButton(d, IDOK);
  });
  EXPECT_EQ(s.displayWidth, 1024);
  EXPECT_EQ(s.displayBpp, 32);
  EXPECT_EQ(s.useDesktopMode, 1);
  EXPECT_EQ(s.wideScreen, 170);

  // No driver at all: OK only closes the dialog.
  gDrivers.records.clear();
  // No record carries this GUID, so any write by the dialog would show up in the check below.
  s.driverGuid = kSecondDriver;
  EXPECT_EQ(Run([&](DialogHandle d) {
              EXPECT_EQ(GetListCount(d, kIdDriverList), 0);
              ClickDialogButton(d, IDOK);
            }),
            1);
  EXPECT_EQ(s.driverGuid, kSecondDriver);
  EXPECT_EQ(s.wideScreen, 170);
}

// The general page's "Display Mode" button runs the dialog and frees the list.
TEST_F(DeviceDialogTest, ReachedFromTheGeneralPage) {
  UsualDrivers();
  int shown = 0;
  // Run is not used here, because the button on the page has to open the dialog by itself.
  SetHeadlessDialogDriver([&](DialogHandle d) {
    ++shown;
    EXPECT_EQ(GetDialogCaption(d), "Device setup");
    ChooseListItem(d, kIdDriverList, 1);
    ClickDialogButton(d, IDOK);
  });
  PropertySheetHandle sheet = CreatePropertySheetModel(SettingsSheetHeader());
  ClickDialogButton(GetPropertySheetPage(sheet, 0), kIdDisplayMode);
  DestroyPropertySheetModel(sheet);
  // Without this count the test could pass without the dialog ever opening, since the checks
  // inside the callback would simply not run.
  EXPECT_EQ(shown, 1);
  // The sheet was destroyed without OK, so the dialog's own OK is enough to put the driver into
  // the store in memory.
  EXPECT_EQ(gSettings->driverGuid, kSecondDriver);
  EXPECT_FALSE(gDrivers.built);
}

}  // namespace
