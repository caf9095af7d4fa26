// The saver program itself: its command line reaches the entry, its exit value
// reaches the caller.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace {

int RunProgram(const std::string& arguments) {
  const char* binaries = std::getenv("SKY_BINARY_DIR");
  if (!binaries) return -1000;
  std::string command = std::string(binaries) + "/bin/skyrondo " + arguments + " 2>/dev/null";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
}

TEST(SaverProgram, ExitValuesOfTheQuickSwitches) {
  EXPECT_EQ(RunProgram("/p 123"), 0);
  EXPECT_EQ(RunProgram("-P"), 0);
  EXPECT_EQ(RunProgram("/x"), 255);  // -1
  EXPECT_EQ(RunProgram("/A 12"), 255);
}

}  // namespace
