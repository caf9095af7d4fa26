#pragma once
// The install dialog and the finish box.
#include <cstdint>
#include <string>

#include "platform/ui/dialog.h"
#include "setup/install.h"

// Control ids of the install dialog.
enum SetupControl : int {
  kIdInstall = 1,          // IDOK
  kIdCancel = 2,           // IDCANCEL
  kIdHeading = 1000,
  kIdFolder = 1001,
  kIdBrowse = 1002,
  kIdStartMenu = 1003,
  kIdDesktop = 1004,
  kIdScreenSaver = 1005,
  kIdFinishText = 1006,
  kIdFinish = 1007,
};

plat::DialogTemplate SetupDialogTemplate();
// The finish box, tall enough for the lines of text.
plat::DialogTemplate FinishDialogTemplate(const std::string& text);

// The finish box's procedure; WM_INITDIALOG's lParam points at the text.
intptr_t FinishDialogProc(plat::DialogHandle dialog, uint32_t message, plat::WParam wParam,
                          plat::LParam lParam);

class SetupDialog {
 public:
  SetupDialog() = default;
  virtual ~SetupDialog() = default;

  // Shows the dialog; IDOK after an install ran, else IDCANCEL (or 0).
  intptr_t DoModal();
  // The dialog procedure.
  intptr_t HandleMessage(plat::DialogHandle dialog, uint32_t message, plat::WParam wParam,
                         plat::LParam lParam);

  bool OnInitDialog();
  void OnBrowse();
  void OnOK();

  bool Installed() const { return installed_; }
  const InstallReport& Report() const { return report_; }

 private:
  plat::DialogHandle dialog_ = nullptr;
  bool installed_ = false;
  InstallReport report_;
};
