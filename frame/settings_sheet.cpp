// The settings sheet, its general and aircraft pages, and the colour choice.
#include "frame/settings_sheet.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "frame/device_dialog.h"
#include "frame/display_choice.h"
#include "frame/settings_store.h"
#include "platform/ui/choosers.h"
#include "platform/ui/message_box.h"

// Lives from the general page's WM_INITDIALOG until Cancel (PSN_RESET) or the end of RunConfigure,
// whichever comes first. Resetting it a second time does nothing.
std::unique_ptr<StringList> gTerrainChoiceList;

namespace {

// These buttons are greyed and enabled as a group, because colours picked by hand have no use
// while random colours are on. A new colour button belongs here as well as in the WM_COMMAND
// switch.
constexpr int kColourButtons[] = {kIdSkyColour, kIdFogColour, kIdCloudColour, kIdLightColour};

// A trackbar as every general-page trackbar is set up.
void SetUpTrackbar(plat::DialogHandle page, int id, int minimum, int maximum, int position) {
  // The range goes in before the position, so the position is set against the final limits.
  // StoreGeneralPage clamps to the same limits when it works out whether the trackbar was moved.
  plat::SetTrackbarRange(page, id, minimum, maximum);
  plat::SetTrackbarPageSize(page, id, 20);
  plat::SetTrackbarLineSize(page, id, 1);
  plat::SetTrackbarTickFrequency(page, id, 20);
  plat::SetTrackbarPos(page, id, position);
}

// The general page's trackbars: the position shown for the stored value, and
// the value stored for a position. The view angle is rounded: its steps are
// not exact in binary, and truncating lost one on every save. A trackbar left
// where the page put it keeps the stored value, so OK with nothing touched
// changes nothing, even for a value between two steps (the default view angle
// is one).
struct GeneralTrackbar {
  // shown may return a position outside minimum..maximum, so a caller that compares positions has
  // to clamp it first. store is the inverse of shown for positions on a whole step.
  int id, minimum, maximum;
  int (*shown)(const SettingsStore&);
  void (*store)(SettingsStore&, int position);
};

// A view range of 120 shows at 60 and is stored back as 120. The view angle 1.56 gives 69.33 and
// shows at 69, while position 69 would store 1.5525. Positions 50 and 100 are the angles 1.125 and
// 2.25, the same limits as in SettingsStore::Clamp. Cloud counts move in steps of 20, so both 200
// and 210 show at 10.
constexpr GeneralTrackbar kGeneralTrackbars[] = {
    {kIdViewRange, 0, 100, [](const SettingsStore& s) { return static_cast<int>(s.viewRange * 0.5); },
     [](SettingsStore& s, int p) { s.viewRange = static_cast<float>(p * 2); }},
    {kIdViewAngle, 50, 100,
     [](const SettingsStore& s) { return static_cast<int>(std::lround(s.viewAngle * 44.444443)); },
     [](SettingsStore& s, int p) { s.viewAngle = static_cast<float>(p * 0.0225); }},
    {kIdClouds, 0, 100, [](const SettingsStore& s) { return s.cloudCount / 20; },
     [](SettingsStore& s, int p) { s.cloudCount = p * 20; }},
    {kIdCloudSpeed, 0, 200, [](const SettingsStore& s) { return static_cast<int>(s.cloudSpeed); },
     [](SettingsStore& s, int p) { s.cloudSpeed = static_cast<float>(p); }},
};

// Gives 1 or 0, ready for the store's integer switch fields; a state other than BST_CHECKED counts
// as 0.
int Checked(plat::DialogHandle page, int id) {
  return plat::IsDialogButtonChecked(page, id) == plat::BST_CHECKED ? 1 : 0;
}

void EnableColourButtons(plat::DialogHandle page, bool enable) {
  for (int id : kColourButtons) plat::EnableDialogItem(page, id, enable);
}

// Leaving the general page (or OK) stores its controls.
void StoreGeneralPage(plat::DialogHandle page) {
  // Changes the store in memory; the file is written later by Save.
  SettingsStore& s = *gSettings;
  for (const GeneralTrackbar& t : kGeneralTrackbars) {
    const int position = plat::GetTrackbarPos(page, t.id);
    // The old value is converted the same way as when the page was filled, so equal positions mean
    // an unmoved trackbar. With 1.56 stored, position 69 keeps 1.56, and 70 stores 1.575.
    if (position != std::clamp(t.shown(s), t.minimum, t.maximum)) t.store(s, position);
  }
  s.soundEnabled = Checked(page, kIdSound);
  s.randomColours = Checked(page, kIdRandomColours);
  s.ignoreKeys = Checked(page, kIdIgnoreKeys);
  // Clears just the three bits that have a check box here, so other bits such as
  // kOptionSoundEffects survive. For example, 0x26 with only the hide flag ticked becomes 0x20 and
  // then 0x28.
  s.optionFlags &= ~(kOptionCrossfade | kOptionBlackfade | kOptionHideFlag);
  if (Checked(page, kIdCrossfade)) s.optionFlags |= kOptionCrossfade;
  if (Checked(page, kIdBlackfade)) s.optionFlags |= kOptionBlackfade;
  if (Checked(page, kIdHideFlag)) s.optionFlags |= kOptionHideFlag;
  // A negative index means that no row is selected; the stored terrain name is then kept.
  const int terrain = plat::GetListSelection(page, kIdTerrain);
  if (terrain >= 0) {
    const std::string name = plat::GetListItemText(page, kIdTerrain, terrain);
    // The entry selected for the stored name (matched without regard to case) keeps it as it is.
    if (strcasecmp(name.c_str(), s.terrainName) != 0) {
      // The whole field goes into the settings file, so it is zeroed first to leave nothing of a
      // longer old name behind. Copying at most 63 characters keeps the last byte as the
      // terminator; a longer name is cut.
      std::memset(s.terrainName, 0, sizeof(s.terrainName));
      std::strncpy(s.terrainName, name.c_str(), sizeof(s.terrainName) - 1);
    }
  }
}

// Covers just the trail controls. The chosen aircraft need no storing here, because the page's
// buttons work on gSettings->aircraftList directly.
void StoreAircraftPage(plat::DialogHandle page) {
  gSettings->trailLength = plat::GetTrackbarPos(page, kIdTrailLength);
  gSettings->trailsEnabled = Checked(page, kIdTrail);
}

// The sheet's notification code, or 0 for another notification.
uint32_t SheetCode(plat::LParam lParam) {
  // For WM_NOTIFY, lParam carries the address of the notification record. A null address gives 0
  // instead of being read through.
  const auto* n = reinterpret_cast<const plat::PropertySheetNotify*>(lParam);
  return n ? n->header.code : 0;
}

}  // namespace

