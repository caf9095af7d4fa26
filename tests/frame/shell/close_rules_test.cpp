// The close rules: which messages close the running saver, and the password
// guard that may refuse.
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "shell_fixture.h"

using namespace plat;

namespace {

// The verifier the program starts with: the dialog layer's password dialog.
const PasswordGuard::Verifier gDialogVerifier = gPasswordVerifier;

struct Step {
  uint32_t message;
  WParam wParam;
  int x, y;  // lParam for mouse messages
};

Step Move(int x, int y) { return {WM_MOUSEMOVE, 0, x, y}; }
Step Key(uint32_t message, uint32_t vk) { return {message, vk, 0, 0}; }
Step Mouse(uint32_t message, WParam flags, int x, int y) { return {message, flags, x, y}; }
Step Plain(uint32_t message, WParam wParam) { return {message, wParam, 0, 0}; }

struct CloseCase {
  const char* name;
  std::vector<Step> steps;
  int closesAt;  // index of the step after which the window is gone; -1: never
  bool ignoreKeys = false;
};

// The steps of a row are sent in order to a fresh window, and closing by counted events takes two
// of them. In the row of two real moves, (500,300) is the first position and does not count,
// (505,300) is event one and (505,310) is event two, so the window is gone after index 2. Rows
// that close at index 0 hold messages that ask for the close directly, without any counting.
std::vector<CloseCase> Cases() {
  return {
      {"first mouse move never counts", {Move(500, 300)}, -1},
      {"one-pixel moves do not count", {Move(500, 300), Move(501, 300), Move(502, 301), Move(501, 302)}, -1},
      {"two real moves after the first close", {Move(500, 300), Move(505, 300), Move(505, 310)}, 2},
      {"a jump of 1600 along x does not count", {Move(10, 10), Move(1610, 10), Move(10, 10)}, -1},
      {"a large jump along y counts", {Move(10, 10), Move(10, 1700), Move(10, 10)}, 2},
      {"a key press alone counts once", {Key(WM_KEYDOWN, 'Q')}, -1},
      {"a key press and its release close", {Key(WM_KEYDOWN, 'Q'), Key(WM_KEYUP, 'Q')}, 1},
      {"a click and its release close", {Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 5, 5), Mouse(WM_LBUTTONUP, 0, 5, 5)}, 1},
      {"ctrl+click (wParam 9) counts",
       {Mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 5, 5), Mouse(WM_LBUTTONUP, MK_CONTROL, 5, 5)}, 1},
      {"right click closes", {Mouse(WM_RBUTTONDOWN, MK_RBUTTON, 5, 5), Mouse(WM_RBUTTONUP, 0, 5, 5)}, 1},
      {"tab key messages never arrive", {Key(WM_KEYDOWN, VK_TAB), Key(WM_KEYUP, VK_TAB), Key(WM_KEYDOWN, VK_TAB)}, -1},
      {"focus loss closes", {Plain(WM_ACTIVATEAPP, 0)}, 0},
      {"focus gain does not", {Plain(WM_ACTIVATEAPP, 1), Plain(WM_ACTIVATE, WA_ACTIVE)}, -1},
      {"alt closes", {Key(WM_SYSKEYDOWN, VK_MENU)}, 0},
      {"f10 closes", {Key(WM_SYSKEYDOWN, VK_F10)}, 0},
      {"close command", {Plain(WM_COMMAND, (1u << 16) | kCmdClose)}, 0},
      {"a command of 9 is dropped", {Plain(WM_COMMAND, 9)}, -1},
      {"display change while the scene is live", {Plain(WM_DISPLAYCHANGE, 32)}, 0},
      {"the screen-saver system command is eaten", {Plain(WM_SYSCOMMAND, SC_SCREENSAVE), Plain(WM_SYSCOMMAND, SC_NEXTWINDOW)}, -1},
      {"the close system command closes", {Plain(WM_SYSCOMMAND, SC_CLOSE)}, 0},
      {"the help panel turns the rule off",
       {Plain(WM_COMMAND, kCmdHelp), Key(WM_KEYDOWN, 'Q'), Key(WM_KEYUP, 'Q'), Move(5, 5), Move(50, 50), Move(90, 90)}, -1},
      {"ignore keys", {Key(WM_KEYDOWN, 'Q'), Key(WM_KEYUP, 'Q'), Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 5, 5)}, -1, true},
      {"ignore keys leaves the escape command", {Key(WM_KEYDOWN, 'Q'), Plain(WM_COMMAND, kCmdClose)}, 1, true},
  };
}

using CloseRules = MainWindowTest;

