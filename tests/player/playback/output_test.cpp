// End to end: tracks made by the encoders play through the mp3play tool (the
// real engine and pipeline) into the sound library's wave-file writer; what
// was heard must be the decoder's own output, sample for sample.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include "playback_fixture.h"
#include "tools/mpadecode/stream_decoder.h"

namespace {

std::string RunPlayer(const std::string& environment, const std::vector<std::string>& files) {
  const std::string log = TempFolder() + "/mp3play.log";
  std::string command = environment + " timeout 60 '" MP3PLAY_PATH "'";
  for (const auto& f : files) command += " '" + f + "'";
  command += " 2>'" + log + "' >/dev/null";
  EXPECT_EQ(system(command.c_str()), 0) << command;
  auto bytes = ReadAll(log);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<int16_t> WaveSamples(const std::string& path) {
  std::vector<uint8_t> bytes = ReadAll(path);
  std::string text(bytes.begin(), bytes.end());
  size_t at = text.find("data");
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return {};
  std::vector<int16_t> samples((bytes.size() - at - 8) / 2);
  memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
  return samples;
}

bool Near(int a, int b) { return std::abs(a - b) <= 1; }

// Where in the capture, from `from` on, the reference begins; -1 when nowhere.
long Locate(const std::vector<int16_t>& heard, const std::vector<int16_t>& ref, long from) {
  size_t k = 0;
  while (k < ref.size() && std::abs(ref[k]) < 200) ++k;
  k &= ~size_t{1};
  if (k + 128 > ref.size()) return -1;
  for (size_t p = static_cast<size_t>(from) + k; p + 128 < heard.size(); p += 2) {
    bool same = true;
    for (size_t j = 0; j < 128 && same; ++j) same = Near(heard[p + j], ref[k + j]);
    if (same) return static_cast<long>(p - k);
  }
  return -1;
}

// The decoder's own output as the two channels of the device: a mono
// stream's samples go to both.
std::vector<int16_t> DecoderOutput(const std::string& path) {
  std::vector<uint8_t> stream = ReadAll(path);
  StreamDecodeResult result;
  EXPECT_TRUE(DecodeStream(stream.data(), stream.size(), StreamDecodeOptions{}, &result));
  std::vector<int16_t> pcm(result.pcm.size() / 2);
  memcpy(pcm.data(), result.pcm.data(), pcm.size() * 2);
  if (result.format.channels != 1) return pcm;
  std::vector<int16_t> both;
  for (int16_t v : pcm) both.insert(both.end(), {v, v});
  return both;
}

// A configuration for the sound library that writes what is heard to the
// capture file, as 16-bit stereo at 44.1 kHz; answers the environment for it.
std::string WaveWriter(const std::string& capture) {
  const std::string conf = capture + ".conf";
  std::ofstream out(conf);
  out << "[general]\nchannels=stereo\nsample-type=int16\nfrequency=44100\n"
         "dither=false\noutput-limiter=false\n[wave]\nfile=" << capture << "\n";
  return "ALSOFT_DRIVERS=wave ALSOFT_CONF='" + conf + "'";
}

struct Timed {
  double seconds;  // from the player's start
  std::string command;
};

// Runs the player with commands given to its input at their times; `during`
// runs after the commands were given, while the player still runs.
std::string RunPlayerWithCommands(const std::string& environment,
                                  const std::vector<std::string>& files,
                                  const std::vector<Timed>& commands,
                                  const std::function<void()>& during = {}) {
  const std::string log = TempFolder() + "/mp3play_commands.log";
  std::string command = environment + " timeout 60 '" MP3PLAY_PATH "'";
  for (const auto& f : files) command += " '" + f + "'";
  command += " 2>'" + log + "' >/dev/null";
  FILE* input = popen(command.c_str(), "w");
  EXPECT_NE(input, nullptr) << command;
  if (!input) return {};
  const auto start = std::chrono::steady_clock::now();
  for (const Timed& c : commands) {
    std::this_thread::sleep_until(start + std::chrono::duration<double>(c.seconds));
    fprintf(input, "%s\n", c.command.c_str());
    fflush(input);
  }
  if (during) during();
  EXPECT_EQ(pclose(input), 0) << command;
  auto bytes = ReadAll(log);
  return std::string(bytes.begin(), bytes.end());
}

bool Silent(int16_t v) { return std::abs(v) <= 1; }

// How a reference was heard: every stretch within 1 LSB of it, and between
// stretches only silence until the reference goes on where it broke off.
struct Heard {
  bool whole = false;
  std::string why;
  long start = -1, end = -1;                    // in the capture
  std::vector<std::pair<size_t, long>> breaks;  // reference sample, silent samples
};

Heard Follow(const std::vector<int16_t>& heard, const std::vector<int16_t>& ref, long from) {
  Heard h;
  h.start = Locate(heard, ref, from);
  if (h.start < 0) {
    h.why = "the start is nowhere";
    return h;
  }
  size_t p = static_cast<size_t>(h.start), j = 0;
  for (;;) {
    while (j < ref.size() && p < heard.size() && Near(heard[p], ref[j])) ++p, ++j;
    if (j == ref.size()) {
      h.whole = true;
      h.end = static_cast<long>(p);
      return h;
    }
    // p - j stays even: go back to the frame's left channel.
    if (j & 1) --p, --j;
    // The reference must go on before the first sound that is not silence.
    size_t loud = p;
    while (loud < heard.size() && Silent(heard[loud])) ++loud;
    const size_t window = std::min<size_t>(512, ref.size() - j);
    size_t q = p;
    for (; q <= loud && q + window <= heard.size(); q += 2) {
      size_t k = 0;
      while (k < window && Near(heard[q + k], ref[j + k])) ++k;
      if (k == window) break;
    }
    if (q > loud || q + window > heard.size()) {
      h.why = "broke off at reference sample " + std::to_string(j) + " and went on elsewhere";
      return h;
    }
    h.breaks.push_back({j, static_cast<long>(q - p)});
    p = q;
  }
}

bool SilentFrom(const std::vector<int16_t>& heard, long from) {
  for (size_t i = static_cast<size_t>(from); i < heard.size(); ++i)
    if (!Silent(heard[i])) return false;
  return true;
}

constexpr double kStereoRate = 2 * 44100.0;  // samples of the capture per second

TEST(PlaybackOutput, WhatIsHeardIsTheDecodersOutputToTheLastSample) {
  const std::vector<std::string> tracks = {
      MakeTrack("e1.mp3", "lame --quiet -b 128", 2.5, 44100, 4),
      MakeTrack("e2.mp2", "twolame --quiet -b 192", 2.5, 44100, 5),
      MakeTrack("e3.mp3", "lame --quiet -V 4", 2.5, 44100, 6),
      MakeTrack("e4.mp2", "twolame --quiet -b 384", 1.5, 48000, 7)};
  const std::string bad = WriteFile("e_bad.mp3", std::vector<uint8_t>(7000, 0x42));
  const std::string capture = TempFolder() + "/heard.wav";
  const std::string conf = TempFolder() + "/alsoft.conf";
  {
    std::ofstream out(conf);
    out << "[general]\nchannels=stereo\nsample-type=int16\nfrequency=44100\n"
           "dither=false\noutput-limiter=false\n[wave]\nfile=" << capture << "\n";
  }
  // The 48 kHz track would be resampled by the device: it is played for the
  // list's sake and checked only for ending.
  const std::string log = RunPlayer("ALSOFT_DRIVERS=wave ALSOFT_CONF='" + conf + "'",
                                    {tracks[0], bad, tracks[1], tracks[2], tracks[3]});
  EXPECT_NE(log.find("Quillmar cannot play this file/stream."), std::string::npos) << log;
  EXPECT_NE(log.find("list ended"), std::string::npos) << log;
  const std::vector<int16_t> heard = WaveSamples(capture);
  long from = 0;
  for (int i = 0; i < 3; ++i) {
    const std::vector<int16_t> ref = DecoderOutput(tracks[static_cast<size_t>(i)]);
    ASSERT_GT(ref.size(), 44100u * 2 * 2);
    long at = Locate(heard, ref, from);
    ASSERT_GE(at, 0) << tracks[static_cast<size_t>(i)];
    ASSERT_LE(static_cast<size_t>(at) + ref.size(), heard.size());
    size_t differing = 0, lastSecondDiffering = 0;
    for (size_t j = 0; j < ref.size(); ++j) {
      if (Near(heard[static_cast<size_t>(at) + j], ref[j])) continue;
      ++differing;
      if (j + 44100 * 2 >= ref.size()) ++lastSecondDiffering;
    }
    EXPECT_EQ(differing, 0u) << tracks[static_cast<size_t>(i)];
    EXPECT_EQ(lastSecondDiffering, 0u) << tracks[static_cast<size_t>(i)];
    from = at + static_cast<long>(ref.size());
  }
  // Four good tracks and the bad one all ended.
  size_t ends = 0;
  for (size_t p = log.find("ended"); p != std::string::npos; p = log.find("ended", p + 1)) ++ends;
  EXPECT_EQ(ends, 6u) << log;  // five tracks and the list
}

TEST(PlaybackOutput, WithoutASoundDeviceEveryTrackFailsWithATextAndTheListEnds) {
  const std::string track = MakeTrack("n1.mp3", "lame --quiet -b 128", 1.0);
  auto start = std::chrono::steady_clock::now();
  const std::string log = RunPlayer("ALSOFT_DRIVERS=none-here", {track, track});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  size_t texts = 0;
  for (size_t p = log.find("Cannot open the sound device."); p != std::string::npos;
       p = log.find("Cannot open the sound device.", p + 1))
    ++texts;
  EXPECT_EQ(texts, 2u) << log;
  EXPECT_NE(log.find("list ended"), std::string::npos) << log;
  EXPECT_LT(seconds, 10.0);
}

// Paused 3 s in and played again 2 s later: the track is heard whole and
// once, with silence only where it was paused.
TEST(PlaybackOutput, PauseThenPlayGoesOnFromWhereItStopped) {
  const std::string track = MakeTrack("pause.mp3", "lame --quiet -b 128", 8.0, 44100, 8);
  const std::string capture = TempFolder() + "/pause.wav";
  const std::string log =
      RunPlayerWithCommands(WaveWriter(capture), {track}, {{3.0, "pause"}, {5.0, "play"}});
  EXPECT_NE(log.find("paused"), std::string::npos) << log;
  EXPECT_NE(log.find("list ended"), std::string::npos) << log;
  const std::vector<int16_t> heard = WaveSamples(capture);
  const Heard h = Follow(heard, DecoderOutput(track), 0);
  ASSERT_TRUE(h.whole) << h.why;
  ASSERT_EQ(h.breaks.size(), 1u);
  EXPECT_NEAR(h.breaks[0].second / kStereoRate, 2.0, 0.6);
  EXPECT_NEAR(static_cast<double>(h.breaks[0].first) / kStereoRate, 2.6, 1.0);
  EXPECT_TRUE(SilentFrom(heard, h.end));  // heard once: nothing starts again
}

// A seek while playing: the sound goes on at the frame asked for, to the end.
TEST(PlaybackOutput, ASeekLandsWhereAsked) {
  const std::string track = MakeTrack("seek.mp3", "lame --quiet -b 128", 10.0, 44100, 9);
  const std::string capture = TempFolder() + "/seek.wav";
  const std::string log = RunPlayerWithCommands(WaveWriter(capture), {track}, {{2.0, "seek 6"}});
  EXPECT_NE(log.find("list ended"), std::string::npos) << log;
  const std::vector<int16_t> heard = WaveSamples(capture);
  const std::vector<int16_t> ref = DecoderOutput(track);
  const long start = Locate(heard, ref, 0);
  ASSERT_GE(start, 0);
  size_t p = static_cast<size_t>(start), j = 0;
  while (j < ref.size() && p < heard.size() && Near(heard[p], ref[j])) ++p, ++j;
  EXPECT_NEAR(static_cast<double>(j) / kStereoRate, 1.6, 1.0);  // played up to the seek
  // Frame 229 begins at 6 s. The decoder starts afresh there, without the
  // frames before (its bit reservoir, its filter memory), so its first few
  // frames may differ from a decode of the whole; from then on the sound is
  // the reference's, to its last sample.
  const size_t frameSamples = 2 * 1152, target = 229;
  size_t r = 0;
  long q = -1;
  std::vector<int16_t> after;
  for (size_t settled = target; settled < target + 8 && q < 0; ++settled) {
    r = settled * frameSamples;
    after.assign(ref.begin() + static_cast<long>(r), ref.end());
    q = Locate(heard, after, static_cast<long>(p));
  }
  ASSERT_GE(q, 0);
  ASSERT_LE(static_cast<size_t>(q) + after.size(), heard.size());
  size_t differing = 0;
  for (size_t k = 0; k < after.size(); ++k) differing += !Near(heard[static_cast<size_t>(q) + k], after[k]);
  EXPECT_EQ(differing, 0u);
  EXPECT_LE(r / frameSamples, target + 3);
  // Where the sound came back, and which frame that was: the first frames of
  // the fresh start may be silent, so within three frames of the target.
  size_t back = p;
  while (back < heard.size() && Silent(heard[back])) ++back;
  ASSERT_LE(back, static_cast<size_t>(q));
  const double landed = (static_cast<double>(r) - static_cast<double>(static_cast<size_t>(q) - back)) /
                        static_cast<double>(frameSamples);
  EXPECT_NEAR(landed, static_cast<double>(target), 3.0);
  EXPECT_TRUE(SilentFrom(heard, q + static_cast<long>(after.size())));
}

// The input stalls mid-track (a pipe whose writer pauses): the output runs
// dry, waits, and goes on with the rest when it comes.
TEST(PlaybackOutput, AnUnderrunWaitsForTheDataAndGoesOn) {
  const std::string track = MakeTrack("stall.mp3", "lame --quiet -b 128", 6.0, 44100, 10);
  const std::vector<uint8_t> bytes = ReadAll(track);
  const std::string pipe = TempFolder() + "/stall.pipe";
  unlink(pipe.c_str());
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string capture = TempFolder() + "/stall.wav";
  const std::string log = RunPlayerWithCommands(WaveWriter(capture), {pipe}, {}, [&] {
    const int fd = open(pipe.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const size_t part = bytes.size() * 35 / 100;
    EXPECT_EQ(write(fd, bytes.data(), part), static_cast<ssize_t>(part));
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_EQ(write(fd, bytes.data() + part, bytes.size() - part),
              static_cast<ssize_t>(bytes.size() - part));
    close(fd);
  });
  EXPECT_NE(log.find("list ended"), std::string::npos) << log;
  EXPECT_EQ(log.find("annot"), std::string::npos) << log;  // no error text
  const std::vector<int16_t> heard = WaveSamples(capture);
  const Heard h = Follow(heard, DecoderOutput(track), 0);
  ASSERT_TRUE(h.whole) << h.why;
  EXPECT_GE(h.breaks.size(), 1u);
  EXPECT_TRUE(SilentFrom(heard, h.end));
}

// A mono track reaches both channels at the decoder's level; a track whose
// file ends inside its last frame ends with its last whole frame, no burst.
TEST(PlaybackOutput, MonoAtFullLevelAndACutLastFrameIsNotPlayed) {
  const std::string mono = MakeTrack("mono.mp3", "lame --quiet -m m -b 96", 2.5, 44100, 11);
  const std::string whole = MakeTrack("cut_src.mp3", "lame --quiet -b 128", 2.5, 44100, 12);
  std::vector<uint8_t> bytes = ReadAll(whole);
  ASSERT_GT(bytes.size(), 1000u);
  bytes.resize(bytes.size() - 200);  // the last frame (417 or 418 bytes) cut in half
  const std::string cut = WriteFile("cut.mp3", bytes);
  const std::string capture = TempFolder() + "/mono_cut.wav";
  const std::string log = RunPlayerWithCommands(WaveWriter(capture), {mono, cut}, {});
  EXPECT_NE(log.find("list ended"), std::string::npos) << log;
  const std::vector<int16_t> heard = WaveSamples(capture);

  const std::vector<int16_t> monoRef = DecoderOutput(mono);
  const Heard m = Follow(heard, monoRef, 0);
  ASSERT_TRUE(m.whole) << m.why;
  EXPECT_TRUE(m.breaks.empty());

  std::vector<int16_t> cutRef = DecoderOutput(whole);
  ASSERT_GT(cutRef.size(), 2u * 1152);
  cutRef.resize(cutRef.size() - 2 * 1152);  // all but the last frame
  const Heard c = Follow(heard, cutRef, m.end);
  ASSERT_TRUE(c.whole) << c.why;
  EXPECT_TRUE(c.breaks.empty());
  int16_t loudest = 0;
  for (size_t i = static_cast<size_t>(c.end); i < heard.size(); ++i)
    loudest = std::max<int16_t>(loudest, static_cast<int16_t>(std::abs(heard[i])));
  EXPECT_LE(loudest, 1);
}

}  // namespace
