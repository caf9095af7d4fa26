// The uninstall switch's confirmation dialog.
#include <string>

#include "frame/uninstall.h"
#include "platform/ui/message_box.h"
#include "setup/install.h"

// Builds and runs the confirmation dialog for removing the program. ShowUninstallDialog opens the
// template modally with no owner, and RunUninstall answers its messages. Pressing the Uninstall
// button calls UninstallProduct directly from the message handler. The dialog then ends with 1
// even when the removal was refused, so only the message text, not the return value, tells a
// refusal from a removal.
plat::DialogTemplate UninstallTemplate() {
  using plat::ControlKind;
  constexpr int kNone = plat::kStaticId;
  plat::DialogTemplate t;
  t.caption = "Uninstall skyrondo";
  t.width = 157;
  t.height = 92;
  t.fontName = "Arial";
  t.fontSize = 8;
  t.style = 0;
  t.controls = {
      {kNone, ControlKind::kGroupBox, 21, 18, 98, 46, "", 0},
      {plat::IDOK, ControlKind::kPushButton, 18, 70, 50, 11, "Uninstall", plat::kCtlDefaultButton},
      {plat::IDCANCEL, ControlKind::kPushButton, 89, 70, 50, 11, "Cancel", 0},
      {kIdUninstallHeading, ControlKind::kStatic, 30, 7, 94, 11, "Push Uninstall Button Will", 0},
      {kNone, ControlKind::kStatic, 30, 25, 83, 9, "Delete All Files Installed", 0},
      {kNone, ControlKind::kStatic, 30, 38, 83, 10, "Delete Shortcuts", 0},
      {kNone, ControlKind::kStatic, 30, 50, 84, 10, "Clear Registry", 0},
  };
  return t;
}

intptr_t RunUninstall(plat::DialogHandle dialog, uint32_t message, plat::WParam wParam,
                      plat::LParam) {
  switch (message) {
    case plat::WM_INITDIALOG: {
      plat::CentreDialogOnScreen(dialog, true);
      const std::string title = std::string("Uninstall ") + kSetupProductTitle;
      plat::SetDialogCaption(dialog, title);
      // Overwrites the template's "Push Uninstall Button Will", so the heading on screen comes
      // from kSetupProductTitle and not from the control table.
      plat::SetDialogItemText(dialog, kIdUninstallHeading, title);
      return 1;
    }
    case plat::WM_COMMAND:
      switch (plat::LowWord(wParam)) {
        case plat::IDCANCEL:
          plat::EndDialog(dialog, 0);
          return 1;
        case plat::IDOK: {
          // The whole removal runs inside this message, and the result is shown before EndDialog
          // so that the message box still has the dialog as its owner.
          const UninstallReport report = UninstallProduct(gProgramFolder);
          plat::ShowDialogMessageBox(dialog, UninstallFinishText(report).c_str(), kWindowTitle,
                                     report.refused ? plat::MB_OK | plat::MB_ICONWARNING
                                                    : plat::MB_OK);
          plat::EndDialog(dialog, 1);
          return 1;
        }
        default: return 0;
      }
    default: return 0;
  }
}

intptr_t ShowUninstallDialog(InstanceHandle) {
  return plat::RunModalDialog(nullptr, UninstallTemplate(), RunUninstall);
}
