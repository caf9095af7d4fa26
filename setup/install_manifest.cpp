// The list of what an install made, written by the installer and read back
// by the program's uninstall.
#include "setup/install_manifest.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "platform/sys/registry.h"
#include "setup/install.h"
#include "setup/pack_archive.h"

namespace fs = std::filesystem;

namespace {

// These letters are part of the stored format. If one changes, DecodeInstallManifest refuses lists
// already in the registry store as holding an unknown kind.
constexpr char kFile = 'f', kFolder = 'd', kCreated = 'c', kLink = 'l';

// Appends one entry and its closing NUL: kFile with "a/b" becomes the six bytes f : a / b NUL. The
// path is not checked here, so a path the decoder refuses would make the whole list unreadable
// later.
void Put(std::vector<uint8_t>& out, char kind, const std::string& path) {
  out.push_back(static_cast<uint8_t>(kind));
  out.push_back(':');
  out.insert(out.end(), path.begin(), path.end());
  out.push_back(0);
}

// The bytes are taken as unsigned so that the bytes of UTF-8 letters, 0x80 and up, do not turn
// negative and count as below 0x20.
bool HasControl(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// A path below the install folder: parts that are names, nothing that climbs.
bool IsSafeRelative(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos)
    return false;
  size_t start = 0;
  // The test is <= so that a trailing '/' is caught: for "a/" the second round starts at 2, the
  // size, finds an empty part and refuses it. For "a/b" start ends at 4, past the size of 3.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// Drops the leading '/' and puts the rest through the relative check, so "/", "//a", "/a/" and
// "/a/../b" are all refused. Paths must therefore be normalised before they are recorded.
bool IsNormalAbsolute(std::string_view path) {
  if (path.size() < 2 || path.front() != '/') return false;
  return IsSafeRelative(path.substr(1));
}

// The archive's paths below its root, folders and files apart.
// Kept out of line: inlined, g++ 12 reports a false free-nonheap-object.
[[gnu::noinline]] bool ArchivePaths(InstallManifest& m, std::string& error) {
  PackArchive pack;
  // A count of zero covers both a failed open and an archive without entries; an empty Error()
  // tells the second from the first.
  if (pack.OpenAppended(gSetupSourceFile) == 0) {
    error = pack.Error().empty() ? "the archive is empty" : pack.Error();
    return false;
  }
  const std::vector<PackEntry>& entries = pack.Entries();
  // Runs parallel to entries. Slot 0 belongs to the root and stays empty, which is why the loop
  // starts at 1.
  std::vector<std::string> paths(entries.size());
  // The directory lists every folder before what it holds.
  for (size_t i = 1; i < entries.size(); ++i) {
    const uint32_t parent = entries[i].parent;
    // A path is built from its parent's finished path, so the parent must have a lower index. This
    // check also keeps paths[parent] inside the vector.
    if (parent >= i) {
      error = "the archive's directory is out of order";
      return false;
    }
    // Children of the root get their bare name, since joining with the root's empty path would
    // give a leading '/', which the decoder refuses. With entry 1 the folder "data" under the root
    // and entry 2 "a.txt" with parent 1, the results are "data" and "data/a.txt".
    paths[i] = parent == 0 ? entries[i].Name() : paths[parent] + "/" + entries[i].Name();
    (entries[i].isFolder ? m.folders : m.files).push_back(paths[i]);
  }
  return true;
}

// The folders the list in the registry store says an earlier install made.
std::vector<std::string> PreviousCreatedFolders() {
  // A missing key, a value of another type or size, and a list that does not decode all give an
  // empty result, so the new install then records just the folders it made itself.
  plat::RegistryKey key = nullptr;
  if (plat::OpenRegistryKey(plat::kRegistryCurrentUser, kSetupProductKey, &key) != plat::kRegOk)
    return {};
  std::vector<uint8_t> bytes;
  uint32_t type = 0, size = 0;
  // The first query passes no buffer and asks for the type and size, so that the limit is checked
  // before memory is taken.
  if (plat::QueryRegistryValue(key, kInstallManifestValue, &type, nullptr, &size) ==
          plat::kRegOk &&
      type == plat::kRegBinary && size > 0 && size <= kInstallManifestLimit) {
    bytes.resize(size);
    if (plat::QueryRegistryValue(key, kInstallManifestValue, &type, bytes.data(), &size) !=
        plat::kRegOk)
      bytes.clear();
    // The second query may report a smaller size than the first. Taking the minimum cuts the
    // unused tail and never grows the buffer; after a failed read it stays empty.
    bytes.resize(std::min<size_t>(bytes.size(), size));
  }
  plat::CloseRegistryKey(key);
  InstallManifest earlier;
  if (bytes.empty() || !DecodeInstallManifest(bytes.data(), bytes.size(), &earlier, nullptr))
    return {};
  return earlier.createdFolders;
}

}  // namespace

// A manifest with the single file "a" becomes f : a NUL NUL. An empty manifest becomes one NUL,
// which the decoder accepts as a list without entries.
std::vector<uint8_t> EncodeInstallManifest(const InstallManifest& m) {
  std::vector<uint8_t> out;
  for (const std::string& p : m.files) Put(out, kFile, p);
  for (const std::string& p : m.folders) Put(out, kFolder, p);
  for (const std::string& p : m.createdFolders) Put(out, kCreated, p);
  for (const std::string& p : m.links) Put(out, kLink, p);
  out.push_back(0);
  return out;
}

bool DecodeInstallManifest(const uint8_t* data, size_t size, InstallManifest* out,
                           std::string* error) {
  // Both error and out may be null. *out is left alone on failure, because the entries gather in a
  // local manifest that is moved out at the very end.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!data || size == 0 || size > kInstallManifestLimit) return fail("the list has no entries");
  if (data[size - 1] != 0) return fail("the list is cut short");
  InstallManifest m;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  // For the five bytes f : a NUL NUL, the first round reads "f:a" and moves at to 4; the second
  // finds an empty entry there, moves at to 5 and stops.
  for (;;) {
    const size_t end = all.find('\0', at);  // always found: the list ends in NUL
    const std::string_view entry = all.substr(at, end - at);
    at = end + 1;
    if (entry.empty()) break;
    // Three bytes are the least an entry can have: the kind, the colon and one byte of path. The
    // size is tested first so that entry[1] exists.
    if (entry.size() < 3 || entry[1] != ':' || entry.size() - 2 > kInstallManifestPathLimit)
      return fail("an entry is malformed");
    const std::string_view path = entry.substr(2);
    if (HasControl(path)) return fail("an entry holds a control character");
    const char kind = entry[0];
    // Files and folders of the archive must stay below the install folder, while created folders
    // and links lie at places of their own and need full paths.
    if (kind == kFile || kind == kFolder) {
      if (!IsSafeRelative(path)) return fail("an entry leads out of the install folder");
      (kind == kFile ? m.files : m.folders).emplace_back(path);
    } else if (kind == kCreated || kind == kLink) {
      if (!IsNormalAbsolute(path)) return fail("an entry is not a plain full path");
      (kind == kCreated ? m.createdFolders : m.links).emplace_back(path);
    } else {
      return fail("an entry is of an unknown kind");
    }
  }
  // Refuses bytes after the closing empty entry. It also refuses a list whose last entry has its
  // own NUL but no closing one: for f : a NUL the search from 4 finds nothing, at wraps round to
  // 0, and 0 is not the size 4.
  if (at != size) return fail("the list goes on after its end");
  if (out) *out = std::move(m);
  return true;
}

// An empty programs folder must give an empty path, as joining it would give the relative path
// "skyrondo", which depends on the current folder.
fs::path MenuFolder(const fs::path& programsDir) {
  return programsDir.empty() ? fs::path() : programsDir / kSetupProductName;
}

// CreateShortcuts builds the same name by itself. The two must agree, or RecordInstallManifest
// will not find the shortcut.
std::string InstallFolderLinkName() { return std::string(kSetupProductName) + ".desktop"; }

// Lists up to six candidates without looking at the disk. The names must match those
// CreateShortcuts and ExtractPayload use: a shortcut added there but not here is never recorded.
std::vector<fs::path> InstallLinkLocations(const fs::path& programsDir, const fs::path& desktopDir,
                                           const fs::path& windowsDir) {
  const std::string product = kSetupProductName;
  std::vector<fs::path> links;
  if (!programsDir.empty()) {
    const fs::path menu = MenuFolder(programsDir);
    links.push_back(menu / (product + ".desktop"));
    links.push_back(menu / "settings.desktop");
    links.push_back(menu / ("uninstall " + product + ".desktop"));
    links.push_back(menu / "Read Me.desktop");
  }
  if (!desktopDir.empty()) links.push_back(desktopDir / (product + ".desktop"));
  if (!windowsDir.empty()) links.push_back(windowsDir / (product + ".scr"));
  return links;
}

std::vector<fs::path> InstallFolderPlaces(const fs::path& installFolder,
                                          const fs::path& programsDir,
                                          const fs::path& windowsDir) {
  std::vector<fs::path> places;
  const fs::path maker = installFolder.parent_path();
  // For /opt/games/skyrondo this adds /opt/games. For /skyrondo the parent is the root, which must
  // never be listed as a folder an install made. Folders higher up are not listed even if the
  // install creates them.
  if (!maker.empty() && maker != maker.root_path()) places.push_back(maker);
  places.push_back(installFolder);
  if (!programsDir.empty()) places.push_back(MenuFolder(programsDir));
  if (!windowsDir.empty()) {
    const fs::path product = windowsDir.parent_path();
    if (!product.empty() && product != product.root_path()) places.push_back(product);
    places.push_back(windowsDir);
  }
  return places;
}

// Has to run before the first folder is created, since afterwards the new folders look like old
// ones. A symbolic link counts as existing even when its target is gone, and a place that appears
// twice is listed once.
std::vector<fs::path> FoldersAnInstallWillMake(const fs::path& installFolder,
                                               const fs::path& programsDir,
                                               const fs::path& windowsDir) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (const fs::path& place : InstallFolderPlaces(installFolder, programsDir, windowsDir)) {
    if (!fs::exists(fs::symlink_status(place, ec)) &&
        std::find(missing.begin(), missing.end(), place) == missing.end())
      missing.push_back(place);
  }
  return missing;
}

