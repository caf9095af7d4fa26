// Backend events turned into messages: keys, system keys, accelerators, mouse,
// activation, display change.
#include "window_fixture.h"

using namespace plat;

namespace {

using InputTest = WindowTest;

// Pushes SDL events into the backend queue and checks the window messages that come out. Most
// tests push a few events, let Input read them, and compare message numbers, wParam and the bits
// packed in lParam; key and accelerator cases come from tables. Key, pointer and focus state
// carries over from one read to the next, so presses are paired with releases and the order of
// pushes matters. KeyCase is one row of the key table: the SDL side of a key, then the message
// expected for it.
struct KeyCase {
  const char* name;
  SDL_Scancode scancode;
  SDL_Keycode sym;
  uint16_t mod;
  uint32_t message;
  uint32_t vk;
  bool altContext;
};

// A lone key: its press message (the release mirrors it).
const KeyCase kKeyCases[] = {
    {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, WM_KEYDOWN, VK_ESCAPE, false},
    {"letter", SDL_SCANCODE_Q, SDLK_q, 0, WM_KEYDOWN, 'Q', false},
    {"digit", SDL_SCANCODE_7, SDLK_7, 0, WM_KEYDOWN, '7', false},
    {"F3", SDL_SCANCODE_F3, SDLK_F3, 0, WM_KEYDOWN, VK_F3, false},
    {"F10 is a system key", SDL_SCANCODE_F10, SDLK_F10, 0, WM_SYSKEYDOWN, VK_F10, false},
    {"alt+x", SDL_SCANCODE_X, SDLK_x, KMOD_LALT, WM_SYSKEYDOWN, 'X', true},
    {"ctrl+alt+x is no system key", SDL_SCANCODE_X, SDLK_x, KMOD_LALT | KMOD_LCTRL, WM_KEYDOWN,
     'X', true},
    {"arrow", SDL_SCANCODE_LEFT, SDLK_LEFT, 0, WM_KEYDOWN, VK_LEFT, false},
    {"pad 4 with num lock", SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM, WM_KEYDOWN, VK_NUMPAD0 + 4,
     false},
    {"pad 4 without num lock", SDL_SCANCODE_KP_4, SDLK_KP_4, 0, WM_KEYDOWN, VK_LEFT, false},
    {"pad minus", SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, 0, WM_KEYDOWN, VK_SUBTRACT, false},
    {"tab", SDL_SCANCODE_TAB, SDLK_TAB, 0, WM_KEYDOWN, VK_TAB, false},
};

TEST_F(InputTest, KeysBecomeKeyMessages) {
  for (const auto& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    PushKey(true, c.scancode, c.sym, c.mod);
    PushKey(false, c.scancode, c.sym, c.mod);
    auto got = Input();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, c.message);
    EXPECT_EQ(got[0].wParam, c.vk);
    // Each release message is numbered one above its press, for plain and system keys alike, so
    // one expected value serves both.
    EXPECT_EQ(got[1].message, c.message + 1);  // the matching release
    EXPECT_EQ(got[1].wParam, c.vk);
    uint32_t down = static_cast<uint32_t>(got[0].lParam), up = static_cast<uint32_t>(got[1].lParam);
    // The low 16 bits of lParam are the repeat count, 1 for a single press.
    EXPECT_EQ(down & 0xFFFF, 1u);
    EXPECT_EQ((down & kKeyContextAlt) != 0, c.altContext);
    EXPECT_EQ(down & (kKeyPreviousDown | kKeyTransitionUp), 0u);
    // A release has both bits set: the key was down before, and it is now going up. A first press
    // has neither.
    EXPECT_EQ(up & (kKeyPreviousDown | kKeyTransitionUp), kKeyPreviousDown | kKeyTransitionUp);
    // Both events have been read by now, so the key must be up again; a key left down would
    // disturb the next row.
    EXPECT_EQ(KeyState(c.vk) & 0x8000, 0);
  }
}

