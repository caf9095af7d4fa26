// The uninstall's removal: only what the installer recorded, only when the
// program runs from the installed folder, never through a symbolic link.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "frame/uninstall.h"
#include "platform/sys/no_follow.h"
#include "platform/sys/registry.h"
#include "platform/sys/special_folders.h"
#include "setup/install.h"
#include "setup/install_manifest.h"

namespace fs = std::filesystem;

namespace {

// Files the program itself writes in its folder: its settings and the music
// panel's state.
constexpr const char* kProgramStateFiles[] = {"skyrondo.ini", "atrium.ini"};
constexpr char kMp3PlayerKey[] = "Software\\Quillmar\\skyrondo\\Mp3player";

bool ReadManifest(InstallManifest* manifest, std::string* why) {
  plat::RegistryKey key = nullptr;
  if (plat::OpenRegistryKey(plat::kRegistryCurrentUser, kSetupProductKey, &key) != plat::kRegOk) {
    *why = "the product's registry key is missing";
    return false;
  }
  uint32_t type = 0, size = 0;
  std::vector<uint8_t> bytes;
  plat::RegistryResult r = plat::QueryRegistryValue(key, kInstallManifestValue, &type, nullptr,
                                                    &size);
  if (r == plat::kRegOk && type == plat::kRegBinary && size > 0 && size <= kInstallManifestLimit) {
    bytes.resize(size);
    r = plat::QueryRegistryValue(key, kInstallManifestValue, &type, bytes.data(), &size);
    bytes.resize(r == plat::kRegOk ? std::min<size_t>(size, bytes.size()) : 0);
  }
  plat::CloseRegistryKey(key);
  if (bytes.empty()) {
    *why = "the installer's list of installed files is missing";
    return false;
  }
  std::string error;
  if (!DecodeInstallManifest(bytes.data(), bytes.size(), manifest, &error)) {
    *why = "the installer's list of installed files is damaged: " + error;
    return false;
  }
  return true;
}

class Remover {
 public:
  explicit Remover(UninstallReport& report) : report_(report) {}

  void Note(const std::string& what, const plat::RemoveOutcome& outcome) {
    if (outcome.result == plat::RemoveResult::kRemoved) ++report_.removed;
    else if (outcome.result != plat::RemoveResult::kMissing)
      report_.kept.push_back(what + ": " + plat::RemoveErrorText(outcome));
  }

  // A file or folder at an absolute path: its folder must hold no link on the way.
  void RemoveAbsolute(const fs::path& path, bool folder) {
    plat::NoFollowFolder parent(path.parent_path());
    if (!parent.IsOpen()) {
      if (parent.Error() != ENOENT)
        Note(path.string(), {plat::RemoveResult::kNotPlain, parent.Error()});
      return;
    }
    const std::string name = path.filename().string();
    Note(path.string(), folder ? parent.RemoveEmptyFolder(name) : parent.RemoveFile(name));
  }

 private:
  UninstallReport& report_;
};

size_t Depth(const std::string& path) { return std::count(path.begin(), path.end(), '/'); }

}  // namespace

