// The command-line switch table and the exit value of each quick mode.
#include <gtest/gtest.h>

#include <string>

#include "frame/shell.h"

namespace {

struct SwitchCase {
  const char* commandLine;
  SaverMode mode;
  const char* rest;  // checked when not null
};

// Leading blanks, slashes and dashes are skipped in any mix, and a line with nothing after them
// configures. The letters s, c, p and u work in either case, but a and b only in lower case. For
// /p the rest starts right after the letter, blank included; for /a the blanks are skipped and it
// starts at the number.
const SwitchCase kSwitches[] = {
    {"/s", SaverMode::Run, nullptr},
    {"-S", SaverMode::Run, nullptr},
    {"   s", SaverMode::Run, nullptr},
    {"/ -/s", SaverMode::Run, nullptr},
    {"/c", SaverMode::Configure, nullptr},
    {"c", SaverMode::Configure, nullptr},
    {"C:1234", SaverMode::Configure, nullptr},
    {"", SaverMode::Configure, nullptr},
    {"  ", SaverMode::Configure, nullptr},
    {"/p 123", SaverMode::Preview, " 123"},
    {"/P", SaverMode::Preview, nullptr},
    {"b", SaverMode::Preview, nullptr},
    {"/a 4711", SaverMode::ChangePassword, "4711"},
    {"/a   88", SaverMode::ChangePassword, "88"},
    {"/u", SaverMode::Uninstall, nullptr},
    {"/U", SaverMode::Uninstall, nullptr},
    {"/A 5", SaverMode::Unknown, nullptr},
    {"/x", SaverMode::Unknown, nullptr},
    {"/v", SaverMode::Unknown, nullptr},
    {"/B", SaverMode::Unknown, nullptr},
    {"/\xC3\xA9", SaverMode::Unknown, nullptr},
    {"/1", SaverMode::Unknown, nullptr},
};

TEST(SaverSwitch, TableOfSwitches) {
  for (const auto& c : kSwitches) {
    SCOPED_TRACE(std::string("\"") + c.commandLine + "\"");
    const char* rest = nullptr;
    EXPECT_EQ(ParseSaverSwitch(c.commandLine, &rest), c.mode);
    if (c.rest) {
      EXPECT_STREQ(rest, c.rest);
    }
  }
  // A null command line counts as an empty one, and a caller that does not want the rest may pass
  // null for it.
  EXPECT_EQ(ParseSaverSwitch(nullptr, nullptr), SaverMode::Configure);
}

struct ExitCase {
  const char* commandLine;
  int exitValue;
};

TEST(SaverSwitch, QuickModesExitAtOnce) {
  // The last row is a byte above 127, negative where char is signed, and must end as an unknown
  // switch like the others. A parent process sees the -1 as 255, since only the low eight bits of
  // an exit value reach it.
  const ExitCase cases[] = {{"/p 123", 0}, {"b", 0}, {"/x", -1}, {"/v", -1}, {"/A", -1},
                            {"\x80", -1}};
  static const char instance = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine);
    EXPECT_EQ(WinMain(&instance, nullptr, c.commandLine, 1), c.exitValue);
  }
}

// Starts at a value that is neither null nor a real window, so that a call with a null owner can
// be told from no call.
plat::WindowHandle gChangeOwner = reinterpret_cast<plat::WindowHandle>(1);
int gChangeCalls = 0;
// Records the owner it was given and checks that modal UI is marked active during the password
// change; the test checks afterwards that the mark is gone.
int RecordingChanger(plat::WindowHandle owner) {
  ++gChangeCalls;
  gChangeOwner = owner;
  EXPECT_TRUE(plat::IsModalUiActive());
  return 1;
}

plat::LResult PlainProc(plat::WindowHandle w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  return plat::DefaultWindowProc(w, m, wp, lp);
}

TEST(SaverSwitch, PasswordChangeTakesItsOwnerFromTheCommandLine) {
  plat::WindowClass c;
  c.name = "OwnerClass";
  c.proc = PlainProc;
  ASSERT_TRUE(plat::RegisterWindowClass(c));
  plat::WindowHandle owner =
      plat::CreateProgramWindow(0, "OwnerClass", "owner", plat::WS_POPUP, 0, 0, 50, 50, nullptr,
                                nullptr);
  ASSERT_NE(owner, nullptr);
  gPasswordChanger = RecordingChanger;
  static const char instance = 0;

  // The caller names its window by a decimal number, which WinMain has to turn back into the same
  // handle.
  std::string line = "/a " + std::to_string(plat::WindowNumber(owner));
  // The exit value is 0 although the changer answered 1.
  EXPECT_EQ(WinMain(&instance, nullptr, line.c_str(), 1), 0);
  EXPECT_EQ(gChangeCalls, 1);
  EXPECT_EQ(gChangeOwner, owner);

  // A number that names no window: the foreground window owns the dialog.
  EXPECT_EQ(WinMain(&instance, nullptr, "/a 999999", 1), 0);
  EXPECT_EQ(gChangeCalls, 2);
  EXPECT_EQ(gChangeOwner, plat::ForegroundWindow());
  EXPECT_FALSE(plat::IsModalUiActive());
  // The changer is a global, so a later test would otherwise still reach the recording one.
  gPasswordChanger = nullptr;
  plat::DestroyProgramWindow(owner);
}

struct WideCase {
  int slider;
  float factor;
};

TEST(SaverSwitch, WideScreenFactorFromTheSlider) {
  // Below 100 the factor is 0.5 + slider / 200, so 99 gives 0.5 + 0.495 = 0.995. From 100 up it is
  // slider / 100, so 125 gives 1.25. Both forms give 1.0 at 100, so the scale has no jump there.
  const WideCase cases[] = {{0, 0.5f}, {99, 0.995f}, {100, 1.0f}, {125, 1.25f}, {200, 2.0f}};
  for (const auto& c : cases) {
    ApplySettingsToGlobals(1, 800, 600, 32, c.slider);
    EXPECT_NEAR(gWideFactor, c.factor, 1e-5f) << c.slider;
  }
  EXPECT_EQ(gDisplayWidth, 800);
  EXPECT_EQ(gDisplayHeight, 600);
  EXPECT_EQ(gDisplayBpp, 32);
}

}  // namespace