TEST_F(InputTest, AltAloneIsASystemKeyAndAutoRepeatGivesExtraKeyDowns) {
  PushKey(true, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT);
  // The modifiers no longer include Alt at its own release, yet the message must still be a system
  // key's.
  PushKey(false, SDL_SCANCODE_LALT, SDLK_LALT, 0);
  auto alt = Input();
  ASSERT_EQ(alt.size(), 2u);
  EXPECT_EQ(alt[0].message, WM_SYSKEYDOWN);
  EXPECT_EQ(alt[0].wParam, VK_MENU);
  EXPECT_EQ(alt[1].message, WM_SYSKEYUP);

  PushKey(true, SDL_SCANCODE_UP, SDLK_UP);
  // The last argument marks the press as an auto-repeat of a key already held.
  PushKey(true, SDL_SCANCODE_UP, SDLK_UP, 0, true);
  PushKey(true, SDL_SCANCODE_UP, SDLK_UP, 0, true);
  // The presses are read before the release is pushed, so the key state can be checked while the
  // key is held.
  auto held = Input();
  EXPECT_NE(KeyState(VK_UP) & 0x8000, 0);
  PushKey(false, SDL_SCANCODE_UP, SDLK_UP);
  held.push_back(Input().at(0));
  ASSERT_EQ(held.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(held[i].message, WM_KEYDOWN);
    // Only the first of the three presses finds the key up before it; both repeats carry the
    // previous-down bit.
    EXPECT_EQ((static_cast<uint32_t>(held[i].lParam) & kKeyPreviousDown) != 0, i > 0);
  }
  EXPECT_EQ(held[3].message, WM_KEYUP);
  EXPECT_EQ(KeyState(VK_UP) & 0x8000, 0);
}

TEST_F(InputTest, KeyStatePollingFollowsTheKeys) {
  PushKey(true, SDL_SCANCODE_TAB, SDLK_TAB);
  Input();
  EXPECT_NE(KeyState(VK_TAB) & 0x8000, 0);
  EXPECT_NE(AsyncKeyState(VK_TAB) & 0x8000, 0);
  PushKey(true, SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL);
  Input();
  // One right Ctrl press sets the general code and the right-hand code, but not the left-hand one.
  EXPECT_NE(KeyState(VK_CONTROL) & 0x8000, 0);
  EXPECT_NE(KeyState(VK_RCONTROL) & 0x8000, 0);
  EXPECT_EQ(KeyState(VK_LCONTROL) & 0x8000, 0);
  PushKey(false, SDL_SCANCODE_RCTRL, SDLK_RCTRL);
  PushKey(false, SDL_SCANCODE_TAB, SDLK_TAB);
  Input();
  EXPECT_EQ(KeyState(VK_TAB) & 0x8000, 0);
  EXPECT_EQ(KeyState(VK_CONTROL) & 0x8000, 0);
}

// The program's accelerator table: Esc and Alt+X close, F1 help, Ctrl+S sound.
const AcceleratorEntry kTable[] = {
    {FVIRTKEY, VK_ESCAPE, 40001},
    {FVIRTKEY | FALT, 'X', 40001},
    {FVIRTKEY, VK_F1, 40002},
    {FVIRTKEY | FCONTROL, 'S', 40076},
};

// One key press, with a modifier held round it if the row names one, and the command it should
// give.
struct AccelCase {
  const char* name;
  SDL_Scancode modifier;  // SDL_SCANCODE_UNKNOWN: none
  SDL_Keycode modifierSym;
  uint16_t mod;
  SDL_Scancode key;
  SDL_Keycode sym;
  int command;  // 0: not translated
};

// An entry matches only with exactly its own modifiers: Shift+Esc gives no command although Esc
// alone does, and X needs its Alt.
const AccelCase kAccelCases[] = {
    {"esc", SDL_SCANCODE_UNKNOWN, 0, 0, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 40001},
    {"alt+x", SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, SDL_SCANCODE_X, SDLK_x, 40001},
    {"x alone", SDL_SCANCODE_UNKNOWN, 0, 0, SDL_SCANCODE_X, SDLK_x, 0},
    {"f1", SDL_SCANCODE_UNKNOWN, 0, 0, SDL_SCANCODE_F1, SDLK_F1, 40002},
    {"ctrl+s", SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, SDL_SCANCODE_S, SDLK_s, 40076},
    {"s alone", SDL_SCANCODE_UNKNOWN, 0, 0, SDL_SCANCODE_S, SDLK_s, 0},
    {"shift+esc", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0},
};

