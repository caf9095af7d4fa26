#pragma once
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/engine_context.h"
#include "player/engine_errors.h"
#include "player/player_events.h"
#include "player/player_prefs.h"

// Preferences kept as texts in memory.
class TextPrefs : public PlayerPrefs {
 public:
  int32_t Commit() override { return 0; }
  PlayerPrefs* OpenComponentPrefs(const char*) override { return new TextPrefs; }
  int32_t GetString(const char* name, char* buffer, uint32_t* size) override {
    if (!name || !size || !buffer) return kError_BadParameter;
    buffer[0] = '\0';
    auto it = values.find(name);
    if (it == values.end()) return kError_NoPreferenceValue;
    uint32_t need = static_cast<uint32_t>(it->second.size() + 1);
    if (need > *size) {
      *size = need;
      return kError_BufferTooSmall;
    }
    memcpy(buffer, it->second.c_str(), need);
    *size = need;
    return kError_Success;
  }
  int32_t SetString(const char* name, const char* value) override {
    values[name] = value;
    ++writes;
    return kError_Success;
  }
  int32_t Reserved() override { return 0; }

  std::map<std::string, std::string> values;
  int writes = 0;
};

// Collects what stages post.
class RecordingTarget : public EventTarget {
 public:
  ~RecordingTarget() override {
    for (PlayerEvent* e : events) delete e;
  }
  int32_t PostEvent(PlayerEvent* event) override {
    std::lock_guard<std::mutex> hold(lock);
    events.push_back(event);
    return 0;
  }
  std::vector<int32_t> Types() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<int32_t> types;
    for (PlayerEvent* e : events) types.push_back(e->type);
    return types;
  }
  std::mutex lock;
  std::vector<PlayerEvent*> events;
};

// An engine context with text preferences and a recording event target.
struct TestEngine {
  TestEngine() {
    context.prefs = &prefs;
    context.eventTarget = &target;
  }
  TextPrefs prefs;
  RecordingTarget target;
  EngineContext context;
};

// Threads of this process. The first thread ever started may bring helper
// threads of the runtime (the thread sanitizer's, say), so one is started and
// joined before counting.
inline int ThreadCount() {
  static bool warmedUp = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)warmedUp;
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// Waits (for at most about ten seconds) until the condition holds.
template <typename F>
bool Eventually(F condition) {
  for (int i = 0; i < 5000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return condition();
}

// One scratch folder per test process, removed with everything in it when
// the process ends.
inline std::string TempFolder() {
  struct Scratch {
    std::string path;
    Scratch() {
      std::string pattern = ::testing::TempDir() + "stagesXXXXXX";
      if (mkdtemp(pattern.data())) path = pattern;
    }
    ~Scratch() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
  };
  static Scratch folder;
  return folder.path;
}

inline std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = TempFolder() + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (bytes.size()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return path;
}
