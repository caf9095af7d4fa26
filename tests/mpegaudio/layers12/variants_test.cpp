// The fixed-point decoder against the floating-point one, and the 8 kHz
// converter against the decoder it drives and against sox's mu-law encoder.
#include "pcm_compare.h"
#include "mpegaudio/fixed_point_local.h"
#include "mpegaudio/rate8k_converter.h"
#include "tools/mpadecode/stream_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

// Decodes with one entry of the decoder table. `arithmetic` is 0 for float and 1 for fixed point,
// and `rate` 1 picks the 8 kHz converter. In `mode`, bit 3 asks for 8-bit output, while the low
// two bits choose the channels. `reduction` 2 brings 32000 Hz down to 8000.
StreamDecodeResult DecodeCell(const std::vector<uint8_t>& bits, int arithmetic, int rate, uint32_t mode,
                              int32_t reduction = 0, int32_t limit = 24000) {
    StreamDecodeOptions o;
    o.arithmetic = arithmetic;
    o.rate = rate;
    o.outputMode = mode;
    o.reduction = reduction;
    o.frequencyLimit = limit;
    o.maxFrames = UnderSanitizer() ? 10 : 40;
    StreamDecodeResult r;
    EXPECT_TRUE(DecodeStream(bits.data(), bits.size(), o, &r));
    return r;
}

std::vector<uint8_t> Bits(const char* name) { return ReadBytes(MpegTestDataDir() + "/" + name + ".bit"); }

// All three figures are in 16-bit units, also for 8-bit streams, so one set of limits serves both.
struct Rms {
    double signal = 0, diff = 0;
    int max = 0;
};

// `b` is the reference: `signal` is its RMS alone, and `diff` and `max` measure `a` against it.
// Only the common length is compared, so callers check the sizes first. Empty input gives zeros,
// as the divisor is at least 1.
Rms Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool eightBit) {
    Rms r;
    const size_t n = std::min(a.size(), b.size()) / (eightBit ? 1 : 2);
    // 8-bit samples are unsigned around 128 and are scaled by 256, so 129 becomes 256 and one
    // 8-bit step counts as 256. 16-bit samples are put together low byte first.
    auto at = [eightBit](const std::vector<uint8_t>& v, size_t i) {
        return eightBit ? (v[i] - 128) * 256 : static_cast<int16_t>(v[2 * i] | (v[2 * i + 1] << 8));
    };
    for (size_t i = 0; i < n; ++i) {
        const int x = at(a, i), y = at(b, i);
        r.signal += double(y) * y;
        r.diff += double(x - y) * (x - y);
        r.max = std::max(r.max, std::abs(x - y));
    }
    r.signal = std::sqrt(r.signal / std::max<size_t>(n, 1));
    r.diff = std::sqrt(r.diff / std::max<size_t>(n, 1));
    return r;
}

// The 7-tap window and 10-bit coefficients cost about -30 dB against the
// float path (measured: 2.8-4% of the signal RMS, peaks near 12% of it; with
// all 16 taps it would be 0.3%); a wrong DCT, tap or channel would be near 100%.
TEST(FixedPoint, AgreesWithTheFloatPathInEveryOutputForm) {
    struct Case {
        const char* stream;
        uint32_t mode;
        int32_t reduction;
    };
    const Case cases[] = {{"l2-fl10", 0, 0}, {"l2-fl10", 1, 1}, {"l2-fl10", 2, 2}, {"l2-fl10", 3, 0},
                          {"l2-fl10", 8, 0}, {"l2-fl13", 0, 0}, {"l2-fl13", 9, 2}, {"l1-fl1", 0, 0},
                          {"l1-fl4", 0, 1},  {"l2-test32", 0, 0}, {"l1-fl6", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stream) + " mode " + std::to_string(c.mode) + " reduction " +
                     std::to_string(c.reduction));
        const std::vector<uint8_t> bits = Bits(c.stream);
        const StreamDecodeResult f = DecodeCell(bits, 0, 0, c.mode, c.reduction);
        const StreamDecodeResult x = DecodeCell(bits, 1, 0, c.mode, c.reduction);
        // Only the arithmetic may differ between the two runs; format, frame count and PCM size
        // have to be identical before the samples can be compared one to one.
        EXPECT_EQ(std::memcmp(&f.format, &x.format, sizeof f.format), 0);
        EXPECT_EQ(f.frames, x.frames);
        ASSERT_EQ(f.pcm.size(), x.pcm.size());
        const Rms r = Difference(x.pcm, f.pcm, (c.mode & 8) != 0);
        std::printf("%-9s mode %u reduction %d: signal rms %.0f, fixed - float rms %.1f max %d\n", c.stream, c.mode,
                    c.reduction, r.signal, r.diff, r.max);
        // The limits below are relative to the signal, so a nearly silent stream would say little
        // about the decoder.
        EXPECT_GT(r.signal, 500);
        // 8-bit output truncates where the float path rounds: up to one 8-bit step more.
        EXPECT_LE(r.diff, 0.06 * r.signal);
        // The constant 300 leaves room for one 8-bit step of 256 whatever the level. At a signal
        // RMS of 1000 the limit is 150 + 300 = 450.
        EXPECT_LE(r.max, 0.15 * r.signal + 300);
    }
}

