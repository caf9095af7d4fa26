// Output modes, reduced rates, 8-bit samples, the equaliser and the spectrum
// ring, on real streams.
#include "mpegaudio/layer3_local.h"
#include "pcm_compare.h"
#include "tools/mpadecode/stream_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// Decodes real streams with one setting changed at a time and compares the runs with each other,
// so the full-rate stereo output acts as the reference and no stored PCM is needed. DecodeFile
// turns a stream name, output mode and rate reduction into at most `frames` frames of PCM, and Rms
// measures how loud one channel or the whole is. The equaliser's gains and switch and the spectrum
// ring's write index are global and outlive a decode, so the tests restore the gains and measure
// the index from its current value.
StreamDecodeResult DecodeFile(const char* name, uint32_t mode, int32_t reduction = 0, size_t frames = 60) {
    const std::vector<uint8_t> bits = ReadBytes(MpegTestDataDir() + "/" + name + ".bit");
    EXPECT_FALSE(bits.empty()) << name;
    StreamDecodeOptions o;
    o.outputMode = mode;
    o.reduction = reduction;
    o.maxFrames = frames;
    StreamDecodeResult r;
    EXPECT_TRUE(DecodeStream(bits.data(), bits.size(), o, &r)) << name;
    return r;
}

// With interleaved stereo, from 0 or 1 and step 2 pick one channel; a larger `from` skips the
// start. Returns 0 when `from` lies past the end, which avoids dividing by zero.
double Rms(const std::vector<int16_t>& s, size_t from, size_t step) {
    double e = 0;
    size_t n = 0;
    for (size_t i = from; i < s.size(); i += step, ++n) e += static_cast<double>(s[i]) * s[i];
    return n ? std::sqrt(e / n) : 0;
}

// Stereo streams of each syntax: MPEG-1 with mid/side, MPEG-2 with intensity.
class ChannelChoice : public ::testing::TestWithParam<const char*> {};

// Mode 0 is interleaved stereo, 1 the mix, 2 left, 3 right and 8 stereo in 8-bit samples.
TEST_P(ChannelChoice, LeftRightMixAndEightBitFollowTheStereoOutput) {
    const std::vector<int16_t> stereo = ToSamples(DecodeFile(GetParam(), 0).pcm);
    const std::vector<int16_t> left = ToSamples(DecodeFile(GetParam(), 2).pcm);
    const std::vector<int16_t> right = ToSamples(DecodeFile(GetParam(), 3).pcm);
    const std::vector<int16_t> mix = ToSamples(DecodeFile(GetParam(), 1).pcm);
    const std::vector<uint8_t> eight = DecodeFile(GetParam(), 8).pcm;
    // The sizes must agree before the loops index several vectors with one counter.
    ASSERT_EQ(stereo.size(), 2 * left.size());
    ASSERT_EQ(left.size(), right.size());
    ASSERT_EQ(left.size(), mix.size());
    ASSERT_EQ(eight.size(), stereo.size());
    // Both channels must carry real signal, or the comparisons below would also pass on silence.
    ASSERT_GT(Rms(stereo, 0, 2), 100.0);
    ASSERT_GT(Rms(stereo, 1, 2), 100.0);
    for (size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(left[i], stereo[2 * i]) << i;
        ASSERT_EQ(right[i], stereo[2 * i + 1]) << i;
        // Two whole samples can average to a half, as 101 and 102 give 101.5, so the mix may
        // differ by up to one step.
        const double average = (stereo[2 * i] + stereo[2 * i + 1]) / 2.0;
        ASSERT_LE(std::fabs(mix[i] - average), 1.0) << i;
    }
    // The offset moves the signed range to 0..65535 and the shift keeps the top byte: -32768 gives
    // 0, -1 gives 127, 0 gives 128 and 32767 gives 255.
    for (size_t i = 0; i < stereo.size(); ++i)
        ASSERT_EQ(eight[i], static_cast<uint8_t>((stereo[i] + 32768) >> 8)) << i;
}

INSTANTIATE_TEST_SUITE_P(Streams, ChannelChoice, ::testing::Values("l3-he_free", "l3-test46"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             // Dropping "l3-" removes the hyphen, which gtest does not allow in
                             // test names.
                             return std::string(i.param).substr(3);
                         });

// A 1 kHz tone at half and quarter rate is the full-rate output with every
// second or fourth sample.
TEST(ReducedRate, KeepsEverySecondOrFourthSample) {
    const std::vector<int16_t> full = ToSamples(DecodeFile("l3-sin1k0db", 0, 0, 40).pcm);
    for (int reduction = 1; reduction <= 2; ++reduction) {
        const StreamDecodeResult r = DecodeFile("l3-sin1k0db", 0, reduction, 40);
        EXPECT_EQ(r.format.sampleRate, 44100 >> reduction);
        const std::vector<int16_t> reduced = ToSamples(r.pcm);
        ASSERT_EQ(reduced.size() << reduction, full.size());
        const size_t step = size_t{1} << reduction;
        double e = 0;
        size_t n = 0;
        // Starts 2000 samples per channel in, past the start of the stream. If nothing were
        // compared, 0/0 would give NaN and fail the check below.
        for (size_t i = 4000; i < reduced.size(); ++i, ++n) {
            // Steps over whole left/right pairs and keeps the channel: at half rate i = 4001 is
            // pair 2000, right, so it maps to full-rate pair 4000, index 8001.
            const double d = reduced[i] - full[2 * (i / 2 * step) + (i % 2)];
            e += d * d;
        }
        EXPECT_LT(std::sqrt(e / n), 1.0) << "reduction " << reduction;
    }
}