TEST_F(InputTest, AcceleratorsTurnKeyPressesIntoCommands) {
  // The count must follow the number of entries in kTable.
  AcceleratorTable table = CreateAcceleratorTable(kTable, 4);
  ASSERT_NE(table, nullptr);
  for (const auto& c : kAccelCases) {
    SCOPED_TRACE(c.name);
    if (c.modifier != SDL_SCANCODE_UNKNOWN) PushKey(true, c.modifier, c.modifierSym, c.mod);
    PushKey(true, c.key, c.sym, c.mod);
    PushKey(false, c.key, c.sym, c.mod);
    if (c.modifier != SDL_SCANCODE_UNKNOWN) PushKey(false, c.modifier, c.modifierSym, 0);
    // Messages recorded for the previous row would otherwise be counted as commands of this one.
    Recorded().clear();
    int translated = 0;
    Message m;
    while (PeekQueueMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      // Translation comes before dispatch, and a translated message is not dispatched as well;
      // otherwise the window would get both the command and the key press.
      if (TranslateAcceleratorMessage(window, table, m)) {
        ++translated;
        continue;
      }
      DispatchQueueMessage(m);
    }
    int commands = 0;
    for (const auto& r : Recorded()) {
      if (r.message != WM_COMMAND) continue;
      ++commands;
      EXPECT_EQ(LowWord(r.wParam), c.command);
      // 1 in the high word marks the command as an accelerator's.
      EXPECT_EQ(HighWord(r.wParam), 1);
    }
    EXPECT_EQ(commands, c.command ? 1 : 0);
    // One translation for each command means that the key's release is not translated a second
    // time.
    EXPECT_EQ(translated, commands);
  }
  DestroyAcceleratorTable(table);
}

TEST_F(InputTest, MouseMessagesCarryButtonFlagsAndClientPositions) {
  PushMotion(10, 10);  // establishes where the pointer is
  PushKey(true, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL);
  PushButton(true, SDL_BUTTON_LEFT, 30, 40);
  PushMotion(35, 44);
  PushButton(false, SDL_BUTTON_LEFT, 35, 44);
  PushKey(false, SDL_SCANCODE_LCTRL, SDLK_LCTRL, 0);
  PushButton(true, SDL_BUTTON_RIGHT, 5, 6);
  PushButton(false, SDL_BUTTON_RIGHT, 5, 6);
  std::vector<Message> mouse;
  // The Ctrl key's own messages are left out here, so six mouse messages remain from the eight
  // pushes.
  for (const auto& m : Input())
    if (m.message >= WM_MOUSEMOVE && m.message <= WM_MOUSEWHEEL) mouse.push_back(m);
  ASSERT_EQ(mouse.size(), 6u);
  struct Want {
    uint32_t message;
    WParam flags;
    int x, y;
  } const want[] = {
      {WM_MOUSEMOVE, 0, 10, 10},
      // Ctrl+click: wParam 9, the value that must not be mistaken for the Tab key.
      {WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 30, 40},
      {WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, 35, 44},
      {WM_LBUTTONUP, MK_CONTROL, 35, 44},
      {WM_RBUTTONDOWN, MK_RBUTTON, 5, 6},
      {WM_RBUTTONUP, 0, 5, 6},
  };
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mouse[i].message, want[i].message);
    // The flags describe the state after the event: a button's press includes its own bit and its
    // release no longer does. Ctrl stays in the flags until its key is released.
    EXPECT_EQ(mouse[i].wParam, want[i].flags);
    EXPECT_EQ(LowWord(mouse[i].lParam), want[i].x);
    EXPECT_EQ(HighWord(mouse[i].lParam), want[i].y);
  }
}

