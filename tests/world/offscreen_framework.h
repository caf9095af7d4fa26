#pragma once
// A hidden window with a render framework on it, for the world tests that
// draw on a real device and read the back buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/device_objects.h"
#include "frame/render_framework.h"
#include "platform/gfx/device.h"
#include "platform/gfx/surface.h"
#include "platform/window/window.h"

class OffscreenFramework {
 public:
  OffscreenFramework() = default;
  ~OffscreenFramework() { Close(); }
  OffscreenFramework(const OffscreenFramework&) = delete;
  OffscreenFramework& operator=(const OffscreenFramework&) = delete;

  // A width x height window of its own class, windowed, with the framework
  // made on it; the device objects are attached when asked.
  ::testing::AssertionResult Open(const char* className, int width, int height,
                                  bool attachObjects = true) {
    plat::WindowClass c;
    c.name = className;
    c.proc = plat::DefaultWindowProc;
    plat::RegisterWindowClass(c);
    window = plat::CreateProgramWindow(0, className, className, plat::WS_POPUP, 0, 0, width, height,
                                       nullptr, nullptr);
    if (!window) return ::testing::AssertionFailure() << "no window";
    gFullScreen = 0;
    gWideFactor = 1.0f;
    if (framework.Create(window, nullptr, 0, 0, 0, 0, nullptr, 1, nullptr) != plat::kOk)
      return ::testing::AssertionFailure() << "the framework was not made";
    if (attachObjects && framework.AttachDeviceObjects(&objects) != plat::kOk)
      return ::testing::AssertionFailure() << "the device objects were not attached";
    return ::testing::AssertionSuccess();
  }

  // Destroys the framework and the window and drops what the window left queued.
  void Close() {
    if (framework.IsFullyCreated()) framework.Destroy();
    if (window) plat::DestroyProgramWindow(window);
    window = nullptr;
    plat::Message m;
    while (plat::PeekQueueMessage(&m, nullptr, 0, 0, plat::PM_REMOVE)) {
    }
  }

  plat::Device3D* Device() const { return framework.device.get(); }

  // The back buffer's pixel at (x, y), colour bits only.
  uint32_t BackPixel(int x, int y) {
    plat::Surface& s = *framework.backBuffer;
    plat::LockedRect lr;
    EXPECT_EQ(s.Lock(nullptr, &lr), plat::kOk);
    uint32_t v = 0;
    std::memcpy(&v, lr.bits + y * lr.pitch + x * plat::BytesPerPixel(s.Layout()),
                plat::BytesPerPixel(s.Layout()));
    EXPECT_EQ(s.Unlock(), plat::kOk);
    return v & 0xFFFFFF;
  }

  plat::WindowHandle window = nullptr;
  RenderFramework framework;
  DeviceObjects objects;
};