TEST(FixedPoint, InitAcceptsExactlyWhatTheFloatInitAccepts) {
    MpegFrameHeader h{};
    h.syncKind = 1;
    // Goes through 4 * 2 * 4 * 4 * 16 = 2048 headers, reserved values included. Length and output
    // settings stay the same, so only the header fields can change the answer.
    for (int layer = 0; layer < 4; ++layer)
        for (int id = 0; id < 2; ++id)
            for (int mode = 0; mode < 4; ++mode)
                for (int rate = 0; rate < 4; ++rate)
                    for (int bitrate = 0; bitrate < 16; ++bitrate) {
                        h.layerCode = layer;
                        h.id = id;
                        h.mode = mode;
                        h.sampleRateIndex = rate;
                        h.bitrateIndex = bitrate;
                        const int32_t fl = InitMpegDecoder(&h, 417, 0, 0, 0, 24000);
                        const int32_t fx = InitFixedDecoder(&h, 417, 0, 0, 0, 24000);
                        SCOPED_TRACE(std::to_string(layer) + " " + std::to_string(id) + " " + std::to_string(mode) +
                                     " " + std::to_string(rate) + " " + std::to_string(bitrate));
                        // Code 1 is layer III, the one place where the two inits are allowed to
                        // disagree.
                        if (layer == 1) EXPECT_EQ(fx, 0);  // no layer III in fixed point
                        else EXPECT_EQ(fx, fl);
                    }
    // Spot checks of the standard's refusals.
    h = {1, 1, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};  // stereo at 32 kbit/s
    EXPECT_EQ(InitMpegDecoder(&h, 100, 0, 0, 0, 24000), 0);
    // Only the mode changes from the check above, so the refusal there came from the pairing of
    // channel mode and bitrate, not from the bitrate alone.
    h.mode = 3;
    EXPECT_EQ(InitMpegDecoder(&h, 100, 0, 0, 0, 24000), 1);
    h.bitrateIndex = 11;  // mono at 224 kbit/s
    EXPECT_EQ(InitMpegDecoder(&h, 100, 0, 0, 0, 24000), 0);
}

TEST(FixedPoint, WindowSumsSaturate) {
    // 2^25 is 32768 << 10, the first sum too large for 16 bits. The expected values follow a shift
    // by 10 that rounds down: 1023 gives 0, -1 gives -1 and 1 << 18 gives 256. For 8 bits the
    // shift is 18 and 128 is added, so 1 << 18 gives 129 and -1 gives 127. The INT64 limits must
    // saturate too, not wrap.
    const int64_t top = int64_t{1} << 25;
    const struct {
        int64_t sum;
        int16_t pcm16;
        uint8_t pcm8;
    } cases[] = {{0, 0, 128},          {1023, 0, 128},      {-1, -1, 127},        {top - 1, 32767, 255},
                 {top, 32767, 255},   {INT64_MAX, 32767, 255}, {-top, -32768, 0}, {-top - 1, -32768, 0},
                 {INT64_MIN, -32768, 0}, {1 << 18, 256, 129}};
    for (const auto& c : cases) {
        EXPECT_EQ(FixedTo16(c.sum), c.pcm16) << c.sum;
        EXPECT_EQ(FixedTo8(c.sum), c.pcm8) << c.sum;
    }
}

