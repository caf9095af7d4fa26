// The install sequence: folder, files, registry values, screen saver.
#include <system_error>

#include "platform/sys/registry.h"
#include "platform/sys/special_folders.h"
#include "setup/install.h"
#include "setup/install_manifest.h"
#include "setup/pack_archive.h"
#include "setup/setup_local.h"

namespace fs = std::filesystem;

// Unlike the other paths, this is not filled by PrepareInstallPaths: it must hold the typed folder
// before InstallProduct runs, which replaces it with the checked one.
fs::path gSetupInstallPath;
// This and the next two may be empty when the system gives no such folder, so the steps test for
// that before joining a name to them.
fs::path gSetupWindowsDir;
fs::path gSetupProgramsDir;
fs::path gSetupDesktopDir;
std::string gSetupExeName;
std::string gSetupScrName;
// Must be set before InstallProduct. It is opened several times in one install: for the early
// check, for unpacking and for the manifest.
fs::path gSetupSourceFile;

namespace {

// The program reads installdir into 256 bytes: a longer folder would be
// installed but never found.
constexpr size_t kMaxInstallPath = 255;

// Creates or opens the key, sets one value and closes the key even if setting failed. error is
// written on failure and otherwise left as it was.
bool WriteValue(plat::RegistryKey root, const char* path, const char* name, uint32_t type,
                const void* data, uint32_t size, std::string& error) {
  plat::RegistryKey key = nullptr;
  plat::RegistryResult r = plat::CreateRegistryKey(root, path, &key);
  if (r == plat::kRegOk) {
    r = plat::SetRegistryValue(key, name, type, data, size);
    plat::CloseRegistryKey(key);
  }
  if (r != plat::kRegOk) error = std::string(name) + " (registry error " + std::to_string(r) + ")";
  return r == plat::kRegOk;
}

// The size includes the closing NUL: "/opt/skyrondo" has 13 characters and is stored as 14 bytes.
bool WriteText(plat::RegistryKey root, const char* path, const char* name,
               const std::string& text, std::string& error) {
  return WriteValue(root, path, name, plat::kRegString, text.c_str(),
                    static_cast<uint32_t>(text.size() + 1), error);
}

}  // namespace

// With failure A and warning B the text is "Installation failed:", A, an empty line, "Warnings:"
// and B, each on its own line.
std::string InstallReport::FinishText() const {
  std::string text;
  if (failures.empty()) {
    text = warnings.empty() ? "Installed successfully!" : "Installed, with warnings:";
  } else {
    text = "Installation failed:";
    for (const std::string& f : failures) text += "\n" + f;
    if (!warnings.empty()) text += "\n\nWarnings:";
  }
  for (const std::string& w : warnings) text += "\n" + w;
  return text;
}

// Offering the recorded folder lets a repeated install land in the same place. The text is not
// checked here; InstallProduct does that. Without a program files folder the result is empty,
// which CheckInstallFolder refuses if it is left so.
std::string DefaultInstallFolder() {
  std::string folder;
  if (plat::ReadRegistryString(plat::kRegistryCurrentUser, kSetupProductKey, "installdir",
                               &folder) &&
      !folder.empty()) {
    return folder;
  }
  const fs::path base = plat::GetSpecialFolder(plat::SpecialFolder::kProgramFiles);
  return base.empty() ? std::string() : (base / "Quillmar" / kSetupProductName).string();
}

