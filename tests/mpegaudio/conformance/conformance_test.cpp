// The layer III decoder against the conformance streams' reference PCM.
// The decoder band-limits on purpose (subband 31 is never decoded, and the
// last scale-factor band of the lower sampling rates is silent), so the
// binding figures are those below the cut-off; the full-band figures are
// printed alongside.
#include "pcm_compare.h"
#include "mpegaudio/mpeg_local.h"
#include "tools/mpadecode/stream_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

struct Stream {
    const char* name;
    // First line the decoder leaves silent: 558 (subband 31) at the MPEG-1
    // rates, the last band edge (522 or 540) at the lower rates.
    int silentFromLine;
    double maxRmsLimited;  // LSB, band-limited comparison of the normal decoder
    double maxMaxLimited;
};

// Everything from two subbands below the first silent line is ignored in the
// band-limited figures: one subband for the synthesis filter's transition
// and one for the alias butterflies and the window side lobes that couple
// the silenced lines into the subband below them.
double Cutoff(int silentFromLine) { return (silentFromLine - 36) / 576.0; }

struct Decoded {
    StreamDecodeResult out;
    std::vector<int16_t> reference;
    int channels = 0;
    int frameSamples = 0;
};

Decoded Decode(const char* name, bool fullBand, size_t maxFrames) {
    Decoded d;
    const std::string base = MpegTestDataDir() + "/" + name;
    const std::vector<uint8_t> bits = ReadBytes(base + ".bit");
    d.reference = ReadPcm16(base + ".pcm");
    EXPECT_FALSE(bits.empty()) << base;
    EXPECT_FALSE(d.reference.empty()) << base;
    StreamDecodeOptions options;
    options.maxFrames = maxFrames;
    gMpegFullBandForTests = fullBand ? 1 : 0;
    const bool ok = DecodeStream(bits.data(), bits.size(), options, &d.out);
    gMpegFullBandForTests = 0;
    EXPECT_TRUE(ok) << name;
    d.channels = std::max(1, d.out.format.channels);
    d.frameSamples = d.out.format.samplesPerFrame / d.channels;
    return d;
}

size_t FrameLimit() { return UnderSanitizer() ? 40 : static_cast<size_t>(-1); }

class Conformance : public ::testing::TestWithParam<Stream> {};

// With the band limit lifted the arithmetic must agree with the reference
// decoders to within their own rounding.
TEST_P(Conformance, WholeBandMatchesReferenceToOneLsb) {
    const Stream& s = GetParam();
    const Decoded d = Decode(s.name, true, FrameLimit());
    const PcmDifference diff = ComparePcm(ToSamples(d.out.pcm), d.reference, d.channels, d.frameSamples, 1.0, 3);
    std::printf("%-22s whole band: frames %4zu offset %+ld rms %.3f max %.0f\n", s.name, d.out.frames,
                diff.offsetFrames, diff.rms, diff.max);
    const size_t expected = std::min(d.reference.size(), d.out.pcm.size() / 2) / d.channels;
    EXPECT_GE(diff.compared + 4u * d.frameSamples, expected);
    EXPECT_LE(diff.rms, 0.15);
    EXPECT_LE(diff.max, 1.0);
    EXPECT_EQ(d.out.resyncs, 0u) << "a legal frame was refused";
}

// The decoder as the player runs it: full-band and band-limited figures.
TEST_P(Conformance, BandLimitedOutputMatchesReference) {
    const Stream& s = GetParam();
    const Decoded d = Decode(s.name, false, FrameLimit());
    const PcmDifference diff = ComparePcm(ToSamples(d.out.pcm), d.reference, d.channels, d.frameSamples,
                                          Cutoff(s.silentFromLine), 3);
    std::printf("%-22s as played: full band rms %.3f max %.0f   below %.0f%% of Nyquist rms %.3f max %.2f\n",
                s.name, diff.rms, diff.max, 100 * Cutoff(s.silentFromLine), diff.rmsLow, diff.maxLow);
    EXPECT_GT(diff.compared, 0u);
    EXPECT_LE(diff.rmsLow, s.maxRmsLimited);
    EXPECT_LE(diff.maxLow, s.maxMaxLimited);
}

// Bounds of the band-limited comparison: the reference decoders agree with
// each other within about 0.1 LSB RMS and 1 LSB, and so do we wherever the
// streams leave the silenced band nearly empty. Streams that fill it at full
// level (si_huff, test45/46 and noise at the lower rates) leak a fraction of
// an LSB of its removal below the cut-off; the whole-band test above shows
// that the arithmetic itself still matches to 1 LSB there.
INSTANTIATE_TEST_SUITE_P(
    Layer3, Conformance,
    ::testing::Values(Stream{"l3-compl", 558, 0.1, 1.5}, Stream{"l3-he_32khz", 558, 0.1, 1.5},
                      Stream{"l3-he_44khz", 558, 0.1, 1.5}, Stream{"l3-he_48khz", 558, 0.1, 1.5},
                      Stream{"l3-he_free", 558, 0.1, 1.5}, Stream{"l3-hecommon", 558, 0.1, 1.5},
                      Stream{"l3-si", 558, 0.1, 1.5}, Stream{"l3-si_block", 558, 0.1, 1.5},
                      Stream{"l3-si_huff", 558, 0.2, 1.5}, Stream{"l3-sin1k0db", 558, 0.1, 1.5},
                      Stream{"l3-test45", 522, 0.5, 2}, Stream{"l3-test46", 522, 0.5, 2},
                      Stream{"M2L3_bitrate_16_all", 522, 0.1, 1.5}, Stream{"M2L3_bitrate_22_all", 522, 0.1, 1.5},
                      Stream{"M2L3_bitrate_24_all", 540, 0.1, 1.5}, Stream{"M2L3_compl24", 540, 0.1, 1.5},
                      Stream{"M2L3_noise", 522, 0.5, 2}),
    [](const ::testing::TestParamInfo<Stream>& info) {
        std::string n = info.param.name;
        for (char& c : n)
            if (c == '-') c = '_';
        return n;
    });

}  // namespace
