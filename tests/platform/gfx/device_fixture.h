/*
 * SetUp opens a hidden OpenGL window and binds a driver to it but makes no device, so a test must
 * call MakeDevice before it uses device_ or target_. Drawing then goes into target_, and Pixel and
 * Rgb lock a surface to read the result. TearDown releases everything in reverse order.
 */
#pragma once
// A device drawing into a small render target on a hidden window, with
// helpers that read its pixels back.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/gfx/device.h"
#include "platform/gfx/display_driver.h"
#include "platform/gfx/surface.h"

namespace plat {

constexpr int kW = 64, kH = 48;

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("device test", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    ASSERT_EQ(DisplayDriver::Create(nullptr, &driver_), kOk);
    ASSERT_EQ(driver_->BindWindow(window_, nullptr, DDSCL_NORMAL), kOk);
  }
  void TearDown() override {
    // Users go before what they use: device, surfaces, driver, window. This also runs after a
    // failed SetUp, when some of these are still null.
    device_.reset();
    zbuffer_.reset();
    target_.reset();
    primary_.reset();
    driver_.reset();
    if (window_) SDL_DestroyWindow(window_);
  }

  void MakeDevice(PixelLayout layout, bool withZ) {
    SurfaceDesc d;
    d.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    d.width = kW;
    d.height = kH;
    d.pixelFormat = PixelFormatOf(layout);
    ASSERT_EQ(driver_->CreateSurface(d, &target_), kOk);
    if (withZ) {
      // d is reused, so the depth buffer gets the target's size.
      d.caps = DDSCAPS_ZBUFFER;
      d.pixelFormat = PixelFormatOf(PixelLayout::kZ16);
      ASSERT_EQ(driver_->CreateSurface(d, &zbuffer_), kOk);
    }
    ASSERT_FALSE(driver_->Info().devices.empty());
    // Without withZ, zbuffer_ is normally null here and the device has no depth buffer.
    ASSERT_EQ(driver_->CreateDevice(driver_->Info().devices.back().guid, target_.get(),
                                    zbuffer_.get(), &device_),
              kOk);
  }

  uint32_t Pixel(Surface& s, int x, int y) {
    LockedRect lr;
    EXPECT_EQ(s.Lock(nullptr, &lr), kOk);
    // Starts at zero because a 16-bit layout fills only two of the four bytes.
    uint32_t v = 0;
    std::memcpy(&v, lr.bits + y * lr.pitch + x * BytesPerPixel(s.Layout()), BytesPerPixel(s.Layout()));
    EXPECT_EQ(s.Unlock(), kOk);
    return v;
  }
  uint32_t Rgb(int x, int y) { return Pixel(*target_, x, y) & 0xFFFFFF; }

  SDL_Window* window_ = nullptr;
  std::unique_ptr<DisplayDriver> driver_;
  std::unique_ptr<Surface> primary_, target_, zbuffer_;
  std::unique_ptr<Device3D> device_;
};


}  // namespace plat
