/*
 * Gives each test a fresh visible window and a record of what its procedure received. SetUp
 * creates the window, drains the messages of its creation and then empties the record, so a test
 * starts from a quiet state. Drain moves messages from the queue to the procedure, which adds them
 * to the shared list behind Recorded(). The Push helpers work from the other end, placing SDL
 * events addressed to the window in SDL's queue.
 */
#pragma once
// A visible test window whose procedure records every message it gets, and
// helpers that push backend events at it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/native_window.h"
#include "platform/window/window.h"

struct RecordedMessage {
  uint32_t message;
  plat::WParam wParam;
  plat::LParam lParam;
};

// A static inside an inline function is one list for the whole program. It outlives each test, so
// whoever needs exact counts clears it first.
inline std::vector<RecordedMessage>& Recorded() {
  static std::vector<RecordedMessage> list;
  return list;
}

inline plat::LResult RecordingProc(plat::WindowHandle w, uint32_t m, plat::WParam wp,
                                   plat::LParam lp) {
  // Recorded before the default handling, so messages sent from within that handling follow the
  // one that caused them.
  Recorded().push_back({m, wp, lp});
  return plat::DefaultWindowProc(w, m, wp, lp);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::WindowClass c;
    c.name = "RecorderClass";
    c.style = plat::CS_DBLCLKS;
    c.proc = RecordingProc;
    plat::RegisterWindowClass(c);  // may exist from an earlier test
    window = plat::CreateProgramWindow(0, "RecorderClass", "test", plat::WS_POPUP | plat::WS_VISIBLE,
                                       0, 0, 320, 200, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Draining dispatches, and dispatching records, so the list can only be cleared afterwards.
    Drain();
    Recorded().clear();
  }
  void TearDown() override {
    // A test may have destroyed the window itself. The drain below keeps leftover messages from
    // reaching the next test.
    if (plat::IsWindowAlive(window)) plat::DestroyProgramWindow(window);
    Drain();
  }

  // Takes every pending message, dispatching it; answers the messages taken.
  std::vector<plat::Message> Drain() {
    std::vector<plat::Message> taken;
    plat::Message m;
    // The loop ends only because dispatching WM_PAINT validates the window. A procedure that left
    // it invalid would be given paint messages forever.
    while (plat::PeekQueueMessage(&m, nullptr, 0, 0, plat::PM_REMOVE)) {
      // A quit belongs to no window, so it is kept but not dispatched, and the loop goes on to
      // whatever follows it.
      if (m.message == plat::WM_QUIT) {
        taken.push_back(m);
        continue;
      }
      taken.push_back(m);
      plat::DispatchQueueMessage(m);
    }
    return taken;
  }

  // The messages a drain takes, paint left out (the offscreen driver exposes at will).
  std::vector<plat::Message> Input() {
    std::vector<plat::Message> out;
    for (const auto& m : Drain())
      if (m.message != plat::WM_PAINT) out.push_back(m);
    return out;
  }

  // Looked up at each push, so the window must still be alive then.
  uint32_t Id() const { return SDL_GetWindowID(plat::NativeWindowOf(window)); }

  void PushKey(bool down, SDL_Scancode sc, SDL_Keycode sym, uint16_t mod = 0, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = Id();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    // SDL copies the event into its queue, so the local one may go out of scope.
    SDL_PushEvent(&e);
  }
  void PushMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = Id();
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
  }
  void PushButton(bool down, uint8_t button, int x, int y, uint8_t clicks = 1) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = Id();
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
  // What data1 and data2 mean depends on the event: for a resize they are the width and height.
  void PushWindowEvent(uint8_t event, int data1 = 0, int data2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = Id();
    e.window.event = event;
    e.window.data1 = data1;
    e.window.data2 = data2;
    SDL_PushEvent(&e);
  }

  plat::WindowHandle window = nullptr;
};
