// The program dialog: a link's command line, working folder and name, with a
// browse button that picks the program file.
#include <filesystem>

#include "platform/ui/choosers.h"
#include "platform/text/code_page.h"
#include "roomview/program_launcher.h"

namespace {

// The chooser offers the last program chosen again.
std::string gLastProgramChoice;

// A command line naming the program: a path with blanks is quoted so that
// the command-line split keeps it whole.
std::string ProgramCommand(const std::string& path) {
  return path.find_first_of(" \t") == std::string::npos ? path : "\"" + path + "\"";
}

// The record keeps at most 255 bytes of each text.
std::string Field(const std::string& utf8) {
  std::string s = plat::Utf8ToCp936(utf8);
  if (s.size() > kProgramTextMax) s.resize(kProgramTextMax);
  return s;
}

}  // namespace

plat::DialogTemplate ProgramDialogTemplate() {
  using plat::ControlKind;
  constexpr int kNone = plat::kStaticId;
  plat::DialogTemplate t;
  t.caption = "Program";
  t.width = 260;
  t.height = 96;
  t.controls = {
      {kNone, ControlKind::kStatic, 7, 9, 56, 9, "Command line:", 0},
      {kIdProgramCommandLine, ControlKind::kEdit, 66, 7, 140, 12, "", 0},
      {kIdProgramBrowse, ControlKind::kPushButton, 210, 7, 44, 12, "Browse...", 0},
      {kNone, ControlKind::kStatic, 7, 27, 56, 9, "Start in:", 0},
      {kIdProgramFolder, ControlKind::kEdit, 66, 25, 188, 12, "", 0},
      {kNone, ControlKind::kStatic, 7, 45, 56, 9, "Name:", 0},
      {kIdProgramName, ControlKind::kEdit, 66, 43, 188, 12, "", 0},
      {plat::IDOK, ControlKind::kPushButton, 144, 74, 50, 14, "OK", plat::kCtlDefaultButton},
      {plat::IDCANCEL, ControlKind::kPushButton, 204, 74, 50, 14, "Cancel", 0},
  };
  return t;
}

intptr_t ProgramDialogProc(plat::DialogHandle dialog, uint32_t message, plat::WParam wParam,
                           plat::LParam lParam) {
  switch (message) {
    case plat::WM_INITDIALOG: {
      plat::SetDialogUserData(dialog, lParam);
      const auto* entry = reinterpret_cast<const ProgramEntry*>(lParam);
      if (entry) {
        plat::SetDialogItemText(dialog, kIdProgramCommandLine, plat::Cp936ToUtf8(entry->commandLine));
        plat::SetDialogItemText(dialog, kIdProgramFolder, plat::Cp936ToUtf8(entry->workingFolder));
        plat::SetDialogItemText(dialog, kIdProgramName, plat::Cp936ToUtf8(entry->displayName));
      }
      return 1;
    }
    case plat::WM_COMMAND: {
      auto* entry = reinterpret_cast<ProgramEntry*>(plat::GetDialogUserData(dialog));
      switch (plat::LowWord(wParam)) {
        case plat::IDOK:
          if (entry) {
            entry->commandLine = Field(plat::GetDialogItemText(dialog, kIdProgramCommandLine));
            entry->workingFolder = Field(plat::GetDialogItemText(dialog, kIdProgramFolder));
            entry->displayName = Field(plat::GetDialogItemText(dialog, kIdProgramName));
          }
          plat::EndDialog(dialog, 1);
          return 1;
        case plat::IDCANCEL:
          plat::EndDialog(dialog, 0);
          return 1;
        case kIdProgramBrowse: {
          std::string path;
          // A cancelled chooser leaves both edits as they are.
          if (ChooseProgramFile(dialog, &path)) {
            plat::SetDialogItemText(dialog, kIdProgramCommandLine, ProgramCommand(path));
            plat::SetDialogItemText(dialog, kIdProgramFolder,
                                    std::filesystem::path(path).parent_path().string());
          }
          return 1;
        }
        default: return 0;
      }
    }
    default: return 0;
  }
}

bool ChooseProgramFile(plat::UiOwner owner, std::string* path) {
  plat::FileChooserOptions options;
  options.title = "Open File";
  // Programs here rarely carry an extension, so every file is offered too.
  options.filters = {{"Application", "*.exe;*.com;*.bat"}, {"All Files", "*"}};
  options.filterIndex = 1;
  options.defaultExtension = ".*";
  if (!gLastProgramChoice.empty())
    options.initialFolder = std::filesystem::path(gLastProgramChoice).parent_path().string();
  std::vector<std::string> paths;
  if (!plat::ChooseOpenFiles(owner, options, &paths) || paths.empty()) return false;
  gLastProgramChoice = paths[0];
  *path = paths[0];
  return true;
}