TEST_F(CloseRules, TableOfCloseRules) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    // An earlier row may have closed the window, released the scene and moved the counters.
    // TearDown also empties the queue, and SetUp starts the scene again if it is no longer live.
    // The framework's own SetUp and TearDown still wrap the whole test, so the calls stay paired.
    TearDown();
    SetUp();
    // Has to follow SetUp, which puts ignoreKeys back to 0.
    gSettings->ignoreKeys = c.ignoreKeys ? 1 : 0;
    int closedAt = -1;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      // The range from WM_MOUSEMOVE to WM_MOUSEWHEEL takes in the button messages too. The other
      // messages get an lParam of 0.
      LParam lParam = (s.message >= WM_MOUSEMOVE && s.message <= WM_MOUSEWHEEL) ? MakeLParam(s.x, s.y) : 0;
      Send(s.message, s.wParam, lParam);
      // Checked after each step, so that closedAt is the exact index and no further message goes
      // to a destroyed window.
      if (!IsWindowAlive(window)) {
        closedAt = static_cast<int>(i);
        break;
      }
    }
    EXPECT_EQ(closedAt, c.closesAt);
    if (closedAt >= 0) {
      EXPECT_FALSE(gWorld.IsLive());  // the close path released the scene
      EXPECT_EQ(GetWindowUserData(window), 0);
      // WM_DESTROY asked the loop to end with exit value 0.
      Message m;
      ASSERT_TRUE(PeekQueueMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
      EXPECT_EQ(m.wParam, 0u);
    } else {
      EXPECT_TRUE(gWorld.IsLive());
    }
  }
}

// ---- The password guard ----------------------------------------------------

int gVerifyCalls = 0;
int gVerifyAnswer = 0;
uint32_t gNow = 1000;
// Starts at -1, an answer the test does not expect, so that a 0 proves the nested request was made
// and refused.
int gNestedAnswer = -1;

// Takes the place of the password dialog and answers what the test has chosen. It also checks the
// state the guard must hold while it waits for an answer: modal UI marked active and busy at 1.
int CountingVerifier(WindowHandle owner) {
  ++gVerifyCalls;
  EXPECT_TRUE(IsModalUiActive());
  EXPECT_EQ(PasswordGuard::busy, 1);
  (void)owner;
  return gVerifyAnswer;
}

// Messages are dispatched while the dialog shows: a second close arrives meanwhile.
int NestingVerifier(WindowHandle owner) {
  // The outer request is still waiting inside this call. Both the direct MayClose and the WM_CLOSE
  // must therefore be refused without a second call of the verifier, which would raise
  // gVerifyCalls to 2.
  ++gVerifyCalls;
  PasswordGuard second;
  gNestedAnswer = second.MayClose(owner);
  SendWindowMessage(owner, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindowAlive(owner));
  return gVerifyAnswer;
}

// Runs the guard against a counting verifier and a clock the test moves by hand. The base SetUp
// must come first, because it clears the verifier. It also sets the last check to 0xFFFFFFFF,
// which with the clock at 1000 is 1001 ms ago in 32-bit arithmetic, so the first request is past
// the quiet 200 ms and does ask.
class PasswordGuardTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    gVerifyCalls = 0;
    gVerifyAnswer = 0;
    gNow = 1000;
    SetTickSourceForTesting([] { return gNow; });
    gPasswordVerifier = CountingVerifier;
    WantPassword(1);
  }
};

TEST_F(PasswordGuardTest, RefusedPasswordKeepsTheSaverRunningAndAsksAgainLater) {
  Send(WM_ACTIVATEAPP, 0);
  EXPECT_EQ(gVerifyCalls, 1);
  EXPECT_TRUE(IsWindowAlive(window));
  EXPECT_TRUE(gWorld.IsLive());
  EXPECT_EQ(gCloseRequested, 1);
  EXPECT_EQ(gLastPasswordCheck, 1000u);

  gNow += 199;  // within 200 ms of the last check: refused without asking
  Send(WM_COMMAND, kCmdClose);
  EXPECT_EQ(gVerifyCalls, 1);
  EXPECT_TRUE(IsWindowAlive(window));

  gNow += 1;  // 200 ms on: a display change asks like any close request
  Send(WM_DISPLAYCHANGE, 16);
  // The request at 1199 was refused quietly and the one at 1200 asks, so a quiet refusal does not
  // restart the 200 ms; they still run from the check at 1000.
  EXPECT_EQ(gVerifyCalls, 2);
  EXPECT_TRUE(IsWindowAlive(window));

  gNow += 5000;
  gVerifyAnswer = 1;
  // A system key asks for the close by itself, so no second event is needed here.
  Send(WM_SYSKEYDOWN, 'X');
  EXPECT_EQ(gVerifyCalls, 3);
  EXPECT_FALSE(IsWindowAlive(window));
  EXPECT_FALSE(gWorld.IsLive());
  EXPECT_FALSE(IsModalUiActive());
}

struct WrapCase {
  uint32_t last, now;
  bool asks;
};

