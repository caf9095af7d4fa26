// The built installer program: its pack command, the complete installer the
// build makes from build/dist, and an install from that installer.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "../install/install_fixture.h"
#include "setup/install.h"
#include "platform/ui/dialog.h"
#include "setup/pack_archive.h"
#include "setup/setup_dialog.h"

namespace fs = std::filesystem;

namespace {

fs::path BinaryDir() {
  const char* dir = std::getenv("SKY_BINARY_DIR");
  return dir ? fs::path(dir) : fs::path();
}

// Runs a command through the shell (fixed test strings only); its exit code.
int RunCommand(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

TEST(SetupProgram, HoldsNoMagicWordsInARow) {
  const auto program = ReadBytes(BinaryDir() / "bin" / "setup");
  ASSERT_GT(program.size(), 10000u);
  std::vector<uint8_t> magic(24);
  for (int i = 0; i < 6; ++i) PutLe32(magic, 4 * i, PackMagicWord(i));
  EXPECT_EQ(std::search(program.begin(), program.end(), magic.begin(), magic.end()), program.end());
}

TEST(SetupProgram, PackWord) {
  struct Case {
    std::vector<std::string> args;
    bool pack;
    const char* folder;
  };
  const Case cases[] = {
      {{"pack"}, true, "/own"},
      {{"pACK"}, true, "/own"},
      {{"/x", "pack"}, true, "/own"},
      {{"PACK"}, false, ""},
      {{"Pack"}, false, ""},
      {{"xpack"}, false, ""},
      {{"pack", "/some/dist"}, true, "/some/dist"},
      {{"pack", "a", "b"}, false, ""},
      {{}, false, ""},
  };
  for (const Case& c : cases) {
    fs::path folder;
    EXPECT_EQ(FindPackRequest(c.args, "/own", &folder), c.pack) << testing::PrintToString(c.args);
    if (c.pack) {
      EXPECT_EQ(folder, fs::path(c.folder));
    }
  }
}

TEST(SetupProgram, PackCommandWritesAnInstaller) {
  TempFolder temp;
  WriteText(temp.path() / "skyrondo" / "readme.txt", "hello");
  WriteText(temp.path() / "skyrondo" / "tem" / "a.tem", "terrain");
  const fs::path setup = BinaryDir() / "bin" / "setup";
  ASSERT_EQ(RunCommand(Quoted(setup) + " pack " + Quoted(temp.path()) + " >/dev/null"), 0);
  const fs::path installer = temp.path() / kSetupPackOutput;
  const auto bytes = ReadBytes(installer);
  const auto program = ReadBytes(setup);
  ASSERT_GT(bytes.size(), program.size());
  EXPECT_TRUE(std::equal(program.begin(), program.end(), bytes.begin()));
  PackArchive pack;
  EXPECT_EQ(pack.OpenAppended(installer), 4u) << pack.Error();
  // Two folders to choose from: nothing is written.
  fs::create_directories(temp.path() / "second");
  fs::remove(installer);
  EXPECT_NE(RunCommand(Quoted(setup) + " pack " + Quoted(temp.path()) + " 2>/dev/null"), 0);
  EXPECT_FALSE(fs::exists(installer));
  // Without the word and without a display nothing happens.
  EXPECT_NE(RunCommand(Quoted(setup) + " PACK 2>/dev/null"), 0);
  EXPECT_FALSE(fs::exists(setup.parent_path() / kSetupPackOutput));
}

// The build's installer carries build/installer/skyrondo exactly.
TEST(SetupProgram, BuiltInstallerCarriesTheDistFolder) {
  const fs::path dist = BinaryDir() / "installer";
  PackArchive pack;
  ASSERT_GT(pack.OpenAppended(dist / kSetupPackOutput), 0u) << pack.Error();
  EXPECT_EQ(pack.Entries()[0].Name(), "skyrondo");
  TempFolder temp;
  ASSERT_TRUE(pack.ExtractAll(temp.path())) << pack.Error();
  EXPECT_EQ(Snapshot(temp.path() / "skyrondo"), Snapshot(dist / "skyrondo"));
}

// The complete installer the build makes installs the whole product through
// its dialog, driven headless, and the installed program starts from there.
TEST(SetupProgram, BuiltInstallerInstallsEverything) {
  InstallFixture fx;   // a private home and registry store
  gSetupSourceFile = BinaryDir() / "installer" / kSetupPackOutput;
  const fs::path target = fx.temp.path() / "Target";
  struct ResetDriver {
    ~ResetDriver() { plat::SetHeadlessDialogDriver(nullptr); }
  } reset;
  std::string finishText;
  plat::SetHeadlessDialogDriver([&](plat::DialogHandle d) {
    if (plat::HasDialogItem(d, kIdFinishText)) {
      finishText = plat::GetDialogItemText(d, kIdFinishText);
      plat::ClickDialogButton(d, kIdFinish);
      return;
    }
    plat::TypeDialogItemText(d, kIdFolder, target.string());
    plat::ClickDialogButton(d, kIdInstall);
  });
  SetupDialog dialog;
  ASSERT_EQ(dialog.DoModal(), plat::IDOK);
  EXPECT_EQ(finishText, "Installed successfully!");

  const fs::path install = target / "skyrondo";
  auto installed = Snapshot(install);
  installed.erase("skyrondo.desktop");
  EXPECT_EQ(installed, Snapshot(BinaryDir() / "installer" / "skyrondo"));
  EXPECT_EQ(fx.ReadString(false, kSetupProductKey, "installdir"), install.string());

  if (!fs::exists(install / "skyrondo")) {
    GTEST_SKIP() << "the saver program is not built yet, so the installer carries none";
  }
  // The preview switch starts and ends at once; the program finds its folder
  // through installdir in this home's registry store.
  EXPECT_EQ(RunCommand("cd / && " + Quoted(install / "skyrondo") + " /p"), 0);
}

}  // namespace
