// SDL's events turned into queued window messages: virtual keys, system keys,
// auto-repeat, mouse messages with MK_ flags, activation, display change, paint.
// The key table behind KeyState is kept here too.
#include <cstring>

#include "platform/window/window_local.h"

namespace plat {

namespace {

// Drains SDL's event queue and turns each event into messages for the queue, updating one shared
// InputTracking on the way. It holds two key tables: keys changes as events are pumped, while
// taken is replaced only when an input message is removed from the queue. KeyState reads the
// second and AsyncKeyState the first, so a program handling an old message sees the keys of that
// moment. Translators update the tracking before queueing, because each message carries a copy of
// the table and mouse flags are computed from it. Motions caused by warps or window changes, and
// focus losses caused by modal dialogs, are held back.
constexpr uint8_t kDown = 0x80, kToggled = 0x01;

struct InputTracking {
  KeySnapshot keys{};      // as translated so far (the asynchronous state)
  KeySnapshot taken{};     // as of the last input message taken from the queue
  Point cursor;                   // screen coordinates
  WindowObject* pointerWindow = nullptr;
  // A position no real motion has, so that the first one is not taken for an unmoved pointer.
  Point lastClient{-1000000, -1000000};  // client position of the last reported move
  // The backend reports where the pointer is when a window appears under it or the
  // pointer is warped: those motions are no user input.
  WindowObject* resyncWindow = nullptr;  // set while the event right after a map/enter is read
  WindowObject* resyncArm = nullptr;
  bool warpPending = false;
  WindowObject* warpWindow = nullptr;
  Point warpClient;
  uint32_t warpUntil = 0;
  int modalDepth = 0;
  bool suppressNextFocusLoss = false;  // focus changes queued while a modal dialog ran
};

InputTracking& Input() {
  static InputTracking tracking;
  return tracking;
}

// Tick order that holds across the 32-bit wrap: 0xFFFFFFF0 is before 5, as the difference read as
// signed is -21.
bool Before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

uint32_t LetterOrDigitKey(const SDL_Keysym& key) {
  SDL_Keycode sym = key.sym;
  // The layout's symbol comes first, so a Latin letter follows what is printed on the key and not
  // its place on the board.
  if (sym >= 'a' && sym <= 'z') return static_cast<uint32_t>(sym - 'a' + 'A');
  SDL_Scancode sc = key.scancode;
  // The key's place decides where the layout gives no Latin letter, as on a Cyrillic one.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  // SDL numbers the digit keys 1 to 9 and then 0, so zero does not fit the range above.
  if (sc == SDL_SCANCODE_0) return '0';
  return 0;
}

struct KeyMapping {
  SDL_Scancode scancode;
  uint32_t vk;
  bool extended;
};

constexpr KeyMapping kKeys[] = {
    {SDL_SCANCODE_RETURN, VK_RETURN, false},     {SDL_SCANCODE_ESCAPE, VK_ESCAPE, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, false},    {SDL_SCANCODE_TAB, VK_TAB, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, false},       {SDL_SCANCODE_MINUS, VK_OEM_MINUS, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, false},   {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, false}, {SDL_SCANCODE_BACKSLASH, VK_OEM_5, false},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, false},   {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, false},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, false},       {SDL_SCANCODE_COMMA, VK_OEM_COMMA, false},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, false}, {SDL_SCANCODE_SLASH, VK_OEM_2, false},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, false},  {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, true},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, false}, {SDL_SCANCODE_PAUSE, VK_PAUSE, false},
    {SDL_SCANCODE_INSERT, VK_INSERT, true},      {SDL_SCANCODE_HOME, VK_HOME, true},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, true},       {SDL_SCANCODE_DELETE, VK_DELETE, true},
    {SDL_SCANCODE_END, VK_END, true},            {SDL_SCANCODE_PAGEDOWN, VK_NEXT, true},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, true},        {SDL_SCANCODE_LEFT, VK_LEFT, true},
    {SDL_SCANCODE_DOWN, VK_DOWN, true},          {SDL_SCANCODE_UP, VK_UP, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, true}, {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, true},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, false}, {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, false},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, false},       {SDL_SCANCODE_KP_ENTER, VK_RETURN, true},
    {SDL_SCANCODE_APPLICATION, VK_APPS, true},   {SDL_SCANCODE_LCTRL, VK_CONTROL, false},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, true},      {SDL_SCANCODE_LSHIFT, VK_SHIFT, false},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, false},      {SDL_SCANCODE_LALT, VK_MENU, false},
    {SDL_SCANCODE_RALT, VK_MENU, true},          {SDL_SCANCODE_LGUI, VK_LWIN, true},
    {SDL_SCANCODE_RGUI, VK_RWIN, true},
};

