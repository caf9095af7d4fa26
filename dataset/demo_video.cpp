// The demo video, drawn frame by frame, and its encoding by the ffmpeg
// program (raw frames and a wave file in, an AVI file out).
#include "dataset/demo_video.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dataset/file_writers.h"
#include "platform/sys/process.h"

namespace dataset {
namespace {

// At 15 frames a second for 4 seconds the clip has 60 frames.
constexpr int kWidth = 160, kHeight = 120, kFps = 15, kSeconds = 4;
constexpr double kPi = 3.14159265358979323846;

// Hills along the horizon, in picture rows, for a column.
float Ridge(float x, float shift, float base, float height, uint32_t seed) {
  const Noise n(seed);
  return base - height * (0.5f + 0.5f * n.Fractal((x + shift) / 40.0f, 0.5f, 64, 3));
}

// An empty file still returns true, which is why EncodeAvi tests the size as well.
bool ReadBytes(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

Picture DrawFrame(int index, int count) {
  Picture pic(kWidth, kHeight);
  // t stays below 1: the last of 60 frames has t = 59/60, so the sun stops just short of column
  // 120, row 70.
  const float t = static_cast<float>(index) / static_cast<float>(count);
  const float sunX = 40.0f + 80.0f * t, sunY = 40.0f + 30.0f * t;
  const Rgb high{0.15f, 0.2f, 0.45f}, low{0.95f, 0.55f, 0.3f};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      Rgb c = Mix(high, low, Clamp01(static_cast<float>(y) / 80.0f));
      const float dx = static_cast<float>(x) - sunX, dy = static_cast<float>(y) - sunY;
      const float d = std::sqrt(dx * dx + dy * dy);
      // The edges are passed in falling order, for a sun that is full within 9 pixels of its
      // centre and gone by 14.
      c = Mix(c, Rgb{1.0f, 0.9f, 0.6f}, SmoothStep(14.0f, 9.0f, d));
      if (static_cast<float>(y) > Ridge(static_cast<float>(x), t * 30.0f, 85.0f, 25.0f, 5))
        c = Rgb{0.25f, 0.2f, 0.3f};
      // The nearer ridge is drawn last so that it covers the far one. It scrolls three times as
      // fast, 90 columns against 30 over the clip, which gives the sense of depth.
      if (static_cast<float>(y) > Ridge(static_cast<float>(x), t * 90.0f, 105.0f, 18.0f, 9))
        c = Rgb{0.12f, 0.1f, 0.15f};
      pic.Set(x, y, c);
    }
  // A small plane crossing the sky, its trail behind it.
  const int px = static_cast<int>(-20.0f + 200.0f * t), py = 28;
  for (int x = px - 30; x < px; ++x)
    if (x >= 0 && x < kWidth) pic.Set(x, py + 1, Mix(pic.Get(x, py + 1), Rgb{1, 1, 1}, 0.5f));
  for (int x = -6; x <= 6; ++x)
    if (px + x >= 0 && px + x < kWidth) pic.Set(px + x, py, Rgb{0.05f, 0.05f, 0.08f});
  for (int y = -3; y <= 3; ++y)
    for (int x = -1; x <= 1; ++x)
      if (px + x >= 0 && px + x < kWidth) pic.Set(px + x, py + y, Rgb{0.05f, 0.05f, 0.08f});
  return pic;
}

Sound DemoSound(int seconds) {
  Sound s;
  s.channels = 2;
  const int frames = s.rate * seconds;
  s.samples.resize(static_cast<size_t>(frames) * 2);
  static const double kNotes[4] = {220.0, 277.18, 329.63, 440.0};
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / s.rate;
    const double pan = 0.5 - 0.5 * std::cos(kPi * t / seconds);  // left to right
    double v = 0;
    for (int k = 0; k < 4; ++k) {
      // Each note swells in turn.
      const double phase = std::fmod(t * 2.0 + k * 0.25, 1.0);
      // The envelope is zero where the phase wraps, so a note restarts every half second without a
      // click. The k * 0.25 offset staggers the four notes by a quarter of that cycle.
      const double env = std::sin(kPi * phase);
      v += 0.18 * env * std::sin(2 * kPi * kNotes[k] * t);
    }
    // Fades the first and last eighth of a second, as t * 8 reaches 1 at t = 0.125.
    const double fade = std::min({1.0, t * 8.0, (seconds - t) * 8.0});
    v *= fade;
    // Samples are interleaved, left then right. Four notes at 0.18 sum to at most 0.72, and 0.72 *
    // 30000 = 21600 fits in 16 bits.
    s.samples[static_cast<size_t>(i) * 2] = static_cast<int16_t>(std::lround(v * (1 - pan) * 30000));
    s.samples[static_cast<size_t>(i) * 2 + 1] = static_cast<int16_t>(std::lround(v * pan * 30000));
  }
  return s;
}

}  // namespace

VideoClip DemoVideo() {
  VideoClip clip;
  clip.fps = kFps;
  const int count = kFps * kSeconds;
  for (int i = 0; i < count; ++i) clip.frames.push_back(DrawFrame(i, count));
  clip.sound = DemoSound(kSeconds);
  return clip;
}

