#pragma once
// A spectrum visual of known geometry (640 x 480 without a framework,
// tan(fov / 2) = 0.5) in a folder of its own, with a controller that records
// the commands it gets.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frame/input_state.h"
#include "frame/settings_store.h"
#include "frame/shell.h"
#include "mpegaudio/mpegaudio.h"
#include "platform/sys/paths.h"
#include "player/sound_output_stage.h"
#include "player/spectrum_visual.h"

// The panel's font goes through the font configuration, which keeps a few
// cache records past its own clean-up when it builds its cache in a fresh
// home folder; they are not ours.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

class RecordingController : public PlayerController {
 public:
  void OpenFiles(plat::WindowHandle owner) override {
    calls.push_back("open");
    owners.push_back(owner);
  }
  int32_t Stop() override { return Note("stop"); }
  int32_t Pause() override { return Note("pause"); }
  int32_t Next() override { return Note("next"); }
  int32_t Previous() override { return Note("previous"); }
  int32_t Play() override { return Note("play"); }
  int32_t Note(const char* what) {
    calls.push_back(what);
    return 0;
  }
  std::vector<std::string> calls;
  std::vector<plat::WindowHandle> owners;
};

class VisualTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 640, kHeight = 480;
  static float FieldOfView() { return 2.0f * std::atan(0.5f); }

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = std::filesystem::path(::testing::TempDir()) /
             (std::string("spectrum_") + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(plat::SetCurrentFolder(folder.string()));
    gInstallDir[0] = 0;
    gFramework = nullptr;
    gBackBufferWidth = kWidth;
    gBackBufferHeight = kHeight;
    gInput = InputState();
    gSpectrumWriteIndex = 0;
    gSpectrumLatency = 0;
    for (SpectrumFrame& f : gSpectrumRing) f = SpectrumFrame{};
    gSpectrumWobbleRising = false;
  }
  void TearDown() override {
    visual.reset();
    std::filesystem::remove_all(folder);
  }

  SpectrumVisual& Make(PlayerController* c, int spectrumEnabled = 1) {
    visual = std::make_unique<SpectrumVisual>(32, FieldOfView(), nullptr, spectrumEnabled, c);
    return *visual;
  }

  std::filesystem::path folder;
  RecordingController controller;
  std::unique_ptr<SpectrumVisual> visual;
};
