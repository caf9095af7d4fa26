#pragma once
// The tactical map on the small flat world of the group tests, with a render
// target of its own and the data set's symbol sets written to a scratch
// folder that is the current folder while a case runs.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "dataset/file_writers.h"
#include "dataset/symbols.h"
#include "frame/input_state.h"
#include "platform/sys/paths.h"
#include "tests/units/groups/groups_fixture.h"

inline std::unique_ptr<plat::Surface> MakeTarget(int w, int h, plat::PixelLayout layout) {
  plat::SurfaceDesc d;
  d.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
  d.width = static_cast<uint32_t>(w), d.height = static_cast<uint32_t>(h);
  d.pixelFormat = plat::PixelFormatOf(layout);
  d.caps = plat::DDSCAPS_OFFSCREENPLAIN | plat::DDSCAPS_SYSTEMMEMORY;
  std::unique_ptr<plat::Surface> s;
  EXPECT_EQ(plat::Surface::Create(d, &s), plat::kOk);
  return s;
}

// A pixel of a 16- or 32-bit surface.
inline uint32_t PixelAt(plat::Surface& s, int x, int y) {
  plat::LockedRect l;
  EXPECT_EQ(s.Lock(nullptr, &l), plat::kOk);
  const uint32_t bytes = s.Format().rgbBitCount / 8;
  uint32_t v = 0;
  std::memcpy(&v, l.bits + static_cast<size_t>(y) * l.pitch + bytes * x, bytes);
  s.Unlock();
  return v;
}

class MapTest : public GroupsTest {
 protected:
  static void SetUpTestSuite() {
    folder_ = (std::filesystem::temp_directory_path() /
               ("map-symbols-" + std::to_string(getpid())))
                  .string();
    for (const auto& [name, picture] : dataset::MapSymbolFrames())
      ASSERT_TRUE(dataset::WriteBytes(folder_ + "/" + name, dataset::EncodeBitmap24(picture)));
    ASSERT_TRUE(dataset::WriteBytes(folder_ + "/quickk.bmp",
                                    dataset::EncodeBitmap24(dataset::SymbolStrip())));
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

  void SetUp() override {
    GroupsTest::SetUp();
    saved_ = plat::GetCurrentFolder();
    ASSERT_TRUE(plat::SetCurrentFolder(folder_));
    gInput = InputState{};
    map_ = gTacticalMap;
    map_->Init();
    Screen(640, 480, plat::PixelLayout::kRgb565);
  }
  void TearDown() override {
    plat::SetCurrentFolder(saved_);
    gInput = InputState{};
    GroupsTest::TearDown();
  }
  // A new render target: the map takes its size and format.
  void Screen(int w, int h, plat::PixelLayout layout) {
    target_ = MakeTarget(w, h, layout);
    ASSERT_EQ(map_->RestoreSurfaces(target_.get()), plat::kOk);
  }
  // The window at that zoom.
  void Open(float zoom) {
    map_->zoom = zoom;
    ASSERT_EQ(map_->RestoreSurfaces(target_.get()), plat::kOk);
  }
  // The render-rectangle point over a world point, with the window open.
  void MouseOver(float x, float z) {
    gInput.mouseX = static_cast<int32_t>(x / gWorld.cellSize) - map_->scrollX +
                    map_->screenWidth - map_->windowWidth;
    gInput.mouseY = static_cast<int32_t>(-z / gWorld.cellSize) - map_->scrollY;
  }
  void Click(int32_t x, int32_t y) {
    gInput.mouseX = gInput.clickX[1] = x;
    gInput.mouseY = gInput.clickY[1] = y;
    gInput.leftButtonDown = 0;
    gInput.leftButtonReleased = 1;
  }

  static inline std::string folder_;
  std::string saved_;
  TacticalMap* map_ = nullptr;
  std::unique_ptr<plat::Surface> target_;
};
