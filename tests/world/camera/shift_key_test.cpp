// The keys steer only while the keyboard really holds Shift down: the
// camera asks the window backend, not the flags of the key messages.
#include <SDL.h>

#include "camera_fixture.h"
#include "platform/window/native_window.h"
#include "platform/window/window.h"

namespace {

class ShiftKeyTest : public CameraWorldTest {
 protected:
  void SetUp() override {
    CameraWorldTest::SetUp();
    gShiftDownProbe = realShiftProbe;
    plat::WindowClass c;
    c.name = "ShiftKeyTestClass";
    c.proc = plat::DefaultWindowProc;
    plat::RegisterWindowClass(c);
    window_ = plat::CreateProgramWindow(0, "ShiftKeyTestClass", "shift",
                                        plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 64, 64, nullptr,
                                        nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    if (window_) plat::DestroyProgramWindow(window_);
    plat::Message m;
    while (plat::PeekQueueMessage(&m, nullptr, 0, 0, plat::PM_REMOVE)) {}
    CameraWorldTest::TearDown();
  }
  void PushShift(bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(plat::NativeWindowOf(window_));
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = SDL_SCANCODE_LSHIFT;
    e.key.keysym.sym = SDLK_LSHIFT;
    e.key.keysym.mod = down ? KMOD_LSHIFT : 0;
    SDL_PushEvent(&e);
  }

  plat::WindowHandle window_ = nullptr;
};

TEST_F(ShiftKeyTest, TheUpKeyPushesOnlyWhileShiftIsPhysicallyDown) {
  gInput.upHeld = gInput.shiftHeld = 1;  // the flags alone are not enough
  gCamera->yaw = 0.0f;
  Step(50);
  EXPECT_EQ(gCamera->velocity.z, 0.0f);

  PushShift(true);  // not yet taken from the queue: only the backend knows
  Step(50);
  EXPECT_NEAR(gCamera->velocity.z, 0.01975f, 1e-7);

  PushShift(false);
  gCamera->velocity = {};
  Step(50);
  EXPECT_EQ(gCamera->velocity.z, 0.0f);
}

}  // namespace
