#pragma once
// Test tracks made at test time with the encoders, and an engine with a
// listener that records what it hears.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/engine_sync.h"
#include "player/player_core.h"
#include "player/player_events.h"
#include "player/track_list.h"
#include "../engine/stage_fixtures.h"

// Stereo 16-bit test music: two gliding tones and a little noise, different
// in each channel so that a swap shows.
inline std::vector<int16_t> TestSignal(double seconds, int rate, uint32_t seed = 1) {
  const size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<int16_t> pcm(frames * 2);
  uint32_t noise = seed;
  for (size_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / rate;
    noise = noise * 1664525u + 1013904223u;
    double n = (static_cast<int32_t>(noise >> 16) - 32768) / 32768.0;
    double l = 0.4 * sin(2 * M_PI * (300 + 200 * t) * t) + 0.05 * n;
    double r = 0.3 * sin(2 * M_PI * (523 + 50 * seed) * t) + 0.2 * sin(2 * M_PI * 97 * t);
    pcm[2 * i] = static_cast<int16_t>(l * 32767);
    pcm[2 * i + 1] = static_cast<int16_t>(r * 32767);
  }
  return pcm;
}

inline void WriteWave(const std::string& path, const std::vector<int16_t>& pcm, int rate) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  auto u32 = [&](uint32_t v) { fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { fwrite(&v, 2, 1, f); };
  const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
  fwrite("RIFF", 1, 4, f);
  u32(36 + bytes);
  fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(2);
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate) * 4);
  u16(4);
  u16(16);
  fwrite("data", 1, 4, f);
  u32(bytes);
  fwrite(pcm.data(), 2, pcm.size(), f);
  fclose(f);
}

// Encodes a test signal with the command (the input and output paths are
// appended) and answers the output path.
inline std::string MakeTrack(const std::string& name, const std::string& encoder, double seconds,
                             int rate = 44100, uint32_t seed = 1) {
  const std::string wave = TempFolder() + "/" + name + ".wav";
  const std::string out = TempFolder() + "/" + name;
  WriteWave(wave, TestSignal(seconds, rate, seed), rate);
  const std::string command = encoder + " '" + wave + "' '" + out + "' >/dev/null 2>&1";
  EXPECT_EQ(system(command.c_str()), 0) << command;
  return out;
}

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A user interface that keeps copies of what it hears and answers the quit.
class RecordingListener : public PlayerListener {
 public:
  explicit RecordingListener(PlayerCore** coreSlot) : core(coreSlot) {}
  int32_t OnPlayerEvent(const PlayerEvent* e) override {
    std::lock_guard<std::mutex> hold(lock);
    types.push_back(e->type);
    if (e->type == kPlayerTrackInfo) {
      auto* info = static_cast<const TrackInfoEvent*>(e);
      urls.push_back(info->url);
      trackNumbers.push_back(info->trackNumber);
      totalSeconds.push_back(info->totalSeconds);
    }
    if (e->type == kPlayerErrorText) errors.push_back(static_cast<const TextEvent*>(e)->text);
    if (e->type == kPlayerClosing) {
      ++closings;
      (*core)->PostEvent(new PlayerEvent(kPlayerListenerClosed));
    }
    return 0;
  }
  std::vector<int32_t> Types() {
    std::lock_guard<std::mutex> hold(lock);
    return types;
  }
  void ClearTypes() {
    std::lock_guard<std::mutex> hold(lock);
    types.clear();
  }
  int Count(int32_t type) {
    std::lock_guard<std::mutex> hold(lock);
    int n = 0;
    for (int32_t t : types) n += t == type;
    return n;
  }
  std::vector<std::string> Urls() {
    std::lock_guard<std::mutex> hold(lock);
    return urls;
  }
  // What each track information said: its track number and total time.
  std::vector<int32_t> TrackNumbers() {
    std::lock_guard<std::mutex> hold(lock);
    return trackNumbers;
  }
  std::vector<float> TotalSeconds() {
    std::lock_guard<std::mutex> hold(lock);
    return totalSeconds;
  }
  std::vector<std::string> Errors() {
    std::lock_guard<std::mutex> hold(lock);
    return errors;
  }
  PlayerCore** core;
  std::mutex lock;
  std::vector<int32_t> types;
  std::vector<std::string> urls;
  std::vector<int32_t> trackNumbers;
  std::vector<float> totalSeconds;
  std::vector<std::string> errors;
  int closings = 0;
};

// The engine as the controller builds it.
// Quit must end, not hang. How fast it ends (the 2 s goal) is measured by
// the playback benchmark: on a machine loaded by other builds and tests the
// threads' turns come late, and a wall-clock bound here would fail for that.
constexpr double kQuitBoundSeconds = 60.0;

struct EngineUnderTest {
  EngineUnderTest() : listener(&core) {
    context.prefs = &prefs;
    core = PlayerCore::Instance(&context);
    quit = new EngineSemaphore(0);
    core->SetQuitSemaphore(quit);
  }
  ~EngineUnderTest() {
    if (!quitDone) Quit();
    delete core;
  }
  // Starts with the files as a double-NUL list.
  bool Start(const std::vector<std::string>& files, RepeatMode repeat = kRepeatNone) {
    std::string list;
    for (const auto& f : files) list += f + '\0';
    list += '\0';
    core->trackListForTests()->SetRepeat(repeat);
    return core->StartEngine(list.c_str(), &listener);
  }
  void Post(int32_t type) { core->PostEvent(new PlayerEvent(type)); }
  // Quits and answers the seconds it took.
  double Quit() {
    auto start = std::chrono::steady_clock::now();
    Post(kPlayerQuit);
    quit->Wait();
    quitDone = true;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  template <typename F>
  bool WaitFor(F f) { return Eventually(f); }

  TextPrefs prefs;
  EngineContext context;
  PlayerCore* core = nullptr;
  EngineSemaphore* quit = nullptr;  // the core's
  RecordingListener listener;
  bool quitDone = false;
};
