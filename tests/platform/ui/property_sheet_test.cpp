// Property sheets headless: lazy pages, the notification order of tab changes,
// OK, Apply and Cancel, and pages that refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/property_sheet.h"

using namespace plat;

namespace {

// Drives property sheets without a display and compares the exact order of the notifications their
// pages receive. Header makes a sheet of three pages whose procedures write a line to the Journal
// for each message of interest; a test presses a button or changes the tab, then calls Take to
// read and clear those lines. The two refuse fields let a test change a page's answer while the
// sheet is open. The procedures point back to the Journal, so it must stay in place for as long as
// its sheet lives.
struct Journal {
  std::vector<std::string> lines;
  intptr_t refuseKill = 0;   // answer to PSN_KILLACTIVE of page 0
  intptr_t refuseApply = 0;  // answer to PSN_APPLY of page 1

  DialogProc PageProc(int page) {
    return [this, page](DialogHandle d, uint32_t msg, WParam, LParam l) -> intptr_t {
      std::string p = std::to_string(page);
      if (msg == WM_INITDIALOG) lines.push_back(p + " init " + std::to_string(l));
      if (msg != WM_NOTIFY) return 0;
      const auto* n = reinterpret_cast<const PropertySheetNotify*>(l);
      // The sender named in the header is the page's own dialog, not the sheet.
      EXPECT_EQ(n->header.from, d);
      switch (n->header.code) {
        case PSN_SETACTIVE: lines.push_back(p + " setactive"); break;
        case PSN_KILLACTIVE:
          lines.push_back(p + " killactive");
          if (page == 0) SetDialogMessageResult(d, refuseKill);
          break;
        case PSN_APPLY:
          lines.push_back(p + " apply " + std::to_string(n->lParam));
          if (page == 1) SetDialogMessageResult(d, refuseApply);
          break;
        case PSN_RESET: lines.push_back(p + " reset"); break;
      }
      // This only says that the message was handled. The answer to a notification travels
      // separately, through SetDialogMessageResult.
      return 1;
    };
  }

  PropertySheetHeader Header() {
    PropertySheetHeader header;
    header.caption = "settings";
    for (int i = 0; i < 3; ++i) {
      DialogTemplate t;
      t.caption = "Page " + std::to_string(i);
      // The box toggles itself when clicked, which the headless driver relies on to change a page
      // without any code in its procedure.
      t.controls.push_back({10, ControlKind::kCheckBox, 0, 0, 10, 10, "x", kCtlAutoCheck});
      // The last value reaches the page as the lParam of WM_INITDIALOG, so page 2 writes "2 init
      // 102".
      header.pages.push_back({t, PageProc(i), 100 + i});
    }
    return header;
  }

