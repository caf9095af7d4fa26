// Layers I and II against the conformance streams' reference PCM, through
// cell [0][0] as the player drives it. Subband 31 is never decoded as played,
// so the binding band-limited figures ignore everything from subband 30 up;
// with the band limit lifted the arithmetic must match to the reference
// decoders' own rounding.
#include "pcm_compare.h"
#include "mpegaudio/mpeg_local.h"
#include "tools/mpadecode/stream_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

struct Stream {
    const char* name;
    int frameSamples;  // per channel
    double maxRmsLow = 0.1;  // l1-fl6 fills subband 31 at full level; its removal leaks a little lower
};

size_t FrameLimit() { return UnderSanitizer() ? 12 : static_cast<size_t>(-1); }

struct Decoded {
    StreamDecodeResult out;
    std::vector<int16_t> reference;
    int channels = 1;
};

Decoded Decode(const char* name, bool fullBand) {
    Decoded d;
    const std::string base = MpegTestDataDir() + "/" + name;
    const std::vector<uint8_t> bits = ReadBytes(base + ".bit");
    d.reference = ReadPcm16(base + ".pcm");
    EXPECT_FALSE(bits.empty()) << base;
    StreamDecodeOptions options;
    options.maxFrames = FrameLimit();
    gMpegFullBandForTests = fullBand ? 1 : 0;
    EXPECT_TRUE(DecodeStream(bits.data(), bits.size(), options, &d.out)) << name;
    gMpegFullBandForTests = 0;
    d.channels = std::max(1, d.out.format.channels);
    return d;
}

class Layer12Conformance : public ::testing::TestWithParam<Stream> {};

TEST_P(Layer12Conformance, WholeBandMatchesReferenceToOneLsb) {
    const Stream& s = GetParam();
    const Decoded d = Decode(s.name, true);
    ASSERT_EQ(d.out.format.samplesPerFrame, s.frameSamples * d.channels);
    const PcmDifference diff = ComparePcm(ToSamples(d.out.pcm), d.reference, d.channels, s.frameSamples, 1.0, 0);
    std::printf("%-10s whole band: frames %3zu rms %.3f max %.0f\n", s.name, d.out.frames, diff.rms, diff.max);
    EXPECT_EQ(d.out.resyncs, 0u);
    EXPECT_GE(diff.compared, std::min<size_t>(d.out.pcm.size() / 2 / d.channels, d.reference.size() / d.channels) -
                                 s.frameSamples);
    EXPECT_LE(diff.rms, 0.1);
    EXPECT_LE(diff.max, 1.0);
}

TEST_P(Layer12Conformance, AsPlayedMatchesBelowTheBandLimit) {
    const Stream& s = GetParam();
    const Decoded d = Decode(s.name, false);
    // Subband 31 is silenced; one more subband covers the filter transition.
    const double cutoff = 30.0 / 32.0;
    const PcmDifference diff = ComparePcm(ToSamples(d.out.pcm), d.reference, d.channels, s.frameSamples, cutoff, 0);
    std::printf("%-10s as played: full band rms %.3f max %.0f, below subband 30 rms %.3f max %.2f\n", s.name,
                diff.rms, diff.max, diff.rmsLow, diff.maxLow);
    EXPECT_GT(diff.compared, 0u);
    EXPECT_LE(diff.rmsLow, s.maxRmsLow);
    EXPECT_LE(diff.maxLow, 1.5);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Layer12Conformance,
    ::testing::Values(Stream{"l1-fl1", 384}, Stream{"l1-fl2", 384}, Stream{"l1-fl3", 384}, Stream{"l1-fl4", 384},
                      Stream{"l1-fl5", 384}, Stream{"l1-fl6", 384, 0.3}, Stream{"l1-fl7", 384}, Stream{"l1-fl8", 384},
                      Stream{"l2-fl10", 1152}, Stream{"l2-fl11", 1152}, Stream{"l2-fl12", 1152},
                      Stream{"l2-fl13", 1152}, Stream{"l2-fl14", 1152}, Stream{"l2-fl15", 1152},
                      Stream{"l2-fl16", 1152}, Stream{"l2-test32", 1152}),
    [](const ::testing::TestParamInfo<Stream>& info) {
        std::string n = info.param.name;
        for (char& c : n)
            if (c == '-') c = '_';
        return n;
    });

}  // namespace