// The extern declaration in the header gives this const array external linkage. Its size is
// written there too, so a change in the number of modes has to be made in both places.
const char* const kPlayModeNames[9] = {
    "Random",
    "Play the file list",
    "Play selected directories",
    "Play a random directory",
    "Play 2 random directories",
    "Play 3 random directories",
    "Play 4 random directories",
    "Play 5 random directories",
    "Pick from all files randomly",
};

// The counterpart of StoreGeneralPage: it copies from gSettings to the controls. It runs when the
// page initialises and again after the Default button, so it must work on a page that already
// shows values.
void FillGeneralPage(plat::DialogHandle page) {
  const SettingsStore& s = *gSettings;
  for (const GeneralTrackbar& t : kGeneralTrackbars)
    SetUpTrackbar(page, t.id, t.minimum, t.maximum, t.shown(s));
  auto check = [&](int id, bool on) {
    plat::CheckDialogButton(page, id, on ? plat::BST_CHECKED : plat::BST_UNCHECKED);
  };
  check(kIdSound, s.soundEnabled != 0);
  check(kIdRandomColours, s.randomColours != 0);
  check(kIdIgnoreKeys, s.ignoreKeys != 0);
  check(kIdHideFlag, (s.optionFlags & kOptionHideFlag) != 0);
  check(kIdCrossfade, (s.optionFlags & kOptionCrossfade) != 0);
  check(kIdBlackfade, (s.optionFlags & kOptionBlackfade) != 0);
  EnableColourButtons(page, s.randomColours == 0);
}

