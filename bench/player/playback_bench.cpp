// CPU used while the engine plays a track: reader, decoder and soundcard
// threads, the event thread and the sound library's mixer, all together, as
// a share of one core over ten seconds of real-time playback, with the
// threads' wake-ups per second; then the time from the quit command, posted
// while the track plays, to the engine's end (goal: under 2 s). The track
// comes from PLAYBACK_BENCH_TRACK (playback.sh makes a 320 kbit/s one).
//
// Beside it, the floor the sound library sets: the same device with one
// stream playing silence and nothing else running, kept full from this
// thread a few times a second.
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
#include <vector>

#include "platform/sound/sound.h"
#include "player/engine_errors.h"
#include "player/player_core.h"
#include "player/player_prefs.h"
#include "player/sound_output_stage.h"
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

struct ThreadUse {
  std::string name;
  double cpuSeconds = 0;
  long switches = 0;  // voluntary and forced: each one a sleep or a preemption
};

long FieldOf(const std::string& file, const char* key) {
  long value = 0;
  if (FILE* f = fopen(file.c_str(), "r")) {
    char line[256];
    const size_t n = strlen(key);
    while (fgets(line, sizeof line, f))
      if (strncmp(line, key, n) == 0) value = atol(line + n);
    fclose(f);
  }
  return value;
}

// CPU seconds and context switches so far of each live thread of the
// process, by thread id.
std::map<int, ThreadUse> ThreadsNow() {
  std::map<int, ThreadUse> out;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + e->d_name;
    ThreadUse use;
    char name[64] = {};
    if (FILE* f = fopen((base + "/comm").c_str(), "r")) {
      if (!fgets(name, sizeof name, f)) name[0] = 0;
      fclose(f);
    }
    name[strcspn(name, "\n")] = 0;
    use.name = name;
    // Nanoseconds on the CPU: finer than the clock ticks of the stat file.
    if (FILE* f = fopen((base + "/schedstat").c_str(), "r")) {
      unsigned long long ns = 0;
      if (fscanf(f, "%llu", &ns) == 1) use.cpuSeconds = static_cast<double>(ns) * 1e-9;
      fclose(f);
    }
    use.switches = FieldOf(base + "/status", "voluntary_ctxt_switches:") +
                   FieldOf(base + "/status", "nonvoluntary_ctxt_switches:");
    out[atoi(e->d_name)] = use;
  }
  closedir(dir);
  return out;
}

// Prints each thread's share of one core and wake-ups per second since
// `before`; answers the wake-ups per second of them all.
double ReportThreads(const std::map<int, ThreadUse>& before, double seconds) {
  long switches = 0;
  for (const auto& [id, now] : ThreadsNow()) {
    auto was = before.find(id);
    const double cpu = now.cpuSeconds - (was != before.end() ? was->second.cpuSeconds : 0.0);
    const long woke = now.switches - (was != before.end() ? was->second.switches : 0);
    switches += woke;
    std::fprintf(stderr, "thread %d: %.3f%% of one core, %.1f wake-ups/s\n", id,
                 100.0 * cpu / seconds, static_cast<double>(woke) / seconds);
  }
  return static_cast<double>(switches) / seconds;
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
    const auto threads0 = ThreadsNow();
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double cpu = CpuSeconds() - cpu0;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    // By thread (the engine's and the sound library's threads carry no
    // names of their own): where the time went.
    const double wakeups = ReportThreads(threads0, wall);
    const auto quit0 = std::chrono::steady_clock::now();
    core->PostEvent(new PlayerEvent(kPlayerQuit));
    quit->Wait();
    const double quitMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - quit0).count();
    delete core;
    if (listener.failed) state.SkipWithError("the track did not play");
    state.SetIterationTime(wall);
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
    state.counters["wakeups_per_s"] = wakeups;
    state.counters["quit_ms"] = quitMs;
  }
}
BENCHMARK(BM_PlaybackCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_SoundDeviceAlone(benchmark::State& state) {
  for (auto _ : state) {
    std::string why;
    auto device = DirectSoundOutput::SharedDevice(&why);
    if (!device) {
      state.SkipWithError(why.c_str());
      return;
    }
    plat::WaveFormat format;
    format.formatTag = plat::WAVE_FORMAT_PCM;
    format.channels = 2;
    format.samplesPerSec = 44100;
    format.bitsPerSample = 16;
    format.blockAlign = 4;
    format.avgBytesPerSec = 4 * 44100;
    auto stream = device->CreateStream(format, DirectSoundOutput::kRingBlocks, nullptr);
    if (!stream) {
      state.SkipWithError("no stream");
      return;
    }
    // The engine's blocks: one MPEG frame of 16-bit stereo each.
    const std::vector<uint8_t> silence(1152 * 4, 0);
    auto fill = [&] {
      while (stream->Write(silence.data(), silence.size()) == plat::kSoundOk) {
      }
      stream->Play();
    };
    auto playFor = [&](std::chrono::milliseconds span) {
      const auto end = std::chrono::steady_clock::now() + span;
      while (std::chrono::steady_clock::now() < end) {
        fill();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
      }
    };
    playFor(std::chrono::seconds(2));
    const double cpu0 = CpuSeconds();
    const auto threads0 = ThreadsNow();
    const auto wall0 = std::chrono::steady_clock::now();
    playFor(std::chrono::seconds(10));
    const double cpu = CpuSeconds() - cpu0;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double wakeups = ReportThreads(threads0, wall);
    stream.reset();
    state.SetIterationTime(wall);
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
    state.counters["wakeups_per_s"] = wakeups;
  }
}
BENCHMARK(BM_SoundDeviceAlone)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