TEST(Equalizer, UnitGainsChangeNothingAndAZeroGainSilencesItsSubband) {
    float gains[32];
    for (float& g : gains) g = 1.0f;
    SetEqualizerGains(gains);
    const std::vector<uint8_t> plain = DecodeFile("l3-sin1k0db", 0, 0, 30).pcm;
    SetEqualizerEnabled(1);
    const std::vector<uint8_t> unity = DecodeFile("l3-sin1k0db", 0, 0, 30).pcm;
    EXPECT_EQ(plain, unity);

    // The 1 kHz tone lives in subband 1 at 44.1 kHz.
    gains[1] = 0.0f;
    // Each subband spans 22050 / 32, about 689 Hz, so 1 kHz falls between 689 and 1378 Hz, which
    // is index 1.
    SetEqualizerGains(gains);
    const std::vector<int16_t> cut = ToSamples(DecodeFile("l3-sin1k0db", 0, 0, 30).pcm);
    const std::vector<int16_t> cutMix = ToSamples(DecodeFile("l3-sin1k0db", 1, 0, 30).pcm);
    // Half rate bypasses the equaliser.
    const std::vector<uint8_t> halfCut = DecodeFile("l3-sin1k0db", 0, 1, 30).pcm;
    // The half-rate baseline needs the equaliser off; the unit gains are then put back so later
    // tests do not inherit the zero.
    SetEqualizerEnabled(0);
    const std::vector<uint8_t> half = DecodeFile("l3-sin1k0db", 0, 1, 30).pcm;
    for (float& g : gains) g = 1.0f;
    SetEqualizerGains(gains);

    const std::vector<int16_t> reference = ToSamples(plain);
    // A factor of 100 is 40 dB. Index 20000 in stereo and 10000 in the mix are the same moment.
    EXPECT_LT(Rms(cut, 20000, 1), Rms(reference, 20000, 1) / 100);
    EXPECT_LT(Rms(cutMix, 10000, 1), Rms(reference, 20000, 1) / 100);
    EXPECT_EQ(halfCut, half);
}

TEST(SpectrumRing, EntriesPerGranuleOfTwoChannelOutput) {
    struct Case {
        const char* stream;
        uint32_t mode;
        // Ring entries expected per frame: an MPEG-1 frame has two granules and an MPEG-2 frame
        // one, while the one-channel modes add none.
        int perFrame;
    } cases[] = {{"l3-he_free", 0, 2}, {"l3-test46", 0, 1}, {"l3-si", 0, 0},
                 {"l3-he_free", 1, 0}, {"l3-he_free", 2, 0}, {"l3-he_free", 3, 0}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> bits = ReadBytes(MpegTestDataDir() + "/" + c.stream + ".bit");
        MpegFrameHeader h{};
        int32_t length = 0;
        long at = FindNextFrame(bits.data(), bits.size(), 0, &h, &length);
        ASSERT_GE(at, 0);
        ASSERT_EQ(InitMpegDecoder(&h, length, 0, 0, c.mode, 24000), 1);
        // Room for the largest frame: 1152 samples, two channels, two bytes each.
        std::vector<uint8_t> pcm(4608);
        for (int frame = 0; frame < 200 && static_cast<size_t>(at) < bits.size(); ++frame) {
            const int32_t before = gSpectrumWriteIndex.load();
            const MpegDecodeResult r = DecodeMpegFrame(bits.data() + at, static_cast<uint32_t>(bits.size() - at), pcm.data());
            // Without progress here the loop would decode the same frame again.
            ASSERT_GT(r.bytesConsumed, 0u);
            at += r.bytesConsumed;
            // Frames played as silence for want of main data feed nothing.
            const int32_t expected = gMainDataStart >= 0 ? (before + c.perFrame) & 511 : before;
            ASSERT_EQ(gSpectrumWriteIndex.load(), expected) << c.stream << " mode " << c.mode << " frame " << frame;
        }
    }
}

TEST(SpectrumRing, HoldsTheSubbandSumsOfEachGranule) {
    DecodeFile("l3-sin1k0db", 0, 0, 40);
    // The write index names the next slot, so the newest entry is one behind; the mask turns -1
    // into 511.
    const int32_t newest = (gSpectrumWriteIndex.load() - 1) & 511;
    SpectrumFrame e{};
    ASSERT_TRUE(ReadSpectrumFrame(newest, &e));
    // The tone is in subband 1 of both channels; the sums are magnitudes on the 32768 scale.
    for (int k = 0; k < 32; ++k) {
        if (k == 1) continue;
        EXPECT_LT(e.left[k], e.left[1] / 10) << k;
        EXPECT_LT(e.right[k], e.right[1] / 10) << k;
    }
    EXPECT_GT(e.left[1], 18 * 1000.0f);
    EXPECT_EQ(e.left[31], 0.0f) << "subband 31 is never decoded";

    // The sums are those of the hybrid output handed to the synthesis.
    std::vector<float> h(576);
    // Subband k holds k with its sign flipped every slot. A signed sum over 18 slots would cancel
    // to 0, so 18 * k, such as 90 for k = 5, shows that magnitudes are added.
    for (int i = 0; i < 576; ++i) h[i] = (i % 32) * ((i / 32) % 2 ? -1.0f : 1.0f);
    const int32_t at = gSpectrumWriteIndex.load();
    FeedSpectrum(h.data(), 0);
    FeedSpectrum(h.data(), 1);
    ASSERT_TRUE(ReadSpectrumFrame(at, &e));
    for (int k = 0; k < 32; ++k) {
        EXPECT_FLOAT_EQ(e.left[k], 18.0f * k);
        EXPECT_FLOAT_EQ(e.right[k], 18.0f * k);
    }
    // The two channel feeds share one entry, so the index moves by one.
    EXPECT_EQ(gSpectrumWriteIndex.load(), (at + 1) & 511);
}

}  // namespace