// "/opt/games/" becomes "/opt/games/skyrondo", and "/opt/Skyrondo" stays as it is. A result fed
// back in comes out unchanged, so checking a folder twice does not append the name twice.
bool CheckInstallFolder(const std::string& typed, fs::path* folder, std::string* message) {
  auto refuse = [&](const std::string& text) {
    if (message) *message = text;
    return false;
  };
  if (typed.empty()) return refuse("Please enter the folder to install to.");
  for (unsigned char c : typed) {
    if (c < 0x20 || c == 0x7F || c == '"' || c == '%') {
      return refuse("The folder name cannot hold quotes, '%' or control characters.");
    }
  }
  if (typed[0] != '/') {
    return refuse("Please enter a full folder path beginning with \"/\", such as /home/you/Games.");
  }
  // Normalising comes before the name is looked at: "/opt/skyrondo/.." turns into "/opt/", so the
  // product name is appended again and not taken as present. This works on the text alone and does
  // not follow links.
  fs::path path = fs::path(typed).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();   // a trailing '/'
  if (path.filename().empty() || !EqualsIgnoringCase(path.filename().string(), kSetupProductName)) {
    path /= kSetupProductName;
  }
  // Measured after the name is appended: 250 typed bytes plus "/skyrondo" make 259 and are
  // refused.
  if (path.string().size() > kMaxInstallPath) return refuse("The folder path is too long.");
  std::error_code linkError;
  if (fs::is_symlink(fs::symlink_status(path, linkError))) {
    // The files would go wherever the link points, and the shortcuts run it.
    return refuse(path.string() + " is a symbolic link. Please choose another folder.");
  }
  fs::path prefix;
  // Walks down from "/" one part at a time. The first part that does not exist ends the walk, as
  // nothing can exist below it. Here status follows links, so a link to a folder is accepted
  // higher up in the path.
  for (const fs::path& part : path) {
    prefix /= part;
    std::error_code ec;
    const fs::file_status status = fs::status(prefix, ec);
    if (!fs::exists(status)) break;
    if (!fs::is_directory(status)) return refuse(prefix.string() + " is a file, not a folder.");
  }
  if (folder) *folder = path;
  return true;
}

bool PrepareInstallPaths(InstallReport& report) {
  gSetupScrName = std::string(kSetupProductName) + ".scr";
  gSetupExeName = kSetupProductName;
  gSetupWindowsDir = plat::GetSpecialFolder(plat::SpecialFolder::kWindows);
  gSetupProgramsDir = plat::GetSpecialFolder(plat::SpecialFolder::kPrograms);
  gSetupDesktopDir = plat::GetSpecialFolder(plat::SpecialFolder::kDesktop);
  std::error_code ec;
  fs::create_directories(gSetupInstallPath, ec);
  // Decides by the folder's presence, because create_directories also returns false for a folder
  // that already exists. The message from ec is added when there is one.
  if (!fs::is_directory(gSetupInstallPath)) {
    report.failures.push_back("Could not create the folder " + gSetupInstallPath.string() +
                              (ec ? ": " + ec.message() : std::string()));
    return false;
  }
  return true;
}

namespace {

// On success the caller's pack is open and ready to extract from. Zero entries count as failure,
// since an install without files is of no use.
bool OpenPayload(PackArchive& pack, InstallReport& report) {
  if (pack.OpenAppended(gSetupSourceFile) != 0) return true;
  report.failures.push_back("The installer carries no usable files: " +
                            (pack.Error().empty() ? std::string("the archive is empty")
                                                  : pack.Error()));
  return false;
}

}  // namespace

bool ExtractPayload(bool screenSaver, const fs::path& target, InstallReport& report,
                    bool* screenSaverCopied) {
  // Cleared first, so that an early return cannot leave the caller with a stale true.
  if (screenSaverCopied) *screenSaverCopied = false;
  PackArchive pack;
  if (!OpenPayload(pack, report)) return false;
  if (!pack.ExtractInto(target)) {
    report.failures.push_back("Could not unpack the files: " + pack.Error());
    return false;
  }
  // The product's files are in place by now, so trouble with the screen saver gives a warning and
  // the step still succeeds. The copy is the program's own archive entry, extracted a second time
  // under the .scr name.
  if (screenSaver) {
    std::error_code ec;
    if (gSetupWindowsDir.empty()) {
      report.warnings.push_back("Screen saver not set: no home folder.");
    } else if (fs::create_directories(gSetupWindowsDir, ec); !fs::is_directory(gSetupWindowsDir)) {
      report.warnings.push_back("Screen saver not set: cannot create " + gSetupWindowsDir.string());
    } else if (!pack.ExtractEntry(gSetupWindowsDir / gSetupScrName, gSetupExeName)) {
      report.warnings.push_back("Screen saver not set: " + pack.Error());
    } else if (screenSaverCopied) {
      *screenSaverCopied = true;
    }
  }
  return true;
}

