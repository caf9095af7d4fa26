#pragma once
// A private home with XDG folders and registry store, and an installer made
// from a small product folder.
#include <filesystem>
#include <string>

#include "../archive/test_tree.h"

struct InstallFixture {
  TempFolder temp;
  std::filesystem::path home = temp.path() / "home";
  std::filesystem::path data = home / "data";
  std::filesystem::path config = home / "config";
  std::filesystem::path product = temp.path() / "dist" / "skyrondo";
  std::filesystem::path installer = temp.path() / "installer";

  InstallFixture();    // makes the home, the product folder and the installer
  ~InstallFixture();   // puts the environment back

  std::string ReadString(bool localMachine, const char* key, const char* name) const;
  // Reads the Exec line of a desktop entry ("" when missing).
  static std::string ExecLine(const std::filesystem::path& entry);

 private:
  std::string savedHome_, savedData_, savedConfig_;
};