UninstallReport UninstallProduct(const std::string& programFolder) {
  UninstallReport report;
  auto refuse = [&](const std::string& why) {
    report.refused = true;
    report.refusal = why + "\nNothing was removed.";
    return report;
  };

  // Where the program runs decides first: nothing is touched from a copy.
  std::string installDir;
  if (!plat::ReadRegistryString(plat::kRegistryCurrentUser, kSetupProductKey, "installdir",
                                &installDir) ||
      installDir.empty())
    return refuse(std::string(kSetupProductName) + " is not installed for this user.");
  const fs::path install = plat::ResolvedPath(installDir);
  if (install.empty()) return refuse("The install folder " + installDir + " does not exist.");
  const fs::path running = plat::ResolvedPath(programFolder);
  if (running != install) {
    return refuse("This copy of " + std::string(kSetupProductName) + " runs from " +
                  programFolder + ", but it is installed in " + installDir +
                  ". Run the uninstall of the installed copy.");
  }
  InstallManifest manifest;
  std::string why;
  if (!ReadManifest(&manifest, &why))
    return refuse("It is not known what the installer put in " + installDir + ": " + why + ".");
  plat::NoFollowFolder folder(install);
  if (!folder.IsOpen()) return refuse("The install folder " + installDir + " cannot be opened.");

  Remover remover(report);
  // The files first (the running program's own file among them: the system
  // keeps it for the running process), then the folders, deepest first.
  for (const std::string& file : manifest.files)
    remover.Note((install / file).string(), folder.RemoveFile(file));
  for (const char* name : kProgramStateFiles)
    remover.Note((install / name).string(), folder.RemoveFile(name));
  std::vector<std::string> folders = manifest.folders;
  std::stable_sort(folders.begin(), folders.end(),
                   [](const std::string& a, const std::string& b) { return Depth(a) > Depth(b); });
  for (const std::string& sub : folders)
    remover.Note((install / sub).string() + "/", folder.RemoveEmptyFolder(sub));

  // Then the shortcuts and the screen-saver copy: only at the places an
  // install makes them, whatever the list says.
  const fs::path programs = plat::GetSpecialFolder(plat::SpecialFolder::kPrograms);
  const fs::path windows = plat::GetSpecialFolder(plat::SpecialFolder::kWindows);
  const std::vector<fs::path> known = InstallLinkLocations(
      programs, plat::GetSpecialFolder(plat::SpecialFolder::kDesktop), windows);
  const fs::path scr = windows.empty() ? fs::path() : windows / (std::string(kSetupProductName) + ".scr");
  for (const std::string& link : manifest.links) {
    const fs::path path(link);
    if (std::find(known.begin(), known.end(), path) == known.end()) {
      report.kept.push_back(link + ": not a place the installer puts its shortcuts");
      continue;
    }
    remover.RemoveAbsolute(path, false);
  }
  // Folders the install made, innermost first: only the places an install
  // makes folders, and only when empty (a folder still holding something is
  // named in the finish message).
  std::vector<std::string> created = manifest.createdFolders;
  std::stable_sort(created.begin(), created.end(),
                   [](const std::string& a, const std::string& b) { return Depth(a) > Depth(b); });
  const std::vector<fs::path> places = InstallFolderPlaces(install, programs, windows);
  for (const std::string& made : created) {
    const fs::path path(made);
    const fs::path real = plat::ResolvedPath(path);
    if (real.empty()) continue;  // already gone
    if (real == install || real == install.parent_path()) {
      remover.RemoveAbsolute(real, true);
    } else if (std::find(places.begin(), places.end(), path) != places.end()) {
      remover.RemoveAbsolute(path, true);
    } else {
      report.kept.push_back(made + ": not a folder the installer makes");
    }
  }

  // The current screen saver, when it is the copy that was removed.
  std::string current;
  if (!scr.empty() &&
      plat::ReadRegistryString(plat::kRegistryCurrentUser, kSetupScreenSaverKey,
                               kSetupScreenSaverValue, &current) &&
      fs::path(current) == scr && !fs::exists(fs::symlink_status(scr))) {
    plat::RegistryKey key = nullptr;
    if (plat::OpenRegistryKey(plat::kRegistryCurrentUser, kSetupScreenSaverKey, &key) ==
        plat::kRegOk) {
      if (plat::DeleteRegistryValue(key, kSetupScreenSaverValue) == plat::kRegOk) ++report.removed;
      plat::CloseRegistryKey(key);
    }
  }

  // The registry keys last: with them goes the list of what was installed.
  struct KeyToDelete {
    plat::RegistryKey root;
    const char* path;
    const char* shown;
  };
  const KeyToDelete keys[] = {
      {plat::kRegistryCurrentUser, kMp3PlayerKey, "HKEY_CURRENT_USER"},
      {plat::kRegistryCurrentUser, kSetupProductKey, "HKEY_CURRENT_USER"},
      {plat::kRegistryLocalMachine, kSetupUninstallKey, "HKEY_LOCAL_MACHINE"},
  };
  for (const KeyToDelete& k : keys) {
    const plat::RegistryResult r = plat::DeleteRegistryKey(k.root, k.path);
    if (r == plat::kRegOk) ++report.removed;
    else if (r != plat::kRegNotFound)
      report.kept.push_back(std::string(k.shown) + "\\" + k.path + ": registry error " +
                            std::to_string(r));
  }
  return report;
}

std::string UninstallFinishText(const UninstallReport& report) {
  if (report.refused) return report.refusal;
  std::string text = "Uninstall finished !";
  if (!report.kept.empty()) {
    text += "\n\nNot removed:";
    for (const std::string& line : report.kept) text += "\n" + line;
  }
  return text;
}
