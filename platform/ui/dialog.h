#pragma once
// Dialogs: a template (controls by id, kind, geometry in dialog units, text,
// style) and a dialog procedure driven by the classic dialog messages
// (WM_INITDIALOG, WM_COMMAND with notification codes, WM_HSCROLL for
// trackbars, WM_CLOSE). The model below holds every control's state and runs
// without a display; a GTK view shows it modally when a display exists.
//
// Everything here belongs to the window thread. Calls with an unknown handle
// or control id fail quietly (false, -1 or an empty text), never crash.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/message_box.h"  // IDOK, IDCANCEL
#include "platform/window/window.h"

namespace plat {

struct DialogObject;
using DialogHandle = DialogObject*;

// Answers non-zero when the message was handled. WM_INITDIALOG answers TRUE to
// let the default focus stand.
using DialogProc = std::function<intptr_t(DialogHandle, uint32_t message, WParam, LParam)>;

enum class ControlKind : uint8_t {
  kStatic,
  kEdit,
  kPushButton,
  kCheckBox,
  kRadioButton,
  kGroupBox,
  kComboBox,
  kListBox,
  kTrackbar,
};

// Control styles (bits of ControlTemplate::style).
constexpr uint32_t kCtlDefaultButton = 1u << 0;  // push button pressed by Enter
constexpr uint32_t kCtlAutoCheck = 1u << 1;      // check box / radio button toggles itself
constexpr uint32_t kCtlGroup = 1u << 2;          // starts a new radio-button group
constexpr uint32_t kCtlPassword = 1u << 3;       // edit hides what is typed
constexpr uint32_t kCtlDigitsOnly = 1u << 4;     // edit takes digits only
constexpr uint32_t kCtlReadOnly = 1u << 5;       // edit cannot be typed into
constexpr uint32_t kCtlMultiSelect = 1u << 6;    // list box with several selected rows
constexpr uint32_t kCtlSorted = 1u << 7;         // list or combo box kept in text order
constexpr uint32_t kCtlEditableCombo = 1u << 8;  // combo box with an edit field
constexpr uint32_t kCtlHScroll = 1u << 9;        // list box scrolls sideways
constexpr uint32_t kCtlAutoTicks = 1u << 10;     // trackbar shows a tick every tick step
constexpr uint32_t kCtlNoTicks = 1u << 11;       // trackbar shows no ticks
constexpr uint32_t kCtlDisabled = 1u << 12;      // starts disabled
constexpr uint32_t kCtlChecked = 1u << 13;       // check box / radio button starts checked
constexpr uint32_t kCtlCentred = 1u << 14;       // static text centred
constexpr uint32_t kCtlVertical = 1u << 15;      // vertical trackbar (reports WM_VSCROLL)

// Dialog styles (bits of DialogTemplate::style).
constexpr uint32_t kDlgCentred = 1u << 0;  // centred on the screen
constexpr uint32_t kDlgTopmost = 1u << 1;  // kept above other windows

constexpr int kStaticId = -1;  // controls nobody addresses

struct ControlTemplate {
  int id = kStaticId;
  ControlKind kind = ControlKind::kStatic;
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  std::string text;
  uint32_t style = 0;
};

struct DialogTemplate {
  std::string caption;
  int width = 0, height = 0;  // dialog units
  std::string fontName = "Arial";
  int fontSize = 8;
  uint32_t style = kDlgCentred;
  std::vector<ControlTemplate> controls;  // in tab order; group boxes first draw beneath
};

// Notification codes carried in the high word of WM_COMMAND's wParam.
constexpr uint16_t BN_CLICKED = 0, LBN_SELCHANGE = 1, LBN_DBLCLK = 2, CBN_SELCHANGE = 1,
                   CBN_DBLCLK = 2, CBN_EDITCHANGE = 5, CBN_SELENDOK = 9, EN_CHANGE = 0x0300;
// Trackbar codes in the low word of WM_HSCROLL / WM_VSCROLL; the high word holds
// the position, lParam the trackbar's control id.
constexpr uint16_t TB_LINEUP = 0, TB_LINEDOWN = 1, TB_PAGEUP = 2, TB_PAGEDOWN = 3,
                   TB_THUMBPOSITION = 4, TB_THUMBTRACK = 5, TB_TOP = 6, TB_BOTTOM = 7,
                   TB_ENDTRACK = 8;
constexpr int BST_UNCHECKED = 0, BST_CHECKED = 1;
constexpr int LB_ERR = -1, CB_ERR = -1;

inline WParam MakeWParam(uint16_t low, uint16_t high) {
  return static_cast<WParam>(low) | (static_cast<WParam>(high) << 16);
}

// Who owns a modal dialog, message box or chooser: a program window, another
// dialog, or nobody.
struct UiOwner {
  UiOwner() = default;
  UiOwner(std::nullptr_t) {}
  UiOwner(WindowHandle w) : window(w) {}
  UiOwner(DialogHandle d) : dialog(d) {}
  WindowHandle window = nullptr;
  DialogHandle dialog = nullptr;
};

// ---- The dialog itself ----

// Builds the model of a dialog and sends WM_INITDIALOG (lParam = initParam).
// Nothing is shown: RunModalDialog shows, tests drive the model directly.
DialogHandle CreateDialogModel(const DialogTemplate& tmpl, DialogProc proc, LParam initParam = 0,
                               DialogHandle parent = nullptr);
// Sends WM_DESTROY and frees the model.
void DestroyDialogModel(DialogHandle dialog);
bool IsDialog(DialogHandle dialog);

intptr_t SendDialogMessage(DialogHandle dialog, uint32_t message, WParam wParam, LParam lParam);
// Marks the dialog finished with the result that RunModalDialog answers.
bool EndDialog(DialogHandle dialog, intptr_t result);
bool IsDialogEnded(DialogHandle dialog);
intptr_t GetDialogResult(DialogHandle dialog);

// The answer of a notification beyond "handled" (property-sheet pages).
void SetDialogMessageResult(DialogHandle dialog, intptr_t value);
intptr_t GetDialogMessageResult(DialogHandle dialog);
void SetDialogUserData(DialogHandle dialog, intptr_t value);
intptr_t GetDialogUserData(DialogHandle dialog);
DialogHandle GetDialogParent(DialogHandle dialog);

std::string GetDialogCaption(DialogHandle dialog);
void SetDialogCaption(DialogHandle dialog, const std::string& caption);
// Centres the dialog on the screen, optionally above every other window.
void CentreDialogOnScreen(DialogHandle dialog, bool topmost);
uint32_t GetDialogStyle(DialogHandle dialog);

// ---- Controls by id ----

bool HasDialogItem(DialogHandle dialog, int id);
ControlKind GetDialogItemKind(DialogHandle dialog, int id);
// Edit, static, button and group texts; for a combo box the edit field's text,
// or the selected entry's text when it has no edit field.
std::string GetDialogItemText(DialogHandle dialog, int id);
bool SetDialogItemText(DialogHandle dialog, int id, const std::string& text);
bool EnableDialogItem(DialogHandle dialog, int id, bool enable);
bool IsDialogItemEnabled(DialogHandle dialog, int id);
bool CheckDialogButton(DialogHandle dialog, int id, int state);
int IsDialogButtonChecked(DialogHandle dialog, int id);  // BST_CHECKED or BST_UNCHECKED
// Checks one radio button of first..last and clears the others.
bool CheckRadioButton(DialogHandle dialog, int firstId, int lastId, int checkId);

// List boxes and combo boxes share these. Indices count from 0.
int AddListItem(DialogHandle dialog, int id, const std::string& text);  // index, or -1
int InsertListItem(DialogHandle dialog, int id, int index, const std::string& text);  // -1 appends
bool DeleteListItem(DialogHandle dialog, int id, int index);
bool ClearListItems(DialogHandle dialog, int id);
int GetListCount(DialogHandle dialog, int id);  // -1 for no such list
std::string GetListItemText(DialogHandle dialog, int id, int index);
bool SetListItemData(DialogHandle dialog, int id, int index, intptr_t data);
intptr_t GetListItemData(DialogHandle dialog, int id, int index);  // -1 when out of range
int FindListItemExact(DialogHandle dialog, int id, const std::string& text);  // case ignored
// Single selection: the selected row, or -1. On a multiple-selection list the
// first selected row.
int GetListSelection(DialogHandle dialog, int id);
// Selects exactly this row (-1 clears the selection).
bool SetListSelection(DialogHandle dialog, int id, int index);
bool SetListItemSelected(DialogHandle dialog, int id, int index, bool selected);
bool IsListItemSelected(DialogHandle dialog, int id, int index);
// Selected rows in ascending order, at most maxCount of them.
std::vector<int> GetListSelectedItems(DialogHandle dialog, int id, size_t maxCount = SIZE_MAX);
int GetListTopIndex(DialogHandle dialog, int id);
bool SetListTopIndex(DialogHandle dialog, int id, int index);
bool SetListHorizontalExtent(DialogHandle dialog, int id, int pixels);

struct TrackbarState {
  int minimum = 0, maximum = 100, position = 0;
  int pageSize = 10, lineSize = 1, tickFrequency = 1;
};
bool SetTrackbarRange(DialogHandle dialog, int id, int minimum, int maximum);
bool SetTrackbarPos(DialogHandle dialog, int id, int position);  // clamped to the range
int GetTrackbarPos(DialogHandle dialog, int id);
bool SetTrackbarPageSize(DialogHandle dialog, int id, int size);
bool SetTrackbarLineSize(DialogHandle dialog, int id, int size);
bool SetTrackbarTickFrequency(DialogHandle dialog, int id, int frequency);
bool GetTrackbarState(DialogHandle dialog, int id, TrackbarState* out);

// ---- What a person does ----
// The GTK view reports user actions through these, and tests call them to
// drive a dialog procedure headless. Each changes the control as the person
// would and sends the notification the dialog procedure expects. A disabled
// control takes no input (false).

// Push button: WM_COMMAND BN_CLICKED. An automatic check box toggles and an
// automatic radio button checks itself (clearing its group) first.
bool ClickDialogButton(DialogHandle dialog, int id);
// Edit: the new text (a digits-only edit keeps the digits), then EN_CHANGE.
// Combo box with an edit field: CBN_EDITCHANGE.
bool TypeDialogItemText(DialogHandle dialog, int id, const std::string& text);
// Combo box: CBN_SELCHANGE then CBN_SELENDOK. List box: LBN_SELCHANGE.
bool ChooseListItem(DialogHandle dialog, int id, int index);
// Multiple-selection list box: exactly these rows selected, then LBN_SELCHANGE.
bool SelectListItems(DialogHandle dialog, int id, const std::vector<int>& rows);
bool DoubleClickListItem(DialogHandle dialog, int id, int index);
// Trackbar dragged to a position: WM_HSCROLL TB_THUMBTRACK, TB_THUMBPOSITION, TB_ENDTRACK.
bool DragTrackbar(DialogHandle dialog, int id, int position);
// Trackbar keys: TB_LINEUP/DOWN move by the line size, TB_PAGEUP/DOWN by the
// page size, TB_TOP/BOTTOM to the ends; then TB_ENDTRACK.
bool StepTrackbar(DialogHandle dialog, int id, uint16_t code);
// Enter presses the default push button (IDOK when there is none); Esc and the
// close box ask for IDCANCEL, as a dialog does by default.
bool PressDialogEnter(DialogHandle dialog);
bool PressDialogEscape(DialogHandle dialog);
// WM_CLOSE; when the procedure leaves it unhandled, WM_COMMAND IDCANCEL.
bool CloseDialog(DialogHandle dialog);

// ---- Showing ----

// Shows the dialog modally (GTK) and answers EndDialog's result. Without a
// display the headless driver (tests) acts on it; with no driver, or when the
// driver leaves it open, it is closed as by the close box, and 0 is answered if
// that does not end it either.
intptr_t RunModalDialog(UiOwner owner, const DialogTemplate& tmpl, DialogProc proc,
                        LParam initParam = 0);

// While a modal dialog, message box or chooser of this layer is up,
// IsModalUiActive() (platform/window/window.h) is true: the saver's focus-loss
// close rule does not fire for them.

// True when dialogs can be shown: an X or Wayland display is named, the
// program's windows are not offscreen, no headless test hook is installed, and
// GTK starts on it.
bool HasDisplay();

// Tests: acts on every dialog that RunModalDialog shows headless (after
// WM_INITDIALOG). Installing a driver forces the headless path even where a
// display exists; nullptr removes it.
using HeadlessDialogDriver = std::function<void(DialogHandle)>;
void SetHeadlessDialogDriver(HeadlessDialogDriver driver);

}  // namespace plat
