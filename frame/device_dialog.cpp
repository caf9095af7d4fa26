// The Device setup dialog over the enumerated drivers, devices and modes.
#include "frame/device_dialog.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/settings_store.h"
#include "frame/shell.h"

// FillDriverList compares each driver's guid with this one to decide whether the driver is
// offered.
const plat::Guid kGuidSeparateAccelerator =
    plat::MakeGuid(0x3A0CFD01, 0x9320, 0x11CF, {0xAC, 0xA1, 0x00, 0xA0, 0x24, 0x13, 0xC2, 0xE2});

namespace {

// Null until WM_INITDIALOG has stored the pointer. Messages can arrive before that one, so callers
// check the result.
DeviceDialogContext* Context(plat::DialogHandle dialog) {
  return reinterpret_cast<DeviceDialogContext*>(plat::GetDialogUserData(dialog));
}

// Entries carry the address of their record as item data. They do not own it, so the records must
// outlive the dialog's lists.
template <typename Record>
intptr_t DataOf(Record* record) {
  return reinterpret_cast<intptr_t>(record);
}

// The record of the combo box's selected entry, or null.
template <typename Record>
Record* SelectedRecord(plat::DialogHandle dialog, int id) {
  const int row = plat::GetListSelection(dialog, id);
  if (row < 0) return nullptr;
  const intptr_t data = plat::GetListItemData(dialog, id, row);
  // -1 is the list's error answer and must not be taken for an address.
  return data == -1 ? nullptr : reinterpret_cast<Record*>(data);
}

// The boxes sort their entries, so rows move as entries come in: find the
// entry by its record once all are in.
void SelectRecordEntry(plat::DialogHandle dialog, int id, intptr_t data) {
  // When no entry carries the record, the selection is left untouched.
  const int count = plat::GetListCount(dialog, id);
  for (int row = 0; row < count; ++row) {
    if (plat::GetListItemData(dialog, id, row) == data) {
      plat::SetListSelection(dialog, id, row);
      return;
    }
  }
}

// The returned row holds only until the next entry is added, since a sorted box may place that one
// ahead of it. A negative row means that the entry was not added, so no data is attached.
int AddRecordEntry(plat::DialogHandle dialog, int id, const std::string& text, intptr_t data) {
  const int row = plat::AddListItem(dialog, id, text);
  if (row >= 0) plat::SetListItemData(dialog, id, row, data);
  return row;
}

// Modes can be chosen only while the desktop box is clear. This reads the box's present state, so
// it has to run after each change of the box.
void EnableModeList(plat::DialogHandle dialog) {
  plat::EnableDialogItem(dialog, kIdModeList,
                         plat::IsDialogButtonChecked(dialog, kIdUseDesktop) != plat::BST_CHECKED);
}

// Stores the choice shown in the dialog. A driver or device box without a selection falls back to
// the first record noted by ShowDeviceSetupDialog.
void Accept(plat::DialogHandle dialog, DeviceDialogContext& c) {
  DriverRecord* driver = SelectedRecord<DriverRecord>(dialog, kIdDriverList);
  if (!driver) driver = c.firstDriver;
  DeviceRecord* device = SelectedRecord<DeviceRecord>(dialog, kIdDeviceList);
  if (!device) device = c.firstDevice;
  // Nothing to choose from: there is nothing to store.
  if (!c.driversListed || !driver || !device || !gSettings) return;
  // If the mode list could not be filled, the numbers the dialog was opened with are stored again.
  // If it was filled but no entry is selected, 0 x 0 x 0 is stored.
  int width = c.storedWidth, height = c.storedHeight, bpp = c.storedBpp;
  if (c.modesListed) {
    const DisplayModeRecord* mode = SelectedRecord<DisplayModeRecord>(dialog, kIdModeList);
    width = mode ? static_cast<int>(mode->Width()) : 0;
    height = mode ? static_cast<int>(mode->Height()) : 0;
    bpp = mode ? static_cast<int>(mode->BitDepth()) : 0;
  }
  const int desktop = plat::IsDialogButtonChecked(dialog, kIdUseDesktop) == plat::BST_CHECKED;
  gSettings->StoreDeviceChoice(&driver->guid, &device->guid, desktop, width, height, bpp,
                               plat::GetTrackbarPos(dialog, kIdWideScreen));
}

}  // namespace

