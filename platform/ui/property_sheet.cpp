// The property sheet model: pages created when first shown, tab changes that
// a page may refuse, OK / Apply / Cancel with the page notifications.
#include <memory>

#include "platform/ui/ui_local.h"

namespace plat {

namespace {

// Keeps a sheet as plain state (current page, apply flag, ended flag, result) that the select, OK,
// Apply and Cancel calls move on. They speak to the pages through Notify, and a page that refuses
// to be left or to apply keeps the sheet open. RunPropertySheet makes the model, hands it to the
// view or the test driver, cancels it if still open and reads the result before destroying it.
// Sheet handles are checked against the live set, so a freed one gets a default answer.
HeadlessSheetDriver gSheetDriver;

LiveHandles<PropertySheetObject>& LiveSheets() {
  static LiveHandles<PropertySheetObject> live;
  return live;
}

bool IsSheet(PropertySheetHandle sheet) { return LiveSheets().Has(sheet); }

// Sends one notification and answers the page's message result.
intptr_t Notify(PropertySheetHandle sheet, int index, uint32_t code, LParam lParam = 0) {
  DialogHandle page = sheet->pages[index];
  // A page not created yet answers 0, which the callers read as no objection.
  if (!IsDialog(page)) return 0;
  // Clears the last answer: a page that refused PSN_KILLACTIVE with 1 and later ignores PSN_APPLY
  // would otherwise seem to answer PSNRET_INVALID, which is also 1.
  SetDialogMessageResult(page, 0);
  PropertySheetNotify n;
  n.header.from = page;
  n.header.idFrom = 0;
  n.header.code = code;
  n.lParam = lParam;
  SendDialogMessage(page, WM_NOTIFY, 0, reinterpret_cast<LParam>(&n));
  return GetDialogMessageResult(page);
}

void CreatePage(PropertySheetHandle sheet, int index) {
  if (sheet->pages[index]) return;
  const PropertySheetPage& p = sheet->header.pages[index];
  DialogHandle page = NewDialogObject(p.dialog, p.proc, nullptr);
  // The sheet is linked and the page stored before WM_INITDIALOG, so the procedure can already use
  // GetPageSheet and MarkPropertySheetChanged while it sets itself up.
  page->sheet = sheet;
  sheet->pages[index] = page;
  SendDialogMessage(page, WM_INITDIALOG, 0, p.param);
}

void End(PropertySheetHandle sheet, intptr_t result) {
  sheet->ended = true;
  sheet->result = result;
}

bool ApplyAll(PropertySheetHandle sheet, bool closing) {
  if (Notify(sheet, sheet->current, PSN_KILLACTIVE) != 0) return false;
  // Pages apply in index order and the first refusal stops the round; created pages before it have
  // been told to apply by then.
  for (size_t i = 0; i < sheet->pages.size(); ++i) {
    if (!sheet->pages[i]) continue;
    intptr_t r = Notify(sheet, static_cast<int>(i), PSN_APPLY, closing ? 1 : 0);
    if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
      // With page 2 current and page 0 answering PSNRET_INVALID, current becomes 0;
      // PSNRET_INVALID_NOCHANGEPAGE would leave page 2 up. The switch sends no PSN_KILLACTIVE,
      // since page 2 already agreed to be left above.
      if (r == PSNRET_INVALID_NOCHANGEPAGE || static_cast<int>(i) == sheet->current) return false;
      // PSNRET_INVALID shows the page that refused.
      sheet->current = static_cast<int>(i);
      Notify(sheet, sheet->current, PSN_SETACTIVE);
      return false;
    }
  }
  sheet->applyEnabled = false;
  return true;
}

}  // namespace

PropertySheetHandle CreatePropertySheetModel(const PropertySheetHeader& header) {
  if (header.pages.empty()) return nullptr;
  auto* sheet = new PropertySheetObject;
  sheet->header = header;
  sheet->pages.assign(header.pages.size(), nullptr);
  // Registered before the first page is created, because GetPageSheet answers null for a sheet
  // outside the live set.
  LiveSheets().Add(sheet);
  int start = header.startPage;
  if (start < 0 || start >= static_cast<int>(header.pages.size())) start = 0;
  sheet->current = start;
  CreatePage(sheet, start);
  Notify(sheet, start, PSN_SETACTIVE);
  return sheet;
}

