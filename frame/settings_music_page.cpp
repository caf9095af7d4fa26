// The settings sheet's music page: the music player's switches, play mode,
// and the folder and file lists, one of which the list buttons edit.
#include <algorithm>
#include <string>

#include "frame/mp3_player_config.h"
#include "frame/settings_sheet.h"

// Holds the control id of the list being edited. Being global, the choice outlasts the page, and
// the next WM_INITDIALOG shows it again.
int gMp3EditedList = kIdFileList;

namespace {

constexpr int kListExtentPixels = 500;
constexpr size_t kMaxFilesTextRead = 64;
constexpr int32_t kMaxFilesLimit = 999;

// Gives exactly 1 or 0; a box in the indeterminate state counts as off.
int Checked(plat::DialogHandle page, int id) {
  return plat::IsDialogButtonChecked(page, id) == plat::BST_CHECKED ? 1 : 0;
}

void Check(plat::DialogHandle page, int id, bool on) {
  plat::CheckDialogButton(page, id, on ? plat::BST_CHECKED : plat::BST_UNCHECKED);
}

// The pair of boxes works like two radio buttons over the two lists.
void ShowEditedList(plat::DialogHandle page) {
  // Boxes and lists are both set from the global, so exactly one list is enabled. Callers must
  // change gMp3EditedList first.
  const bool folders = gMp3EditedList == kIdFolderList;
  Check(page, kIdEditFolders, folders);
  Check(page, kIdEditFiles, !folders);
  plat::EnableDialogItem(page, kIdFolderList, folders);
  plat::EnableDialogItem(page, kIdFileList, !folders);
}

// The decimal number the text starts with (0 without digits), at most 999.
int32_t LeadingNumber(const std::string& text) {
  int32_t value = 0;
  const size_t end = std::min(text.size(), kMaxFilesTextRead);
  for (size_t i = 0; i < end && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Testing after each digit keeps value from overflowing: "12345" reaches 1234 and returns 999
    // at once. "12ab" gives 12 and "-5" gives 0.
    if (value > kMaxFilesLimit) return kMaxFilesLimit;
  }
  return value;
}

}  // namespace

// Members go into the controls on WM_INITDIALOG and come back on the sheet's notifications, while
// button clicks act on the lists at once. The result is 1 for a handled message, else 0.
intptr_t Mp3PlayerConfig::HandlePageMessage(plat::DialogObject* page, uint32_t message,
                                            uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case plat::WM_INITDIALOG: {
      Check(page, kIdMp3Enabled, enabled != 0);
      Check(page, kIdSpectrum, spectrumEnabled != 0);
      Check(page, kIdRandomize, randomizeOnStart != 0);
      plat::SetDialogItemText(page, kIdMaxFiles, std::to_string(maxFiles));
      plat::ClearListItems(page, kIdPlayMode);
      for (int mode = 0; mode < 9; ++mode) {
        const int row = plat::AddListItem(page, kIdPlayMode, kPlayModeNames[mode]);
        plat::SetListItemData(page, kIdPlayMode, row, mode);
      }
      // The mode doubles as the row number here, so the rows must stay in mode order. A value
      // outside 0 to 8 selects nothing.
      plat::SetListSelection(page, kIdPlayMode, playMode >= 0 && playMode < 9 ? playMode : -1);
      plat::SetListHorizontalExtent(page, kIdFolderList, kListExtentPixels);
      folderList->AddFolder(page, kIdFolderList, 0);
      // The first -1 ends the saved selection, so used slots must stand in front without gaps.
      for (int slot = 0; slot < kFolderSlots && selectedFolders[slot] >= 0; ++slot)
        plat::SetListItemSelected(page, kIdFolderList, selectedFolders[slot], true);
      plat::SetListHorizontalExtent(page, kIdFileList, kListExtentPixels);
      fileList->AddFiles(page, kIdFileList, 0);
      ShowEditedList(page);
      return 1;
    }
    case plat::WM_NOTIFY: {
      const auto* n = reinterpret_cast<const plat::PropertySheetNotify*>(lParam);
      const uint32_t code = n ? n->header.code : 0;
      // Cancelling only sets the flag: values copied by an earlier page change are not undone
      // here.
      if (code == plat::PSN_RESET) {
        pageCancelled = 1;
        return 1;
      }
      // Copying on activation as well is harmless, as WM_INITDIALOG has filled the controls by
      // then.
      if (code != plat::PSN_SETACTIVE && code != plat::PSN_KILLACTIVE && code != plat::PSN_APPLY)
        return 0;
      enabled = Checked(page, kIdMp3Enabled);
      spectrumEnabled = Checked(page, kIdSpectrum);
      randomizeOnStart = Checked(page, kIdRandomize);
      maxFiles = LeadingNumber(plat::GetDialogItemText(page, kIdMaxFiles));
      const int mode = plat::GetListSelection(page, kIdPlayMode);
      // With no row selected, playMode keeps its former value.
      if (mode >= 0) playMode = static_cast<int32_t>(plat::GetListItemData(page, kIdPlayMode, mode));
      // Resetting all slots first provides the end mark: selected rows 2 and 5 give 2, 5 and then
      // -1. Rows beyond kFolderSlots are dropped.
      for (int32_t& slot : selectedFolders) slot = -1;
      const std::vector<int> rows =
          plat::GetListSelectedItems(page, kIdFolderList, kMaxListSelection);
      for (size_t i = 0; i < rows.size() && i < static_cast<size_t>(kFolderSlots); ++i)
        selectedFolders[i] = rows[i];
      return 1;
    }
    case plat::WM_COMMAND: {
      // Edit and list boxes send WM_COMMAND too, with other codes in the high word; those are left
      // unhandled.
      if (plat::HighWord(wParam) != plat::BN_CLICKED) return 0;
      // The string list and its box must come from the same choice, since the move and remove
      // calls below take both.
      StringList* edited = gMp3EditedList == kIdFolderList ? folderList.get() : fileList.get();
      const int box = gMp3EditedList;
      switch (plat::LowWord(wParam)) {
        case kIdEditFolders:
          gMp3EditedList = kIdFolderList;
          ShowEditedList(page);
          return 1;
        case kIdEditFiles:
          gMp3EditedList = kIdFileList;
          ShowEditedList(page);
          return 1;
        case kIdTop: edited->MoveSelectedToTop(page, box); return 1;
        case kIdUp: edited->MoveSelectedUp(page, box); return 1;
        case kIdDown: edited->MoveSelectedDown(page, box); return 1;
        case kIdBottom: edited->MoveSelectedToBottom(page, box); return 1;
        case kIdRemove: edited->RemoveSelected(page, box); return 1;
        case kIdRemoveAll: edited->RemoveAll(page, box); return 1;
        // The add buttons ignore the edited choice: files and folders each go to their own list.
        case kIdAddFiles: fileList->AddFiles(page, kIdFileList, 1); return 1;
        case kIdAddFolder: folderList->AddFolder(page, kIdFolderList, 1); return 1;
        default: return 0;
      }
    }
    default: return 0;
  }
}
