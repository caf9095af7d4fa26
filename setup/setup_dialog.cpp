// The install dialog: folder field, browse button, the three options, and
// the finish box that tells how the install went.
#include "setup/setup_dialog.h"

#include <algorithm>

#include "platform/ui/choosers.h"
#include "platform/ui/message_box.h"

namespace {

constexpr char kDialogFont[] = "System";
constexpr int kDialogFontSize = 12;

}  // namespace

// The heading, folder text and ticks given here are starting values: OnInitDialog sets them again
// by control id. The Install and Cancel buttons must keep their ids, since HandleMessage acts on
// those.
plat::DialogTemplate SetupDialogTemplate() {
  using plat::ControlKind;
  plat::DialogTemplate t;
  t.caption = "setup";
  t.width = 198;
  t.height = 148;
  t.fontName = kDialogFont;
  t.fontSize = kDialogFontSize;
  t.style = plat::kDlgCentred;
  t.controls = {
      {plat::kStaticId, ControlKind::kGroupBox, 15, 27, 168, 34, "Install to directory", 0},
      {kIdHeading, ControlKind::kStatic, 28, 14, 157, 10, "Install skyrondo", 0},
      {kIdFolder, ControlKind::kEdit, 20, 38, 125, 14, "", 0},
      {kIdBrowse, ControlKind::kPushButton, 151, 38, 28, 13, "Browse", 0},
      {kIdStartMenu, ControlKind::kCheckBox, 39, 66, 119, 12, "Add To Start Menu",
       plat::kCtlAutoCheck | plat::kCtlChecked},
      {kIdDesktop, ControlKind::kCheckBox, 39, 82, 117, 12, "Create Shortcut on Desktop",
       plat::kCtlAutoCheck | plat::kCtlChecked},
      {kIdScreenSaver, ControlKind::kCheckBox, 39, 98, 121, 12, "Set as Screensaver",
       plat::kCtlAutoCheck | plat::kCtlChecked},
      {kIdInstall, ControlKind::kPushButton, 24, 118, 50, 14, "Install", plat::kCtlDefaultButton},
      {kIdCancel, ControlKind::kPushButton, 117, 118, 50, 14, "CANCEL", 0},
  };
  return t;
}

plat::DialogTemplate FinishDialogTemplate(const std::string& text) {
  using plat::ControlKind;
  // One more than the newlines, so empty text still gets one line and "a\nb" gets two.
  const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  // Finds the longest line in bytes. For "ab\ncdef" it measures 2, restarts at 3, measures 4, then
  // stops because start is 8, past the size of 7. The test is <= so that empty text makes one pass
  // and gives 0.
  const int longest = [&] {
    size_t best = 0, start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      best = std::max(best, end - start);
      start = end + 1;
    }
    return static_cast<int>(best);
  }();
  // The classic box fits one short line; longer reports widen and heighten it.
  const int textWidth = std::clamp(longest * 4, 103, 400);
  // The width allows 4 units a character within its limits: 20 characters would give 80 and are
  // raised to 103, 60 give 240, and 100 or more stay at 400. The height depends on the newlines
  // alone.
  const int textHeight = 11 * lines;
  plat::DialogTemplate t;
  t.caption = "Setup";
  // Leaves 23 units left of the text and 22 right of it. The text starts 15 down and the button 10
  // below its end, so the smallest box is 148 by 57.
  t.width = textWidth + 45;
  t.height = textHeight + 46;
  t.fontName = kDialogFont;
  t.fontSize = kDialogFontSize;
  t.style = plat::kDlgCentred | plat::kDlgTopmost;
  t.controls = {
      {kIdFinishText, ControlKind::kStatic, 23, 15, textWidth, textHeight, "Static", 0},
      {kIdFinish, ControlKind::kPushButton, (t.width - 59) / 2, textHeight + 25, 59, 14, "Finish",
       plat::kCtlDefaultButton},
  };
  return t;
}