TEST_F(InputTest, SyntheticMouseMovesAreFiltered) {
  PushMotion(100, 100);
  PushMotion(100, 100);  // no movement: nothing to report
  PushWindowEvent(SDL_WINDOWEVENT_ENTER);
  PushMotion(150, 120);  // the backend telling where the pointer was on entry
  PushMotion(151, 120);  // real movement
  auto got = Input();
  // Of the four motions, the repeat at 100 and the first one after the entry are dropped. That one
  // is dropped although its position is new, since the user did not move the pointer there.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(LowWord(got[0].lParam), 100);
  EXPECT_EQ(LowWord(got[1].lParam), 151);

  // A warp's own motion is no user input either.
  Point corner = ClientToScreen(window, Point{7, 9});
  // The cursor is set in screen coordinates but motion events are in client ones, so the corner is
  // converted to make the motion at 7, 9 match the warp.
  ASSERT_TRUE(SetCursorPosition(corner.x, corner.y));
  PushMotion(7, 9);
  PushMotion(8, 9);
  got = Input();
  // Only the motion at the warp's target is swallowed; the next one, a single pixel further,
  // counts as the user's.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(LowWord(got[0].lParam), 8);
}

TEST_F(InputTest, FocusChangesActivateAndDeactivate) {
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  auto gained = Input();
  // Other messages may follow these two, so only a lower bound is checked. The order is fixed: the
  // application is activated before its window, and on a loss the window is told first.
  ASSERT_GE(gained.size(), 2u);
  EXPECT_EQ(gained[0].message, WM_ACTIVATEAPP);
  EXPECT_EQ(gained[0].wParam, 1u);
  EXPECT_EQ(gained[1].message, WM_ACTIVATE);
  EXPECT_EQ(LowWord(gained[1].wParam), WA_ACTIVE);
  EXPECT_EQ(ForegroundWindow(), window);

  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  auto lost = Input();
  ASSERT_GE(lost.size(), 2u);
  EXPECT_EQ(lost[0].message, WM_ACTIVATE);
  EXPECT_EQ(LowWord(lost[0].wParam), WA_INACTIVE);
  EXPECT_EQ(lost[1].message, WM_ACTIVATEAPP);
  EXPECT_EQ(lost[1].wParam, 0u);
}

TEST_F(InputTest, TheLayersOwnDialogsDoNotDeactivate) {
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  Input();
  {
    // While this scope lives the layer counts as showing a dialog of its own, and a loss of focus
    // then produces no message.
    ModalUiScope dialog;
    EXPECT_TRUE(IsModalUiActive());
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);  // read while the dialog shows
    EXPECT_TRUE(Input().empty());
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Input();
  }
  EXPECT_FALSE(IsModalUiActive());
  {
    ModalUiScope dialog;
    // The dialog ran its own loop: its focus change waits in the backend queue.
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  }
  // The scope has ended before the event is read, so ignoring losses only while a dialog is active
  // would not be enough.
  for (const auto& m : Input()) EXPECT_NE(m.message, WM_ACTIVATEAPP);

  // A later real loss counts again.
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  Input();
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  bool deactivated = false;
  // The comparisons bind before |=, so one WM_ACTIVATEAPP with wParam 0 among the messages is
  // enough.
  for (const auto& m : Input()) deactivated |= m.message == WM_ACTIVATEAPP && m.wParam == 0;
  EXPECT_TRUE(deactivated);
}

TEST_F(InputTest, DisplayChangeExposureAndCloseButton) {
  SDL_Event e{};
  e.type = SDL_DISPLAYEVENT;
  e.display.event = SDL_DISPLAYEVENT_CONNECTED;
  SDL_PushEvent(&e);
  PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
  auto got = Drain();
  bool display = false, paint = false;
  for (const auto& m : got) {
    if (m.message == WM_DISPLAYCHANGE) {
      display = true;
      // The message carries the new colour depth in wParam and the desktop width in the low word
      // of lParam.
      EXPECT_EQ(m.wParam, static_cast<WParam>(DesktopBitsPerPixel()));
      EXPECT_EQ(LowWord(m.lParam), DesktopWidth());
    }
    paint |= m.message == WM_PAINT;
  }
  EXPECT_TRUE(display);
  EXPECT_TRUE(paint);
  // Closing comes last because the window is destroyed by it.
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  Drain();
  // The close button goes the system-command way and the default handling closes.
  EXPECT_FALSE(IsWindowAlive(window));
}

}  // namespace