// Numeric pad keys 1..9, 0 and the point: the digit with Num Lock on, else the
// navigation key printed beside it.
struct PadMapping {
  SDL_Scancode scancode;
  uint32_t withNumLock, without;
};
constexpr PadMapping kPad[] = {
    {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, VK_END},   {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, VK_DOWN},
    {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, VK_NEXT},  {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, VK_LEFT},
    {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, VK_CLEAR}, {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, VK_RIGHT},
    {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, VK_HOME},  {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, VK_UP},
    {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, VK_PRIOR}, {SDL_SCANCODE_KP_0, VK_NUMPAD0, VK_INSERT},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, VK_DELETE},
};

uint32_t VirtualKeyOf(const SDL_Keysym& key, bool* extended) {
  *extended = false;
  // Letters and digits leave early with extended still false; what neither this, the function keys
  // nor the two tables know comes back as 0, and TranslateKey drops it.
  if (uint32_t vk = LetterOrDigitKey(key)) return vk;
  SDL_Scancode sc = key.scancode;
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + (sc - SDL_SCANCODE_F1);
  for (const auto& m : kKeys) {
    if (m.scancode == sc) {
      *extended = m.extended;
      return m.vk;
    }
  }
  for (const auto& m : kPad)
    if (m.scancode == sc) return (key.mod & KMOD_NUM) ? m.withNumLock : m.without;
  return 0;
}

// The left/right variants and the generic code move together.
void SetKey(uint32_t vk, bool down) {
  uint8_t& k = Input().keys[vk & 0xFF];
  if (down) {
    // The toggle flips only on the change from up to down, so auto-repeat leaves it alone. From 0,
    // Caps Lock pressed, released and pressed again goes 0x81, 0x01, 0x80.
    if (!(k & kDown)) k ^= kToggled;
    k |= kDown;
  } else {
    k &= static_cast<uint8_t>(~kDown);
  }
}

void UpdateModifierKeys(SDL_Scancode sc, bool down) {
  switch (sc) {
    case SDL_SCANCODE_LSHIFT: SetKey(VK_LSHIFT, down); break;
    case SDL_SCANCODE_RSHIFT: SetKey(VK_RSHIFT, down); break;
    case SDL_SCANCODE_LCTRL: SetKey(VK_LCONTROL, down); break;
    case SDL_SCANCODE_RCTRL: SetKey(VK_RCONTROL, down); break;
    case SDL_SCANCODE_LALT: SetKey(VK_LMENU, down); break;
    case SDL_SCANCODE_RALT: SetKey(VK_RMENU, down); break;
    default: return;
  }
  // The generic code is worked out from both sides, so letting go of left Shift while right Shift
  // is held leaves VK_SHIFT down.
  auto held = [](uint32_t a, uint32_t b) {
    return (Input().keys[a] & kDown) || (Input().keys[b] & kDown);
  };
  SetKey(VK_SHIFT, held(VK_LSHIFT, VK_RSHIFT));
  SetKey(VK_CONTROL, held(VK_LCONTROL, VK_RCONTROL));
  SetKey(VK_MENU, held(VK_LMENU, VK_RMENU));
}

bool Held(uint32_t vk) { return (Input().keys[vk] & kDown) != 0; }

