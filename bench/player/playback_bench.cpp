// CPU used while the engine plays a track: reader, decoder and soundcard
// threads, the event thread and the sound library's mixer, all together, as
// a share of one core over ten seconds of real-time playback; then the time
// from the quit command, posted while the track plays, to the engine's end
// (goal: under 2 s). The track comes from PLAYBACK_BENCH_TRACK (playback.sh
// makes a 320 kbit/s one).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "player/engine_errors.h"
#include "player/player_core.h"
#include "player/player_prefs.h"
#include "player/track_list.h"

namespace {

class MemoryPrefs : public PlayerPrefs {
 public:
  int32_t Commit() override { return 0; }
  PlayerPrefs* OpenComponentPrefs(const char*) override { return new MemoryPrefs; }
  int32_t GetString(const char*, char*, uint32_t*) override { return kError_NoPreferenceValue; }
  int32_t SetString(const char*, const char*) override { return kError_Success; }
  int32_t Reserved() override { return 0; }
};

class Answering : public PlayerListener {
 public:
  int32_t OnPlayerEvent(const PlayerEvent* e) override {
    if (e->type == kPlayerClosing) core->PostEvent(new PlayerEvent(kPlayerListenerClosed));
    if (e->type == kPlayerErrorText) failed = true;
    return 0;
  }
  PlayerCore* core = nullptr;
  std::atomic<bool> failed{false};
};

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// CPU seconds so far of each live thread of the process, by thread id, with
// its name.
std::map<int, std::pair<std::string, double>> ThreadCpu() {
  std::map<int, std::pair<std::string, double>> out;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return out;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + e->d_name;
    char name[64] = {};
    if (FILE* f = fopen((base + "/comm").c_str(), "r")) {
      if (!fgets(name, sizeof name, f)) name[0] = 0;
      fclose(f);
    }
    name[strcspn(name, "\n")] = 0;
    unsigned long user = 0, system = 0;
    if (FILE* f = fopen((base + "/stat").c_str(), "r")) {
      char line[1024] = {};
      if (fgets(line, sizeof line, f)) {
        // Fields after the name in parentheses; utime and stime are the 14th and 15th.
        const char* p = strrchr(line, ')');
        if (p && sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user,
                        &system) != 2)
          user = system = 0;
      }
      fclose(f);
    }
    out[atoi(e->d_name)] = {name, static_cast<double>(user + system) / tick};
  }
  closedir(dir);
  return out;
}

void BM_PlaybackCpu(benchmark::State& state) {
  const char* track = getenv("PLAYBACK_BENCH_TRACK");
  if (!track) {
    state.SkipWithError("PLAYBACK_BENCH_TRACK is not set");
    return;
  }
  for (auto _ : state) {
    MemoryPrefs prefs;
    EngineContext context;
    context.prefs = &prefs;
    PlayerCore* core = PlayerCore::Instance(&context);
    auto* quit = new EngineSemaphore(0);
    core->SetQuitSemaphore(quit);
    Answering listener;
    listener.core = core;
    std::string list = std::string(track) + '\0' + '\0';
    core->StartEngine(list.c_str(), &listener);
    core->PostEvent(new PlayerEvent(kPlayerPlay));
    // The start (device, pre-fill) is left out: the steady state is measured.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double cpu0 = CpuSeconds();
    const auto threads0 = ThreadCpu();
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double cpu = CpuSeconds() - cpu0;
    // By thread (the engine's and the sound library's threads carry no
    // names of their own): where the time went.
    for (const auto& [id, t] : ThreadCpu()) {
      auto before = threads0.find(id);
      const double used = t.second - (before != threads0.end() ? before->second.second : 0.0);
      std::fprintf(stderr, "thread %d: %.2f%% of one core\n", id, 100.0 * used / 10.0);
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const auto quit0 = std::chrono::steady_clock::now();
    core->PostEvent(new PlayerEvent(kPlayerQuit));
    quit->Wait();
    const double quitMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - quit0).count();
    delete core;
    if (listener.failed) state.SkipWithError("the track did not play");
    state.SetIterationTime(wall);
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
    state.counters["quit_ms"] = quitMs;
  }
}
BENCHMARK(BM_PlaybackCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