// Lays out the dialog as data for RunModalDialog. Controls with the kNone id are frames and
// captions that the dialog procedure does not address; the others are reached by their ids.
plat::DialogTemplate DeviceSetupTemplate() {
  using plat::ControlKind;
  constexpr int kNone = plat::kStaticId;
  // All three boxes are sorted, which is why entries are found again by record and not by the row
  // they were added at.
  const uint32_t combo = plat::kCtlEditableCombo | plat::kCtlSorted;
  plat::DialogTemplate t;
  t.caption = "Device setup";
  t.width = 206;
  t.height = 191;
  t.fontName = "Arial";
  t.fontSize = 8;
  t.style = plat::kDlgCentred;
  t.controls = {
      {kNone, ControlKind::kGroupBox, 8, 7, 184, 42, "", 0},
      {kNone, ControlKind::kGroupBox, 8, 106, 184, 35, "Wide Screen", 0},
      {kNone, ControlKind::kGroupBox, 8, 56, 184, 47, "", 0},
      {kNone, ControlKind::kStatic, 17, 13, 25, 8, "Drivers:", 0},
      {kIdDriverList, ControlKind::kComboBox, 53, 16, 129, 43, "", combo},
      {kNone, ControlKind::kStatic, 17, 31, 29, 8, "Devices:", 0},
      {kIdDeviceList, ControlKind::kComboBox, 53, 33, 129, 93, "", combo},
      {plat::IDOK, ControlKind::kPushButton, 31, 155, 50, 14, "OK", plat::kCtlDefaultButton},
      {plat::IDCANCEL, ControlKind::kPushButton, 111, 155, 50, 14, "Cancel",
       plat::kCtlDefaultButton},
      {kIdModeList, ControlKind::kComboBox, 63, 83, 119, 77, "", combo},
      {kNone, ControlKind::kStatic, 17, 84, 45, 11, "Display Mode", 0},
      {kIdWideScreen, ControlKind::kTrackbar, 14, 126, 169, 11, "", plat::kCtlAutoTicks},
      {kNone, ControlKind::kStatic, 88, 118, 26, 8, "Normal", 0},
      {kNone, ControlKind::kStatic, 158, 117, 21, 9, "Wide", 0},
      {kNone, ControlKind::kStatic, 15, 117, 26, 8, "Narrow", 0},
      {kIdUseDesktop, ControlKind::kCheckBox, 16, 65, 92, 9, "Use Desktop Settings",
       plat::kCtlAutoCheck},
  };
  return t;
}

// Orders by depth, then width, then height: 1024 x 768 x 16 comes before 640 x 480 x 32. The
// fourth value is fetched but not compared, so modes that differ only there count as equal.
int CompareModes(const DisplayModeRecord* a, const DisplayModeRecord* b) {
  uint32_t aw = 0, ah = 0, ab = 0, ar = 0, bw = 0, bh = 0, bb = 0, br = 0;
  a->GetDimensions(&aw, &ah, &ab, &ar);
  b->GetDimensions(&bw, &bh, &bb, &br);
  if (ab != bb) return ab < bb ? -1 : 1;
  if (aw != bw) return aw < bw ? -1 : 1;
  if (ah != bh) return ah < bh ? -1 : 1;
  return 0;
}

int FillDriverList(plat::DialogHandle dialog) {
  DeviceDialogContext* c = Context(dialog);
  if (!c) return 0;
  // FindDriver settles which driver to select, also when there is no current one. If it finds
  // none, the list stays empty and 0 is returned.
  DriverRecord* select = FindDriver(c->currentDriver ? c->currentDriver->GuidOrNull() : nullptr);
  if (!select) return 0;
  for (const auto& driver : gDrivers.records) {
    // This driver is offered only while gFullScreen is set.
    if (driver->guid == kGuidSeparateAccelerator && !gFullScreen) continue;
    // The suffix is for display only; the selection goes by the record, not by its text.
    const bool primary = (driver->flags & DriverRecord::kPrimary) != 0;
    AddRecordEntry(dialog, kIdDriverList, primary ? driver->name + " (Primary)" : driver->name,
                   DataOf(driver.get()));
  }
  SelectRecordEntry(dialog, kIdDriverList, DataOf(select));
  return 1;
}