// Elapsed time is now minus last in unsigned 32-bit arithmetic, which stays right across the wrap:
// 0xB8 - 0xFFFFFFF0 is 0xC8, or 200 ms, and that is the first value that asks again. The
// 0x7FFFFFFF row covers the step where a signed reading would change sign.
TEST_F(PasswordGuardTest, QuietRefusalAcrossTheTickWraparound) {
  const WrapCase cases[] = {
      {0xFFFFFFF0u, 0x00000010u, false},  // 32 ms later, across the wrap
      {0xFFFFFFF0u, 0x000000B7u, false},  // 199 ms
      {0xFFFFFFF0u, 0x000000B8u, true},   // 200 ms
      {0x7FFFFFFFu, 0x80000000u, false},
      {0xFFFFFFFEu, 0xFFFFFFFEu, false},  // the same tick
  };
  for (const auto& c : cases) {
    // Set for each row, because a row that asks leaves its own check time behind.
    gLastPasswordCheck = c.last;
    gNow = c.now;
    gVerifyCalls = 0;
    PasswordGuard guard;
    // The verifier refuses as well, so the answer is 0 either way; only the call count tells a
    // quiet refusal from a dialog.
    EXPECT_EQ(guard.MayClose(window), 0);
    EXPECT_EQ(gVerifyCalls, c.asks ? 1 : 0) << std::hex << c.last << " -> " << c.now;
  }
}

TEST_F(PasswordGuardTest, ASecondRequestDuringAVerificationOpensNoSecondDialog) {
  gPasswordVerifier = NestingVerifier;
  gVerifyAnswer = 1;
  Send(WM_COMMAND, kCmdClose);
  EXPECT_EQ(gVerifyCalls, 1);
  EXPECT_EQ(gNestedAnswer, 0);
  // If busy stayed set, later close requests would be taken for nested ones and refused.
  EXPECT_EQ(PasswordGuard::busy, 0);
  EXPECT_FALSE(IsWindowAlive(window));  // the outer request, granted, closed once
}

TEST_F(PasswordGuardTest, WithoutThePasswordSwitchEveryCloseIsAcceptedAtOnce) {
  WantPassword(0);
  PasswordGuard guard;
  EXPECT_EQ(guard.MayClose(window), 1);
  EXPECT_EQ(gVerifyCalls, 0);
  // With the whole key gone the switch cannot be read, and that counts as no password wanted.
  ASSERT_EQ(DeleteRegistryKey(kRegistryCurrentUser, kSaverPasswordKey), kRegOk);
  PasswordGuard missing;
  EXPECT_EQ(missing.MayClose(window), 1);
  EXPECT_EQ(gVerifyCalls, 0);
}

TEST_F(PasswordGuardTest, PendingTimerMessagesAreDroppedBeforeTheDialog) {
  for (int i = 0; i < 3; ++i) PostWindowMessage(window, WM_TIMER, static_cast<WParam>(i), 0);
  gVerifyAnswer = 0;
  PasswordGuard guard;
  guard.MayClose(window);
  int left = 0;
  Message m;
  while (PeekQueueMessage(&m, window, WM_TIMER, WM_TIMER, PM_REMOVE)) ++left;
  // The count is exact: neither an untouched queue of three nor an emptied one passes.
  EXPECT_EQ(left, 1);
}

// The whole path: the stored hash, the verify dialog (driven headless), the close.
TEST_F(MainWindowTest, ClosingAsksForTheStoredPasswordInTheDialog) {
  ASSERT_TRUE(SetSaverPassword("lighthouse"));
  // SetUp cleared the verifier. The dialog's own was copied during static initialization, before
  // any test ran.
  gPasswordVerifier = gDialogVerifier;
  std::string typed;
  int dialogs = 0;
  // Types whatever the string holds when the dialog opens, so one driver serves both the wrong and
  // the right password.
  SetHeadlessDialogDriver([&](DialogHandle dialog) {
    ++dialogs;
    TypeDialogItemText(dialog, kIdPassword, typed);
    ClickDialogButton(dialog, IDOK);
  });
  uint32_t now = 5000;
  SetTickSourceForTesting([&now] { return now; });

  typed = "harbour";
  Send(WM_KEYDOWN, 'Q');
  Send(WM_KEYUP, 'Q');
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(IsWindowAlive(window));

  // Moves past the 200 ms after the last check, within which the guard would refuse without
  // opening the dialog.
  now += 1000;
  typed = "lighthouse";
  // Past the second counted event every input message asks again, even an uncounted move.
  Send(WM_MOUSEMOVE, 0, MakeLParam(10, 10));
  EXPECT_EQ(dialogs, 2);
  EXPECT_FALSE(IsWindowAlive(window));
  // The driver refers to locals of this test, so it has to be removed before they go out of scope.
  SetHeadlessDialogDriver(nullptr);
  ASSERT_TRUE(SetSaverPassword(""));
}

}  // namespace
