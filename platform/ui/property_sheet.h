#pragma once
// Property sheets: pages (each a dialog template with its procedure) under
// tabs, with OK, Cancel and optionally Apply. Pages hear the sheet through
// WM_NOTIFY with a PropertySheetNotify in lParam:
//   PSN_SETACTIVE  the page is shown;
//   PSN_KILLACTIVE the page is left or OK/Apply is pressed; a page that sets
//                  the message result (SetDialogMessageResult) to TRUE stays;
//   PSN_APPLY      OK (lParam TRUE) or Apply (FALSE), to every page created;
//                  PSNRET_INVALID keeps the sheet open;
//   PSN_RESET      Cancel or the close box, to every page created.
// A page is created (WM_INITDIALOG with the page's param) when first shown.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace plat {

constexpr uint32_t WM_NOTIFY = 0x004E;
constexpr uint32_t PSN_SETACTIVE = 0u - 200u, PSN_KILLACTIVE = 0u - 201u, PSN_APPLY = 0u - 202u,
                   PSN_RESET = 0u - 203u;
constexpr intptr_t PSNRET_NOERROR = 0, PSNRET_INVALID = 1, PSNRET_INVALID_NOCHANGEPAGE = 2;

struct NotifyHeader {
  DialogHandle from = nullptr;
  intptr_t idFrom = 0;
  uint32_t code = 0;
};
struct PropertySheetNotify {
  NotifyHeader header;
  LParam lParam = 0;
};

struct PropertySheetPage {
  DialogTemplate dialog;  // its caption is the tab's text
  DialogProc proc;
  LParam param = 0;
};

struct PropertySheetHeader {
  std::string caption;
  bool applyButton = true;  // false: no Apply button
  int startPage = 0;
  std::vector<PropertySheetPage> pages;
};

struct PropertySheetObject;
using PropertySheetHandle = PropertySheetObject*;

// Shows the sheet modally; answers 1 after OK, 0 after Cancel, -1 when there
// is no page. Headless, the sheet driver (tests) acts on it; without one it
// is cancelled.
intptr_t RunPropertySheet(UiOwner owner, const PropertySheetHeader& header);

// The model, for the view and for tests. Creating it creates and activates
// the start page.
PropertySheetHandle CreatePropertySheetModel(const PropertySheetHeader& header);
void DestroyPropertySheetModel(PropertySheetHandle sheet);
int GetPropertySheetPageCount(PropertySheetHandle sheet);
// The page's dialog, or null while the page was never shown.
DialogHandle GetPropertySheetPage(PropertySheetHandle sheet, int index);
int GetPropertySheetCurrentPage(PropertySheetHandle sheet);
// The sheet that holds a page, or null.
PropertySheetHandle GetPageSheet(DialogHandle page);
// A page reports unsaved changes: the Apply button becomes usable.
void MarkPropertySheetChanged(DialogHandle page);
bool IsPropertySheetApplyEnabled(PropertySheetHandle sheet);
bool IsPropertySheetEnded(PropertySheetHandle sheet);
intptr_t GetPropertySheetResult(PropertySheetHandle sheet);

// What a person does: change tabs (false when the current page refuses to be
// left), press OK (false when a page keeps the sheet open), Apply, Cancel.
bool SelectPropertySheetPage(PropertySheetHandle sheet, int index);
bool PressPropertySheetOk(PropertySheetHandle sheet);
bool PressPropertySheetApply(PropertySheetHandle sheet);
void PressPropertySheetCancel(PropertySheetHandle sheet);

// Tests: acts on every sheet that RunPropertySheet shows headless. Installing
// one forces the headless path; nullptr removes it.
using HeadlessSheetDriver = std::function<void(PropertySheetHandle)>;
void SetHeadlessSheetDriver(HeadlessSheetDriver driver);

}  // namespace plat
