/*
 * Points HOME and the XDG folders into a temporary tree, then packs a four-file product into an
 * installer that the setup code is told to read. The registry is reloaded after each change of
 * environment, in the constructor and the destructor alike, so its contents follow the folders in
 * force. The setup paths are globals, so they are reset here to keep one test's choices out of the
 * next.
 */
#include "install_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/sys/registry.h"
#include "setup/install.h"

namespace fs = std::filesystem;

namespace {
std::string Env(const char* name) {
  // getenv gives null for an unset variable, and a std::string must not be built from null.
  const char* v = std::getenv(name);
  return v ? v : "";
}
}  // namespace

InstallFixture::InstallFixture()
    : savedHome_(Env("HOME")), savedData_(Env("XDG_DATA_HOME")), savedConfig_(Env("XDG_CONFIG_HOME")) {
  fs::create_directories(data);
  fs::create_directories(config);
  fs::create_directories(home / "Desktop");   // a desktop has its folder
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  plat::ReloadRegistryForTesting();

  std::vector<uint8_t> program = {0x7F, 'E', 'L', 'F'};
  const auto body = Pattern(5000, 7);
  program.insert(program.end(), body.begin(), body.end());
  WriteBytes(product / "skyrondo", program);
  WriteText(product / "readme.htm", "<html>read me</html>");
  WriteBytes(product / "tem" / "Default2.tem", Pattern(70000, 8));
  WriteBytes(product / "aircraft" / "F16.cu", Pattern(3000, 9));

  // Kept beside the finished installer, so tests can use it as a setup program without an archive.
  WriteBytes(temp.path() / "setup-program", Pattern(20000, 10));
  std::string error;
  // The parent folder is packed, so entry names begin with "skyrondo".
  EXPECT_TRUE(BuildInstaller(temp.path() / "setup-program", product.parent_path(), installer, &error))
      << error;

  gSetupSourceFile = installer;
  gSetupInstallPath.clear();
  gSetupWindowsDir.clear();
  gSetupProgramsDir.clear();
  gSetupDesktopDir.clear();
}

InstallFixture::~InstallFixture() {
  ::setenv("HOME", savedHome_.c_str(), 1);
  ::setenv("XDG_DATA_HOME", savedData_.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
  plat::ReloadRegistryForTesting();
}

std::string InstallFixture::ReadString(bool localMachine, const char* key, const char* name) const {
  std::string out;
  if (!plat::ReadRegistryString(localMachine ? plat::kRegistryLocalMachine : plat::kRegistryCurrentUser,
                                key, name, &out)) {
    // A marker rather than "", so an absent value differs from an empty one.
    return "<missing>";
  }
  return out;
}

std::string InstallFixture::ExecLine(const fs::path& entry) {
  std::ifstream in(entry);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Exec=", 0) == 0) return line.substr(5);
  }
  return "";
}
