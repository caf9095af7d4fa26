// Editing a StringList through a list box of the settings sheet: adding,
// moving and removing the selected rows, with the rows kept numbered.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "frame/settings_sheet.h"
#include "frame/string_list.h"
#include "platform/ui/choosers.h"

// The number is padded to three columns and followed by two spaces, so index 0 with "f16" gives "
// 1  f16". Larger numbers widen the row.
std::string NumberedRow(int index, const char* item) {
  char number[16];
  std::snprintf(number, sizeof number, "%3d  ", index + 1);
  return number + std::string(item);
}

namespace {

// The selected rows that name items, ascending.
std::vector<int> SelectedRows(plat::DialogHandle page, int listBox, int count) {
  std::vector<int> rows = plat::GetListSelectedItems(page, listBox, kMaxListSelection);
  // Callers use these rows as indices into the offset tables, so a row with no item behind it must
  // go. remove_if keeps the order of the rest, and the move methods depend on ascending rows.
  rows.erase(std::remove_if(rows.begin(), rows.end(), [&](int r) { return r < 0 || r >= count; }),
             rows.end());
  return rows;
}

}  // namespace

void StringList::AddFiles(plat::DialogObject* page, int listBox, int ask) {
  // Marks where the new rows begin: the old count when files were asked for, or 0 when the box is
  // emptied and rebuilt.
  int first = 0;
  if (ask) {
    plat::FileChooserOptions options;
    options.title = "Open Audio File";
    options.filters = {{"MPEG Audio Streams (.mp1, .mp2, .mp3, .mpp)", "*.mp1;*.mp2;*.mp3;*.mpp"},
                       {"All Files (*.*)", "*.*"}};
    options.defaultExtension = "MP*";
    options.multiSelect = true;
    std::vector<std::string> paths;
    if (!plat::ChooseOpenFiles(page, options, &paths)) return;
    first = count;
    // A path too long for an item is left out; the others still come in.
    for (const std::string& path : paths) Append(path);
  } else {
    plat::ClearListItems(page, listBox);
  }
  // Rows are made from the stored items, not from the chosen paths, so a refused path leaves no
  // row and no gap in the numbers.
  for (int i = first; i < count; ++i) plat::AddListItem(page, listBox, NumberedRow(i, Item(i)));
  if (ask && count > first) plat::SetListTopIndex(page, listBox, count - 1);
}

void StringList::AddFolder(plat::DialogObject* page, int listBox, int ask) {
  if (ask) {
    std::string folder;
    if (!plat::ChooseFolder(nullptr, "select directory", &folder) || folder.empty()) return;
    // A folder the list refuses must get no row, or row numbers and item indices would drift
    // apart.
    if (!Append(folder)) return;
    plat::AddListItem(page, listBox, NumberedRow(count - 1, Item(count - 1)));
    plat::SetListTopIndex(page, listBox, count - 1);
    return;
  }
  plat::ClearListItems(page, listBox);
  for (int i = 0; i < count; ++i) plat::AddListItem(page, listBox, NumberedRow(i, Item(i)));
}

void StringList::FillAvailableListBox(plat::DialogObject* page, int listBox) {
  plat::ClearListItems(page, listBox);
  // Row i shows available entry i, which lets AddSelectedAvailable use the selected rows as
  // indices.
  for (int i = 0; i < availableCount; ++i)
    plat::AddListItem(page, listBox, NumberedRow(i, AvailableItem(i)));
}

void StringList::FillAvailableCombo(plat::DialogObject* page, int comboBox, const char* name) {
  plat::ClearListItems(page, comboBox);
  int chosen = -1;
  for (int i = 0; i < availableCount; ++i) {
    const int row = plat::AddListItem(page, comboBox, AvailableItem(i));
    // The first match wins. The row AddListItem reports is kept instead of i, and a null name
    // leaves -1.
    if (chosen < 0 && name && strcasecmp(AvailableItem(i), name) == 0) chosen = row;
  }
  plat::SetListSelection(page, comboBox, chosen);
}

