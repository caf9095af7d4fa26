// Streams made at test time by the encoder from synthetic audio, decoded by
// this decoder and by the reference decoder program, compared sample by
// sample: all nine sampling rates, every channel mode, CBR, VBR, CRC and
// free format.
#include "mpegaudio/mpeg_local.h"
#include "pcm_compare.h"
#include "tools/mpadecode/stream_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct Case {
    const char* name;
    int rate;
    const char* mode;  // encoder channel mode letter
    const char* args;  // bitrate, VBR, CRC, free format
    int silentFromLine;
};

class Generated : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        haveTools_ = HaveTool("lame") && HaveTool("mpg123") && HaveTool("sox");
    }
    static bool haveTools_;
};
bool Generated::haveTools_ = false;

TEST_P(Generated, MatchesReferenceDecoder) {
    if (!haveTools_) GTEST_SKIP() << "encoder, reference decoder or sox missing";
    const Case& c = GetParam();
    const std::string dir = ScratchDir();
    const std::string wav = dir + "/" + c.name + ".wav";
    const std::string mp3 = dir + "/" + c.name + ".mp3";
    const std::string ref = dir + "/" + c.name + ".raw";
    const double seconds = UnderSanitizer() ? 0.6 : 2.5;
    char cmd[1024];
    // Left a sweep, right pink noise: the channels differ, so mixing them up shows.
    std::snprintf(cmd, sizeof cmd,
                  "sox -q -n -r %d -c 2 '%s' synth %.1f sine 100-%d pinknoise vol 0.6 2>/dev/null", c.rate,
                  wav.c_str(), seconds, c.rate * 2 / 5);
    ASSERT_TRUE(RunCommand(cmd)) << cmd;
    std::snprintf(cmd, sizeof cmd, "lame --quiet -t -m %s --resample %g %s '%s' '%s'", c.mode, c.rate / 1000.0,
                  c.args, wav.c_str(), mp3.c_str());
    ASSERT_TRUE(RunCommand(cmd)) << cmd;
    std::snprintf(cmd, sizeof cmd, "mpg123 -q --no-gapless -s '%s' > '%s'", mp3.c_str(), ref.c_str());
    ASSERT_TRUE(RunCommand(cmd)) << cmd;

    const std::vector<uint8_t> bits = ReadBytes(mp3);
    const std::vector<int16_t> reference = ReadPcm16(ref);
    for (int wholeBand = 1; wholeBand >= 0; --wholeBand) {
        StreamDecodeResult out;
        gMpegFullBandForTests = wholeBand;
        const bool ok = DecodeStream(bits.data(), bits.size(), StreamDecodeOptions{}, &out);
        gMpegFullBandForTests = 0;
        ASSERT_TRUE(ok);
        EXPECT_EQ(out.resyncs, 0u) << "a legal frame was refused";
        EXPECT_EQ(out.format.sampleRate, c.rate);
        const int channels = out.format.channels;
        EXPECT_EQ(channels, std::string(c.mode) == "m" ? 1 : 2);
        const int frameSamples = out.format.samplesPerFrame / channels;
        const double cutoff = wholeBand ? 1.0 : (c.silentFromLine - 36) / 576.0;
        const PcmDifference d = ComparePcm(ToSamples(out.pcm), reference, channels, frameSamples, cutoff, 2);
        std::printf("%-14s %s: offset %+ld rms %.3f max %.0f  below cut-off rms %.3f max %.2f\n", c.name,
                    wholeBand ? "whole band" : "as played ", d.offsetFrames, d.rms, d.max, d.rmsLow, d.maxLow);
        EXPECT_EQ(d.offsetFrames, 0);
        EXPECT_GE(d.compared + 2u * frameSamples, reference.size() / channels);
        if (wholeBand) {
            EXPECT_LE(d.rms, 0.15);
            EXPECT_LE(d.max, 1.0);
        } else {
            // The encoder low-passes its input, so little lives in the silenced
            // band; what does leaks a few LSB at most below the cut-off.
            EXPECT_LE(d.rmsLow, 0.3);
            EXPECT_LE(d.maxLow, 4.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layer3, Generated,
    ::testing::Values(Case{"r48000_joint", 48000, "j", "-b 160", 558},
                      Case{"r44100_stereo", 44100, "s", "-b 192", 558},
                      Case{"r44100_vbr", 44100, "j", "-V 2", 558},
                      Case{"r44100_crc", 44100, "j", "-b 128 -p", 558},
                      Case{"r44100_free", 44100, "j", "--freeformat -b 200", 558},
                      Case{"r32000_dual", 32000, "d", "-b 128", 558},
                      Case{"r24000_joint", 24000, "j", "-b 64", 540},
                      Case{"r22050_mono", 22050, "m", "-b 48", 522},
                      Case{"r16000_vbr", 16000, "j", "-V 4", 522},
                      Case{"r12000_stereo", 12000, "s", "-b 32", 522},
                      Case{"r11025_mono_crc", 11025, "m", "-b 24 -p", 522},
                      Case{"r8000_joint", 8000, "j", "-b 24", 558}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
