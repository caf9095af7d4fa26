// The video reader as the house screen uses it, on files made by the ffmpeg
// program: one update's frame (the next frame number, wrapping where the
// screen wraps) on a 640 x 480 clip and on the same clip cut in half, and
// the open of a file with 28 MB of sound (decoded behind the caller, then
// timed whole on its own thread).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dataset/demo_video.h"
#include "platform/video/video_file.h"

namespace {

std::vector<uint8_t> Clip640(int frames) {
  dataset::VideoClip clip;
  clip.fps = 15;
  for (int i = 0; i < frames; ++i) {
    dataset::Picture p(640, 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        p.Set(x, y, {static_cast<float>((x + 7 * i) % 256) / 255.0f,
                     static_cast<float>(y % 256) / 255.0f, (x / 40 == i % 16) ? 1.0f : 0.2f});
    clip.frames.push_back(p);
  }
  clip.sound.channels = 2;
  clip.sound.rate = 22050;
  clip.sound.samples.assign(static_cast<size_t>(2 * 22050 * frames / 15), 0);
  std::string why;
  return dataset::EncodeAvi(clip, &why);
}

const std::vector<uint8_t>& WholeClip() {
  static const std::vector<uint8_t> avi = Clip640(90);
  return avi;
}

// One screen update after another: the frame number moves on by one each
// time and starts again at the stream's length, which the reader shortens
// when it finds the file's real end (as the screen does).
void UpdateLoop(benchmark::State& state, std::vector<uint8_t> avi) {
  std::string why;
  auto v = plat::VideoFile::OpenMemory(std::move(avi), &why);
  if (!v || !v->HasVideo()) {
    state.SkipWithError(("no video: " + why).c_str());
    return;
  }
  int64_t n = 0, failures = 0;
  const int64_t decodedBefore = v->FramesDecoded();
  for (auto _ : state) {
    if (n >= v->Video().length) n = 0;
    const uint16_t* f = v->Frame(v->Video().start + n);
    if (!f) ++failures;
    benchmark::DoNotOptimize(f);
    ++n;
  }
  state.counters["frames_decoded_per_update"] = benchmark::Counter(
      static_cast<double>(v->FramesDecoded() - decodedBefore) / static_cast<double>(state.iterations()));
  state.counters["failed_updates"] = static_cast<double>(failures);
  state.counters["frames_held"] = static_cast<double>(v->Video().length);
}

void BM_UpdateWholeClip(benchmark::State& state) { UpdateLoop(state, WholeClip()); }

void BM_UpdateClipCutInHalf(benchmark::State& state) {
  const std::vector<uint8_t>& whole = WholeClip();
  UpdateLoop(state, std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
}

// 160 s of 16-bit stereo sound at 44100 Hz (28 MB of PCM) beside a 160 x 120
// test picture, as a file (opened as the screen opens one), made by the
// ffmpeg program's own sources.
const std::string& LongSoundClip() {
  static const std::string path = [] {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("video_bench_" + std::to_string(getpid()) + ".avi"))
            .string();
    const std::string command =
        "ffmpeg -loglevel error -nostdin -y -f lavfi -i testsrc=size=160x120:rate=15 -f lavfi "
        "-i sine=frequency=440:sample_rate=44100 -t 160 -c:v mpeg4 -c:a pcm_s16le -ac 2 '" +
        file + "'";
    if (std::system(command.c_str()) != 0) return std::string();
    std::atexit([] { std::remove(LongSoundClip().c_str()); });
    return file;
  }();
  return path;
}

// What the window thread pays to open the file.
// The long-sound file opened, or null with the benchmark skipped.
std::unique_ptr<plat::VideoFile> OpenLongSound(benchmark::State& state) {
  std::string why;
  auto v = LongSoundClip().empty() ? nullptr : plat::VideoFile::Open(LongSoundClip(), &why);
  if (!v || !v->HasAudio()) state.SkipWithError(("no sound file: " + why).c_str());
  return v && v->HasAudio() ? std::move(v) : nullptr;
}

void BM_OpenLongSound(benchmark::State& state) {
  LongSoundClip();  // made before the clock runs
  for (auto _ : state) {
    auto v = OpenLongSound(state);
    if (!v) return;
    state.PauseTiming();
    v.reset();  // stops the sound thread
    state.ResumeTiming();
  }
}

// The whole track decoded, on the file's own thread.
void BM_DecodeLongSound(benchmark::State& state) {
  LongSoundClip();
  for (auto _ : state) {
    auto v = OpenLongSound(state);
    if (!v) return;
    v->WaitForAudio();
    state.counters["pcm_mb"] =
        static_cast<double>(v->Audio().length * v->Audio().format.blockAlign) / (1 << 20);
  }
}

}  // namespace

BENCHMARK(BM_UpdateWholeClip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateClipCutInHalf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenLongSound)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeLongSound)->Unit(benchmark::kMillisecond)->Iterations(3);