// Modifiers pressed or released while another program had the keyboard: the
// backend's modifier state of a key event is the truth.
void SyncModifiers(uint16_t mod) {
  struct Pair {
    uint16_t modBit;
    uint32_t vk, left, right;
  };
  constexpr Pair pairs[] = {{KMOD_SHIFT, VK_SHIFT, VK_LSHIFT, VK_RSHIFT},
                            {KMOD_CTRL, VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
                            {KMOD_ALT, VK_MENU, VK_LMENU, VK_RMENU}};
  for (const auto& p : pairs) {
    bool held = (mod & p.modBit) != 0;
    // Only a disagreement is repaired; touching a key that already agrees could disturb its left
    // and right codes.
    if (held == Held(p.vk)) continue;
    SetKey(p.vk, held);
    // A release clears both sides, since the backend reports neither as held.
    if (!held) {
      SetKey(p.left, false);
      SetKey(p.right, false);
    } else {
      // The side comes from the backend's bits: right Ctrl pressed elsewhere sets VK_CONTROL and
      // VK_RCONTROL. With both sides held, only the left is marked.
      SetKey((mod & p.modBit & (KMOD_LSHIFT | KMOD_LCTRL | KMOD_LALT)) ? p.left : p.right, true);
    }
  }
}

WindowObject* TargetWindow(uint32_t sdlId) {
  // An event with no known window goes to the foreground window, or failing that to the first live
  // visible one; null makes the caller drop the event.
  if (WindowObject* w = WindowBySdlId(sdlId)) return w;
  if (WindowHandle f = ForegroundWindow()) return LiveWindow(f);
  for (auto& w : Layer().windows)
    if (w->alive && w->visible) return w.get();
  return nullptr;
}

void Queue(WindowObject* w, uint32_t message, WParam wParam, LParam lParam, uint32_t time) {
  Message m;
  m.window = w;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = time;
  // The table is copied now, so later events of the same pump cannot change what KeyState reports
  // for this message.
  QueueMessage(m, std::make_shared<const KeySnapshot>(Input().keys));
}

void TranslateKey(const SDL_KeyboardEvent& e) {
  WindowObject* w = TargetWindow(e.windowID);
  if (!w) return;
  bool extended = false;
  uint32_t vk = VirtualKeyOf(e.keysym, &extended);
  if (vk == 0) return;
  // A modifier's own event is left out: its state may already include this very press, and syncing
  // would then make wasDown below look like a repeat.
  if (vk != VK_SHIFT && vk != VK_CONTROL && vk != VK_MENU) SyncModifiers(e.keysym.mod);
  bool down = e.type == SDL_KEYDOWN;
  // Must be read before SetKey, which overwrites it.
  bool wasDown = Held(vk);
  // Alt held by anything but this key's own transition.
  bool alt = (e.keysym.mod & KMOD_ALT) || Held(VK_MENU);
  bool ctrl = (e.keysym.mod & KMOD_CTRL) || Held(VK_CONTROL);
  // Alt's own press and release count as Alt combinations, so without Ctrl both become system
  // messages.
  if (vk == VK_MENU) alt = true;
  // The generic code is set first; for a modifier UpdateModifierKeys then corrects it from the two
  // sides.
  SetKey(vk, down);
  UpdateModifierKeys(e.keysym.scancode, down);

  // Alt combinations (not with Ctrl, which makes AltGr) and F10 are system keys.
  bool system = (alt && !ctrl) || vk == VK_F10;
  uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  // The low word is a repeat count of 1. Bits 16 to 23 hold SDL's own scancode number: the A key,
  // number 4, gives 0x00040001.
  uint32_t lParam = 1u | ((e.keysym.scancode & 0xFFu) << 16);
  if (extended) lParam |= kKeyExtended;
  // DefaultWindowProc needs this bit to treat F4 as a request to close. F10 is a system key
  // without Alt, so it never carries the bit.
  if (alt && vk != VK_F10) lParam |= kKeyContextAlt;
  // A release always follows a down state; a press has one only when it repeats.
  if (down ? (e.repeat || wasDown) : true) lParam |= kKeyPreviousDown;
  if (!down) lParam |= kKeyTransitionUp;
  Queue(w, message, vk, static_cast<LParam>(lParam), e.timestamp);
}

bool IsResyncMotion(WindowObject* w, const SDL_MouseMotionEvent& e) {
  auto& in = Input();
  // Set only while the event right after a show or enter is being handled, so a single motion is
  // swallowed.
  if (in.resyncWindow == w) return true;
  // One motion landing exactly on the warp target is swallowed. Others pass as real movement, and
  // once the time limit is over the wait is given up.
  if (in.warpPending && in.warpWindow == w) {
    if (e.x == in.warpClient.x && e.y == in.warpClient.y) {
      in.warpPending = false;
      return true;
    }
    if (!Before(e.timestamp, in.warpUntil)) in.warpPending = false;
  }
  return false;
}

void TranslateMotion(const SDL_MouseMotionEvent& e) {
  WindowObject* w = TargetWindow(e.windowID);
  if (!w || e.which == SDL_TOUCH_MOUSEID) return;
  auto& in = Input();
  Rect area = w->screenArea;
  // Client to screen: with the window's left edge at 100, a motion at x 20 puts the cursor at 120.
  in.cursor = Point{area.left + e.x, area.top + e.y};
  in.pointerWindow = w;
  bool synthetic = IsResyncMotion(w, e);
  bool unmoved = e.x == in.lastClient.x && e.y == in.lastClient.y;
  // Recorded for swallowed motions too, so a repeat of the same place is then seen as unmoved.
  in.lastClient = Point{e.x, e.y};
  if (synthetic || unmoved) return;
  Queue(w, WM_MOUSEMOVE, CurrentMouseFlags(), MakeLParam(e.x, e.y), e.timestamp);
}

void TranslateButton(const SDL_MouseButtonEvent& e) {
  WindowObject* w = TargetWindow(e.windowID);
  if (!w || e.which == SDL_TOUCH_MOUSEID) return;
  bool down = e.type == SDL_MOUSEBUTTONDOWN;
  uint32_t vk, downMsg, upMsg, dblMsg;
  switch (e.button) {
    case SDL_BUTTON_LEFT: vk = VK_LBUTTON, downMsg = WM_LBUTTONDOWN, upMsg = WM_LBUTTONUP, dblMsg = WM_LBUTTONDBLCLK; break;
    case SDL_BUTTON_RIGHT: vk = VK_RBUTTON, downMsg = WM_RBUTTONDOWN, upMsg = WM_RBUTTONUP, dblMsg = WM_RBUTTONDBLCLK; break;
    case SDL_BUTTON_MIDDLE: vk = VK_MBUTTON, downMsg = WM_MBUTTONDOWN, upMsg = WM_MBUTTONUP, dblMsg = WM_MBUTTONDOWN; break;
    default: return;
  }
  // Set before CurrentMouseFlags is read below, so a down message includes its own button and an
  // up message does not.
  SetKey(vk, down);
  auto& in = Input();
  in.cursor = Point{w->screenArea.left + e.x, w->screenArea.top + e.y};
  // A motion event that merely repeats the click's place will then queue no WM_MOUSEMOVE.
  in.lastClient = Point{e.x, e.y};
  uint32_t message = upMsg;
  // Only classes with CS_DBLCLKS get double-click messages, and for them a third quick click is a
  // double-click as well; other classes see plain downs.
  if (down) message = (e.clicks >= 2 && (w->classStyle & CS_DBLCLKS)) ? dblMsg : downMsg;
  Queue(w, message, CurrentMouseFlags(), MakeLParam(e.x, e.y), e.timestamp);
}

void TranslateWheel(const SDL_MouseWheelEvent& e) {
  WindowObject* w = TargetWindow(e.windowID);
  if (!w || e.y == 0) return;
  // Each notch counts 120, signed, in the high word: one notch with y at -1 gives -120, stored as
  // 0xFF88.
  int32_t delta = e.y * 120;
  if (e.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
  WParam wParam = CurrentMouseFlags() | (static_cast<WParam>(static_cast<uint16_t>(delta)) << 16);
  // The wheel message carries screen coordinates, unlike the move and button messages, which carry
  // client ones.
  Point at = Input().cursor;
  Queue(w, WM_MOUSEWHEEL, wParam, MakeLParam(at.x, at.y), e.timestamp);
}

void TranslateWindowEvent(const SDL_WindowEvent& e) {
  // No fallback as in TargetWindow: a window event for an unknown window must not change the state
  // of another.
  WindowObject* w = WindowBySdlId(e.windowID);
  if (!w) return;
  auto& in = Input();
  switch (e.event) {
    // Arms the resync; the pump loop moves it to resyncWindow for the next event alone.
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_ENTER:
      // The motion reporting the pointer's place follows at once.
      in.resyncArm = w;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      InvalidateWindow(w, nullptr, false);
      break;
    case SDL_WINDOWEVENT_MOVED:
      // The right side is computed from the old area before the assignment, so the size is kept
      // and only the place changes.
      w->screenArea = Rect{e.data1, e.data2, e.data1 + w->screenArea.Width(),
                           e.data2 + w->screenArea.Height()};
      Queue(w, WM_MOVE, 0, MakeLParam(e.data1, e.data2), e.timestamp);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // Left and top stay put and the opposite edges follow the new size: left 100 with width 640
      // gives right 740.
      w->screenArea.right = w->screenArea.left + e.data1;
      w->screenArea.bottom = w->screenArea.top + e.data2;
      Queue(w, WM_SIZE, SIZE_RESTORED, MakeLParam(e.data1, e.data2), e.timestamp);
      InvalidateWindow(w, nullptr, true);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      // A repeated gain is ignored, so the three messages below go out once per change of focus.
      if (w->hasFocus) break;
      w->hasFocus = true;
      Queue(w, WM_ACTIVATEAPP, 1, 0, e.timestamp);
      Queue(w, WM_ACTIVATE, WA_ACTIVE, 0, e.timestamp);
      Queue(w, WM_SETFOCUS, 0, 0, e.timestamp);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (!w->hasFocus) break;
      // Cleared before the modal check, so that the gain after a dialog is not mistaken for a
      // repeat.
      w->hasFocus = false;
      // The layer's own dialogs and menus take the focus without deactivating us.
      if (in.modalDepth > 0 || in.suppressNextFocusLoss) break;
      Queue(w, WM_ACTIVATE, WA_INACTIVE, 0, e.timestamp);
      Queue(w, WM_ACTIVATEAPP, 0, 0, e.timestamp);
      Queue(w, WM_KILLFOCUS, 0, 0, e.timestamp);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      // Queued as a system command, so the program can refuse it before DefaultWindowProc turns it
      // into WM_CLOSE.
      Queue(w, WM_SYSCOMMAND, SC_CLOSE, 0, e.timestamp);
      break;
    default:
      break;
  }
}

void PostToTopLevelWindows(uint32_t message, WParam wParam, LParam lParam, uint32_t time) {
  for (auto& w : Layer().windows)
    if (w->alive && w->sdl) Queue(w.get(), message, wParam, lParam, time);
}

}  // namespace

// Reads the live table, not the one KeyState uses, because it describes the event now being
// translated.
uint32_t CurrentMouseFlags() {
  uint32_t flags = 0;
  if (Held(VK_LBUTTON)) flags |= MK_LBUTTON;
  if (Held(VK_RBUTTON)) flags |= MK_RBUTTON;
  if (Held(VK_MBUTTON)) flags |= MK_MBUTTON;
  if (Held(VK_SHIFT)) flags |= MK_SHIFT;
  if (Held(VK_CONTROL)) flags |= MK_CONTROL;
  return flags;
}

void PumpBackendEvents() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_Event e;
  // Read before the loop so that a dialog ending while events are handled keeps its suppression
  // for the next pump.
  bool modalJustEnded = Input().suppressNextFocusLoss;
  auto& in = Input();
  while (SDL_PollEvent(&e)) {
    // Moving the mark on at every event limits it to one: whatever comes next uses it up, motion
    // or not.
    in.resyncWindow = in.resyncArm;
    in.resyncArm = nullptr;
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: TranslateKey(e.key); break;
      case SDL_MOUSEMOTION: TranslateMotion(e.motion); break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: TranslateButton(e.button); break;
      case SDL_MOUSEWHEEL: TranslateWheel(e.wheel); break;
      case SDL_WINDOWEVENT: TranslateWindowEvent(e.window); break;
      case SDL_DISPLAYEVENT:
        PostToTopLevelWindows(WM_DISPLAYCHANGE, static_cast<WParam>(DesktopBitsPerPixel()),
                              MakeLParam(DesktopWidth(), DesktopHeight()), e.display.timestamp);
        break;
      case SDL_QUIT:
        // Asked from outside (a signal, the session ending): close as the user would.
        PostToTopLevelWindows(WM_CLOSE, 0, 0, e.quit.timestamp);
        break;
      default: break;
    }
  }
  // The backend reports a map or enter and its motion together, in one batch.
  in.resyncArm = nullptr;
  in.resyncWindow = nullptr;
  // The suppression lasts for the whole batch, since the focus loss may sit anywhere in it.
  if (modalJustEnded) in.suppressNextFocusLoss = false;
}