// Replaces the earlier list as a whole, so whatever should survive a repeated install has to be
// gathered again here, from the archive, the disk and the old list.
void RecordInstallManifest(const std::vector<fs::path>& createdFolders, InstallReport& report) {
  InstallManifest m;
  std::string error;
  std::error_code ec;
  if (ArchivePaths(m, error)) {
    if (fs::is_regular_file(fs::symlink_status(gSetupInstallPath / InstallFolderLinkName(), ec)))
      m.files.push_back(InstallFolderLinkName());
    // A repeated install into the same place finds these folders made by
    // the earlier one: they stay on the list.
    std::vector<fs::path> made = createdFolders;
    const std::vector<fs::path> places =
        InstallFolderPlaces(gSetupInstallPath, gSetupProgramsDir, gSetupWindowsDir);
    // Earlier folders count only if they are places of this install too. After a move from
    // /opt/a/skyrondo to /opt/b/skyrondo, the two old folders drop off the list, while an
    // unchanged menu folder stays.
    for (const std::string& earlier : PreviousCreatedFolders()) {
      const fs::path folder(earlier);
      if (std::find(places.begin(), places.end(), folder) != places.end()) made.push_back(folder);
    }
    for (const fs::path& folder : made) {
      // The decoder refuses a whole list for one path that is not normal, so the text is
      // normalised first. Duplicates are then compared in that same form.
      const std::string text = folder.lexically_normal().string();
      // A planned folder may not have been made, such as the screen-saver folder when no screen
      // saver was asked for, so what is on disk now decides.
      if (fs::is_directory(fs::symlink_status(folder, ec)) &&
          std::find(m.createdFolders.begin(), m.createdFolders.end(), text) ==
              m.createdFolders.end())
        m.createdFolders.push_back(text);
    }
    // Existence is the test, not this run's choices: a menu shortcut left by an earlier install is
    // recorded even if this run made none.
    for (const fs::path& link :
         InstallLinkLocations(gSetupProgramsDir, gSetupDesktopDir, gSetupWindowsDir)) {
      if (fs::is_regular_file(fs::symlink_status(link, ec)))
        m.links.push_back(link.lexically_normal().string());
    }
    const std::vector<uint8_t> bytes = EncodeInstallManifest(m);
    plat::RegistryKey key = nullptr;
    plat::RegistryResult r = plat::CreateRegistryKey(plat::kRegistryCurrentUser,
                                                     kSetupProductKey, &key);
    if (r == plat::kRegOk) {
      r = plat::SetRegistryValue(key, kInstallManifestValue, plat::kRegBinary, bytes.data(),
                                 static_cast<uint32_t>(bytes.size()));
      plat::CloseRegistryKey(key);
    }
    // Success leaves here. A failed archive read and a failed registry write both fall through to
    // the one warning, with error telling which it was.
    if (r == plat::kRegOk) return;
    error = "registry error " + std::to_string(r);
  }
  report.warnings.push_back("Could not record the list of installed files (" + error +
                            "); the uninstall will leave the files in place.");
}
