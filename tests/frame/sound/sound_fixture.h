#pragma once
// The sound manager over a loopback sound device in a private folder that
// holds the wav files a case writes; the mix is rendered on request and
// measured per channel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dataset/sounds.h"
#include "frame/settings_store.h"
#include "frame/sound_manager.h"
#include "frame/string_list.h"
#include "platform/sys/paths.h"

// Steady noise of the given length: its level does not depend on where in
// the sound a render falls.
inline dataset::Sound SteadyNoise(double seconds, int channels = 1, int rate = 22050) {
  dataset::Sound s;
  s.channels = channels;
  s.rate = rate;
  uint32_t r = 12345;
  s.samples.resize(static_cast<size_t>(seconds * rate) * channels);
  for (auto& v : s.samples) {
    r = r * 1103515245u + 12345u;
    v = static_cast<int16_t>(static_cast<int>((r >> 16) & 0x7FFF) - 16384);
  }
  return s;
}

struct ChannelLevels {
  double left = 0, right = 0;
};

class SoundFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = plat::GetCurrentFolder();
    folder_ = std::filesystem::temp_directory_path() /
              ("sound_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "wav");
    ASSERT_TRUE(plat::SetCurrentFolder(folder_.string()));
    settings_.SetDefaults();
    SetAircraftCount(4);
    gSettings = &settings_;
    gSoundOutput = plat::SoundOutput::kLoopback;
  }

  void TearDown() override {
    gSoundManager.Release();
    gSoundOutput = plat::SoundOutput::kSystem;
    gSettings = nullptr;
    plat::SetCurrentFolder(previous_);
    std::filesystem::remove_all(folder_);
  }

  void SetAircraftCount(int n) {
    settings_.aircraftList->Clear();
    for (int i = 0; i < n; ++i) settings_.aircraftList->Append("f16");
  }

  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto path = folder_ / name;
    std::filesystem::create_directories(path.parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) {
      ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
  }

  void WriteWave(const std::string& name, const dataset::Sound& s) {
    WriteFile(name, dataset::EncodeWave(s));
  }

  // Steady noise in the three effect rows' files.
  void WriteSteadyRows() {
    for (const char* n : {"wav/tkkp.wav", "wav/tkbz.wav", "wav/fjfs.wav"})
      WriteWave(n, SteadyNoise(2.0));
  }

  // RMS of each channel over the next seconds of the mix.
  ChannelLevels Render(double seconds) {
    plat::SoundDevice* d = gSoundManager.directSound.get();
    EXPECT_NE(d, nullptr);
    if (!d) return {};
    const int frames = static_cast<int>(seconds * d->SampleRate());
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    EXPECT_TRUE(d->Render(out.data(), frames));
    double l = 0, r = 0;
    for (int i = 0; i < frames; ++i) {
      // On the 16-bit scale.
      const double a = out[2 * i] * 32768.0, b = out[2 * i + 1] * 32768.0;
      l += a * a;
      r += b * b;
    }
    return {std::sqrt(l / frames), std::sqrt(r / frames)};
  }

  SettingsStore settings_;
  std::filesystem::path folder_;
  std::string previous_;
};