// Drops each window pointer the tracking holds to w; one left behind would dangle once the object
// is freed.
void ForgetWindowInput(WindowObject* w) {
  auto& in = Input();
  if (in.pointerWindow == w) in.pointerWindow = nullptr;
  if (in.resyncWindow == w) in.resyncWindow = nullptr;
  if (in.resyncArm == w) in.resyncArm = nullptr;
  if (in.warpWindow == w) in.warpPending = false, in.warpWindow = nullptr;
}


// Called by the queue as it removes an input message; until then KeyState keeps reporting the
// previous one.
void ApplyKeySnapshot(const KeySnapshot& keys) { Input().taken = keys; }

int16_t KeyState(uint32_t virtualKey) {
  uint8_t k = Input().taken[virtualKey & 0xFF];
  // Bit 15 makes the result negative while the key is down; bit 0 is the toggle, which
  // TranslateKeyMessage's lookup uses for Caps Lock.
  int16_t state = (k & kDown) ? static_cast<int16_t>(0x8000) : 0;
  if (k & kToggled) state |= 1;
  return state;
}

int16_t AsyncKeyState(uint32_t virtualKey) {
  // Pumping first makes the answer current, and may add messages to the queue as a side effect.
  // The toggle bit is not reported.
  PumpBackendEvents();
  return (Input().keys[virtualKey & 0xFF] & kDown) ? static_cast<int16_t>(0x8000) : 0;
}

