/*
 * Gives each shell test a window run by MainWindowProc and sends it messages directly, so a test
 * can check the globals as soon as Send returns. SetUp resets the event count, the close request
 * and the password state, and starts the scene only if it is not live; gSettings is made once and
 * then kept. TearDown destroys the window unless the test has already closed it. A derived fixture
 * must call this SetUp before it sets values of its own, which would otherwise be overwritten.
 */
#pragma once
// A main window run by the program's window procedure, without a framework, over
// a live scene; the shell's globals back at their start values.
#include <gtest/gtest.h>

#include "frame/input_state.h"
#include "frame/settings_store.h"
#include "frame/shell.h"
#include "platform/sys/clock.h"
#include "platform/sys/registry.h"
#include "platform/ui/password.h"
#include "world/scene_world.h"

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gSettings) gSettings = new SettingsStore;
    gSettings->ignoreKeys = 0;
    gInputEventCount = 0;
    // Far from the positions the tests send: the first move, say to x 500, is a jump of 11500 that
    // the close rules do not count.
    gLastMoveX = gLastMoveY = 12000;
    gCloseRequested = 0;
    gHelpVisible = 0;
    gLastPasswordCheck = 0xFFFFFFFFu;
    gPasswordVerifier = nullptr;
    gInput = InputState();
    plat::WindowClass c;
    c.name = "ShellTestClass";
    c.proc = MainWindowProc;
    plat::RegisterWindowClass(c);
    window = plat::CreateProgramWindow(plat::WS_EX_TOPMOST, "ShellTestClass", "skyrondo",
                                       plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 640, 480,
                                       nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    gMainWindow = window;
    if (!gWorld.IsLive()) gWorld.Init();
  }

  void TearDown() override {
    if (plat::IsWindowAlive(window)) plat::DestroyProgramWindow(window);
    // The queue outlives the window, so a WM_QUIT left by a closed one would otherwise reach the
    // next test.
    plat::Message m;
    while (plat::PeekQueueMessage(&m, nullptr, 0, 0, plat::PM_REMOVE)) {
    }
    plat::SetTickSourceForTesting(nullptr);
    gMainWindow = nullptr;
  }

  plat::LResult Send(uint32_t message, plat::WParam wParam = 0, plat::LParam lParam = 0) {
    return plat::SendWindowMessage(window, message, wParam, lParam);
  }

  // Returns void because ASSERT_TRUE can only be used in a function that does.
  static void WantPassword(uint32_t value) {
    ASSERT_TRUE(plat::WriteRegistryDword(plat::kRegistryCurrentUser, plat::kSaverPasswordKey,
                                         plat::kSaverUsePasswordValue, value));
  }

  plat::WindowHandle window = nullptr;
};