TEST(FixedPoint, TablesFollowTheirDefinitions) {
    ResetFixedSynthesis();
    EXPECT_EQ(gFixedDctCoefficients[0], 513);  // 512 / cos(pi / 64) = 512.6, rounded half up
    // Stages of 16, 8, 4, 2 and 1 coefficients lie end to end, so the single one of the last stage
    // is at 16 + 8 + 4 + 2 = 30.
    EXPECT_EQ(gFixedDctCoefficients[30], 724);  // N = 1: 512 / cos(pi / 4)
    EXPECT_EQ(gFixedWindow[3], 1172);           // row 0, position 8: 75038 / 64
    // Shows rounding to nearest for negative values as well: cutting towards zero would give -585.
    EXPECT_EQ(gFixedWindow[2], -586);           // -37489 / 64 = -585.8
    EXPECT_EQ(gFixedWindow[114], 1000);         // middle output, 64019 / 64
}

// ---- 8 kHz converter ----

struct Converted {
    StreamDecodeResult out;
    std::vector<size_t> perFrame;
};

TEST(RateConverter, FortyFourKilohertzGivesTwoHundredNineOrTenSamplesPerFrame) {
    const std::vector<uint8_t> bits = Bits("l2-fl11");  // 44100 Hz stereo
    MpegFrameHeader h{};
    int32_t length = 0;
    const long at = FindNextFrame(bits.data(), bits.size(), 0, &h, &length);
    ASSERT_GE(at, 0);
    const MpegDecoderEntryPoints& c = gMpegDecoderVariants[0][1];
    ASSERT_EQ(c.init(&h, length, 0, 0, 0, 24000), 1);
    MpegOutputFormat f{};
    EXPECT_EQ(c.getFormat(&f), 1);
    EXPECT_EQ(f.sampleRate, 8000);
    EXPECT_EQ(f.channels, 1);
    EXPECT_EQ(f.bitsPerSample, 16);
    // An upper bound, not the count delivered: the real number per frame has to be taken from
    // pcmBytes, as the loop below does.
    EXPECT_EQ(f.samplesPerFrame, 288);
    std::vector<uint8_t> pcm(4608);
    size_t pos = static_cast<size_t>(at), total = 0;
    int frames = 0;
    for (; frames < 20 && pos < bits.size(); ++frames) {
        const MpegDecodeResult r = c.decode(bits.data() + pos, static_cast<uint32_t>(bits.size() - pos), pcm.data());
        // A frame that consumed nothing would be decoded again at the same position.
        ASSERT_GT(r.bytesConsumed, 0u);
        EXPECT_TRUE(r.pcmBytes == 418 || r.pcmBytes == 420 || (frames == 0 && r.pcmBytes == 418)) << r.pcmBytes;
        total += r.pcmBytes / 2;
        pos += r.bytesConsumed;
    }
    // 288 x 8 / 11 per frame on average.
    EXPECT_NEAR(static_cast<double>(total), frames * 288 * 8.0 / 11.0, 1.0);
}

TEST(RateConverter, ThirtyTwoKilohertzCopiesTheDecodersSamples) {
    const std::vector<uint8_t> bits = Bits("l2-fl10");  // 32000 Hz stereo
    // The decoder alone, set to one mixed channel, a quarter of the rate and a 3200 Hz limit, has
    // to give the same samples as the converter does with mode 0.
    const StreamDecodeResult direct = DecodeCell(bits, 0, 0, 1, 2, 3200);
    const StreamDecodeResult converted = DecodeCell(bits, 0, 1, 0);
    const std::vector<int16_t> a = ToSamples(direct.pcm), b = ToSamples(converted.pcm);
    ASSERT_EQ(direct.format.sampleRate, 8000);
    // Every input sample comes out once; the last of each frame with the next frame.
    ASSERT_EQ(b.size() + 1, a.size());
    // Runs over the length of `b`, so the extra last sample of `a` is left out.
    EXPECT_TRUE(std::equal(b.begin(), b.end(), a.begin()));
    // The fixed-point row uses the same converter.
    const StreamDecodeResult fixedRow = DecodeCell(bits, 1, 1, 0);
    EXPECT_EQ(fixedRow.pcm, converted.pcm);
}

