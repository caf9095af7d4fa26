#pragma once
// The uninstall switch: a confirmation dialog, then the removal of what the
// installer recorded (its files and folders, shortcuts, screen-saver copy and
// registry keys), and a message that says what could not be removed.
#include <cstdint>
#include <string>
#include <vector>

#include "frame/shell.h"
#include "platform/ui/dialog.h"

constexpr int kUninstallTemplate = 175;
constexpr int kIdUninstallHeading = 1071;

// What an uninstall did. refused: nothing was removed, refusal says why.
struct UninstallReport {
  bool refused = false;
  std::string refusal;
  std::vector<std::string> kept;  // what could not (or must not) be removed, and why
  int removed = 0;                // files, folders, shortcuts and keys removed
};

plat::DialogTemplate UninstallTemplate();
// Runs dialog 175 without an owner; 1 after an uninstall, 0 after Cancel.
intptr_t ShowUninstallDialog(InstanceHandle instance);
intptr_t RunUninstall(plat::DialogHandle dialog, uint32_t message, plat::WParam wParam,
                      plat::LParam lParam);
// The removal for a program running from programFolder. Nothing is removed
// unless that folder is, resolved, the installed folder.
UninstallReport UninstallProduct(const std::string& programFolder);
// "Uninstall finished !", with what was kept; or the refusal.
std::string UninstallFinishText(const UninstallReport& report);
