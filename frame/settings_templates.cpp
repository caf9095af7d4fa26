// The settings sheet's page templates (dialog units, font Arial).
#include "frame/settings_sheet.h"

namespace {

using plat::ControlKind;
// For frames and labels that the page code does not address. Several controls on a page can share
// it, because nothing looks them up by id.
constexpr int kNone = plat::kStaticId;
// These boxes flip their own state on a click, so the page procedures just read them and need no
// code to toggle them.
constexpr uint32_t kCheck = plat::kCtlAutoCheck;
// Lets the user mark several rows, so the list buttons must be ready for more than one selected
// row.
constexpr uint32_t kMultiList = plat::kCtlMultiSelect;

// Holds what the three pages have in common. The control list stays empty and is filled in by the
// caller.
plat::DialogTemplate PageTemplate(const char* caption, int width, int height) {
  plat::DialogTemplate t;
  t.caption = caption;
  t.width = width;
  t.height = height;
  t.fontName = "Arial";
  t.fontSize = 8;
  t.style = 0;
  return t;
}

}  // namespace

// A row gives id, kind, left, top, width, height, text and style flags. The right-hand column ends
// at 206 (109 + 97, 114 + 92, 146 + 60), which leaves the same margin of 7 on the 213-unit page as
// on the left.
plat::DialogTemplate GeneralPageTemplate() {
  plat::DialogTemplate t = PageTemplate("skyrondo setup", 213, 212);
  // Automatic ticks are what the tick frequency in SetUpTrackbar acts on: a range of 0 to 100 with
  // a frequency of 20 is marked every 20 positions.
  const uint32_t ticks = plat::kCtlAutoTicks;
  // The terrain combo box's height of 80 includes its dropped-down list, so it reaches past the
  // bottom of its frame at 111. Its rows come from GeneralPageProc, not from here.
  t.controls = {
      {kNone, ControlKind::kGroupBox, 7, 5, 97, 34, "Viewrange", 0},
      {kNone, ControlKind::kGroupBox, 109, 5, 97, 34, "Viewangle", 0},
      {kNone, ControlKind::kGroupBox, 7, 42, 97, 34, "Cloud", 0},
      {kNone, ControlKind::kGroupBox, 109, 42, 97, 34, "Cloud speed", 0},
      {kNone, ControlKind::kGroupBox, 7, 79, 97, 32, "Terrain", 0},
      {kIdViewRange, ControlKind::kTrackbar, 12, 17, 87, 16, "", ticks},
      {kIdViewAngle, ControlKind::kTrackbar, 114, 17, 87, 16, "", ticks},
      {kIdClouds, ControlKind::kTrackbar, 12, 54, 87, 16, "", ticks},
      {kIdCloudSpeed, ControlKind::kTrackbar, 114, 54, 87, 16, "", ticks},
      {kIdTerrain, ControlKind::kComboBox, 12, 91, 87, 80, "", 0},
      {kIdDisplayMode, ControlKind::kPushButton, 114, 90, 92, 14, "Display Mode", 0},
      {kIdSound, ControlKind::kCheckBox, 12, 120, 60, 10, "Sound", kCheck},
      {kIdIgnoreKeys, ControlKind::kCheckBox, 12, 134, 60, 10, "Ignore keys", kCheck},
      {kIdHideFlag, ControlKind::kCheckBox, 12, 148, 60, 10, "Hideflag", kCheck},
      {kIdCrossfade, ControlKind::kCheckBox, 75, 120, 60, 10, "Crossfade", kCheck},
      {kIdBlackfade, ControlKind::kCheckBox, 75, 134, 60, 10, "Blackfade", kCheck},
      {kIdRandomColours, ControlKind::kCheckBox, 75, 148, 60, 10, "rand", kCheck},
      {kIdSkyColour, ControlKind::kPushButton, 146, 116, 60, 14, "Skycolor", 0},
      {kIdFogColour, ControlKind::kPushButton, 146, 133, 60, 14, "Fogfar", 0},
      {kIdCloudColour, ControlKind::kPushButton, 146, 150, 60, 14, "Cloudcolor", 0},
      {kIdLightColour, ControlKind::kPushButton, 146, 167, 60, 14, "Lightcolor", 0},
      {kIdDefaults, ControlKind::kPushButton, 146, 190, 60, 14, "Default", 0},
  };
  return t;
}

