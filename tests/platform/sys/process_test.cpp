#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/sys/paths.h"
#include "platform/sys/process.h"
#include "sys_test_files.h"

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, SplitsByTheRuntimeRules) {
  struct Case { const char* line; Args args; };
  const Case cases[] = {
      {R"(p "a b c" d e)", {"p", "a b c", "d", "e"}},
      {R"(p "ab\"c" "\\" d)", {"p", R"(ab"c)", R"(\)", "d"}},
      {R"(p a\\\b d"e f"g h)", {"p", R"(a\\\b)", "de fg", "h"}},
      {R"(p a\\\"b c d)", {"p", R"(a\"b)", "c", "d"}},
      {R"(p a\\\\"b c" d e)", {"p", R"(a\\b c)", "d", "e"}},
      {R"(p a"b"" c d)", {"p", R"(ab" c d)"}},            // "" inside quotes is a quote
      {R"(p "" x "")", {"p", "", "x", ""}},                 // empty arguments survive
      {"p \t a\t\tb  ", {"p", "a", "b"}},
      {R"(p trailing\)", {"p", R"(trailing\)"}},
      {R"(p "unclosed quote)", {"p", "unclosed quote"}},
      // The program name takes backslashes as they stand.
      {R"("C:\Program Files\sky\skyrondo.exe" /s)", {R"(C:\Program Files\sky\skyrondo.exe)", "/s"}},
      {R"(C:\sky\skyrondo.exe /uninstall)", {R"(C:\sky\skyrondo.exe)", "/uninstall"}},
      {R"("C:\a b"\c.exe x)", {R"(C:\a b\c.exe)", "x"}},
      {R"(C:\dir\ "x")", {R"(C:\dir\)", "x"}},
      {"HELPER.EXE lib.so,Entry C:\\System\\skyrondo.scr",
       {"HELPER.EXE", "lib.so,Entry", "C:\\System\\skyrondo.scr"}},
      {"   ", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::SplitCommandLine(c.line), c.args) << c.line;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    root_ = temp_.path();
    fs::create_directories(root_ / "Work Folder");
    saved_ = plat::GetCurrentFolder();
    ASSERT_TRUE(plat::SetCurrentFolder(root_.string()));
  }
  void TearDown() override { plat::SetCurrentFolder(saved_); }
  static std::string ReadFile(const fs::path& p) { return systest::ReadFile(p); }
  systest::TempFolder temp_{"sky-proc"};
  fs::path root_;
  std::string saved_;
};

// The child gets each argument intact (no shell re-splits or expands them) and
// starts in the working folder, found case-blind; the exit code comes back.
TEST_F(ProcessTest, ArgumentsWorkingFolderAndExitCode) {
  int status = -1;
  const std::string line =
      R"(/bin/sh -c "pwd > out.txt; for a in \"$@\"; do echo \"[$a]\" >> out.txt; done; exit 3" sh "a b" $HOME ;rm "q\"t")";
  ASSERT_TRUE(plat::StartProcess(line, "WORK folder", true, &status));
  EXPECT_EQ(status, 3);
  EXPECT_EQ(ReadFile(root_ / "Work Folder" / "out.txt"),
            (root_ / "Work Folder").string() + "\n[a b]\n[$HOME]\n[;rm]\n[q\"t]\n");
}

TEST_F(ProcessTest, ChildGetsOnlyTheStandardFiles) {
  FILE* held = fopen((root_ / "held.txt").c_str(), "w");  // open in this process, not close-on-exec
  ASSERT_NE(held, nullptr);
  int status = -1;
  ASSERT_TRUE(plat::StartProcess(R"(/bin/sh -c "ls /proc/self/fd > fds.txt")", "", true, &status));
  fclose(held);
  // 0, 1, 2 and the one ls opens to list the folder; the held file is not passed on.
  const std::string fds = ReadFile(root_ / "fds.txt");
  EXPECT_LE(std::count(fds.begin(), fds.end(), '\n'), 4) << fds;
}

TEST_F(ProcessTest, ProgramsAreFoundThroughTheResolverAndPath) {
  const fs::path script = root_ / "Tools" / "Run.sh";
  fs::create_directories(script.parent_path());
  std::ofstream(script) << "#!/bin/sh\necho ran > ran.txt\nexit 0\n";
  fs::permissions(script, fs::perms::owner_all);

  int status = -1;
  ASSERT_TRUE(plat::StartProcess("TOOLS\\run.SH", "", true, &status));  // current folder
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(root_ / "ran.txt"), "ran\n");
  // A bare name in the current folder, then from $PATH.
  ASSERT_TRUE(plat::SetCurrentFolder("tools"));
  status = -1;
  ASSERT_TRUE(plat::StartProcess("run.sh", "..", true, &status));
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(plat::StartProgram(plat::SplitCommandLine("sh -c \"exit 7\""), "", true, &status));
  EXPECT_EQ(status, 7);
}

TEST_F(ProcessTest, FailuresAreReported) {
  int status = -1;
  EXPECT_FALSE(plat::StartProcess("no-such-program-here", "", true, &status));
  EXPECT_FALSE(plat::StartProcess("tools\\missing.exe", "", true, &status));
  EXPECT_FALSE(plat::StartProcess("/bin/sh -c true", "no such folder", true, &status));
  EXPECT_FALSE(plat::StartProcess("", "", true, &status));
  EXPECT_FALSE(plat::StartProcess(root_.string(), "", true, &status));  // a folder is no program
  EXPECT_EQ(status, -1);

  // A signal ends the child: 128 + its number.
  ASSERT_TRUE(plat::StartProcess(R"(/bin/sh -c "kill -9 $$")", "", true, &status));
  EXPECT_EQ(status, 128 + 9);
}

TEST_F(ProcessTest, UnwaitedChildRunsOnItsOwn) {
  ASSERT_TRUE(plat::StartProcess(R"(/bin/sh -c "echo done > bg.txt.tmp; mv bg.txt.tmp bg.txt")", "", false));
  // Poll for its output: a functional wait, not a timing assertion.
  for (int i = 0; i < 1000 && !fs::exists(root_ / "bg.txt"); ++i) usleep(10000);
  EXPECT_EQ(ReadFile(root_ / "bg.txt"), "done\n");
}

}  // namespace