intptr_t FinishDialogProc(plat::DialogHandle dialog, uint32_t message, plat::WParam wParam,
                          plat::LParam lParam) {
  switch (message) {
    case plat::WM_INITDIALOG: {
      plat::CentreDialogOnScreen(dialog, true);
      plat::SetDialogCaption(dialog, std::string("Install ") + kSetupProductName);
      // Points at a string local to OnOK, which stays alive because OnOK waits in RunModalDialog
      // until this box ends. A null pointer shows empty text.
      const auto* text = reinterpret_cast<const std::string*>(lParam);
      plat::SetDialogItemText(dialog, kIdFinishText, text ? *text : std::string());
      return 1;
    }
    case plat::WM_COMMAND: {
      const int id = plat::LowWord(wParam);
      // IDCANCEL is taken too, since Windows dialogs send it for Escape. Either way the result is
      // 1, which OnOK ignores.
      if (id == kIdFinish || id == plat::IDCANCEL) {
        plat::EndDialog(dialog, 1);
        return 1;
      }
      return 0;
    }
    default:
      return 0;
  }
}

// Returns the value given to EndDialog. The lambda holds a bare this, so the object must stay
// alive while the dialog runs.
intptr_t SetupDialog::DoModal() {
  return plat::RunModalDialog(
      nullptr, SetupDialogTemplate(),
      [this](plat::DialogHandle d, uint32_t m, plat::WParam w, plat::LParam l) {
        return HandleMessage(d, m, w, l);
      });
}

intptr_t SetupDialog::HandleMessage(plat::DialogHandle dialog, uint32_t message,
                                    plat::WParam wParam, plat::LParam) {
  switch (message) {
    case plat::WM_INITDIALOG:
      // Stored before OnInitDialog runs, because it and the button handlers reach the controls
      // through dialog_.
      dialog_ = dialog;
      return OnInitDialog() ? 1 : 0;
    case plat::WM_COMMAND:
      switch (plat::LowWord(wParam)) {
        case kIdBrowse:
          OnBrowse();
          return 1;
        case kIdInstall:
          OnOK();
          return 1;
        case kIdCancel:
          plat::EndDialog(dialog, plat::IDCANCEL);
          return 1;
        default:
          return 0;
      }
    case plat::WM_DESTROY:
      dialog_ = nullptr;
      return 0;
    default:
      return 0;
  }
}

bool SetupDialog::OnInitDialog() {
  plat::SetDialogItemText(dialog_, kIdHeading,
                          std::string("Install ") + kSetupProductTitle + " screensaver");
  plat::SetDialogItemText(dialog_, kIdFolder, DefaultInstallFolder());
  plat::CheckDialogButton(dialog_, kIdStartMenu, plat::BST_CHECKED);
  plat::CheckDialogButton(dialog_, kIdDesktop, plat::BST_CHECKED);
  plat::CheckDialogButton(dialog_, kIdScreenSaver, plat::BST_CHECKED);
  return true;
}

void SetupDialog::OnBrowse() {
  std::string chosen;
  if (plat::ChooseFolder(dialog_, "select directory", &chosen)) {
    // OnOK reads the field again and overwrites this path, so an edit made after browsing wins.
    // Cancelling the chooser changes neither.
    gSetupInstallPath = chosen;
    plat::SetDialogItemText(dialog_, kIdFolder, chosen);
  }
}

void SetupDialog::OnOK() {
  const std::string typed = plat::GetDialogItemText(dialog_, kIdFolder);
  std::string problem;
  // An unusable folder is refused here, and the person may type another.
  if (!CheckInstallFolder(typed, nullptr, &problem)) {
    plat::ShowDialogMessageBox(dialog_, problem.c_str(), "setup",
                               plat::MB_OK | plat::MB_ICONWARNING);
    // Without EndDialog the dialog stays open, and installed_ stays false.
    return;
  }
  // InstallProduct is passed only the three options, so the folder must be in this global before
  // the call.
  gSetupInstallPath = typed;
  const bool startMenu = plat::IsDialogButtonChecked(dialog_, kIdStartMenu) == plat::BST_CHECKED;
  const bool desktop = plat::IsDialogButtonChecked(dialog_, kIdDesktop) == plat::BST_CHECKED;
  const bool screenSaver = plat::IsDialogButtonChecked(dialog_, kIdScreenSaver) == plat::BST_CHECKED;
  report_ = InstallProduct(startMenu, desktop, screenSaver);
  // Tells that an install ran, whatever report_ says of its outcome.
  installed_ = true;
  const std::string text = report_.FinishText();
  plat::RunModalDialog(nullptr, FinishDialogTemplate(text), FinishDialogProc,
                       reinterpret_cast<plat::LParam>(&text));
  plat::EndDialog(dialog_, plat::IDOK);
}