// The dialog works on a copy of the colour, so *colour stays as it was until the user confirms.
int PickColour(plat::UiOwner owner, uint32_t* colour) {
  // The channels go through fractions of 1, as the colours are kept.
  auto channel = [&](int shift) {
    // Rounding on the way back makes the round trip exact: 0x4E is 78, 78 / 255 is about 0.3059,
    // and that times 255 rounds to 78 again. Truncation could lose one.
    const float fraction = static_cast<float>((*colour >> shift) & 0xFF) / 255.0f;
    return static_cast<uint8_t>(std::lround(fraction * 255.0f));
  };
  // The shifts follow the ARGB layout: 0xFF4E89DA splits into red 0x4E, green 0x89 and blue 0xDA.
  // The old alpha is not carried over.
  plat::RgbColour rgb{channel(16), channel(8), channel(0)};
  if (!plat::ChooseColour(owner, &rgb)) return 0;
  *colour = 0xFF000000u | static_cast<uint32_t>(rgb.red) << 16 |
            static_cast<uint32_t>(rgb.green) << 8 | rgb.blue;
  return 1;
}

// Returns 1 for a message it handled and 0 for the rest. Trackbars, check boxes and the terrain
// wait for PSN_KILLACTIVE to be stored, while the colour and Default buttons change gSettings at
// once.
intptr_t GeneralPageProc(plat::DialogHandle page, uint32_t message, plat::WParam wParam,
                         plat::LParam lParam) {
  switch (message) {
    case plat::WM_INITDIALOG:
      FillGeneralPage(page);
      gTerrainChoiceList = std::make_unique<StringList>();
      // The folder is relative, so the scan depends on the current folder, which the store's
      // constructor sets to the install folder when the registry key can be opened.
      gTerrainChoiceList->ListAvailable("tem\\", "*.tem", 1);
      gTerrainChoiceList->FillAvailableCombo(page, kIdTerrain, gSettings->terrainName);
      return 1;
    case plat::WM_NOTIFY:
      switch (SheetCode(lParam)) {
        case plat::PSN_KILLACTIVE: StoreGeneralPage(page); return 1;
        case plat::PSN_RESET:
          // Cancel does not roll back what was already changed in memory. It sets this flag, and
          // Save then returns without writing.
          gSettings->sheetCancelled = 1;
          gTerrainChoiceList.reset();
          return 1;
        default: return 0;
      }
    case plat::WM_COMMAND: {
      // The high word holds the notification and the low word the control id. Other notifications,
      // such as a changed combo box selection, end here.
      if (plat::HighWord(wParam) != plat::BN_CLICKED) return 0;
      SettingsStore& s = *gSettings;
      switch (plat::LowWord(wParam)) {
        case kIdDisplayMode:
          ShowDeviceSetupDialog(page, kDeviceSetupTemplate, &s.driverGuid, &s.deviceGuid,
                                s.useDesktopMode, s.displayWidth, s.displayHeight, s.displayBpp,
                                s.wideScreen);
          FreeDrivers();
          return 1;
        // The result can be ignored for these four buttons, since a cancelled choice leaves the
        // colour unchanged.
        case kIdSkyColour: PickColour(page, &s.skyColour); return 1;
        case kIdFogColour: PickColour(page, &s.fogColour); return 1;
        case kIdCloudColour: PickColour(page, &s.cloudColour); return 1;
        case kIdLightColour: PickColour(page, &s.lightColour); return 1;
        case kIdDefaults:
          // Existing music settings and an existing aircraft list are kept by SetDefaults; it
          // creates them only when they are missing.
          s.SetDefaults();
          FillGeneralPage(page);
          return 1;
        case kIdRandomColours:
          // Reads the check box rather than s.randomColours, which does not follow the box until
          // StoreGeneralPage runs. The box toggles itself, so its new state is already in place
          // when the click arrives.
          EnableColourButtons(page, !Checked(page, kIdRandomColours));
          return 1;
        default: return 0;
      }
    }
    default: return 0;
  }
}