Point CursorPosition() { return Input().cursor; }

bool SetCursorPosition(int32_t x, int32_t y) {
  auto& in = Input();
  for (auto& w : Layer().windows) {
    if (!w->alive || !w->sdl || !w->visible) continue;
    const Rect& a = w->screenArea;
    // Right and bottom edges lie outside the window, so a point on a shared border belongs to one
    // window only.
    if (x < a.left || x >= a.right || y < a.top || y >= a.bottom) continue;
    // The expected motion is noted before the warp is asked for. For a window at 100,50 a target
    // of 130,70 is awaited as client 30,20, for at most 500 ms.
    in.warpPending = true;
    in.warpWindow = w.get();
    in.warpClient = Point{x - a.left, y - a.top};
    in.warpUntil = SDL_GetTicks() + 500;
    SDL_WarpMouseInWindow(w->sdl, x - a.left, y - a.top);
    in.cursor = Point{x, y};
    return true;
  }
  // No live visible window holds the point, so the warp is global and no motion is awaited for it.
  if (!EnsureVideo() || SDL_WarpMouseGlobal(x, y) != 0) return false;
  in.cursor = Point{x, y};
  return true;
}

bool ClipCursorTo(const Rect* area) {
  bool ok = true;
  for (auto& w : Layer().windows) {
    if (!w->alive || !w->sdl) continue;
    if (!area) {
      SDL_SetWindowMouseRect(w->sdl, nullptr);
      continue;
    }
    const Rect& a = w->screenArea;
    // SDL wants the rectangle relative to each window, so the same screen area is shifted by that
    // window's corner.
    SDL_Rect r{area->left - a.left, area->top - a.top, area->Width(), area->Height()};
    // One failure makes the result false, but the remaining windows are still tried.
    if (SDL_SetWindowMouseRect(w->sdl, &r) != 0) ok = false;
  }
  return ok;
}

// A count, not a flag, so that a dialog opened from another keeps the state until the outermost
// scope ends.
ModalUiScope::ModalUiScope() { ++Input().modalDepth; }

ModalUiScope::~ModalUiScope() {
  // Focus changes made while the dialog ran are read at the next pump; they were the
  // dialog's, not the user's leaving.
  if (--Input().modalDepth == 0) Input().suppressNextFocusLoss = true;
}

bool IsModalUiActive() { return Input().modalDepth > 0; }

}  // namespace plat