bool WriteInstallRegistry(InstallReport& report) {
  std::string error;
  const std::string installDir = gSetupInstallPath.string();
  uint8_t version[4];
  StoreU32(version, kSetupVersion);
  // The version is written only after installdir succeeded. A failure of either ends the install
  // before shortcuts are made.
  if (!WriteText(plat::kRegistryCurrentUser, kSetupProductKey, "installdir", installDir, error) ||
      !WriteValue(plat::kRegistryCurrentUser, kSetupProductKey, "version", plat::kRegBinary,
                  version, sizeof version, error)) {
    report.failures.push_back("Could not record the install folder: " + error);
    return false;
  }
  // The quotes keep a path with spaces in one piece, as in "/opt/my games/skyrondo/skyrondo"
  // /uninstall. CheckInstallFolder refuses quotes in the folder, so the path cannot close them
  // early.
  const std::string uninstall =
      "\"" + (gSetupInstallPath / gSetupExeName).string() + "\" /uninstall";
  if (!WriteText(plat::kRegistryLocalMachine, kSetupUninstallKey, "DisplayName",
                 kSetupProductTitle, error) ||
      !WriteText(plat::kRegistryLocalMachine, kSetupUninstallKey, "UninstallString", uninstall,
                 error)) {
    report.warnings.push_back("Could not register the uninstall entry: " + error);
  }
  return true;
}

// Records the full path of the copy. It relies on ExtractPayload having written the file and does
// nothing if it is not there.
void RecordScreenSaver(InstallReport& report) {
  const fs::path scr = gSetupWindowsDir / gSetupScrName;
  std::error_code ec;
  if (gSetupWindowsDir.empty() || !fs::is_regular_file(scr, ec)) return;   // already warned
  std::string error;
  if (!WriteText(plat::kRegistryCurrentUser, kSetupScreenSaverKey, kSetupScreenSaverValue,
                 scr.string(), error)) {
    report.warnings.push_back("Could not make it the current screen saver: " + error);
  }
}

InstallReport InstallProduct(bool startMenu, bool desktop, bool screenSaver) {
  InstallReport report;
  fs::path folder;
  std::string message;
  // The folder is checked here even if the dialog has done so, because later steps use the global
  // path without checking it again.
  if (!CheckInstallFolder(gSetupInstallPath.string(), &folder, &message)) {
    report.failures.push_back(message);
    return report;
  }
  gSetupInstallPath = folder;
  // A missing or damaged archive is refused before any folder is made.
  if (PackArchive probe; !OpenPayload(probe, report)) return report;
  // Must come before PrepareInstallPaths, which creates the install folder. That function also
  // fills the globals for the special folders, so they are asked for directly here.
  const std::vector<fs::path> made = FoldersAnInstallWillMake(
      gSetupInstallPath, plat::GetSpecialFolder(plat::SpecialFolder::kPrograms),
      plat::GetSpecialFolder(plat::SpecialFolder::kWindows));
  if (!PrepareInstallPaths(report)) return report;
  bool screenSaverCopied = false;
  if (!ExtractPayload(screenSaver, gSetupInstallPath, report, &screenSaverCopied)) return report;
  if (!WriteInstallRegistry(report)) return report;
  CreateShortcuts(startMenu, desktop, report);
  // Only this run's copy is recorded: a .scr an earlier install left behind
  // may be of another version.
  if (screenSaverCopied) RecordScreenSaver(report);
  // Comes last because it records the shortcuts and folders found on disk at this moment; what a
  // later step made would be missed.
  RecordInstallManifest(made, report);
  return report;
}