TEST(RateConverter, ChannelChoiceAndOutputKinds) {
    const std::vector<uint8_t> bits = Bits("l2-fl10");
    const std::vector<int16_t> left = ToSamples(DecodeCell(bits, 0, 1, 2).pcm);   // 16-bit, left
    // The same left channel straight from the decoder at 8000 Hz, one sample longer for the
    // held-back last one.
    const std::vector<int16_t> left14 = ToSamples(DecodeCell(bits, 0, 0, 2, 2, 3200).pcm);
    ASSERT_EQ(left.size() + 1, left14.size());
    EXPECT_TRUE(std::equal(left.begin(), left.end(), left14.begin()));
    const std::vector<int16_t> mix = ToSamples(DecodeCell(bits, 0, 1, 0).pcm);
    const std::vector<uint8_t> eight = DecodeCell(bits, 0, 1, 8).pcm;
    ASSERT_EQ(eight.size(), mix.size());
    // The 8-bit form is the high byte moved up by 128, rounded down and not to nearest: 255 gives
    // 128, 256 gives 129 and -1 gives 127.
    for (size_t i = 0; i < mix.size(); ++i) ASSERT_EQ(eight[i], static_cast<uint8_t>((mix[i] >> 8) + 128)) << i;
    MpegOutputFormat f{};
    // getFormat takes no handle and answers for the most recent init, here the mode 8 decode.
    // Another decode in between would change the answer. It returns 1 for 16-bit, 2 for 8-bit
    // linear and 3 for mu-law.
    EXPECT_EQ(gMpegDecoderVariants[0][1].getFormat(&f), 2);
    EXPECT_EQ(f.bitsPerSample, 8);
    EXPECT_EQ(f.encoding, 0);
}

TEST(RateConverter, MuLawMatchesSoxOnTheSameSamples) {
    if (!HaveTool("sox")) GTEST_SKIP() << "sox missing";
    const std::vector<uint8_t> bits = Bits("l2-fl11");
    for (uint32_t mode : {12u, 14u}) {
        // mode & 3 keeps the channel choice and drops the output kind, so 12 is compared with 0
        // and 14 with 2, on the same samples.
        const std::vector<int16_t> linear = ToSamples(DecodeCell(bits, 0, 1, mode & 3).pcm);
        const std::vector<uint8_t> law = DecodeCell(bits, 0, 1, mode).pcm;
        MpegOutputFormat f{};
        // Has to follow the mu-law decode directly, since it reports the format of the latest one.
        EXPECT_EQ(gMpegDecoderVariants[0][1].getFormat(&f), 3);
        EXPECT_EQ(f.encoding, 10);
        ASSERT_EQ(law.size(), linear.size());
        // sox rounds to the nearest code from 16 bits; our table truncates to 13 bits first.
        std::vector<int16_t> cleared(linear);
        // Three known values go at the end. Their codes, checked below, confirm that sox writes
        // mu-law bytes in the expected form: silence as FF, the extremes as 00 and 80.
        cleared.push_back(0);
        cleared.push_back(-32768);
        cleared.push_back(32767);
        // Clearing the low 3 of 16 bits leaves the 13 the table sees, rounded down: 32767 becomes
        // 32760 and -1 becomes -8. Both encoders then start from the same value.
        for (int16_t& v : cleared) v = static_cast<int16_t>(v & ~7);
        const std::string in = ScratchDir() + "/mulaw_in.raw", out = ScratchDir() + "/mulaw_out.raw";
        {
            // The inner block closes the stream, and so flushes it, before sox opens the file.
            std::ofstream o(in, std::ios::binary);
            o.write(reinterpret_cast<const char*>(cleared.data()), static_cast<std::streamsize>(2 * cleared.size()));
        }
        // -D turns dithering off; the added noise would change codes at random.
        ASSERT_TRUE(RunCommand("sox -D -t raw -e signed -b 16 -c 1 -r 8000 " + in + " -t raw -e mu-law -b 8 " + out));
        const std::vector<uint8_t> expected = ReadBytes(out);
        ASSERT_EQ(expected.size(), law.size() + 3);
        size_t mismatches = 0;
        for (size_t i = 0; i < law.size(); ++i) mismatches += expected[i] != law[i];
        EXPECT_EQ(mismatches, 0u);
        EXPECT_EQ(expected[law.size()], 0xFF);
        EXPECT_EQ(expected[law.size() + 1], 0x00);
        EXPECT_EQ(expected[law.size() + 2], 0x80);
    }
}

TEST(RateConverter, RefusesWhatItCannotStep) {
    MpegFrameHeader h{1, 1, 2, 1, 8, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(InitRateConverter(&h, 417, 0, 0, 0, 0), 1);
    h.sampleRateIndex = 3;
    EXPECT_EQ(InitRateConverter(&h, 417, 0, 0, 0, 0), 0);
    // Back to a valid rate first, so that the next refusal can only come from `syncKind`.
    h.sampleRateIndex = 0;
    h.syncKind = 2;
    EXPECT_EQ(InitRateConverter(&h, 417, 0, 0, 0, 0), 0);
}

}  // namespace
