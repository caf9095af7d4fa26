// The built installer program: its pack command, the complete installer the
// build makes from build/dist, and an install from that installer.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "../install/install_fixture.h"
#include "setup/install.h"
#include "setup/pack_archive.h"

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

}  // namespace