// Returns an empty vector on failure and sets why if it is not null. Frames and sound pass to
// ffmpeg through files in a temporary folder.
std::vector<uint8_t> EncodeAvi(const VideoClip& clip, std::string* why,
                               const std::string& videoCodec, const std::string& audioCodec) {
  namespace fs = std::filesystem;
  if (clip.frames.empty()) {
    if (why) *why = "a video needs frames";
    return {};
  }
  const int w = clip.frames[0].width, h = clip.frames[0].height;
  std::error_code ec;
  // The process id and the clip's address keep calls for different clips in separate folders.
  const fs::path work = fs::temp_directory_path(ec) /
                        ("skyvideo_" + std::to_string(getpid()) + "_" +
                         std::to_string(reinterpret_cast<uintptr_t>(&clip)));
  fs::create_directories(work, ec);
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(w) * h * 3 * clip.frames.size());
  for (const Picture& p : clip.frames) {
    // The raw file has no frame boundaries; ffmpeg cuts it by the one size given, so a frame of
    // another size would displace all that follow.
    if (p.width != w || p.height != h) {
      if (why) *why = "the frames differ in size";
      fs::remove_all(work, ec);
      return {};
    }
    raw.insert(raw.end(), p.rgb.begin(), p.rgb.end());
  }
  const std::string frames = (work / "frames.rgb").string(), wave = (work / "sound.wav").string(),
                    path = (work / "out.avi").string();
  bool ok = WriteBytes(frames, raw);
  const bool sound = !clip.sound.samples.empty();
  if (sound) ok = ok && WriteBytes(wave, EncodeWave(clip.sound));
  // Options before an -i describe that input, so rgb24, size and rate belong to the raw frames.
  // The options after the inputs apply to the output.
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-y",
                                   "-f", "rawvideo", "-pix_fmt", "rgb24",
                                   "-s", std::to_string(w) + "x" + std::to_string(h),
                                   "-r", std::to_string(clip.fps), "-i", frames};
  if (sound) args.insert(args.end(), {"-i", wave});
  // One thread, the bitexact flags and dropped metadata help keep the output bytes repeatable.
  args.insert(args.end(), {"-c:v", videoCodec, "-q:v", "3", "-threads", "1", "-fflags", "+bitexact",
                           "-flags", "+bitexact", "-map_metadata", "-1"});
  if (videoCodec == "rawvideo") args.insert(args.end(), {"-pix_fmt", "bgr24"});
  if (sound) args.insert(args.end(), {"-c:a", audioCodec});
  args.insert(args.end(), {"-f", "avi", path});
  int status = -1;
  // ffmpeg starts only if the input files were written, and must also exit with 0.
  ok = ok && plat::StartProgram(args, "", true, &status) && status == 0;
  std::vector<uint8_t> avi;
  if (ok) ok = ReadBytes(path, &avi) && !avi.empty();
  // The result is already in memory, and removing the folder before the check cleans up after
  // failures too.
  fs::remove_all(work, ec);
  if (!ok) {
    if (why) *why = "the ffmpeg program could not encode the video";
    return {};
  }
  return avi;
}

// Turns a top-down 24-bit AVI into a bottom-up one, changing both the header's height and the row
// order, which must agree. Other input comes back unchanged.
std::vector<uint8_t> StoreBottomUp(std::vector<uint8_t> avi) {
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(avi[at] | avi[at + 1] << 8 | avi[at + 2] << 16 |
                                 static_cast<uint32_t>(avi[at + 3]) << 24);
  };
  auto find = [&](const char* tag, size_t from) {
    // A match leaves at least 8 bytes, so the tag and the size after it can be read. No match
    // gives avi.size().
    for (size_t i = from; i + 8 <= avi.size(); ++i)
      if (std::memcmp(avi.data() + i, tag, 4) == 0) return i;
    return avi.size();
  };
  // Only the first stream format is examined, so the video must be the first stream.
  const size_t strf = find("strf", 0);
  if (strf + 8 + 20 > avi.size()) return avi;
  const size_t header = strf + 8;
  const int32_t width = static_cast<int32_t>(u32(header + 4));
  const int32_t height = static_cast<int32_t>(u32(header + 8));
  const int bits = avi[header + 14] | avi[header + 15] << 8;
  // A negative height marks rows stored from the top down.
  if (height >= 0 || bits != 24 || width <= 0) return avi;
  const uint32_t rows = static_cast<uint32_t>(-height);
  const uint32_t h = rows;
  std::memcpy(avi.data() + header + 8, &h, 4);
  // Rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, stored as 16.
  const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  const size_t frameBytes = rowBytes * rows;
  std::vector<uint8_t> row(rowBytes);
  for (size_t at = find("movi", 0); at < avi.size(); at = find("00dc", at + 4)) {
    // The first pass stands on "movi" and just moves on. The size test also skips index entries,
    // where flags follow the same tag instead of a length.
    if (std::memcmp(avi.data() + at, "00dc", 4) != 0 || at + 8 + frameBytes > avi.size() ||
        u32(at + 4) != frameBytes)
      continue;
    uint8_t* frame = avi.data() + at + 8;
    // Swaps rows from the outside in; with an odd count the middle row stays put.
    for (uint32_t y = 0; y < rows / 2; ++y) {
      std::memcpy(row.data(), frame + y * rowBytes, rowBytes);
      std::memcpy(frame + y * rowBytes, frame + (rows - 1 - y) * rowBytes, rowBytes);
      std::memcpy(frame + (rows - 1 - y) * rowBytes, row.data(), rowBytes);
    }
  }
  return avi;
}

}  // namespace dataset
