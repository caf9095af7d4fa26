// The decoder stage's look at a stream: the first frames, the VBR header and
// the timing, on files read directly.
#include <gtest/gtest.h>

#include "player/mp3_decoder_stage.h"
#include "../playback/playback_fixture.h"

namespace {

TEST(VbrHeader, TheTagIsLookedForWhereTheChannelModeAndVersionPutIt) {
  struct Case {
    uint8_t byte1, byte3;
    uint32_t at;
  };
  const Case cases[] = {{0xFB, 0x00, 36}, {0xFB, 0xC0, 21}, {0xF3, 0x00, 21}, {0xF3, 0xC0, 13}};
  for (const Case& c : cases) {
    std::vector<uint8_t> frame(300, 0);
    frame[0] = 0xFF;
    frame[1] = c.byte1;
    frame[3] = c.byte3;
    memcpy(&frame[c.at], "Xing", 4);
    frame[c.at + 7] = 0x05;  // frame count and table of contents
    frame[c.at + 10] = 0x01;
    frame[c.at + 11] = 0x2C;  // 300 frames
    for (int i = 0; i < 100; ++i) frame[c.at + 12 + i] = static_cast<uint8_t>(i * 2);
    VbrHeaderInfo info;
    ASSERT_TRUE(ReadVbrHeader(frame.data(), static_cast<uint32_t>(frame.size()), &info)) << c.at;
    EXPECT_EQ(info.frameCount, 300u);
    ASSERT_TRUE(info.HasToc());
    EXPECT_EQ(info.toc[99], 198);
    // Cut inside the table: the table is absent, the count stays.
    VbrHeaderInfo cut;
    ASSERT_TRUE(ReadVbrHeader(frame.data(), c.at + 60, &cut));
    EXPECT_TRUE(cut.HasFrameCount());
    EXPECT_FALSE(cut.HasToc());
    // Elsewhere the tag is not seen.
    VbrHeaderInfo none;
    EXPECT_FALSE(ReadVbrHeader(frame.data() + 1, static_cast<uint32_t>(frame.size() - 1), &none));
    EXPECT_FALSE(ReadVbrHeader(frame.data(), c.at + 6, &none));
  }
}

struct Timed {
  int32_t rc;
  float seconds;
};

Timed TimeFile(const std::string& path) {
  EngineContext context;
  Mp3DecoderStage stage(&context);
  Timed t{0, 0};
  t.rc = stage.GetTrackSeconds(("file://" + path).c_str(), &t.seconds);
  return t;
}

TEST(DecoderStage, StreamsAreFoundAndTimed) {
  const std::string cbr = MakeTrack("t_cbr.mp3", "lame --quiet -b 128", 3.2);
  const std::string vbr = MakeTrack("t_vbr.mp3", "lame --quiet -V 2", 3.2);
  const std::string big = MakeTrack("t_384.mp2", "twolame --quiet -b 384", 3.2, 32000);
  const std::string half = MakeTrack("t_22.mp3", "lame --quiet -b 64", 3.2, 22050);
  std::vector<uint8_t> junk(1500, 0x11);
  std::vector<uint8_t> stream = ReadAll(cbr);
  junk.insert(junk.end(), stream.begin(), stream.end());
  const std::string junked = WriteFile("t_junk.mp3", junk);
  for (const std::string& path : {cbr, vbr, big, half, junked}) {
    Timed t = TimeFile(path);
    EXPECT_EQ(t.rc, kError_Success) << path;
    EXPECT_GE(t.seconds, 3.0f) << path;
    EXPECT_LE(t.seconds, 4.0f) << path;
  }
  // A VBR stream counts its frames from the header; the stage knows it.
  EngineContext context;
  Mp3DecoderStage stage(&context);
  float seconds = 0;
  ASSERT_EQ(stage.GetTrackSeconds(("file://" + vbr).c_str(), &seconds), kError_Success);
  ASSERT_NE(stage.vbr(), nullptr);
  EXPECT_TRUE(stage.vbr()->HasFrameCount());
  EXPECT_NEAR(stage.vbr()->frameCount, 3.2 * 44100 / 1152, 3);
  // Behind junk the VBR header is still read from the first frame found.
  std::vector<uint8_t> junkedVbr(777, 0x22);
  stream = ReadAll(vbr);
  junkedVbr.insert(junkedVbr.end(), stream.begin(), stream.end());
  Mp3DecoderStage behindJunk(&context);
  ASSERT_EQ(behindJunk.GetTrackSeconds(("file://" + WriteFile("t_vbr_junk.mp3", junkedVbr)).c_str(),
                                       &seconds),
            kError_Success);
  ASSERT_NE(behindJunk.vbr(), nullptr);
  EXPECT_EQ(behindJunk.vbr()->frameCount, stage.vbr()->frameCount);
  // Layer II frames longer than 1,441 bytes are taken.
  Mp3DecoderStage layer2(&context);
  ASSERT_EQ(layer2.GetTrackSeconds(("file://" + big).c_str(), &seconds), kError_Success);
  EXPECT_GT(layer2.lastFrameLength(), 1441);
}

TEST(DecoderStage, WhatHoldsNoStreamIsRefused) {
  std::vector<uint8_t> layer1;  // layer I frames: refused at the second header
  for (int i = 0; i < 40; ++i) {
    std::vector<uint8_t> frame(416, 0);
    frame[0] = 0xFF, frame[1] = 0xFF, frame[2] = 0x90, frame[3] = 0x00;
    layer1.insert(layer1.end(), frame.begin(), frame.end());
  }
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t rc;
  };
  const Case cases[] = {{{}, kError_StreamEnded},
                        {std::vector<uint8_t>(3000, 0xFF), kError_StreamEnded},
                        {std::vector<uint8_t>(30000, 0x00), kError_StreamEnded},
                        {layer1, kError_StreamEnded}};
  int k = 0;
  for (const Case& c : cases) {
    Timed t = TimeFile(WriteFile("refused" + std::to_string(k++) + ".mp3", c.bytes));
    EXPECT_NE(t.rc, kError_Success) << k;
    EXPECT_EQ(t.seconds, 0.0f);
  }
  EXPECT_EQ(TimeFile("/no/such/file.mp3").rc, kError_FileNotFound);
}

}  // namespace
