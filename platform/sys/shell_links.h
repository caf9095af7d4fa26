#pragma once
// Shortcuts as freedesktop desktop entries (".desktop" files): in the
// applications folder they appear in the menu, on the desktop as launchers.
#include <filesystem>
#include <string>

namespace plat {

struct ShellLink {
  std::filesystem::path target;          // the program or document
  std::string arguments;                 // a command tail such as " /s", split at blanks
  std::filesystem::path workingFolder;   // empty: none
  std::string description;               // the entry's comment
};

// Writes the entry at linkPath (a temporary file renamed into place); the
// entry's name is linkPath's file name without ".desktop". A program target
// (executable, or given arguments) becomes an application entry whose Exec
// line quotes every argument, so no path can change the command it starts;
// any other target becomes a link entry to its file URL. Paths with control
// characters are refused. The folder of linkPath must exist.
bool CreateShellLink(const ShellLink& link, const std::filesystem::path& linkPath,
                     std::string* error = nullptr);

// The Exec value for a program and its arguments, escaped for a desktop
// entry; empty when an argument holds a control character.
std::string DesktopExecLine(const std::filesystem::path& program, const std::string& arguments);

}  // namespace plat
