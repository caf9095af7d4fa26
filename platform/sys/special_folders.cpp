/*
 * Works out per-user folder paths afresh on each call from the environment, the password database
 * and user-dirs.dirs; nothing is cached and nothing is checked for existence. HomeFolder is the
 * base for both XDG lookups, and GetSpecialFolder appends fixed names to the data folder or asks
 * DesktopFolder, which also needs the config folder. An empty path means failure and must be
 * tested before appending, since an empty path / "applications" would become a relative path.
 */
#include "platform/sys/special_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace plat {
namespace {

fs::path HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
    return pw->pw_dir;
  }
  return {};
}

fs::path XdgFolder(const char* variable, const char* fallbackBelowHome) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  fs::path home = HomeFolder();
  return home.empty() ? fs::path{} : home / fallbackBelowHome;
}

// XDG_DESKTOP_DIR from user-dirs.dirs: a line XDG_DESKTOP_DIR="$HOME/..." or
// an absolute path in double quotes. The home folder itself means the desktop
// folder is turned off: none (empty).
fs::path DesktopFolder() {
  const fs::path home = HomeFolder();
  const fs::path config = UserConfigHome();
  fs::path desktop = home.empty() ? fs::path{} : home / "Desktop";
  if (!config.empty()) {
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    for (int lines = 0; lines < 1000 && std::getline(in, line); ++lines) {
      const std::string key = "XDG_DESKTOP_DIR=\"";
      if (line.rfind(key, 0) != 0) continue;
      const size_t end = line.find('"', key.size());
      if (end == std::string::npos) break;
      std::string value = line.substr(key.size(), end - key.size());
      if (value.rfind("$HOME", 0) == 0 && !home.empty()) {
        const std::string rest = value.substr(5);
        // The leading slash is dropped because home / "/Work" would discard home. So "$HOME/Work"
        // gives home / "Work", while "$HOMEWORK" is ignored and the default stays.
        if (rest.empty() || rest[0] == '/') desktop = home / rest.substr(rest.empty() ? 0 : 1);
      } else if (!value.empty() && value[0] == '/') {
        desktop = value;
      }
      break;
    }
  }
  // Appending an empty part gives both sides a trailing slash, so /home/a and /home/a/ compare
  // equal.
  if (!home.empty() && (desktop.lexically_normal() / "").compare(home.lexically_normal() / "") == 0)
    return {};
  return desktop;
}

}  // namespace

fs::path UserDataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }
fs::path UserConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

fs::path GetSpecialFolder(SpecialFolder which) {
  const fs::path data = UserDataHome();
  switch (which) {
    case SpecialFolder::kDesktop:
      return DesktopFolder();
    case SpecialFolder::kPrograms:
      return data.empty() ? data : data / "applications";
    case SpecialFolder::kWindows:
      return data.empty() ? data : data / "skyrondo" / "windows";
    case SpecialFolder::kProgramFiles:
      return data;
  }
  return {};
}

}  // namespace plat