void StringList::AddSelectedAvailable(plat::DialogObject* page, int source, int destination,
                                      int maxItems) {
  const int first = count;
  // The source box shows the available list, so its rows are bounded by availableCount and not by
  // count.
  for (int row : SelectedRows(page, source, availableCount)) {
    if (count >= maxItems) break;  // a full list takes no more; the rest is ignored
    Append(AvailableItem(row));
  }
  for (int i = first; i < count; ++i) plat::AddListItem(page, destination, NumberedRow(i, Item(i)));
  plat::SetListTopIndex(page, destination, count - 1);
}

void StringList::MoveItem(plat::DialogObject* page, int listBox, int from, int to) {
  if (from < 0 || to < 0 || from >= count || to >= count || from == to) return;
  // Only offsets move; the strings stay put in the text area. Moving 3 to 1 in A B C D gives A D B
  // C, and rows 1 to 3 are rewritten.
  const int32_t moved = itemOffsets_[static_cast<size_t>(from)];
  if (from < to) {
    std::copy(itemOffsets_.begin() + from + 1, itemOffsets_.begin() + to + 1,
              itemOffsets_.begin() + from);
  } else {
    // The ranges overlap and shift upwards, so copying runs from the end; a forward copy would
    // overwrite offsets not yet read.
    std::copy_backward(itemOffsets_.begin() + to, itemOffsets_.begin() + from,
                       itemOffsets_.begin() + from + 1);
  }
  itemOffsets_[static_cast<size_t>(to)] = moved;
  for (int row = std::min(from, to); row <= std::max(from, to); ++row) {
    plat::DeleteListItem(page, listBox, row);
    plat::InsertListItem(page, listBox, row, NumberedRow(row, Item(row)));
  }
  plat::SetListItemSelected(page, listBox, to, true);
}

void StringList::MoveSelectedUp(plat::DialogObject* page, int listBox) {
  const std::vector<int> s = SelectedRows(page, listBox, count);
  for (int i = 0; i < static_cast<int>(s.size()); ++i) {
    // The i-th selected row can rise no higher than row i. With 0, 1 and 3 selected, the first two
    // stay and 3 moves to 2, so a block at the top keeps its order.
    if (s[i] > i) MoveItem(page, listBox, s[i], s[i] - 1);
  }
}

void StringList::MoveSelectedToTop(plat::DialogObject* page, int listBox) {
  const std::vector<int> s = SelectedRows(page, listBox, count);
  for (int i = 0; i < static_cast<int>(s.size()); ++i) {
    // Each move shifts only rows above s[i], so the later selected indices stay valid. Selecting C
    // and E in A B C D E gives C E A B D.
    if (s[i] > i) MoveItem(page, listBox, s[i], i);
  }
}

void StringList::MoveSelectedDown(plat::DialogObject* page, int listBox) {
  const std::vector<int> s = SelectedRows(page, listBox, count);
  const int n = static_cast<int>(s.size());
  // Runs from the last selected row, so that a move never disturbs a row still to be handled. Row
  // count - n + i is the lowest place the i-th can take.
  for (int i = n - 1; i >= 0; --i) {
    if (s[i] < count - n + i) MoveItem(page, listBox, s[i], s[i] + 1);
  }
}

void StringList::MoveSelectedToBottom(plat::DialogObject* page, int listBox) {
  const std::vector<int> s = SelectedRows(page, listBox, count);
  const int n = static_cast<int>(s.size());
  for (int i = n - 1; i >= 0; --i) {
    // Selecting A and C in A B C D first moves C to row 3, then A to row 2, giving B D A C with
    // the selected order kept.
    if (s[i] < count - n + i) MoveItem(page, listBox, s[i], count - n + i);
  }
}

void StringList::RemoveSelected(plat::DialogObject* page, int listBox) {
  const std::vector<int> s = SelectedRows(page, listBox, count);
  const int n = static_cast<int>(s.size());
  if (n == 0) return;
  // With the doomed items gathered at the end, removal is just a lower count, and MoveItem has
  // already renumbered the rows that stay.
  MoveSelectedToBottom(page, listBox);
  // Goes from the last row upwards, so the indices still to be deleted do not shift.
  for (int row = count - 1; row >= count - n; --row) plat::DeleteListItem(page, listBox, row);
  plat::SetListTopIndex(page, listBox, s[0]);
  // The removed strings stay in the text area until the list is emptied.
  count -= n;
}

void StringList::RemoveAll(plat::DialogObject* page, int listBox) {
  Clear();
  plat::ClearListItems(page, listBox);
}
