// The settings sheet's pages driven as a person would, headless, and what
// reaches the settings file.
#include <algorithm>
#include <functional>

#include "sheet_fixture.h"

using namespace plat;

namespace {

// Tests either open a sheet model directly with Open and work on its pages, or go through
// RunConfigure with a headless driver, which also covers saving. A page reads the store when the
// sheet is opened and writes its controls back when it is left, so tests set gSettings before Open
// and switch pages before checking stored values. sheet_ holds the one open model, and TearDown
// destroys it if a test has not.
class SettingsSheetTest : public SheetTest {
 protected:
  void TearDown() override {
    if (sheet_) DestroyPropertySheetModel(sheet_);
    SheetTest::TearDown();
  }
  // Overwrites sheet_ without destroying an earlier model, so a test that opens a second sheet
  // must destroy the first one itself. Page 0 is showing from the start and needs no selecting.
  DialogHandle Open(int page = 0) {
    sheet_ = CreatePropertySheetModel(SettingsSheetHeader());
    if (page != 0) {
      EXPECT_TRUE(SelectPropertySheetPage(sheet_, page));
    }
    return GetPropertySheetPage(sheet_, page);
  }
  std::vector<std::string> Rows(DialogHandle page, int id) {
    std::vector<std::string> rows;
    for (int i = 0; i < GetListCount(page, id); ++i) rows.push_back(GetListItemText(page, id, i));
    return rows;
  }
  // Copies the entries into strings, so that lists are compared by text and not by pointer.
  std::vector<std::string> Items(const StringList& list) {
    std::vector<std::string> items;
    for (int i = 0; i < list.count; ++i) items.push_back(list.Item(i));
    return items;
  }
  PropertySheetHandle sheet_ = nullptr;
};

// Opens the sheet through the configure switch, lets `act` work on it, shows
// every page (a page stores only once it was shown) and presses OK.
void RunSheetThroughEveryPage(std::function<void(PropertySheetHandle)> act) {
  SetHeadlessSheetDriver([&](PropertySheetHandle sheet) {
    // Callers with nothing to change pass {}, and calling an empty std::function would throw.
    if (act) act(sheet);
    // Page 0 is already showing when the sheet opens. Going to 1, then 2, then back to 0 therefore
    // leaves each page once before OK is pressed.
    for (int page : {1, 2, 0}) ASSERT_TRUE(SelectPropertySheetPage(sheet, page));
    EXPECT_TRUE(PressPropertySheetOk(sheet));
  });
  // Zero means that the sheet ran and nothing failed in saving; a failed save gives 1.
  EXPECT_EQ(RunConfigure(nullptr), 0);
}

// OK with nothing touched leaves the settings file byte for byte as it was:
// the defaults (the view angle among them lies between two trackbar steps),
// values no trackbar step gives, and a terrain named in other letter case.
TEST_F(SettingsSheetTest, OkWithNothingTouchedKeepsTheFileByteExact) {
  // The setters capture nothing, so they convert to plain function pointers.
  struct Case {
    const char* name;
    void (*set)(SettingsStore&);
  } cases[] = {
      {"defaults", [](SettingsStore&) {}},
      {"between steps",
       [](SettingsStore& s) {
         // The view range moves by 2 per step, so 121 lies between positions 60 (120) and 61
         // (122). Writing the position back blindly would change the file.
         s.viewRange = 121.0f;
         s.viewAngle = 1.9f;
         // At 20 clouds per step, 210 lies halfway between positions 10 (200) and 11 (220).
         s.cloudCount = 210;
         s.cloudSpeed = 50.9f;
         std::strcpy(s.terrainName, "NORTH");
         s.mp3Config->maxFiles = 999;
         s.mp3Config->playMode = 8;
         s.mp3Config->folderList->Append("/music/jazz");
         s.mp3Config->folderList->Append("/music/rock");
         // The entry is an index into the folder list, so 1 selects "/music/rock".
         s.mp3Config->selectedFolders[0] = 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the file first makes each case start from the defaults and not from what the
    // previous case saved.
    fs::remove(Ini());
    LoadSettings();
    c.set(*gSettings);
    // The reference bytes come from the same Save that the sheet uses, so a later difference can
    // only come from a changed value and not from formatting.
    ASSERT_TRUE(gSettings->Save(nullptr));
    const std::vector<uint8_t> before = FileBytes(Ini());
    // Several rounds, each loaded afresh from the file, also catch a value that drifts a little
    // with every open and OK.
    for (int run = 0; run < 3; ++run) {
      LoadSettings();
      RunSheetThroughEveryPage({});
      ASSERT_EQ(FileBytes(Ini()), before) << "open + OK number " << run + 1;
    }
  }
}

// Every position each trackbar of the sheet can hold, and a spread of what
// the music page's number box takes: chosen once and saved, it shows again
// where it was left, and open + OK with nothing touched keeps the file as it is.
TEST_F(SettingsSheetTest, EveryTrackbarPositionSurvivesOpenAndOk) {
  struct Control {
    int page, id, minimum, maximum;
  };
  // Together these ranges give 554 positions, and the number box below adds nine values. Each one
  // opens the sheet twice.
  const Control trackbars[] = {{0, kIdViewRange, 0, 100},
                               {0, kIdViewAngle, 50, 100},
                               {0, kIdClouds, 0, 100},
                               {0, kIdCloudSpeed, 0, 200},
                               {1, kIdTrailLength, 1, 100}};
  // The first pass moves the control and saves. The second loads that file, checks what is shown,
  // touches nothing and saves again. The file is not removed between calls, so each value is set
  // on top of the ones chosen before it. A failed ASSERT here leaves only this lambda, and the
  // loops go on with the next value.
  auto check = [&](const Control& c, int value, bool box) {
    SCOPED_TRACE(testing::Message() << "control " << c.id << " at " << value);
    LoadSettings();
    RunSheetThroughEveryPage([&](PropertySheetHandle sheet) {
      ASSERT_TRUE(SelectPropertySheetPage(sheet, c.page));
      DialogHandle page = GetPropertySheetPage(sheet, c.page);
      if (box) ASSERT_TRUE(TypeDialogItemText(page, c.id, std::to_string(value)));
      else ASSERT_TRUE(DragTrackbar(page, c.id, value));
    });
    const std::vector<uint8_t> chosen = FileBytes(Ini());
    // Loading again drops the values held in memory, so the second pass sees only what reached the
    // file.
    LoadSettings();
    RunSheetThroughEveryPage([&](PropertySheetHandle sheet) {
      ASSERT_TRUE(SelectPropertySheetPage(sheet, c.page));
      DialogHandle page = GetPropertySheetPage(sheet, c.page);
      if (box) {
        EXPECT_EQ(GetDialogItemText(page, c.id), std::to_string(value));
      } else {
        // The trail keeps at least 2, so a trail of 1 comes back as 2.
        const int shown = c.id == kIdTrailLength ? std::max(value, 2) : value;
        EXPECT_EQ(GetTrackbarPos(page, c.id), shown);
      }
    });
    ASSERT_EQ(FileBytes(Ini()), chosen);
  };
  for (const Control& c : trackbars)
    for (int position = c.minimum; position <= c.maximum; ++position) check(c, position, false);
  // The values are compared as text, so they are written here without leading zeros and stay
  // within the 999 that the box accepts.
  for (int value : {0, 1, 7, 10, 99, 100, 500, 998, 999}) check({2, kIdMaxFiles, 0, 999}, value, true);
}

TEST_F(SettingsSheetTest, CancelWritesNothing) {
  LoadSettings();
  // No file yet: a cancelled sheet makes none.
  SetHeadlessSheetDriver([](PropertySheetHandle sheet) { PressPropertySheetCancel(sheet); });
  EXPECT_EQ(RunConfigure(nullptr), 0);
  EXPECT_FALSE(fs::exists(Ini()));

  // The second half needs an existing file, so that a cancelled sheet can be shown to leave its
  // bytes alone.
  ASSERT_TRUE(gSettings->Save(nullptr));
  const std::vector<uint8_t> before = FileBytes(Ini());
  LoadSettings();
  // Returning true stands for a person who accepts the chooser. Red 1, green 2 and blue 3 become
  // 0xFF010203 in the store.
  SetChooserTestHook([](const ChooserRequest&, ChooserAnswer* answer) {
    answer->colour = RgbColour{1, 2, 3};
    return true;
  });
  SetHeadlessSheetDriver([](PropertySheetHandle sheet) {
    DialogHandle general = GetPropertySheetPage(sheet, 0);
    ClickDialogButton(general, kIdSkyColour);
    DragTrackbar(general, kIdViewRange, 7);
    // Leaving page 0 stores the dragged view range in memory, so the cancel has more than the
    // colour to keep out of the file.
    ASSERT_TRUE(SelectPropertySheetPage(sheet, 1));
    ClickDialogButton(GetPropertySheetPage(sheet, 1), kIdRemoveAll);
    PressPropertySheetCancel(sheet);
  });
  RunConfigure(nullptr);
  EXPECT_EQ(gSettings->skyColour, 0xFF010203u);  // the edits were made in memory ...
  EXPECT_EQ(FileBytes(Ini()), before);           // ... and never saved
}

// Each case puts a value into the store, opens the sheet, checks the position shown, moves the
// trackbar and checks the value stored on leaving the page.
TEST_F(SettingsSheetTest, TrackbarMappings) {
  LoadSettings();
  // Exactly one of floatField and intField is set in a case. The float members also carry the
  // integer values, which are small enough to be held exactly.
  struct Case {
    int id;
    float* floatField;
    int32_t* intField;
    float stored;
    int minimum, maximum, shown, moved;
    float storedBack;
  };
  SettingsStore& s = *gSettings;
  // One step is worth 2 for the view range, 0.0225 for the view angle, 20 for the cloud count and
  // 1 for the cloud speed. For example, an angle of 1.56 / 0.0225 = 69.3 shows as 69, 2.0 gives
  // 88.9 and shows as 89, and position 68 stores 1.53. The counts and speeds are cut instead: 210
  // / 20 = 10.5 shows as 10, and 50.9 as 50.
  const Case cases[] = {
      {kIdViewRange, &s.viewRange, nullptr, 120.0f, 0, 100, 60, 61, 122.0f},
      // A trackbar left where it was shown keeps the stored value, even between two steps.
      {kIdViewAngle, &s.viewAngle, nullptr, 1.56f, 50, 100, 69, 69, 1.56f},
      {kIdViewAngle, &s.viewAngle, nullptr, 1.56f, 50, 100, 69, 68, 1.53f},
      {kIdViewAngle, &s.viewAngle, nullptr, 2.0f, 50, 100, 89, 100, 2.25f},
      {kIdClouds, nullptr, &s.cloudCount, 210, 0, 100, 10, 10, 210},
      {kIdClouds, nullptr, &s.cloudCount, 210, 0, 100, 10, 11, 220},
      {kIdClouds, nullptr, &s.cloudCount, 2000, 0, 100, 100, 3, 60},
      {kIdCloudSpeed, &s.cloudSpeed, nullptr, 50.9f, 0, 200, 50, 200, 200.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The value has to be in the store before Open, because the controls are filled when the sheet
    // is created.
    if (c.floatField) *c.floatField = c.stored;
    else *c.intField = static_cast<int32_t>(c.stored);
    DialogHandle page = Open();
    TrackbarState t;
    ASSERT_TRUE(GetTrackbarState(page, c.id, &t));
    EXPECT_EQ(t.minimum, c.minimum);
    EXPECT_EQ(t.maximum, c.maximum);
    EXPECT_EQ(t.position, c.shown);
    EXPECT_EQ(t.pageSize, 20);
    EXPECT_EQ(t.lineSize, 1);
    EXPECT_EQ(t.tickFrequency, 20);
    // Where moved equals shown, this drag changes nothing, and the stored value must come back as
    // it was and not as the step's value.
    DragTrackbar(page, c.id, c.moved);
    ASSERT_TRUE(SelectPropertySheetPage(sheet_, 2));  // leaving the page stores
    // The step of the view angle has no exact binary form, so the floats are compared with a
    // tolerance.
    if (c.floatField) EXPECT_FLOAT_EQ(*c.floatField, c.storedBack);
    else EXPECT_EQ(*c.intField, static_cast<int32_t>(c.storedBack));
    DestroyPropertySheetModel(sheet_);
    // Cleared so that TearDown does not destroy the same model a second time if this was the last
    // case.
    sheet_ = nullptr;
  }
}

TEST_F(SettingsSheetTest, SwitchesColoursTerrainAndDefaults) {
  LoadSettings();
  SettingsStore& s = *gSettings;
  // The 0x100 bit is there to show that storing the page changes only the bits its switches stand
  // for; it must still be set below.
  s.optionFlags = kOptionSoundEffects | kOptionCrossfade | 0x100;
  std::strcpy(s.terrainName, "SOUTH");
  DialogHandle page = Open();
  EXPECT_EQ(Rows(page, kIdTerrain), (std::vector<std::string>{"random", "bmp", "north", "south"}));
  // "SOUTH" finds the row "south", so the stored name is matched without regard to letter case.
  EXPECT_EQ(GetListSelection(page, kIdTerrain), 3);
  EXPECT_EQ(IsDialogButtonChecked(page, kIdCrossfade), BST_CHECKED);
  EXPECT_EQ(IsDialogButtonChecked(page, kIdBlackfade), BST_UNCHECKED);

  // Crossfade was on and goes off; the next two were off and go on. With sound effects and 0x100
  // untouched, this gives the flags expected below.
  ClickDialogButton(page, kIdCrossfade);
  ClickDialogButton(page, kIdHideFlag);
  ClickDialogButton(page, kIdBlackfade);
  ChooseListItem(page, kIdTerrain, 1);
  // "rand" greys the colour buttons at once; "Default" brings them back.
  ClickDialogButton(page, kIdRandomColours);
  EXPECT_FALSE(IsDialogItemEnabled(page, kIdSkyColour));
  EXPECT_FALSE(IsDialogItemEnabled(page, kIdLightColour));
  // Going to another page is what moves the switches and the terrain row into the store.
  ASSERT_TRUE(SelectPropertySheetPage(sheet_, 1));
  EXPECT_EQ(s.optionFlags, kOptionSoundEffects | kOptionBlackfade | kOptionHideFlag | 0x100);
  EXPECT_STREQ(s.terrainName, "bmp");
  EXPECT_EQ(s.randomColours, 1);

  ASSERT_TRUE(SelectPropertySheetPage(sheet_, 0));
  ClickDialogButton(page, kIdDefaults);
  EXPECT_TRUE(IsDialogItemEnabled(page, kIdSkyColour));
  EXPECT_EQ(IsDialogButtonChecked(page, kIdRandomColours), BST_UNCHECKED);
  // Position 60 is the default view range of 120 at 2 per step.
  EXPECT_EQ(GetTrackbarPos(page, kIdViewRange), 60);
  DestroyPropertySheetModel(sheet_);

  // A name the terrain box does not offer: no selection, and the name stays.
  std::strcpy(s.terrainName, "gone");
  page = Open();
  EXPECT_EQ(GetListSelection(page, kIdTerrain), -1);
  // Storing the page with no row selected must leave the name alone, so a terrain that is not on
  // offer is not lost by opening the sheet.
  ASSERT_TRUE(SelectPropertySheetPage(sheet_, 1));
  EXPECT_STREQ(s.terrainName, "gone");
}

// The colour is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so
// 0x12C08040 is offered as C0, 80, 40. The top byte is not offered, and an accepted colour gets
// 0xFF there.
TEST_F(SettingsSheetTest, PickColour) {
  uint32_t colour = 0x12C08040u;
  RgbColour offered;
  bool choose = false;
  SetChooserTestHook([&](const ChooserRequest& r, ChooserAnswer* answer) {
    EXPECT_EQ(r.kind, ChooserKind::kColour);
    // The answer arrives filled with the current colour, so it has to be read before it is
    // overwritten.
    offered = answer->colour;
    answer->colour = RgbColour{0x10, 0x20, 0x30};
    return choose;
  });
  // The hook has already written a new colour into the answer when it returns false, so this also
  // checks that a cancelled answer is ignored.
  EXPECT_EQ(PickColour(nullptr, &colour), 0);
  EXPECT_EQ(colour, 0x12C08040u);
  EXPECT_EQ(offered.red, 0xC0);
  EXPECT_EQ(offered.green, 0x80);
  EXPECT_EQ(offered.blue, 0x40);
  choose = true;
  EXPECT_EQ(PickColour(nullptr, &colour), 1);
  EXPECT_EQ(colour, 0xFF102030u);
}

TEST_F(SettingsSheetTest, AircraftListEditing) {
  LoadSettings();
  // This reference belongs to the current store, so it is not used after the LoadSettings near the
  // end; the list is fetched from gSettings again there.
  StringList& list = *gSettings->aircraftList;
  // Changes only the list in the store. The list box keeps its old rows until AddFiles fills it
  // again.
  auto reset = [&](std::initializer_list<const char*> items) {
    list.Clear();
    for (const char* item : items) list.Append(item);
  };
  reset({"a", "b", "c", "d", "e"});
  DialogHandle page = Open(1);
  // Rows start at 1 and the number is padded to three places, followed by two blanks.
  EXPECT_EQ(Rows(page, kIdAvailableAircraft),
            (std::vector<std::string>{"  1  null", "  2  F15", "  3  mig29", "  4  su27"}));
  EXPECT_EQ(Rows(page, kIdChosenAircraft)[4], "  5  e");

  // selected and selectedAfter are row numbers counted from 0, before and after the button is
  // pressed.
  struct Case {
    int button;
    std::vector<int> selected;
    std::vector<std::string> items;
    std::vector<int> selectedAfter;
  };
  // Selected rows move together and keep their order, and rows already at the edge stay put. With
  // rows 2 and 4 moved up, c passes b and e passes d, giving a c b e d with rows 1 and 3 selected.
  // Moving rows 1 and 3 to the top puts b before d, as they stood.
  const Case cases[] = {
      {kIdUp, {0, 1}, {"a", "b", "c", "d", "e"}, {0, 1}},
      {kIdDown, {0, 1}, {"c", "a", "b", "d", "e"}, {1, 2}},
      {kIdBottom, {0, 1}, {"c", "d", "e", "a", "b"}, {3, 4}},
      {kIdTop, {1, 3}, {"b", "d", "a", "c", "e"}, {0, 1}},
      {kIdUp, {2, 4}, {"a", "c", "b", "e", "d"}, {1, 3}},
      {kIdDown, {3, 4}, {"a", "b", "c", "d", "e"}, {3, 4}},
      {kIdRemove, {0, 1}, {"c", "d", "e"}, {}},
      {kIdRemove, {2}, {"a", "b", "d", "e"}, {}},
      {kIdRemoveAll, {1}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    reset({"a", "b", "c", "d", "e"});
    // Brings the box in line with the reset list; otherwise the rows selected next would be those
    // left by the previous case.
    list.AddFiles(page, kIdChosenAircraft, 0);
    SelectListItems(page, kIdChosenAircraft, c.selected);
    ClickDialogButton(page, c.button);
    EXPECT_EQ(Items(list), c.items);
    std::vector<std::string> rows;
    for (size_t i = 0; i < c.items.size(); ++i) rows.push_back(NumberedRow(int(i), c.items[i].c_str()));
    EXPECT_EQ(Rows(page, kIdChosenAircraft), rows);
    // For the two remove buttons the empty selectedAfter is only a filler, and the selection they
    // leave is not checked.
    if (c.button != kIdRemove && c.button != kIdRemoveAll) {
      EXPECT_EQ(GetListSelectedItems(page, kIdChosenAircraft), c.selectedAfter);
    }
  }

  // A full list takes no more: 220 plus ten chosen gives 225.
  list.Clear();
  for (int i = 0; i < 220; ++i) list.Append("f16");
  list.AddFiles(page, kIdChosenAircraft, 0);
  SelectListItems(page, kIdAvailableAircraft, {1, 2, 3});
  ClickDialogButton(page, kIdAddAircraft);
  // Rows 1 to 3 are F15, mig29 and su27, and they are appended at places 220 to 222.
  EXPECT_EQ(Items(list)[220], "F15");
  EXPECT_EQ(Items(list)[222], "su27");
  EXPECT_EQ(list.count, 223);
  // The box scrolls down to the last row added, so the person sees the new entries.
  EXPECT_EQ(GetListTopIndex(page, kIdChosenAircraft), 222);
  // Only two places are left here. The first click fills them with null and F15, the first two of
  // the four chosen rows, and the second click adds nothing.
  SelectListItems(page, kIdAvailableAircraft, {0, 1, 2, 3});
  ClickDialogButton(page, kIdAddAircraft);
  ClickDialogButton(page, kIdAddAircraft);
  EXPECT_EQ(list.count, kMaxAircraft);
  EXPECT_EQ(GetListCount(page, kIdChosenAircraft), kMaxAircraft);
  EXPECT_EQ(Items(list)[223], "null");
  EXPECT_EQ(Items(list)[224], "F15");

  // The trail length: a position of 1 is saved as 2, the save's lowest.
  TrackbarState t;
  ASSERT_TRUE(GetTrackbarState(page, kIdTrailLength, &t));
  EXPECT_EQ(t.minimum, 1);
  EXPECT_EQ(t.maximum, 100);
  DragTrackbar(page, kIdTrailLength, 1);
  ClickDialogButton(page, kIdTrail);
  ASSERT_TRUE(SelectPropertySheetPage(sheet_, 0));
  // Leaving the page stores the position as it is. The raise to 2 happens on the way through the
  // file, which is why the check for 2 comes after Save and LoadSettings.
  EXPECT_EQ(gSettings->trailLength, 1);
  EXPECT_EQ(gSettings->trailsEnabled, 0);
  ASSERT_TRUE(PressPropertySheetOk(sheet_));
  // This sheet was opened directly and not through RunConfigure, so the test saves for itself.
  ASSERT_TRUE(gSettings->Save(nullptr));
  LoadSettings();
  EXPECT_EQ(gSettings->trailLength, 2);
  EXPECT_EQ(gSettings->aircraftList->count, kMaxAircraft);
}

TEST_F(SettingsSheetTest, MusicPage) {
  LoadSettings();
  Mp3PlayerConfig& m = *gSettings->mp3Config;
  m.folderList->Append("/music/jazz");
  m.folderList->Append("/music/rock");
  m.folderList->Append("/music/folk");
  m.fileList->Append("/music/one.mp3");
  // The indices are stored out of order on purpose: the box must select rows 0 and 2 whatever
  // order they come in.
  m.selectedFolders[0] = 2;
  m.selectedFolders[1] = 0;
  m.playMode = 3;
  m.maxFiles = 99;
  DialogHandle page = Open(2);
  EXPECT_EQ(GetListCount(page, kIdPlayMode), 9);
  EXPECT_EQ(GetListItemText(page, kIdPlayMode, 8), "Pick from all files randomly");
  // The play mode is the row number in this list, so 3 selects the fourth row.
  EXPECT_EQ(GetListSelection(page, kIdPlayMode), 3);
  EXPECT_EQ(GetDialogItemText(page, kIdMaxFiles), "99");
  EXPECT_EQ(GetListSelectedItems(page, kIdFolderList), (std::vector<int>{0, 2}));
  EXPECT_EQ(GetListItemText(page, kIdFileList, 0), "  1  /music/one.mp3");
  // The file list is the one edited at first.
  EXPECT_EQ(IsDialogButtonChecked(page, kIdEditFiles), BST_CHECKED);
  EXPECT_FALSE(IsDialogItemEnabled(page, kIdFolderList));
  EXPECT_TRUE(IsDialogItemEnabled(page, kIdFileList));

  // Adding files and a folder through the choosers.
  SetChooserTestHook([](const ChooserRequest& r, ChooserAnswer* answer) {
    // One hook serves both buttons, and the kind of the request tells the file chooser from the
    // folder chooser.
    if (r.kind == ChooserKind::kOpenFiles) {
      EXPECT_EQ(r.title, "Open Audio File");
      EXPECT_TRUE(r.options->multiSelect);
      answer->paths = {"/music/two.mp3", "/music/three.mp2"};
    } else {
      EXPECT_EQ(r.title, "select directory");
      answer->paths = {"/music/blues"};
    }
    return true;
  });
  ClickDialogButton(page, kIdAddFiles);
  ClickDialogButton(page, kIdAddFolder);
  EXPECT_EQ(m.fileList->count, 3);
  EXPECT_EQ(GetListItemText(page, kIdFileList, 2), "  3  /music/three.mp2");
  EXPECT_EQ(GetListItemText(page, kIdFolderList, 3), "  4  /music/blues");

  // The pair works like radio buttons; the list buttons follow it.
  ClickDialogButton(page, kIdEditFolders);
  EXPECT_EQ(IsDialogButtonChecked(page, kIdEditFolders), BST_CHECKED);
  EXPECT_EQ(IsDialogButtonChecked(page, kIdEditFiles), BST_UNCHECKED);
  EXPECT_TRUE(IsDialogItemEnabled(page, kIdFolderList));
  EXPECT_FALSE(IsDialogItemEnabled(page, kIdFileList));
  ClickDialogButton(page, kIdEditFolders);  // clicking it again keeps it on
  EXPECT_EQ(IsDialogButtonChecked(page, kIdEditFolders), BST_CHECKED);
  // Row 3 is the folder just added. Selecting it replaces the earlier selection of rows 0 and 2.
  SelectListItems(page, kIdFolderList, {3});
  ClickDialogButton(page, kIdTop);
  EXPECT_STREQ(m.folderList->Item(0), "/music/blues");
  // The list buttons act only on the list being edited, so moving a folder leaves the files alone.
  EXPECT_EQ(m.fileList->count, 3);

  // Back to the file list: the folder selection is still read from its box.
  ClickDialogButton(page, kIdEditFiles);
  SelectListItems(page, kIdFileList, {0});
  ClickDialogButton(page, kIdRemove);
  EXPECT_EQ(m.fileList->count, 2);
  ChooseListItem(page, kIdPlayMode, 8);
  ClickDialogButton(page, kIdMp3Enabled);
  // An empty box counts as 0, leading zeros are dropped and anything above 999 is held at 999. The
  // twenty-digit entry does not fit in 64 bits, so it shows that the limit also holds when the
  // number would overflow.
  struct MaxCase {
    const char* typed;
    int32_t stored;
  } maxCases[] = {{"", 0}, {"42", 42}, {"999", 999}, {"1500", 999}, {"0007", 7},
                  {"99999999999999999999", 999}};
  for (const MaxCase& c : maxCases) {
    TypeDialogItemText(page, kIdMaxFiles, c.typed);
    // Leaving the page stores the box, and coming back lets the next case type into it.
    ASSERT_TRUE(SelectPropertySheetPage(sheet_, 0));
    EXPECT_EQ(m.maxFiles, c.stored) << c.typed;
    ASSERT_TRUE(SelectPropertySheetPage(sheet_, 2));
  }
  EXPECT_EQ(m.playMode, 8);
  EXPECT_EQ(m.enabled, 0);
  EXPECT_EQ(m.selectedFolders[0], 0);  // blues moved to the top with its selection
  // -1 ends the list of selected folders. Two were selected at the start, so the second entry has
  // to be overwritten and not merely left.
  EXPECT_EQ(m.selectedFolders[1], -1);
  // Cancelled choosers add nothing.
  SetChooserTestHook([](const ChooserRequest&, ChooserAnswer*) { return false; });
  ClickDialogButton(page, kIdAddFiles);
  ClickDialogButton(page, kIdAddFolder);
  // The counts are the same as before the two clicks: two files after the removal and four
  // folders.
  EXPECT_EQ(m.fileList->count, 2);
  EXPECT_EQ(m.folderList->count, 4);
}

TEST_F(SettingsSheetTest, AFailedSaveIsReported) {
  LoadSettings();
  // A file cannot be opened for writing under the name of an existing folder, so the save is sure
  // to fail.
  fs::create_directories(Ini());  // a folder where the file must go
  std::string reported;
  // The hook takes the place of the message box and keeps its text, so the test needs nobody to
  // close it.
  SetMessageBoxTestHook([&](const char* text, const char*, uint32_t) {
    reported = text;
    return IDOK;
  });
  SetHeadlessSheetDriver([](PropertySheetHandle sheet) { PressPropertySheetOk(sheet); });
  EXPECT_EQ(RunConfigure(nullptr), 1);
  EXPECT_NE(reported.find("could not be saved"), std::string::npos) << reported;
  // The failed save must not have removed or replaced what stood at that path.
  EXPECT_TRUE(fs::is_directory(Ini()));
}

}  // namespace
