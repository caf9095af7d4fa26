#pragma once
// The "Device setup" dialog: display driver, drawing device and full-screen
// mode, the desktop-settings switch and the wide-screen slider. An accepted
// choice goes into gSettings through SettingsStore::StoreDeviceChoice.
#include <cstdint>

#include "frame/display_choice.h"
#include "platform/gfx/gfx_types.h"
#include "platform/ui/dialog.h"

constexpr int kDeviceSetupTemplate = 116;

enum DeviceDialogControl : int {
  kIdDriverList = 1003,
  kIdDeviceList = 1004,
  kIdModeList = 1001,
  kIdWideScreen = 1110,
  kIdUseDesktop = 1109,
};

// The 3D-only accelerator's driver, listed only while the saver runs full screen.
extern const plat::Guid kGuidSeparateAccelerator;

struct DeviceDialogContext {
  DriverRecord* firstDriver = nullptr;
  DriverRecord* currentDriver = nullptr;
  DeviceRecord* firstDevice = nullptr;
  DeviceRecord* currentDevice = nullptr;
  DisplayModeRecord* initialMode = nullptr;  // always none
  DisplayModeRecord* currentMode = nullptr;
  int32_t useDesktop = 0;
  int32_t wideScreen = 0;
  // The stored mode, kept when the mode list could not be filled.
  int32_t storedWidth = 0, storedHeight = 0, storedBpp = 0;
  // Lists that could be filled at start.
  bool driversListed = false, devicesListed = false, modesListed = false;
};

plat::DialogTemplate DeviceSetupTemplate();

// Runs the dialog modally; an accepted choice is stored by the dialog itself.
// Returns the dialog's result (1 after OK, 0 otherwise).
intptr_t ShowDeviceSetupDialog(plat::UiOwner owner, int templateId, const plat::Guid* driverGuid,
                               const plat::Guid* deviceGuid, int useDesktop, int width,
                               int height, int bpp, int wideScreen);
intptr_t DeviceDialogProc(plat::DialogHandle dialog, uint32_t message, plat::WParam wParam,
                          plat::LParam lParam);
// Fill one combo box; 1 on success, 0 when there is nothing to show.
int FillDriverList(plat::DialogHandle dialog);
int FillDeviceList(plat::DialogHandle dialog);
int FillModeList(plat::DialogHandle dialog);
// Ascending bits per pixel, then width, then height; negative, 0 or positive.
int CompareModes(const DisplayModeRecord* a, const DisplayModeRecord* b);
