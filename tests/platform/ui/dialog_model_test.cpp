// The dialog model driven headless: controls, the messages a dialog procedure
// hears for each thing a person does, and modal runs through the driver hook.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "platform/ui/dialog.h"

using namespace plat;

namespace {

// Builds one template with many kinds of control, turns it into a dialog whose procedure records
// what it hears, and checks both the model's getters and the recorded messages. Creating a dialog
// sends WM_INITDIALOG at once, so a test calls Take to empty the record before it checks later
// actions. The fixture's tests call the model directly. The modal tests go through RunModalDialog,
// which hands the open dialog to the installed driver and returns the value given to EndDialog.
enum Ids {
  // Ids count up from kEdit = 100, so kRadioA and kRadioB are neighbours. CheckRadioButton takes
  // them below as the ends of an id range, which a reordering here would change.
  kOk = IDOK, kCancel = IDCANCEL, kEdit = 100, kDigits, kCheck, kManualCheck, kRadioA, kRadioB,
  kRadioC, kCombo, kSortedCombo, kList, kMultiList, kTrack, kPush, kDisabledPush, kLabel,
};

DialogTemplate SampleTemplate() {
  DialogTemplate t;
  t.caption = "Sample";
  t.width = 200;
  t.height = 150;
  // Each control gets the same 10 by 10 rectangle at the origin, since no test in this file
  // depends on layout.
  auto add = [&](int id, ControlKind kind, const char* text, uint32_t style = 0) {
    t.controls.push_back({id, kind, 0, 0, 10, 10, text, style});
  };
  add(kStaticId, ControlKind::kGroupBox, "Group");
  add(kLabel, ControlKind::kStatic, "Label");
  add(kEdit, ControlKind::kEdit, "start");
  add(kDigits, ControlKind::kEdit, "", kCtlDigitsOnly);
  add(kCheck, ControlKind::kCheckBox, "Auto", kCtlAutoCheck | kCtlChecked);
  add(kManualCheck, ControlKind::kCheckBox, "Manual");
  // kCtlGroup opens a new radio group that runs until the next control with that flag. A and B
  // therefore form one group and C stands alone, so the order of these calls matters.
  add(kRadioA, ControlKind::kRadioButton, "A", kCtlAutoCheck | kCtlGroup | kCtlChecked);
  add(kRadioB, ControlKind::kRadioButton, "B", kCtlAutoCheck);
  add(kRadioC, ControlKind::kRadioButton, "C", kCtlAutoCheck | kCtlGroup);
  add(kCombo, ControlKind::kComboBox, "");
  add(kSortedCombo, ControlKind::kComboBox, "", kCtlSorted);
  add(kList, ControlKind::kListBox, "");
  add(kMultiList, ControlKind::kListBox, "", kCtlMultiSelect);
  add(kTrack, ControlKind::kTrackbar, "", kCtlAutoTicks);
  add(kPush, ControlKind::kPushButton, "Push");
  add(kDisabledPush, ControlKind::kPushButton, "Off", kCtlDisabled);
  add(kOk, ControlKind::kPushButton, "OK", kCtlDefaultButton);
  add(kCancel, ControlKind::kPushButton, "Cancel");
  return t;
}

using Heard = std::tuple<uint32_t, int, int, intptr_t>;  // message, low, high, lParam

// The procedure captures this, so a Recorder must outlive the dialogs that use its procedure.
// WM_DESTROY is not recorded, which keeps teardown out of the expected lists.
struct Recorder {
  std::vector<Heard> heard;
  bool endOnCommand = false;
  DialogProc Proc() {
    return [this](DialogHandle d, uint32_t msg, WParam w, LParam l) -> intptr_t {
      if (msg == WM_DESTROY) return 0;
      // The halves of wParam depend on the message: WM_COMMAND has the control id low and the
      // notification code high, while WM_HSCROLL has the scroll code low and the position high.
      heard.emplace_back(msg, LowWord(w), HighWord(w), l);
      if (msg == WM_COMMAND && endOnCommand && (LowWord(w) == IDOK || LowWord(w) == IDCANCEL)) {
        // Different results for OK (10) and Cancel (20) let a caller tell which command ended the
        // run.
        EndDialog(d, LowWord(w) == IDOK ? 10 : 20);
        return 1;
      }
      return msg == WM_INITDIALOG ? 1 : 0;
    };
  }
};

class DialogModelTest : public ::testing::Test {
 protected:
  // 77 is the creation parameter, and it must come back as the lParam of WM_INITDIALOG.
  void SetUp() override { d = CreateDialogModel(SampleTemplate(), rec.Proc(), 77); }
  void TearDown() override { DestroyDialogModel(d); }
  // Swapping with an empty vector returns the messages so far and clears the record, so each check
  // sees only what came after the previous Take.
  std::vector<Heard> Take() {
    std::vector<Heard> h;
    h.swap(rec.heard);
    return h;
  }
  Recorder rec;
  DialogHandle d = nullptr;
};

TEST_F(DialogModelTest, InitialStateComesFromTheTemplate) {
  ASSERT_EQ(Take(), (std::vector<Heard>{{WM_INITDIALOG, 0, 0, 77}}));
  EXPECT_EQ(GetDialogCaption(d), "Sample");
  EXPECT_EQ(GetDialogItemText(d, kEdit), "start");
  EXPECT_EQ(IsDialogButtonChecked(d, kCheck), BST_CHECKED);
  EXPECT_EQ(IsDialogButtonChecked(d, kManualCheck), BST_UNCHECKED);
  EXPECT_EQ(IsDialogButtonChecked(d, kRadioA), BST_CHECKED);
  EXPECT_TRUE(IsDialogItemEnabled(d, kPush));
  EXPECT_FALSE(IsDialogItemEnabled(d, kDisabledPush));
  // The group box is in the template under kStaticId, yet that id can't be used to look up an
  // item.
  EXPECT_FALSE(HasDialogItem(d, kStaticId));
  EXPECT_EQ(GetListCount(d, kList), 0);
  // An empty list counts 0, whereas a control that is no list gives -1.
  EXPECT_EQ(GetListCount(d, kEdit), -1);
}

TEST_F(DialogModelTest, EachUserActionSendsItsNotification) {
  AddListItem(d, kCombo, "one");
  AddListItem(d, kCombo, "two");
  AddListItem(d, kList, "row");
  SetTrackbarRange(d, kTrack, 0, 200);
  // Drops WM_INITDIALOG and anything heard during the setup above, so the first case starts with
  // an empty record.
  Take();
  // act returns true when the action went as the case expects. Cases that must be refused negate
  // the call, so the loop can demand true throughout.
  struct Case {
    const char* what;
    std::function<bool()> act;
    std::vector<Heard> expected;
  };
  const Case cases[] = {
      {"push", [&] { return ClickDialogButton(d, kPush); }, {{WM_COMMAND, kPush, BN_CLICKED, 0}}},
      {"check", [&] { return ClickDialogButton(d, kCheck); }, {{WM_COMMAND, kCheck, BN_CLICKED, 0}}},
      {"type", [&] { return TypeDialogItemText(d, kEdit, "x"); },
       {{WM_COMMAND, kEdit, EN_CHANGE, 0}}},
      {"combo", [&] { return ChooseListItem(d, kCombo, 1); },
       {{WM_COMMAND, kCombo, CBN_SELCHANGE, 0}, {WM_COMMAND, kCombo, CBN_SELENDOK, 0}}},
      {"list", [&] { return ChooseListItem(d, kList, 0); },
       {{WM_COMMAND, kList, LBN_SELCHANGE, 0}}},
      {"double click", [&] { return DoubleClickListItem(d, kList, 0); },
       {{WM_COMMAND, kList, LBN_SELCHANGE, 0}, {WM_COMMAND, kList, LBN_DBLCLK, 0}}},
      {"drag", [&] { return DragTrackbar(d, kTrack, 300); },
       {{WM_HSCROLL, TB_THUMBTRACK, 200, kTrack},
        {WM_HSCROLL, TB_THUMBPOSITION, 200, kTrack},
        {WM_HSCROLL, TB_ENDTRACK, 200, kTrack}}},
      {"enter", [&] { return PressDialogEnter(d); }, {{WM_COMMAND, kOk, BN_CLICKED, 0}}},
      {"escape", [&] { return PressDialogEscape(d); }, {{WM_COMMAND, kCancel, BN_CLICKED, 0}}},
      {"close box", [&] { return CloseDialog(d); },
       {{WM_CLOSE, 0, 0, 0}, {WM_COMMAND, kCancel, BN_CLICKED, 0}}},
      {"disabled", [&] { return !ClickDialogButton(d, kDisabledPush); }, {}},
      {"unknown id", [&] { return !ClickDialogButton(d, 999); }, {}},
      {"label is no button", [&] { return !ClickDialogButton(d, kLabel); }, {}},
  };
  // The cases share one dialog and run in order. Enter, Escape and the close box don't end it,
  // because endOnCommand is false and the recorder then only listens.
  for (const Case& c : cases) {
    EXPECT_TRUE(c.act()) << c.what;
    EXPECT_EQ(Take(), c.expected) << c.what;
  }
  EXPECT_EQ(GetDialogItemText(d, kCombo), "two");
  // The drag asked for 300 in a range of 0 to 200, so both the messages and the stored position
  // say 200.
  EXPECT_EQ(GetTrackbarPos(d, kTrack), 200);
  // The box began checked by its template, and the single click above toggled it off.
  EXPECT_EQ(IsDialogButtonChecked(d, kCheck), BST_UNCHECKED);
}

TEST_F(DialogModelTest, ButtonsAndEditsBehaveAsAPersonSeesThem) {
  // Only automatic boxes toggle themselves.
  ClickDialogButton(d, kManualCheck);
  EXPECT_EQ(IsDialogButtonChecked(d, kManualCheck), BST_UNCHECKED);
  // Radio buttons clear the others of their group only.
  ClickDialogButton(d, kRadioC);
  // C is in a group of its own, so clicking it leaves A checked.
  EXPECT_EQ(IsDialogButtonChecked(d, kRadioA), BST_CHECKED);
  ClickDialogButton(d, kRadioB);
  EXPECT_EQ(IsDialogButtonChecked(d, kRadioA), BST_UNCHECKED);
  EXPECT_EQ(IsDialogButtonChecked(d, kRadioB), BST_CHECKED);
  EXPECT_EQ(IsDialogButtonChecked(d, kRadioC), BST_CHECKED);
  // Checks A and clears the rest of the id range A to B, undoing the click on B.
  EXPECT_TRUE(CheckRadioButton(d, kRadioA, kRadioB, kRadioA));
  EXPECT_EQ(IsDialogButtonChecked(d, kRadioB), BST_UNCHECKED);
  // A digits-only edit keeps the digits.
  TypeDialogItemText(d, kDigits, "12a3 ");
  EXPECT_EQ(GetDialogItemText(d, kDigits), "123");
  // Disabling stops input; enabling lets it through again.
  EnableDialogItem(d, kEdit, false);
  EXPECT_FALSE(TypeDialogItemText(d, kEdit, "no"));
  EXPECT_EQ(GetDialogItemText(d, kEdit), "start");
  EnableDialogItem(d, kEdit, true);
  EXPECT_TRUE(TypeDialogItemText(d, kEdit, "yes"));
  EXPECT_EQ(GetDialogItemText(d, kEdit), "yes");
}

TEST_F(DialogModelTest, ListsKeepOrderSelectionAndData) {
  // Sorting ignores case, and equal strings stay in the order they were added: "alpha" went in
  // before "ALPHA" and stays ahead of it.
  for (const char* s : {"delta", "Bravo", "alpha", "charlie", "ALPHA"}) AddListItem(d, kSortedCombo, s);
  std::vector<std::string> order;
  for (int i = 0; i < GetListCount(d, kSortedCombo); ++i) order.push_back(GetListItemText(d, kSortedCombo, i));
  EXPECT_EQ(order, (std::vector<std::string>{"alpha", "ALPHA", "Bravo", "charlie", "delta"}));
  EXPECT_EQ(FindListItemExact(d, kSortedCombo, "CHARLIE"), 3);
  EXPECT_EQ(FindListItemExact(d, kSortedCombo, "echo"), -1);

  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(AddListItem(d, kMultiList, "row" + std::to_string(i)), i);
    SetListItemData(d, kMultiList, i, 100 + i);
  }
  // Inserting at 1 pushes "row1" down to index 2, and its data value 101 moves with it.
  EXPECT_EQ(InsertListItem(d, kMultiList, 1, "new"), 1);
  EXPECT_EQ(GetListItemData(d, kMultiList, 2), 101);
  // The list has six rows here, so index 9 is past the end and nothing is inserted.
  EXPECT_EQ(InsertListItem(d, kMultiList, 9, "far"), -1);
  EXPECT_EQ(GetListItemData(d, kMultiList, 99), -1);
  EXPECT_TRUE(SelectListItems(d, kMultiList, {4, 0, 2}));
  // Selected rows come back in ascending order whatever order they were given in. The optional
  // last argument of the next call caps how many are returned.
  EXPECT_EQ(GetListSelectedItems(d, kMultiList), (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(GetListSelectedItems(d, kMultiList, 2), (std::vector<int>{0, 2}));
  EXPECT_FALSE(SelectListItems(d, kMultiList, {1, 6}));  // out of range: nothing changes
  EXPECT_EQ(GetListSelectedItems(d, kMultiList), (std::vector<int>{0, 2, 4}));
  EXPECT_TRUE(DeleteListItem(d, kMultiList, 0));
  // Row 0 takes its own selection with it, and the selected rows 2 and 4 move up to 1 and 3.
  EXPECT_EQ(GetListSelectedItems(d, kMultiList), (std::vector<int>{1, 3}));
  EXPECT_FALSE(DeleteListItem(d, kMultiList, 5));
  SetListTopIndex(d, kMultiList, 50);
  // Five rows remain, so a top index of 50 is clamped to the last row, 4.
  EXPECT_EQ(GetListTopIndex(d, kMultiList), 4);

  // A single-selection list holds one selected row.
  AddListItem(d, kList, "a");
  AddListItem(d, kList, "b");
  SetListItemSelected(d, kList, 0, true);
  SetListItemSelected(d, kList, 1, true);
  EXPECT_EQ(GetListSelectedItems(d, kList), (std::vector<int>{1}));
  // Selecting by a set of rows is refused on a single-selection list.
  EXPECT_FALSE(SelectListItems(d, kList, {0, 1}));
  ClearListItems(d, kList);
  EXPECT_EQ(GetListSelection(d, kList), -1);
  EXPECT_EQ(GetListCount(d, kList), 0);
}

TEST_F(DialogModelTest, TrackbarClampsAndSteps) {
  SetTrackbarRange(d, kTrack, 0, 200);
  SetTrackbarPageSize(d, kTrack, 25);
  SetTrackbarLineSize(d, kTrack, 1);
  SetTrackbarPos(d, kTrack, 190);
  // 190 plus a page of 25 would be 215, which is clamped to 200. A page up gives 175 and a line up
  // 174.
  StepTrackbar(d, kTrack, TB_PAGEDOWN);
  EXPECT_EQ(GetTrackbarPos(d, kTrack), 200);
  StepTrackbar(d, kTrack, TB_PAGEUP);
  StepTrackbar(d, kTrack, TB_LINEUP);
  EXPECT_EQ(GetTrackbarPos(d, kTrack), 174);
  SetTrackbarRange(d, kTrack, 180, 190);  // the position follows the new range
  EXPECT_EQ(GetTrackbarPos(d, kTrack), 180);
  // A range whose minimum exceeds its maximum is refused and the old one stays, which is why
  // TB_BOTTOM below lands on 190.
  EXPECT_FALSE(SetTrackbarRange(d, kTrack, 5, 1));
  StepTrackbar(d, kTrack, TB_BOTTOM);
  TrackbarState s;
  ASSERT_TRUE(GetTrackbarState(d, kTrack, &s));
  EXPECT_EQ(s.position, 190);
  EXPECT_EQ(s.pageSize, 25);
}

TEST_F(DialogModelTest, AnEndedOrDestroyedDialogTakesNothing) {
  // An ended dialog refuses input but its handle still answers, so the result can be read until
  // the dialog is destroyed.
  EndDialog(d, 5);
  Take();
  EXPECT_FALSE(ClickDialogButton(d, kPush));
  EXPECT_FALSE(CloseDialog(d));
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(GetDialogResult(d), 5);

  DialogHandle gone = CreateDialogModel(SampleTemplate(), rec.Proc());
  DestroyDialogModel(gone);
  // Calls on a destroyed handle fail with the usual values: false, an empty string or -1.
  EXPECT_FALSE(IsDialog(gone));
  EXPECT_FALSE(SetDialogItemText(gone, kEdit, "x"));
  EXPECT_EQ(GetDialogItemText(gone, kEdit), "");
  EXPECT_EQ(AddListItem(gone, kList, "x"), -1);
  DestroyDialogModel(gone);  // twice is harmless
}

// ---- Modal runs ----

class ModalRunTest : public ::testing::Test {
 protected:
  // The driver is shared by the whole process. Left installed, it would outlive the locals its
  // lambda captures and would also act in the test that needs no driver.
  void TearDown() override { SetHeadlessDialogDriver(nullptr); }
};

TEST_F(ModalRunTest, TheDriverActsAndTheResultComesBack) {
  std::string typed;
  bool activeInside = false;
  SetHeadlessDialogDriver([&](DialogHandle dlg) {
    // Sampled inside the driver, because the flag is false again once RunModalDialog has returned.
    activeInside = IsModalUiActive();
    TypeDialogItemText(dlg, kEdit, "hello");
    ClickDialogButton(dlg, IDOK);
  });
  auto proc = [&](DialogHandle dlg, uint32_t msg, WParam w, LParam) -> intptr_t {
    if (msg == WM_COMMAND && LowWord(w) == IDOK) {
      typed = GetDialogItemText(dlg, kEdit);
      EndDialog(dlg, 42);
      return 1;
    }
    return 0;
  };
  EXPECT_EQ(RunModalDialog(nullptr, SampleTemplate(), proc), 42);
  EXPECT_EQ(typed, "hello");
  EXPECT_TRUE(activeInside);
  EXPECT_FALSE(IsModalUiActive());
}

TEST_F(ModalRunTest, WithoutADriverTheDialogIsClosed) {
  Recorder rec;
  rec.endOnCommand = true;
  // With no driver the run closes the dialog itself. The recorder leaves WM_CLOSE unhandled, the
  // Cancel command follows, and the procedure ends with 20.
  EXPECT_EQ(RunModalDialog(nullptr, SampleTemplate(), rec.Proc()), 20);  // closed as Cancel
  // A procedure that ignores the close box still returns: 0.
  Recorder deaf;
  EXPECT_EQ(RunModalDialog(nullptr, SampleTemplate(), deaf.Proc()), 0);
  // One that ends during WM_INITDIALOG is never shown.
  auto quick = [](DialogHandle dlg, uint32_t msg, WParam, LParam) -> intptr_t {
    if (msg == WM_INITDIALOG) EndDialog(dlg, 7);
    return 1;
  };
  EXPECT_EQ(RunModalDialog(nullptr, SampleTemplate(), quick), 7);
}

TEST_F(ModalRunTest, ADialogCanOpenAnotherOwnedByItself) {
  int depthSeen = 0;
  // One driver serves both dialogs and tells them apart by parent: only the inner one has an
  // owner.
  SetHeadlessDialogDriver([&](DialogHandle dlg) {
    if (GetDialogParent(dlg)) {
      ++depthSeen;
      ClickDialogButton(dlg, IDOK);
    } else {
      ClickDialogButton(dlg, kPush);
    }
  });
  intptr_t inner = -1;
  auto innerProc = [](DialogHandle dlg, uint32_t msg, WParam w, LParam) -> intptr_t {
    if (msg == WM_COMMAND && LowWord(w) == IDOK) EndDialog(dlg, 3);
    return 0;
  };
  auto outerProc = [&](DialogHandle dlg, uint32_t msg, WParam w, LParam) -> intptr_t {
    if (msg == WM_COMMAND && LowWord(w) == kPush) {
      // This runs inside the driver's click on kPush, so the driver is entered again for the inner
      // dialog. Its OK ends that one with 3, and only then does the outer dialog end with 1.
      inner = RunModalDialog(dlg, SampleTemplate(), innerProc);
      EndDialog(dlg, 1);
    }
    return 0;
  };
  EXPECT_EQ(RunModalDialog(nullptr, SampleTemplate(), outerProc), 1);
  EXPECT_EQ(inner, 3);
  EXPECT_EQ(depthSeen, 1);
}

}  // namespace
