// What a person does to a dialog: each action changes the control the way the
// person would and then tells the dialog procedure, as a dialog box does.
#include <algorithm>
#include <cctype>

#include "platform/ui/ui_local.h"

namespace plat {
namespace {

// Gives null for an unknown id, for kStaticId, for a disabled control and for a dialog that is
// gone or has ended, so the actions below need just one test. The pointer goes into the dialog's
// own control list.
Control* EnabledControl(DialogHandle dialog, int id) {
  Control* c = FindControl(dialog, id);
  return c && c->enabled && !IsDialogEnded(dialog) ? c : nullptr;
}

// The radio group of a button: from the nearest kCtlGroup at or before it to
// the next group start.
void CheckInGroup(DialogHandle dialog, size_t index) {
  std::vector<Control>& cs = dialog->controls;
  size_t first = index;
  // Radios at 3, 4 and 5 with kCtlGroup on 3 and 6: from index 5 the walk goes back to 3 and stops
  // on its flag. The loop below then clears 3 and 4, checks 5 and breaks at 6.
  while (first > 0 && !(cs[first].tmpl.style & kCtlGroup) &&
         cs[first - 1].tmpl.kind == ControlKind::kRadioButton) {
    --first;
  }
  for (size_t i = first; i < cs.size(); ++i) {
    if (i > first && (cs[i].tmpl.style & kCtlGroup)) break;
    if (cs[i].tmpl.kind != ControlKind::kRadioButton) break;
    // CheckDialogButton works by id and cannot find kStaticId, so a radio button that has it is
    // passed over without ending the group.
    if (cs[i].tmpl.id != kStaticId) {
      CheckDialogButton(dialog, cs[i].tmpl.id, i == index ? BST_CHECKED : BST_UNCHECKED);
    }
  }
}

// The position travels as 16 bits, so -1 arrives as 65535. The last argument is the control's id,
// not a window handle.
void SendScroll(DialogHandle dialog, const Control& c, uint16_t code, int position) {
  uint32_t message = (c.tmpl.style & kCtlVertical) ? WM_VSCROLL : WM_HSCROLL;
  SendDialogMessage(dialog, message, MakeWParam(code, static_cast<uint16_t>(position)),
                    c.tmpl.id);
}

}  // namespace

// The check state changes before BN_CLICKED goes out, so the procedure already reads the new
// state. The control pointer is not used after that call, because the procedure may destroy the
// dialog.
bool ClickDialogButton(DialogHandle dialog, int id) {
  Control* c = EnabledControl(dialog, id);
  if (!c) return false;
  switch (c->tmpl.kind) {
    case ControlKind::kPushButton:
      break;
    case ControlKind::kCheckBox:
      // Without kCtlAutoCheck the state is left for the procedure to change; it still gets
      // BN_CLICKED.
      if (c->tmpl.style & kCtlAutoCheck) {
        CheckDialogButton(dialog, id, c->checked ? BST_UNCHECKED : BST_CHECKED);
      }
      break;
    case ControlKind::kRadioButton:
      if (c->tmpl.style & kCtlAutoCheck) {
        CheckInGroup(dialog, static_cast<size_t>(c - dialog->controls.data()));
      }
      break;
    default:
      return false;
  }
  NotifyCommand(dialog, id, BN_CLICKED);
  return true;
}

bool TypeDialogItemText(DialogHandle dialog, int id, const std::string& text) {
  Control* c = EnabledControl(dialog, id);
  if (!c) return false;
  if (c->tmpl.kind == ControlKind::kEdit) {
    if (c->tmpl.style & kCtlReadOnly) return false;
    std::string t = text;
    // Digits are kept in their order: "a1b2" becomes "12". Text without digits empties the field
    // and still sends EN_CHANGE.
    if (c->tmpl.style & kCtlDigitsOnly) {
      t.erase(std::remove_if(t.begin(), t.end(),
                             [](char ch) { return !std::isdigit(static_cast<unsigned char>(ch)); }),
              t.end());
    }
    SetDialogItemText(dialog, id, t);
    NotifyCommand(dialog, id, EN_CHANGE);
    return true;
  }
  if (c->tmpl.kind == ControlKind::kComboBox && (c->tmpl.style & kCtlEditableCombo)) {
    SetDialogItemText(dialog, id, text);
    NotifyCommand(dialog, id, CBN_EDITCHANGE);
    return true;
  }
  return false;
}

bool ChooseListItem(DialogHandle dialog, int id, int index) {
  Control* c = EnabledControl(dialog, id);
  // GetListCount gives -1 for a control that is not a list, so the upper bound test also turns
  // away wrong kinds.
  if (!c || index < 0 || index >= GetListCount(dialog, id)) return false;
  if (c->tmpl.kind == ControlKind::kComboBox) {
    SetListSelection(dialog, id, index);
    // The handler may end or destroy the dialog here. The next notification goes by handle and id,
    // and SendDialogMessage drops it if the dialog is gone.
    NotifyCommand(dialog, id, CBN_SELCHANGE);
    NotifyCommand(dialog, id, CBN_SELENDOK);
    return true;
  }
  if (c->tmpl.kind == ControlKind::kListBox) {
    SetListSelection(dialog, id, index);
    NotifyCommand(dialog, id, LBN_SELCHANGE);
    return true;
  }
  return false;
}

bool SelectListItems(DialogHandle dialog, int id, const std::vector<int>& rows) {
  Control* c = EnabledControl(dialog, id);
  if (!c || c->tmpl.kind != ControlKind::kListBox) return false;
  int count = static_cast<int>(c->items.size());
  // Rows are checked before anything changes, so a refused call leaves the old selection whole. An
  // empty list of rows is accepted and clears the selection.
  for (int r : rows) {
    if (r < 0 || r >= count) return false;
  }
  if (!(c->tmpl.style & kCtlMultiSelect) && rows.size() > 1) return false;
  // In a multiple selection list SetListItemSelected only adds rows, so the old ones must go
  // first: with row 0 selected, {1, 3} would otherwise give 0, 1 and 3. One LBN_SELCHANGE covers
  // the whole change.
  SetListSelection(dialog, id, -1);
  for (int r : rows) SetListItemSelected(dialog, id, r, true);
  NotifyCommand(dialog, id, LBN_SELCHANGE);
  return true;
}

bool DoubleClickListItem(DialogHandle dialog, int id, int index) {
  Control* c = EnabledControl(dialog, id);
  if (!c || c->tmpl.kind != ControlKind::kListBox) return false;
  // The row is selected first, so the procedure gets LBN_SELCHANGE before LBN_DBLCLK. A bad index
  // fails here and sends neither.
  if (!SelectListItems(dialog, id, {index})) return false;
  NotifyCommand(dialog, id, LBN_DBLCLK);
  return true;
}

bool DragTrackbar(DialogHandle dialog, int id, int position) {
  Control* c = EnabledControl(dialog, id);
  if (!c || c->tmpl.kind != ControlKind::kTrackbar) return false;
  SetTrackbarPos(dialog, id, position);
  c = FindControl(dialog, id);
  if (!c) return false;
  // This is the clamped position: asking for 150 in a range of 0 to 100 reports 100. The first two
  // messages carry it, while the last reads the model again in case a handler moved the slider.
  int pos = c->trackbar.position;
  SendScroll(dialog, *c, TB_THUMBTRACK, pos);
  // Each message may destroy the dialog, so the control is looked up again after it. The result is
  // true because the drag has already been reported.
  if ((c = FindControl(dialog, id)) == nullptr) return true;
  SendScroll(dialog, *c, TB_THUMBPOSITION, pos);
  if ((c = FindControl(dialog, id)) == nullptr) return true;
  SendScroll(dialog, *c, TB_ENDTRACK, c->trackbar.position);
  return true;
}

bool StepTrackbar(DialogHandle dialog, int id, uint16_t code) {
  Control* c = EnabledControl(dialog, id);
  if (!c || c->tmpl.kind != ControlKind::kTrackbar) return false;
  const TrackbarState& t = c->trackbar;
  int pos = t.position;
  switch (code) {
    case TB_LINEUP: pos -= t.lineSize; break;
    case TB_LINEDOWN: pos += t.lineSize; break;
    case TB_PAGEUP: pos -= t.pageSize; break;
    case TB_PAGEDOWN: pos += t.pageSize; break;
    case TB_TOP: pos = t.minimum; break;
    case TB_BOTTOM: pos = t.maximum; break;
    default: return false;
  }
  // The sum may leave the range and is clamped here: 95 plus a page of 10 with a maximum of 100
  // stops at 100, and that is the position sent.
  SetTrackbarPos(dialog, id, pos);
  if ((c = FindControl(dialog, id)) == nullptr) return false;
  SendScroll(dialog, *c, code, c->trackbar.position);
  if ((c = FindControl(dialog, id)) == nullptr) return true;
  SendScroll(dialog, *c, TB_ENDTRACK, c->trackbar.position);
  return true;
}

bool PressDialogEnter(DialogHandle dialog) {
  if (!IsDialog(dialog) || dialog->ended) return false;
  for (const Control& c : dialog->controls) {
    if (c.tmpl.kind == ControlKind::kPushButton && (c.tmpl.style & kCtlDefaultButton)) {
      // A disabled default button makes Enter fail; the search does not go on to IDOK. Returning
      // at once also matters because the click may destroy the list being walked.
      return ClickDialogButton(dialog, c.tmpl.id);
    }
  }
  if (HasDialogItem(dialog, IDOK)) return ClickDialogButton(dialog, IDOK);
  NotifyCommand(dialog, IDOK, BN_CLICKED);
  return true;
}

bool PressDialogEscape(DialogHandle dialog) {
  if (!IsDialog(dialog) || dialog->ended) return false;
  // Esc asks for Cancel even when no Cancel button exists, but not past a
  // disabled one.
  if (HasDialogItem(dialog, IDCANCEL)) return ClickDialogButton(dialog, IDCANCEL);
  NotifyCommand(dialog, IDCANCEL, BN_CLICKED);
  return true;
}

bool CloseDialog(DialogHandle dialog) {
  if (!IsDialog(dialog) || dialog->ended) return false;
  // A zero reply means the procedure did not handle WM_CLOSE, so it gets a Cancel command, even
  // where the Cancel button is disabled. The handle is tested again because the procedure may have
  // destroyed the dialog. True does not mean that the dialog has ended.
  if (SendDialogMessage(dialog, WM_CLOSE, 0, 0) == 0 && IsDialog(dialog) && !dialog->ended) {
    NotifyCommand(dialog, IDCANCEL, BN_CLICKED);
  }
  return true;
}

}  // namespace plat
