#pragma once
// The user's special folders in freedesktop terms. None is created here.
#include <filesystem>

namespace plat {

enum class SpecialFolder {
  kDesktop,        // the XDG desktop folder (user-dirs.dirs), else $HOME/Desktop;
                   // empty when user-dirs.dirs turns it off (names $HOME itself)
  kPrograms,       // the applications menu folder: $XDG_DATA_HOME/applications
  kWindows,        // the layer's own system folder: $XDG_DATA_HOME/skyrondo/windows
  kProgramFiles,   // where programs of this user are installed: $XDG_DATA_HOME
};

// An absolute path; empty when no home folder can be found.
std::filesystem::path GetSpecialFolder(SpecialFolder which);

// $XDG_DATA_HOME and $XDG_CONFIG_HOME with their defaults below $HOME
// (a relative value is ignored, as the XDG rules say).
std::filesystem::path UserDataHome();
std::filesystem::path UserConfigHome();

}  // namespace plat
