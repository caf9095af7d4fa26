// The dialog model: controls by id and their state, the dialog procedure's
// messages. The view (when there is one) is told of every change.
#include <algorithm>
#include <cctype>

#include "platform/ui/ui_local.h"

namespace plat {
namespace {

// The register of live dialogs. Handles are plain pointers, and being listed here is what lets the
// functions below follow one; a destroyed dialog is no longer listed.
LiveHandles<DialogObject>& LiveDialogs() {
  static LiveHandles<DialogObject> live;
  return live;
}

bool IsListKind(ControlKind kind) {
  return kind == ControlKind::kListBox || kind == ControlKind::kComboBox;
}

// A combo box counts as single selection even if its style has the kCtlMultiSelect bit.
bool IsMultiSelect(const Control& c) {
  return c.tmpl.kind == ControlKind::kListBox && (c.tmpl.style & kCtlMultiSelect);
}

// Sorted lists order their rows by text with case ignored.
int CompareIgnoringCase(const std::string& a, const std::string& b) {
  // Bytes are compared up to the shorter length, then the shorter text sorts first: "ab" comes
  // before "ABC", while "AB" and "ab" are equal.
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // The cast keeps bytes above 127 from reaching tolower as negative values, which it does not
    // accept.
    int ca = std::tolower(static_cast<unsigned char>(a[i]));
    int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Call this after the model has changed, since the view reads the new state from it. The control
// must be an element of dialog->controls, because its index comes from the pointer distance.
// Without a view nothing happens.
void Changed(DialogHandle dialog, const Control* control, uint32_t changes) {
  if (dialog->view) {
    dialog->view->ControlChanged(static_cast<size_t>(control - dialog->controls.data()), changes);
  }
}

// Gives null for other kinds as well as unknown ids, which is how the list functions refuse, say,
// an edit field.
Control* FindList(DialogHandle dialog, int id) {
  Control* c = FindControl(dialog, id);
  return c && IsListKind(c->tmpl.kind) ? c : nullptr;
}

Control* FindTrackbar(DialogHandle dialog, int id) {
  Control* c = FindControl(dialog, id);
  return c && c->tmpl.kind == ControlKind::kTrackbar ? c : nullptr;
}

bool InRange(const Control& c, int index) {
  return index >= 0 && static_cast<size_t>(index) < c.items.size();
}

// In a multiple selection list this is the lowest selected row; -1 means that none is selected.
int SelectedIndex(const Control& c) {
  for (size_t i = 0; i < c.items.size(); ++i) {
    if (c.items[i].selected) return static_cast<int>(i);
  }
  return -1;
}

// Relies on minimum not being above maximum, which SetTrackbarRange enforces.
void ClampTrackbar(TrackbarState& t) {
  if (t.position < t.minimum) t.position = t.minimum;
  if (t.position > t.maximum) t.position = t.maximum;
}

}  // namespace

// ---- Lifetime ----

DialogHandle NewDialogObject(const DialogTemplate& tmpl, DialogProc proc, DialogHandle parent) {
  // Builds and registers the dialog without sending it a message; CreateDialogModel adds
  // WM_INITDIALOG. The object lives until DestroyDialogModel deletes it.
  auto* d = new DialogObject;
  d->tmpl = tmpl;
  d->caption = tmpl.caption;
  d->proc = std::move(proc);
  // A parent that is no longer live is stored as null.
  d->parent = IsDialog(parent) ? parent : nullptr;
  d->centred = (tmpl.style & kDlgCentred) != 0;
  d->topmost = (tmpl.style & kDlgTopmost) != 0;
  d->controls.reserve(tmpl.controls.size());
  for (const ControlTemplate& t : tmpl.controls) {
    Control c;
    c.tmpl = t;
    // Lists and combo boxes start without text and without rows, and trackbars carry no text, so
    // the template's text is not copied for them.
    if (!IsListKind(t.kind) && t.kind != ControlKind::kTrackbar) c.text = t.text;
    c.enabled = (t.style & kCtlDisabled) == 0;
    c.checked = (t.style & kCtlChecked) ? BST_CHECKED : BST_UNCHECKED;
    d->controls.push_back(std::move(c));
  }
  // Registering comes before any message, because SendDialogMessage ignores a dialog that is not
  // listed.
  LiveDialogs().Add(d);
  return d;
}

DialogHandle CreateDialogModel(const DialogTemplate& tmpl, DialogProc proc, LParam initParam,
                               DialogHandle parent) {
  DialogHandle d = NewDialogObject(tmpl, std::move(proc), parent);
  // No view exists yet, so what the procedure sets up here is not reported. A view shows it later
  // by refreshing all controls when it is built. The procedure's reply is not used.
  SendDialogMessage(d, WM_INITDIALOG, 0, initParam);
  return d;
}

void DestroyDialogModel(DialogHandle dialog) {
  if (!IsDialog(dialog)) return;
  // WM_DESTROY goes out while the dialog is still listed, so the procedure can read its controls
  // one last time. The handle is then taken off the register before the memory is freed.
  SendDialogMessage(dialog, WM_DESTROY, 0, 0);
  LiveDialogs().Remove(dialog);
  delete dialog;
}

bool IsDialog(DialogHandle dialog) {
  return LiveDialogs().Has(dialog);
}

intptr_t SendDialogMessage(DialogHandle dialog, uint32_t message, WParam wParam, LParam lParam) {
  // The 0 for a dead dialog or an empty procedure looks the same as a 0 the procedure returns;
  // CloseDialog takes it as not handled.
  if (!IsDialog(dialog) || !dialog->proc) return 0;
  // Keep the procedure alive while it runs, even if it replaces itself.
  DialogProc proc = dialog->proc;
  return proc(dialog, message, wParam, lParam);
}

bool EndDialog(DialogHandle dialog, intptr_t result) {
  if (!IsDialog(dialog)) return false;
  // A later call still replaces the result, but the view is told once: ending with 1 and then with
  // 2 leaves 2. The object is only marked as ended and stays readable until it is destroyed.
  dialog->result = result;
  if (!dialog->ended) {
    dialog->ended = true;
    if (dialog->view) dialog->view->Ended();
  }
  return true;
}

// A destroyed dialog gives false here, so false alone does not prove that the dialog is still
// running.
bool IsDialogEnded(DialogHandle dialog) { return IsDialog(dialog) && dialog->ended; }
intptr_t GetDialogResult(DialogHandle dialog) { return IsDialog(dialog) ? dialog->result : 0; }

// This value is kept beside the procedure's own return value; SendDialogMessage does not return
// it.
void SetDialogMessageResult(DialogHandle dialog, intptr_t value) {
  if (IsDialog(dialog)) dialog->messageResult = value;
}
intptr_t GetDialogMessageResult(DialogHandle dialog) {
  return IsDialog(dialog) ? dialog->messageResult : 0;
}
void SetDialogUserData(DialogHandle dialog, intptr_t value) {
  if (IsDialog(dialog)) dialog->userData = value;
}
intptr_t GetDialogUserData(DialogHandle dialog) { return IsDialog(dialog) ? dialog->userData : 0; }
DialogHandle GetDialogParent(DialogHandle dialog) {
  return IsDialog(dialog) ? dialog->parent : nullptr;
}

std::string GetDialogCaption(DialogHandle dialog) {
  return IsDialog(dialog) ? dialog->caption : std::string();
}
void SetDialogCaption(DialogHandle dialog, const std::string& caption) {
  if (!IsDialog(dialog)) return;
  dialog->caption = caption;
  if (dialog->view) dialog->view->CaptionChanged();
}
void CentreDialogOnScreen(DialogHandle dialog, bool topmost) {
  if (!IsDialog(dialog)) return;
  dialog->centred = true;
  dialog->topmost = topmost;
  // CaptionChanged serves here because the view sets the window's keep-above state along with its
  // title.
  if (dialog->view) dialog->view->CaptionChanged();
}
uint32_t GetDialogStyle(DialogHandle dialog) {
  if (!IsDialog(dialog)) return 0;
  // Built from the current flags, not the template, because CentreDialogOnScreen may have changed
  // them. Other style bits are not reported.
  return (dialog->centred ? kDlgCentred : 0u) | (dialog->topmost ? kDlgTopmost : 0u);
}

void NotifyCommand(DialogHandle dialog, int id, uint16_t code) {
  // The id is cut to 16 bits and shares wParam with the code. lParam is 0, so a procedure must
  // tell controls apart by id.
  SendDialogMessage(dialog, WM_COMMAND, MakeWParam(static_cast<uint16_t>(id), code), 0);
}

// ---- Controls ----

Control* FindControl(DialogHandle dialog, int id) {
  // kStaticId marks controls that are not addressed by id, so it finds nothing. With repeated ids
  // the first control wins. Look the pointer up again after sending a message, since the procedure
  // may destroy the dialog.
  if (!IsDialog(dialog) || id == kStaticId) return nullptr;
  for (Control& c : dialog->controls) {
    if (c.tmpl.id == id) return &c;
  }
  return nullptr;
}

bool HasDialogItem(DialogHandle dialog, int id) { return FindControl(dialog, id) != nullptr; }

ControlKind GetDialogItemKind(DialogHandle dialog, int id) {
  Control* c = FindControl(dialog, id);
  // An unknown id also reads as kStatic; HasDialogItem tells the two apart.
  return c ? c->tmpl.kind : ControlKind::kStatic;
}

std::string GetDialogItemText(DialogHandle dialog, int id) {
  Control* c = FindControl(dialog, id);
  if (!c) return {};
  // A drop-down list has no text of its own, so the selected row's text stands in, or an empty
  // string without a selection.
  if (c->tmpl.kind == ControlKind::kComboBox && !(c->tmpl.style & kCtlEditableCombo)) {
    int sel = SelectedIndex(*c);
    return sel >= 0 ? c->items[sel].text : std::string();
  }
  if (c->tmpl.kind == ControlKind::kListBox || c->tmpl.kind == ControlKind::kTrackbar) return {};
  return c->text;
}

bool SetDialogItemText(DialogHandle dialog, int id, const std::string& text) {
  Control* c = FindControl(dialog, id);
  if (!c || c->tmpl.kind == ControlKind::kListBox || c->tmpl.kind == ControlKind::kTrackbar) {
    return false;
  }
  if (c->tmpl.kind == ControlKind::kComboBox && !(c->tmpl.style & kCtlEditableCombo)) {
    return false;  // a drop-down list shows only its entries
  }
  // The procedure gets no EN_CHANGE from here; TypeDialogItemText sends that when a person types.
  c->text = text;
  Changed(dialog, c, kChangeText);
  return true;
}

bool EnableDialogItem(DialogHandle dialog, int id, bool enable) {
  Control* c = FindControl(dialog, id);
  if (!c) return false;
  // The view hears of real changes only, yet setting the same state again still counts as success.
  if (c->enabled != enable) {
    c->enabled = enable;
    Changed(dialog, c, kChangeEnabled);
  }
  return true;
}

bool IsDialogItemEnabled(DialogHandle dialog, int id) {
  Control* c = FindControl(dialog, id);
  return c && c->enabled;
}

bool CheckDialogButton(DialogHandle dialog, int id, int state) {
  Control* c = FindControl(dialog, id);
  if (!c || (c->tmpl.kind != ControlKind::kCheckBox && c->tmpl.kind != ControlKind::kRadioButton)) {
    return false;
  }
  // Any value but 0 becomes BST_CHECKED, so there is no third state. Other radio buttons are left
  // alone; clearing them is up to CheckInGroup or CheckRadioButton.
  int s = state ? BST_CHECKED : BST_UNCHECKED;
  if (c->checked != s) {
    c->checked = s;
    Changed(dialog, c, kChangeCheck);
  }
  return true;
}

int IsDialogButtonChecked(DialogHandle dialog, int id) {
  Control* c = FindControl(dialog, id);
  return c ? c->checked : BST_UNCHECKED;
}

bool CheckRadioButton(DialogHandle dialog, int firstId, int lastId, int checkId) {
  if (!IsDialog(dialog)) return false;
  bool found = false;
  for (Control& c : dialog->controls) {
    int id = c.tmpl.id;
    // The group is a range of ids here, not a run of neighbours. With 100 to 103 and checkId 102,
    // buttons 100, 101 and 103 are cleared.
    if (id < firstId || id > lastId || c.tmpl.kind != ControlKind::kRadioButton) continue;
    int s = id == checkId ? BST_CHECKED : BST_UNCHECKED;
    found |= id == checkId;
    if (c.checked != s) {
      c.checked = s;
      Changed(dialog, &c, kChangeCheck);
    }
  }
  // If no radio button in the range has checkId, the whole range has been cleared and the result
  // is false.
  return found;
}

// ---- Lists ----

int InsertListItem(DialogHandle dialog, int id, int index, const std::string& text) {
  Control* c = FindList(dialog, id);
  if (!c) return -1;
  int count = static_cast<int>(c->items.size());
  // With three rows, -1 and 3 both append, while 4 is refused.
  if (index < -1 || index > count) return -1;
  if (index == -1) index = count;
  // The given place is used even in a sorted list. AddListItem searches on the assumption that the
  // rows are in order, so a row put elsewhere by hand upsets later additions. Selection is stored
  // in the rows and moves with them.
  c->items.insert(c->items.begin() + index, ListItem{text, 0, false});
  Changed(dialog, c, kChangeItems);
  return index;
}

int AddListItem(DialogHandle dialog, int id, const std::string& text) {
  Control* c = FindList(dialog, id);
  if (!c) return -1;
  int index = static_cast<int>(c->items.size());
  // Adding "banana" to "apple", "Pear" gives index 1. Rows that are equal apart from case keep the
  // order in which they were added.
  if (c->tmpl.style & kCtlSorted) {
    // After the last row that does not sort behind the new one.
    auto it = std::upper_bound(c->items.begin(), c->items.end(), text,
                               [](const std::string& t, const ListItem& item) {
                                 return CompareIgnoringCase(t, item.text) < 0;
                               });
    index = static_cast<int>(it - c->items.begin());
  }
  return InsertListItem(dialog, id, index, text);
}

bool DeleteListItem(DialogHandle dialog, int id, int index) {
  Control* c = FindList(dialog, id);
  if (!c || !InRange(*c, index)) return false;
  c->items.erase(c->items.begin() + index);
  // The top row stays on an existing one: with five rows and the top at 4, deleting one moves the
  // top to 3. An emptied list goes back to 0.
  if (c->topIndex >= static_cast<int>(c->items.size())) {
    c->topIndex = std::max(0, static_cast<int>(c->items.size()) - 1);
  }
  Changed(dialog, c, kChangeItems | kChangeSelection);
  return true;
}

bool ClearListItems(DialogHandle dialog, int id) {
  Control* c = FindList(dialog, id);
  if (!c) return false;
  c->items.clear();
  c->topIndex = 0;
  // The text of an editable combo box goes together with its rows.
  if (c->tmpl.kind == ControlKind::kComboBox) c->text.clear();
  Changed(dialog, c, kChangeItems | kChangeSelection | kChangeText);
  return true;
}

int GetListCount(DialogHandle dialog, int id) {
  Control* c = FindList(dialog, id);
  // -1 means that there is no such list, as opposed to 0 for an empty one.
  return c ? static_cast<int>(c->items.size()) : -1;
}

std::string GetListItemText(DialogHandle dialog, int id, int index) {
  Control* c = FindList(dialog, id);
  return c && InRange(*c, index) ? c->items[index].text : std::string();
}

bool SetListItemData(DialogHandle dialog, int id, int index, intptr_t data) {
  Control* c = FindList(dialog, id);
  if (!c || !InRange(*c, index)) return false;
  // The data is not displayed, so the view is not told.
  c->items[index].data = data;
  return true;
}

intptr_t GetListItemData(DialogHandle dialog, int id, int index) {
  Control* c = FindList(dialog, id);
  // A failed lookup gives -1, which a row may also hold as its data.
  return c && InRange(*c, index) ? c->items[index].data : -1;
}

int FindListItemExact(DialogHandle dialog, int id, const std::string& text) {
  Control* c = FindList(dialog, id);
  if (!c) return -1;
  for (size_t i = 0; i < c->items.size(); ++i) {
    // The whole text must match, but case is ignored. The first matching row is returned.
    if (CompareIgnoringCase(c->items[i].text, text) == 0) return static_cast<int>(i);
  }
  return -1;
}

int GetListSelection(DialogHandle dialog, int id) {
  Control* c = FindList(dialog, id);
  return c ? SelectedIndex(*c) : -1;
}

bool SetListSelection(DialogHandle dialog, int id, int index) {
  Control* c = FindList(dialog, id);
  if (!c || index < -1 || index >= static_cast<int>(c->items.size())) return false;
  // Each row is set or cleared, so this leaves at most one selected even in a multiple selection
  // list. An index of -1 matches no row and clears them all.
  for (size_t i = 0; i < c->items.size(); ++i) c->items[i].selected = static_cast<int>(i) == index;
  // An editable combo box takes over the chosen row's text. Clearing the selection leaves typed
  // text in place.
  if (c->tmpl.kind == ControlKind::kComboBox && (c->tmpl.style & kCtlEditableCombo) && index >= 0) {
    c->text = c->items[index].text;
  }
  Changed(dialog, c, kChangeSelection | kChangeText);
  return true;
}

bool SetListItemSelected(DialogHandle dialog, int id, int index, bool selected) {
  Control* c = FindList(dialog, id);
  if (!c || !InRange(*c, index)) return false;
  // Where one row at most may be selected, selecting a row must drop the previous one, which
  // SetListSelection does.
  if (!IsMultiSelect(*c)) return SetListSelection(dialog, id, selected ? index : -1);
  c->items[index].selected = selected;
  Changed(dialog, c, kChangeSelection);
  return true;
}

bool IsListItemSelected(DialogHandle dialog, int id, int index) {
  Control* c = FindList(dialog, id);
  return c && InRange(*c, index) && c->items[index].selected;
}

std::vector<int> GetListSelectedItems(DialogHandle dialog, int id, size_t maxCount) {
  std::vector<int> rows;
  Control* c = FindList(dialog, id);
  if (!c) return rows;
  // Rows come out in rising order, and the search stops once maxCount are found.
  for (size_t i = 0; i < c->items.size() && rows.size() < maxCount; ++i) {
    if (c->items[i].selected) rows.push_back(static_cast<int>(i));
  }
  return rows;
}

int GetListTopIndex(DialogHandle dialog, int id) {
  Control* c = FindList(dialog, id);
  return c ? c->topIndex : -1;
}

bool SetListTopIndex(DialogHandle dialog, int id, int index) {
  Control* c = FindList(dialog, id);
  if (!c || index < 0) return false;
  if (c->items.empty()) index = 0;
  else index = std::min(index, static_cast<int>(c->items.size()) - 1);
  c->topIndex = index;
  Changed(dialog, c, kChangeTopIndex);
  return true;
}

bool SetListHorizontalExtent(DialogHandle dialog, int id, int pixels) {
  Control* c = FindList(dialog, id);
  if (!c || pixels < 0) return false;
  c->horizontalExtent = pixels;
  // Reported as a change of rows because the GTK view applies the extent while it rebuilds them.
  Changed(dialog, c, kChangeItems);
  return true;
}

// ---- Trackbars ----

bool SetTrackbarRange(DialogHandle dialog, int id, int minimum, int maximum) {
  Control* c = FindTrackbar(dialog, id);
  if (!c || minimum > maximum) return false;
  c->trackbar.minimum = minimum;
  c->trackbar.maximum = maximum;
  // The old position may lie outside the new range: 80 becomes 50 when the range shrinks to 0 to
  // 50. Equal limits are allowed.
  ClampTrackbar(c->trackbar);
  Changed(dialog, c, kChangeTrackbar);
  return true;
}

bool SetTrackbarPos(DialogHandle dialog, int id, int position) {
  Control* c = FindTrackbar(dialog, id);
  if (!c) return false;
  c->trackbar.position = position;
  // A position out of range is moved to the nearest limit and is not an error. No scroll message
  // is sent; DragTrackbar and StepTrackbar do that.
  ClampTrackbar(c->trackbar);
  Changed(dialog, c, kChangeTrackbar);
  return true;
}

int GetTrackbarPos(DialogHandle dialog, int id) {
  Control* c = FindTrackbar(dialog, id);
  return c ? c->trackbar.position : 0;
}

bool SetTrackbarPageSize(DialogHandle dialog, int id, int size) {
  Control* c = FindTrackbar(dialog, id);
  // Zero is accepted here; the GTK view uses a step of at least 1 in its place.
  if (!c || size < 0) return false;
  c->trackbar.pageSize = size;
  Changed(dialog, c, kChangeTrackbar);
  return true;
}

bool SetTrackbarLineSize(DialogHandle dialog, int id, int size) {
  Control* c = FindTrackbar(dialog, id);
  if (!c || size < 0) return false;
  c->trackbar.lineSize = size;
  Changed(dialog, c, kChangeTrackbar);
  return true;
}

bool SetTrackbarTickFrequency(DialogHandle dialog, int id, int frequency) {
  Control* c = FindTrackbar(dialog, id);
  // A frequency of 0 makes the GTK view draw no ticks.
  if (!c || frequency < 0) return false;
  c->trackbar.tickFrequency = frequency;
  Changed(dialog, c, kChangeTrackbar);
  return true;
}

bool GetTrackbarState(DialogHandle dialog, int id, TrackbarState* out) {
  Control* c = FindTrackbar(dialog, id);
  // On failure *out is left as it was. On success the caller gets a copy that does not follow
  // later changes.
  if (!c || !out) return false;
  *out = c->trackbar;
  return true;
}

}  // namespace plat