// The list buttons edit the store's aircraft list and the list box together, so those changes are
// in gSettings before the page is left. The trail controls are copied on the sheet's
// notifications.
intptr_t AircraftPageProc(plat::DialogHandle page, uint32_t message, plat::WParam wParam,
                          plat::LParam lParam) {
  // May be null while the store has no aircraft list. The list boxes then stay empty and the
  // buttons do nothing, but the trail controls still work.
  StringList* list = gSettings->aircraftList.get();
  switch (message) {
    case plat::WM_INITDIALOG:
      // The lower end is 1 but Clamp raises trailLength to at least 2, so a position of 1 is saved
      // as 2.
      plat::SetTrackbarRange(page, kIdTrailLength, 1, 100);
      plat::SetTrackbarPos(page, kIdTrailLength, gSettings->trailLength);
      plat::SetTrackbarPageSize(page, kIdTrailLength, 1);
      plat::SetTrackbarLineSize(page, kIdTrailLength, 1);
      plat::SetTrackbarTickFrequency(page, kIdTrailLength, 20);
      plat::CheckDialogButton(page, kIdTrail,
                              gSettings->trailsEnabled ? plat::BST_CHECKED : plat::BST_UNCHECKED);
      if (list) {
        list->FillAvailableListBox(page, kIdAvailableAircraft);
        list->AddFiles(page, kIdChosenAircraft, 0);
      }
      return 1;
    case plat::WM_NOTIFY:
      switch (SheetCode(lParam)) {
        case plat::PSN_SETACTIVE:
        case plat::PSN_KILLACTIVE:
        // This copies control state and nothing else, so running it for PSN_KILLACTIVE and again
        // for PSN_APPLY ends with the same values.
        case plat::PSN_APPLY: StoreAircraftPage(page); return 1;
        case plat::PSN_RESET: gSettings->sheetCancelled = 1; return 1;
        default: return 0;
      }
    case plat::WM_COMMAND: {
      // Testing the list here covers all the button cases below, which use it without a further
      // check.
      if (plat::HighWord(wParam) != plat::BN_CLICKED || !list) return 0;
      switch (plat::LowWord(wParam)) {
        case kIdAddAircraft:
          list->AddSelectedAvailable(page, kIdAvailableAircraft, kIdChosenAircraft, kMaxAircraft);
          return 1;
        case kIdTop: list->MoveSelectedToTop(page, kIdChosenAircraft); return 1;
        case kIdUp: list->MoveSelectedUp(page, kIdChosenAircraft); return 1;
        case kIdDown: list->MoveSelectedDown(page, kIdChosenAircraft); return 1;
        case kIdBottom: list->MoveSelectedToBottom(page, kIdChosenAircraft); return 1;
        case kIdRemove: list->RemoveSelected(page, kIdChosenAircraft); return 1;
        case kIdRemoveAll: list->RemoveAll(page, kIdChosenAircraft); return 1;
        default: return 0;
      }
    }
    default: return 0;
  }
}

// The music settings object handles its own page; without one, every message is reported as
// unhandled.
intptr_t Mp3PageProc(plat::DialogHandle page, uint32_t message, plat::WParam wParam,
                     plat::LParam lParam) {
  if (!gSettings->mp3Config) return 0;
  return gSettings->mp3Config->HandlePageMessage(page, message, wParam, lParam);
}

// Each entry pairs a page template with the procedure that knows its control ids. The two must
// stay together, because the pages reuse id numbers for different controls.
plat::PropertySheetHeader SettingsSheetHeader() {
  plat::PropertySheetHeader header;
  header.caption = "skyrondo settings";
  header.applyButton = false;
  header.pages = {{GeneralPageTemplate(), GeneralPageProc, 0},
                  {AircraftPageTemplate(), AircraftPageProc, 0},
                  {Mp3PageTemplate(), Mp3PageProc, 0}};
  return header;
}

bool SettingsSheet(plat::WindowHandle owner) {
  // Zero and negative results both count as not confirmed.
  return plat::RunPropertySheet(owner, SettingsSheetHeader()) > 0;
}

int RunConfigure(InstanceHandle) {
  // Without a store there is nothing to edit, so the sheet is not shown.
  if (!gSettings) return gExitCode;
  // The result is not needed: a cancelled sheet has set sheetCancelled through PSN_RESET, and Save
  // checks that flag.
  SettingsSheet(gMainWindow);
  // After OK no PSN_RESET handler has dropped the list, so it is released here.
  gTerrainChoiceList.reset();
  // Save also returns true for a cancelled sheet, so Cancel brings up no error message.
  if (!gSettings->Save(nullptr)) {
    const std::string text = std::string("The settings could not be saved to ") +
                             kSettingsFileName + " in " + gInstallDir +
                             ".\nThe settings file was left as it was.";
    plat::ShowMessageBox(nullptr, text.c_str(), "skyrondo", plat::MB_OK | plat::MB_ICONERROR);
    return 1;
  }
  return gExitCode;
}
