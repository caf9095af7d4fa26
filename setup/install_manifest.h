#pragma once
// What an install put where, recorded in the registry store beside
// installdir, so that the program's uninstall removes exactly that and
// nothing the person added. The value is a NUL-separated list closed by one
// more NUL; each entry is a kind letter, ':' and a path:
//   f:<relative file>     a file of the archive (or the install folder's shortcut)
//   d:<relative folder>   a folder of the archive
//   c:<absolute folder>   a folder this install created (install folder, the
//                         folders above it, the menu folder)
//   l:<absolute file>     a shortcut or the screen-saver copy outside the install folder
// Relative paths are below the install folder, with '/' between the parts.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr char kInstallManifestValue[] = "installfiles";
// The longest manifest read back; an install of 10000 entries fits well.
inline constexpr size_t kInstallManifestLimit = 4u << 20;
inline constexpr size_t kInstallManifestPathLimit = 4096;

struct InstallManifest {
  std::vector<std::string> files;
  std::vector<std::string> folders;
  std::vector<std::string> createdFolders;
  std::vector<std::string> links;

  bool operator==(const InstallManifest&) const = default;
};

std::vector<uint8_t> EncodeInstallManifest(const InstallManifest& manifest);
// False with a reason for a list that is not one the installer writes: no
// closing NUL, an empty or overlong entry, an unknown kind, a relative path
// that is absolute or climbs out ("..", "." or empty parts, '\'), an
// absolute path that is not normal, or a control character anywhere.
bool DecodeInstallManifest(const uint8_t* data, size_t size, InstallManifest* out,
                           std::string* error);

// The shortcuts and the screen-saver copy an install can make outside the
// install folder, for the given special folders; empty folders give none.
std::vector<std::filesystem::path> InstallLinkLocations(const std::filesystem::path& programsDir,
                                                        const std::filesystem::path& desktopDir,
                                                        const std::filesystem::path& windowsDir);
// The install folder's own shortcut, relative to it.
std::string InstallFolderLinkName();
// The menu folder an install makes below the programs folder.
std::filesystem::path MenuFolder(const std::filesystem::path& programsDir);

// The folders an install may make, outermost first: the folder above the
// install folder (the maker's folder of the default path), the install folder,
// the menu folder, and the screen-saver folder with the product's folder
// above it. Empty special folders give none of theirs.
std::vector<std::filesystem::path> InstallFolderPlaces(const std::filesystem::path& installFolder,
                                                       const std::filesystem::path& programsDir,
                                                       const std::filesystem::path& windowsDir);
// Before an install: which of those places do not exist yet, outermost first.
// Only those may later be removed, and only when empty.
std::vector<std::filesystem::path> FoldersAnInstallWillMake(
    const std::filesystem::path& installFolder, const std::filesystem::path& programsDir,
    const std::filesystem::path& windowsDir);

struct InstallReport;
// After the install steps: records the archive's files and folders, the
// install folder's shortcut, the shortcuts and screen-saver copy that now
// exist, and those of createdFolders that exist now. Written into the
// registry store (atomically, as every change of the store); a failure
// becomes a warning.
void RecordInstallManifest(const std::vector<std::filesystem::path>& createdFolders,
                           InstallReport& report);