// Needs a current driver, as the devices come from it. The selected entry is the one PickDevice
// returns for the current device's guid, or for none after a change of driver.
int FillDeviceList(plat::DialogHandle dialog) {
  DeviceDialogContext* c = Context(dialog);
  if (!c || !c->currentDriver) return 0;
  DeviceRecord* select = PickDevice(c->currentDriver,
                                    c->currentDevice ? &c->currentDevice->guid : nullptr, nullptr);
  if (!select) return 0;
  for (const auto& device : c->currentDriver->devices)
    AddRecordEntry(dialog, kIdDeviceList, device->description, DataOf(device.get()));
  SelectRecordEntry(dialog, kIdDeviceList, DataOf(select));
  return 1;
}

int FillModeList(plat::DialogHandle dialog) {
  DeviceDialogContext* c = Context(dialog);
  if (!c || !c->currentDriver) return 0;
  DriverRecord* driver = c->currentDriver;
  // With no current device, PickDevice gets the same null arguments as in FillDeviceList, so the
  // modes listed belong to the device selected there.
  const DeviceRecord* device =
      c->currentDevice ? c->currentDevice : PickDevice(driver, nullptr, nullptr);
  if (!device || driver->modes.empty()) return 0;
  // A mode already chosen is kept; otherwise one is picked starting from 640 x 480 at 16 bits.
  const DisplayModeRecord* select =
      c->currentMode ? c->currentMode : PickDisplayMode(driver, 640, 480, 16, 0, device);
  std::vector<DisplayModeRecord*> modes;
  for (const auto& m : driver->modes) modes.push_back(m.get());
  // The sort works on a list of pointers, so the driver's own order of modes is not disturbed.
  // Being stable, it keeps that order among modes that compare equal.
  std::stable_sort(modes.begin(), modes.end(), [](const DisplayModeRecord* a,
                                                  const DisplayModeRecord* b) {
    return CompareModes(a, b) < 0;
  });
  for (DisplayModeRecord* mode : modes) {
    // Modes that the device cannot render to are left out, so a wanted mode among them finds no
    // entry to select.
    if (!mode->IsRenderableBy(device)) continue;
    // Three 32-bit numbers of up to 10 digits, two separators of 3 characters and the final zero
    // take at most 37 bytes.
    char text[48];
    // Padding to four places keeps text order in step with the numbers: " 640" sorts before
    // "1024", while a bare "640" would sort after it.
    std::snprintf(text, sizeof text, "%4u x %4u x %4u", mode->Width(), mode->Height(),
                  mode->BitDepth());
    AddRecordEntry(dialog, kIdModeList, text, DataOf(mode));
  }
  SelectRecordEntry(dialog, kIdModeList, DataOf(select));
  return 1;
}

