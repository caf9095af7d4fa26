// The shortcuts of an install, as desktop entries.
#include <system_error>

#include "platform/sys/shell_links.h"
#include "setup/install.h"

namespace fs = std::filesystem;

namespace {

// A failed shortcut becomes a warning and nothing is returned, so the caller goes on to the next
// one.
void MakeLink(const fs::path& target, const fs::path& link, const std::string& description,
              const std::string& arguments, const fs::path& workingFolder,
              InstallReport& report) {
  std::string error;
  if (!plat::CreateShellLink({target, arguments, workingFolder, description}, link, &error)) {
    report.warnings.push_back("Shortcut " + link.string() + " not made: " + error);
  }
}

}  // namespace

// Needs the globals PrepareInstallPaths fills. The file names used here are repeated in
// InstallLinkLocations and InstallFolderLinkName, and must be changed together.
void CreateShortcuts(bool startMenu, bool desktop, InstallReport& report) {
  const std::string product = kSetupProductName;
  const fs::path install = gSetupInstallPath;
  const fs::path program = install / gSetupExeName;

  // The menu folder is made in every case, as it always was.
  const fs::path menu = gSetupProgramsDir.empty() ? fs::path() : gSetupProgramsDir / product;
  std::error_code ec;
  if (!menu.empty()) fs::create_directories(menu, ec);
  // The folder itself is tested, not the outcome of create_directories, which also returns false
  // when the folder was there already.
  const bool menuReady = !menu.empty() && fs::is_directory(menu, ec);

  // Made whatever the two options say. It lies inside the install folder, so the manifest records
  // it as a relative file and not as a link.
  MakeLink(program, install / (product + ".desktop"), "start " + product, " /s", install, report);
  if (startMenu) {
    if (!menuReady) {
      report.warnings.push_back("Menu entries not made: cannot create " +
                                (menu.empty() ? std::string("the menu folder") : menu.string()));
    } else {
      MakeLink(program, menu / (product + ".desktop"), "start " + product, " /s", install, report);
      MakeLink(program, menu / "settings.desktop", "configure " + product, " /c", install, report);
      MakeLink(program, menu / ("uninstall " + product + ".desktop"), "uninstall " + product,
               " /uninstall", install, report);
      // The one entry that opens a document and not the program, hence no arguments and no working
      // folder.
      MakeLink(install / "readme.htm", menu / "Read Me.desktop", "Read Me", "", fs::path(), report);
    }
  }
  if (desktop) {
    // The desktop folder is the desktop's own: used when it exists, never made
    // (a desktop with the folder turned off shows no icons).
    if (gSetupDesktopDir.empty()) {
      // An empty path means no desktop folder is known at all; the next branch covers one that is
      // known but not on disk.
      report.warnings.push_back("Desktop shortcut not made: this desktop has no desktop folder.");
    } else if (!fs::is_directory(gSetupDesktopDir, ec)) {
      report.warnings.push_back("Desktop shortcut not made: there is no desktop folder " +
                                gSetupDesktopDir.string());
    } else {
      MakeLink(program, gSetupDesktopDir / (product + ".desktop"), "start " + product, " /s",
               install, report);
    }
  }
}