// The button column at 87 to 125 sits between the two list boxes, which cover 7 to 83 and 129 to
// 205. Widening a box means moving the buttons too. kIdAddAircraft has the same number as
// kIdDisplayMode on the general page; this works because each page procedure sees its own
// controls.
plat::DialogTemplate AircraftPageTemplate() {
  plat::DialogTemplate t = PageTemplate("Aircraft", 212, 223);
  // Both list boxes start empty and are filled at WM_INITDIALOG, provided the store has an
  // aircraft list.
  t.controls = {
      {kNone, ControlKind::kStatic, 7, 5, 70, 8, "Available", 0},
      {kNone, ControlKind::kStatic, 129, 5, 70, 8, "Added", 0},
      {kIdAvailableAircraft, ControlKind::kListBox, 7, 15, 76, 160, "", kMultiList},
      {kIdChosenAircraft, ControlKind::kListBox, 129, 15, 76, 160, "", kMultiList},
      {kIdAddAircraft, ControlKind::kPushButton, 87, 20, 38, 14, "Add", 0},
      {kIdRemove, ControlKind::kPushButton, 87, 38, 38, 14, "Remove", 0},
      {kIdRemoveAll, ControlKind::kPushButton, 87, 56, 38, 14, "Remove all", 0},
      {kIdTop, ControlKind::kPushButton, 87, 84, 38, 14, "Top", 0},
      {kIdUp, ControlKind::kPushButton, 87, 101, 38, 14, "Up", 0},
      {kIdDown, ControlKind::kPushButton, 87, 118, 38, 14, "Down", 0},
      {kIdBottom, ControlKind::kPushButton, 87, 135, 38, 14, "Bottom", 0},
      {kIdTrail, ControlKind::kCheckBox, 7, 184, 60, 10, "Trail", kCheck},
      {kNone, ControlKind::kStatic, 7, 201, 30, 8, "Length", 0},
      {kIdTrailLength, ControlKind::kTrackbar, 40, 198, 165, 16, "", plat::kCtlNoTicks},
  };
  return t;
}

// Some ids here repeat numbers from the other pages, such as 1050 for the trail box and 1046 for
// the cloud trackbar, so they have meaning only together with this page's handler. The move and
// remove buttons share their ids with the aircraft page on purpose, through ListButton.
plat::DialogTemplate Mp3PageTemplate() {
  plat::DialogTemplate t = PageTemplate("Mp3player", 224, 245);
  // A horizontal scroll bar helps with rows wider than the 210-unit boxes, such as long folder
  // paths.
  const uint32_t wideList = kMultiList | plat::kCtlHScroll;
  // The digits-only style of the maximum-files field keeps letters and signs from being typed, but
  // the field can still be empty, so its reader has to cope with that. The two button rows at 204
  // and 222 end at 236 on a page 245 high, leaving little room below.
  t.controls = {
      {kIdMp3Enabled, ControlKind::kCheckBox, 7, 7, 100, 10, "Enable Mp3 player", kCheck},
      {kIdSpectrum, ControlKind::kCheckBox, 7, 20, 100, 10, "Spectrum analyzer", kCheck},
      {kIdRandomize, ControlKind::kCheckBox, 7, 33, 100, 10, "Randomize on start", kCheck},
      {kNone, ControlKind::kStatic, 115, 7, 100, 8, "Maximum files to play", 0},
      {kIdMaxFiles, ControlKind::kEdit, 115, 17, 40, 12, "", plat::kCtlDigitsOnly},
      {kIdPlayMode, ControlKind::kComboBox, 115, 33, 102, 80, "", 0},
      {kIdEditFolders, ControlKind::kCheckBox, 7, 49, 100, 10, "Edit Directory list", kCheck},
      {kIdEditFiles, ControlKind::kCheckBox, 115, 49, 100, 10, "EDIT File list", kCheck},
      {kIdFolderList, ControlKind::kListBox, 7, 62, 210, 58, "", wideList},
      {kIdFileList, ControlKind::kListBox, 7, 124, 210, 74, "", wideList},
      {kIdAddFiles, ControlKind::kPushButton, 7, 204, 50, 14, "Add Files", 0},
      {kIdAddFolder, ControlKind::kPushButton, 60, 204, 55, 14, "Add Directory", 0},
      {kIdRemove, ControlKind::kPushButton, 118, 204, 46, 14, "Remove", 0},
      {kIdRemoveAll, ControlKind::kPushButton, 167, 204, 50, 14, "Remove All", 0},
      {kIdTop, ControlKind::kPushButton, 7, 222, 50, 14, "Top", 0},
      {kIdUp, ControlKind::kPushButton, 60, 222, 55, 14, "Up", 0},
      {kIdDown, ControlKind::kPushButton, 118, 222, 46, 14, "Down", 0},
      {kIdBottom, ControlKind::kPushButton, 167, 222, 50, 14, "Bottom", 0},
  };
  return t;
}