  std::vector<std::string> Take() {
    std::vector<std::string> l;
    // Swapping with an empty list also clears the journal, so each comparison covers only what
    // happened since the last Take.
    l.swap(lines);
    return l;
  }
};

using Lines = std::vector<std::string>;

TEST(PropertySheetTest, PagesAreCreatedWhenFirstShownAndHearTheirNotifications) {
  Journal j;
  PropertySheetHandle s = CreatePropertySheetModel(j.Header());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(j.Take(), (Lines{"0 init 100", "0 setactive"}));
  EXPECT_EQ(GetPropertySheetPage(s, 2), nullptr);

  EXPECT_TRUE(SelectPropertySheetPage(s, 2));
  // The page being left is asked before the new one is created, so a refusal creates nothing.
  EXPECT_EQ(j.Take(), (Lines{"0 killactive", "2 init 102", "2 setactive"}));
  EXPECT_EQ(GetPageSheet(GetPropertySheetPage(s, 2)), s);
  EXPECT_TRUE(SelectPropertySheetPage(s, 0));
  // Page 2 was made earlier and page 0 at the start, so neither gets a second init.
  EXPECT_EQ(j.Take(), (Lines{"2 killactive", "0 setactive"}));

  // OK: the current page is left, then every created page (never page 1) applies.
  EXPECT_TRUE(PressPropertySheetOk(s));
  // The number after apply is the notification's lParam: 1 when OK is pressed, 0 for the Apply
  // button.
  EXPECT_EQ(j.Take(), (Lines{"0 killactive", "0 apply 1", "2 apply 1"}));
  EXPECT_TRUE(IsPropertySheetEnded(s));
  EXPECT_EQ(GetPropertySheetResult(s), 1);
  EXPECT_FALSE(SelectPropertySheetPage(s, 1));  // ended: no more input
  DestroyPropertySheetModel(s);
}

TEST(PropertySheetTest, APageMayRefuseToBeLeftOrToApply) {
  Journal j;
  PropertySheetHandle s = CreatePropertySheetModel(j.Header());
  j.Take();
  j.refuseKill = 1;
  EXPECT_FALSE(SelectPropertySheetPage(s, 1));
  EXPECT_FALSE(PressPropertySheetOk(s));
  // One line comes from the tab change and one from OK. A page that refuses to be left stops OK
  // before any page is asked to apply.
  EXPECT_EQ(j.Take(), (Lines{"0 killactive", "0 killactive"}));
  EXPECT_EQ(GetPropertySheetCurrentPage(s), 0);

  j.refuseKill = 0;
  j.refuseApply = PSNRET_INVALID;
  // Visiting page 1 creates it. Without this visit it would not be asked to apply and could not
  // refuse.
  SelectPropertySheetPage(s, 1);
  SelectPropertySheetPage(s, 0);
  j.Take();
  EXPECT_FALSE(PressPropertySheetOk(s));  // page 1 refuses and is shown
  // Page 0 has accepted by the time page 1 refuses. The sheet then moves to page 1 without asking
  // page 0 again.
  EXPECT_EQ(j.Take(), (Lines{"0 killactive", "0 apply 1", "1 apply 1", "1 setactive"}));
  EXPECT_EQ(GetPropertySheetCurrentPage(s), 1);
  EXPECT_FALSE(IsPropertySheetEnded(s));

  PressPropertySheetCancel(s);
  // Cancel asks no page for leave to close. Page 2 was not created, so it hears nothing.
  EXPECT_EQ(j.Take(), (Lines{"0 reset", "1 reset"}));
  EXPECT_EQ(GetPropertySheetResult(s), 0);
  DestroyPropertySheetModel(s);
}

TEST(PropertySheetTest, ApplyNeedsAChangeAndKeepsTheSheetOpen) {
  Journal j;
  PropertySheetHandle s = CreatePropertySheetModel(j.Header());
  j.Take();
  // Nothing has been marked as changed, so the press fails and no page hears of it.
  EXPECT_FALSE(PressPropertySheetApply(s));
  MarkPropertySheetChanged(GetPropertySheetPage(s, 0));
  EXPECT_TRUE(IsPropertySheetApplyEnabled(s));
  EXPECT_TRUE(PressPropertySheetApply(s));
  EXPECT_EQ(j.Take(), (Lines{"0 killactive", "0 apply 0"}));
  EXPECT_FALSE(IsPropertySheetApplyEnabled(s));
  EXPECT_FALSE(IsPropertySheetEnded(s));
  DestroyPropertySheetModel(s);

  PropertySheetHeader noApply = j.Header();
  noApply.applyButton = false;
  s = CreatePropertySheetModel(noApply);
  // Without an Apply button even a marked change does not make the press succeed.
  MarkPropertySheetChanged(GetPropertySheetPage(s, 0));
  EXPECT_FALSE(PressPropertySheetApply(s));
  DestroyPropertySheetModel(s);
}

TEST(PropertySheetTest, RunningHeadless) {
  Journal j;
  // A sheet without pages cannot run, and its -1 is distinct from the 0 of a cancelled one.
  EXPECT_EQ(RunPropertySheet(nullptr, PropertySheetHeader{}), -1);
  // No driver: cancelled.
  EXPECT_EQ(RunPropertySheet(nullptr, j.Header()), 0);
  EXPECT_EQ(j.Take(), (Lines{"0 init 100", "0 setactive", "0 reset"}));
  // A driver changes a page's control and presses OK.
  int checkedAtApply = -1;
  PropertySheetHeader header = j.Header();
  // Starting on page 1 creates it at once, so the driver finds its dialog without changing the
  // tab.
  header.startPage = 1;
  header.pages[1].proc = [&](DialogHandle d, uint32_t msg, WParam, LParam l) -> intptr_t {
    if (msg == WM_NOTIFY &&
        reinterpret_cast<const PropertySheetNotify*>(l)->header.code == PSN_APPLY) {
      checkedAtApply = IsDialogButtonChecked(d, 10);
    }
    // With no result set, the page lets itself be left and accepts the apply, so OK can end the
    // sheet with 1.
    return 0;
  };
  SetHeadlessSheetDriver([](PropertySheetHandle s) {
    EXPECT_TRUE(IsModalUiActive());
    ClickDialogButton(GetPropertySheetPage(s, 1), 10);
    PressPropertySheetOk(s);
  });
  EXPECT_EQ(RunPropertySheet(nullptr, header), 1);
  SetHeadlessSheetDriver(nullptr);
  EXPECT_EQ(checkedAtApply, BST_CHECKED);
}

}  // namespace