// Handles the dialog's messages, returning 1 for those it has dealt with and 0 for the rest. The
// lists depend on each other in the order driver, device, mode, so a change in one refills those
// after it.
intptr_t DeviceDialogProc(plat::DialogHandle dialog, uint32_t message, plat::WParam wParam,
                          plat::LParam lParam) {
  switch (message) {
    case plat::WM_INITDIALOG: {
      // The context has to be stored first, because the fill functions fetch it from the dialog.
      // It is the pointer that ShowDeviceSetupDialog passed in.
      plat::SetDialogUserData(dialog, lParam);
      DeviceDialogContext* c = Context(dialog);
      if (!c) return 0;
      // A list that cannot be filled stays empty; the rest of the dialog is
      // still set from the stored choice, so OK never stores template defaults.
      c->driversListed = FillDriverList(dialog) != 0;
      // Each list is tried only if the one before it was filled; Accept looks at these flags
      // later.
      c->devicesListed = c->driversListed && FillDeviceList(dialog) != 0;
      c->modesListed = c->devicesListed && FillModeList(dialog) != 0;
      plat::CheckDialogButton(dialog, kIdUseDesktop,
                              c->useDesktop ? plat::BST_CHECKED : plat::BST_UNCHECKED);
      // The range is set before the position, so that a stored value above 100 is placed on the 0
      // to 200 scale.
      plat::SetTrackbarRange(dialog, kIdWideScreen, 0, 200);
      plat::SetTrackbarPos(dialog, kIdWideScreen, c->wideScreen);
      plat::SetTrackbarPageSize(dialog, kIdWideScreen, 25);
      plat::SetTrackbarLineSize(dialog, kIdWideScreen, 1);
      plat::SetTrackbarTickFrequency(dialog, kIdWideScreen, 25);
      // Follows the setting of the check box, whose state it reads.
      EnableModeList(dialog);
      return 1;
    }
    case plat::WM_COMMAND: {
      DeviceDialogContext* c = Context(dialog);
      if (!c) return 0;
      const int id = plat::LowWord(wParam);
      const uint16_t code = plat::HighWord(wParam);
      if (id == kIdDriverList && code == plat::CBN_SELENDOK) {
        DriverRecord* driver = SelectedRecord<DriverRecord>(dialog, kIdDriverList);
        // Picking the same driver again changes nothing, so the chosen device and mode survive.
        if (driver && driver != c->currentDriver) {
          c->currentDriver = driver;
          // Device and mode belong to the old driver's lists. They are cleared before the refills,
          // which would otherwise look for them among the new driver's records.
          c->currentDevice = nullptr;
          c->currentMode = nullptr;
          plat::ClearListItems(dialog, kIdDeviceList);
          c->devicesListed = FillDeviceList(dialog) != 0;
          plat::ClearListItems(dialog, kIdModeList);
          c->modesListed = FillModeList(dialog) != 0;
        }
        return 1;
      }
      if (id == kIdDeviceList && code == plat::CBN_SELENDOK) {
        DeviceRecord* device = SelectedRecord<DeviceRecord>(dialog, kIdDeviceList);
        // Only the modes depend on the device. currentMode is kept, so the same mode is selected
        // again if the new device can render to it.
        if (device && device != c->currentDevice) {
          c->currentDevice = device;
          plat::ClearListItems(dialog, kIdModeList);
          c->modesListed = FillModeList(dialog) != 0;
        }
        return 1;
      }
      if (id == kIdModeList && code == plat::CBN_SELENDOK) {
        if (DisplayModeRecord* mode = SelectedRecord<DisplayModeRecord>(dialog, kIdModeList))
          c->currentMode = mode;
        return 1;
      }
      // The box toggles itself, so by the time of this message it already shows its new state.
      if (id == kIdUseDesktop && code == plat::BN_CLICKED) {
        EnableModeList(dialog);
        return 1;
      }
      if (id == plat::IDOK) {
        // Accept reads the controls, so it runs before the dialog is ended. The dialog closes with
        // 1 even when Accept had nothing to store.
        Accept(dialog, *c);
        plat::EndDialog(dialog, 1);
        return 1;
      }
      if (id == plat::IDCANCEL) {
        // Cancel stores nothing; the changes made so far live only in the context.
        plat::EndDialog(dialog, 0);
        return 1;
      }
      return 0;
    }
    default: return 0;
  }
}

intptr_t ShowDeviceSetupDialog(plat::UiOwner owner, int, const plat::Guid* driverGuid,
                               const plat::Guid* deviceGuid, int useDesktop, int width,
                               int height, int bpp, int wideScreen) {
  // The context lives on this stack frame. That is enough because the dialog is modal and is over
  // before the function returns.
  DeviceDialogContext c;
  DriverRecord* driver = nullptr;
  DisplayModeRecord* mode = nullptr;
  DeviceRecord* device = nullptr;
  // The stored choice is matched against the enumerated records. The results are taken over only
  // on success, so a failed match sets no current driver, mode or device.
  if (plat::Succeeded(ChooseDriverDeviceMode(driverGuid, static_cast<uint32_t>(width),
                                             static_cast<uint32_t>(height),
                                             static_cast<uint32_t>(bpp), 0, deviceGuid, 1,
                                             &driver, &mode, &device))) {
    c.currentDriver = driver;
    c.currentMode = mode;
    c.currentDevice = device;
  }
  // These are the fallbacks for Accept. The first device is taken from the first driver alone, and
  // either stays unset when there is no such record.
  if (!gDrivers.records.empty()) {
    c.firstDriver = gDrivers.records.front().get();
    if (!c.firstDriver->devices.empty()) c.firstDevice = c.firstDriver->devices.front().get();
  }
  c.useDesktop = useDesktop;
  c.wideScreen = wideScreen;
  // Kept apart from currentMode so that Accept can write the same numbers back when no modes could
  // be listed.
  c.storedWidth = width;
  c.storedHeight = height;
  c.storedBpp = bpp;
  return plat::RunModalDialog(owner, DeviceSetupTemplate(), DeviceDialogProc,
                              reinterpret_cast<plat::LParam>(&c));
}
