// End to end: tracks made by the encoders play through the mp3play tool (the
// real engine and pipeline) into the sound library's wave-file writer; what
// was heard must be the decoder's own output, sample for sample.
#include <gtest/gtest.h>

#include <cstdlib>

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

std::vector<int16_t> DecoderOutput(const std::string& path) {
  std::vector<uint8_t> stream = ReadAll(path);
  StreamDecodeResult result;
  EXPECT_TRUE(DecodeStream(stream.data(), stream.size(), StreamDecodeOptions{}, &result));
  std::vector<int16_t> pcm(result.pcm.size() / 2);
  memcpy(pcm.data(), result.pcm.data(), pcm.size() * 2);
  return pcm;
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

}  // namespace