void DestroyPropertySheetModel(PropertySheetHandle sheet) {
  if (!IsSheet(sheet)) return;
  for (DialogHandle page : sheet->pages) {
    if (page) DestroyDialogModel(page);
  }
  LiveSheets().Remove(sheet);
  delete sheet;
}

int GetPropertySheetPageCount(PropertySheetHandle sheet) {
  return IsSheet(sheet) ? static_cast<int>(sheet->pages.size()) : 0;
}

DialogHandle GetPropertySheetPage(PropertySheetHandle sheet, int index) {
  if (!IsSheet(sheet) || index < 0 || index >= static_cast<int>(sheet->pages.size())) return nullptr;
  return sheet->pages[index];
}

int GetPropertySheetCurrentPage(PropertySheetHandle sheet) {
  return IsSheet(sheet) ? sheet->current : -1;
}

PropertySheetHandle GetPageSheet(DialogHandle page) {
  return IsDialog(page) && IsSheet(page->sheet) ? page->sheet : nullptr;
}

void MarkPropertySheetChanged(DialogHandle page) {
  PropertySheetHandle sheet = GetPageSheet(page);
  if (sheet) sheet->applyEnabled = true;
}

bool IsPropertySheetApplyEnabled(PropertySheetHandle sheet) {
  return IsSheet(sheet) && sheet->header.applyButton && sheet->applyEnabled;
}

bool IsPropertySheetEnded(PropertySheetHandle sheet) { return IsSheet(sheet) && sheet->ended; }
intptr_t GetPropertySheetResult(PropertySheetHandle sheet) {
  return IsSheet(sheet) ? sheet->result : 0;
}

bool SelectPropertySheetPage(PropertySheetHandle sheet, int index) {
  if (!IsSheet(sheet) || sheet->ended) return false;
  if (index < 0 || index >= static_cast<int>(sheet->pages.size())) return false;
  // Choosing the tab already shown succeeds without a notification, so the page has no say in it.
  if (index == sheet->current) return true;
  if (Notify(sheet, sheet->current, PSN_KILLACTIVE) != 0) return false;
  sheet->current = index;
  CreatePage(sheet, index);
  Notify(sheet, index, PSN_SETACTIVE);
  return true;
}

bool PressPropertySheetOk(PropertySheetHandle sheet) {
  if (!IsSheet(sheet) || sheet->ended) return false;
  if (!ApplyAll(sheet, true)) return false;
  End(sheet, 1);
  return true;
}

bool PressPropertySheetApply(PropertySheetHandle sheet) {
  if (!IsSheet(sheet) || sheet->ended || !IsPropertySheetApplyEnabled(sheet)) return false;
  return ApplyAll(sheet, false);
}

void PressPropertySheetCancel(PropertySheetHandle sheet) {
  if (!IsSheet(sheet) || sheet->ended) return;
  for (size_t i = 0; i < sheet->pages.size(); ++i) {
    // The answer to PSN_RESET is dropped: a page cannot hold up Cancel.
    if (sheet->pages[i]) Notify(sheet, static_cast<int>(i), PSN_RESET);
  }
  End(sheet, 0);
}

void SetHeadlessSheetDriver(HeadlessSheetDriver driver) {
  // Must come before the move, which may leave driver empty.
  SetHeadlessHookInstalled(kHookSheet, driver != nullptr);
  gSheetDriver = std::move(driver);
}

intptr_t RunPropertySheet(UiOwner owner, const PropertySheetHeader& header) {
  if (header.pages.empty()) return -1;
  ModalUiScope modal;
  bool shown = HasDisplay();
  PropertySheetHandle sheet = CreatePropertySheetModel(header);
  if (shown) {
    GtkRunPropertySheet(owner, sheet);
  } else if (gSheetDriver) {
    // Runs a copy, so the driver may replace or remove itself through SetHeadlessSheetDriver while
    // it is running.
    HeadlessSheetDriver driver = gSheetDriver;
    driver(sheet);
  }
  // Covers a view that returned with the sheet still open and a headless run without a driver;
  // both end with 0. The driver must not destroy the sheet, which is still read here.
  if (!sheet->ended) PressPropertySheetCancel(sheet);
  intptr_t result = sheet->result;
  DestroyPropertySheetModel(sheet);
  return result;
}

}  // namespace plat
