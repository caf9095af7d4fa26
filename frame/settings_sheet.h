#pragma once
// The configure switch's settings sheet: a general page (display, view,
// clouds, switches, colours, terrain), an aircraft page and a music page, all
// editing gSettings directly. OK saves the settings file; Cancel leaves it.
#include <cstdint>
#include <memory>

#include "frame/shell.h"
#include "frame/string_list.h"
#include "platform/ui/dialog.h"
#include "platform/ui/property_sheet.h"

// Template ids of the pages and their controls.
constexpr int kGeneralPageTemplate = 162;
constexpr int kAircraftPageTemplate = 184;
constexpr int kMp3PageTemplate = 185;

enum GeneralPageControl : int {
  kIdDisplayMode = 1013,
  kIdViewRange = 1044,
  kIdViewAngle = 1045,
  kIdClouds = 1046,
  kIdCloudSpeed = 1066,
  kIdTerrain = 1042,
  kIdSound = 1048,
  kIdIgnoreKeys = 1049,
  kIdHideFlag = 1068,
  kIdCrossfade = 1069,
  kIdBlackfade = 1070,
  kIdRandomColours = 1111,
  kIdSkyColour = 1058,
  kIdFogColour = 1060,
  kIdCloudColour = 1061,
  kIdLightColour = 1062,
  kIdDefaults = 1063,
};

enum AircraftPageControl : int {
  kIdAvailableAircraft = 1083,
  kIdChosenAircraft = 1084,
  kIdAddAircraft = 1013,
  kIdTrail = 1050,
  kIdTrailLength = 1067,
};

enum Mp3PageControl : int {
  kIdMp3Enabled = 1050,
  kIdSpectrum = 1087,
  kIdRandomize = 1098,
  kIdMaxFiles = 1046,
  kIdPlayMode = 1041,
  kIdEditFolders = 1047,
  kIdEditFiles = 1048,
  kIdFolderList = 1093,
  kIdFileList = 1092,
  kIdAddFiles = 1095,
  kIdAddFolder = 1099,
};

// Buttons both list pages share.
enum ListButton : int {
  kIdTop = 1088,
  kIdUp = 1089,
  kIdDown = 1090,
  kIdBottom = 1091,
  kIdRemove = 1096,
  kIdRemoveAll = 1097,
};

// The chosen aircraft list holds at most this many.
constexpr int kMaxAircraft = 225;
// Selected rows read from a list box at most.
constexpr size_t kMaxListSelection = 256;

// The play modes' texts in the order of the music page's combo box.
extern const char* const kPlayModeNames[9];

plat::DialogTemplate GeneralPageTemplate();
plat::DialogTemplate AircraftPageTemplate();
plat::DialogTemplate Mp3PageTemplate();

// The terrain choice of the general page; made when it initialises.
extern std::unique_ptr<StringList> gTerrainChoiceList;
// Which list the music page edits: the folder list (1093) or the file list
// (1092), for the life of the process.
extern int gMp3EditedList;

// Shows the sheet, then saves (nothing when it was cancelled). A save that
// fails is reported in a message box. Returns the exit value.
int RunConfigure(InstanceHandle instance);
// Builds and runs the modal sheet; true when it ended with OK.
bool SettingsSheet(plat::WindowHandle owner);
// The sheet's header with its three pages.
plat::PropertySheetHeader SettingsSheetHeader();

intptr_t GeneralPageProc(plat::DialogHandle page, uint32_t message, plat::WParam wParam,
                         plat::LParam lParam);
intptr_t AircraftPageProc(plat::DialogHandle page, uint32_t message, plat::WParam wParam,
                          plat::LParam lParam);
intptr_t Mp3PageProc(plat::DialogHandle page, uint32_t message, plat::WParam wParam,
                     plat::LParam lParam);
void FillGeneralPage(plat::DialogHandle page);

// The colour dialog on *colour (ARGB); 1 when a colour was chosen (stored with
// alpha 0xFF), 0 when cancelled (unchanged).
int PickColour(plat::UiOwner owner, uint32_t* colour);

// A list-box row: the item numbered from 1, "%3d  %s".
std::string NumberedRow(int index, const char* item);
