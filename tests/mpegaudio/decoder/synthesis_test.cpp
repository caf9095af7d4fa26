// The polyphase synthesis: the fast DCT, the window, the ring and the
// routine families, checked against the textbook formulas.
#include "mpegaudio/layer3_local.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<float> Pattern(int n, float scale) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) v[i] = scale * static_cast<float>(std::sin(i * 1.7) + 0.3 * std::cos(i * 0.23));
    return v;
}

// The staged fast DCTs against the direct sum on random slots, within
// single-precision rounding of the inputs' size.
TEST(Synthesis, FastDctMatchesTheDefinition) {
    ResetSynthesis();
    std::mt19937 rng(4321);
    std::uniform_real_distribution<float> value(-32768.0f, 32768.0f);
    struct { int n; void (*dct)(const float*, float*); int used; } cases[] = {
        {32, FastDct32, 32}, {16, FastDct16, 15}, {8, FastDct8, 8}};
    for (const auto& c : cases) {
        for (int trial = 0; trial < 500; ++trial) {
            float in[32] = {};
            // Some trials leave the upper subbands empty, as quiet music does.
            const int filled = trial % 4 == 0 ? c.used / 2 : c.used;
            for (int k = 0; k < filled; ++k) in[k] = value(rng);
            float out[32];
            c.dct(in, out);
            double scale = 0.0;
            for (int k = 0; k < c.used; ++k) scale += std::fabs(in[k]);
            for (int m = 0; m < c.n; ++m) {
                double y = 0;
                for (int k = 0; k < c.used; ++k) y += in[k] * std::cos(m * (2 * k + 1) * M_PI / (2 * c.n));
                ASSERT_NEAR(out[m], y, 4e-7 * scale + 1e-6) << c.n << " point, trial " << trial << " m " << m;
            }
        }
    }
}

// The standard's synthesis: 64-value matrixing into a 1024-value history,
// then the 512-tap window.
std::vector<double> ReferenceSynthesis(const std::vector<float>& slots, int count) {
    double D[512];
    for (int j = 0; j < 16; ++j)
        for (int m = 0; m < 16; ++m) D[j + 32 * m] = gSynthesisWindow[16 * j + m] / 65536.0;
    for (int k = 0; k < 8; ++k) D[48 + 64 * k] = -gSynthesisWindow[256 + k] / 65536.0;
    for (int i = 1; i < 512; ++i)
        if (!((i % 32) < 16 || (i % 64) == 48)) D[i] = -D[512 - i];
    std::vector<double> V(1024, 0.0), out;
    for (int t = 0; t < count; ++t) {
        for (int i = 1023; i >= 64; --i) V[i] = V[i - 64];
        for (int i = 0; i < 64; ++i) {
            double s = 0;
            for (int k = 0; k < 32; ++k) s += std::cos((16 + i) * (2 * k + 1) * M_PI / 64) * slots[32 * t + k];
            V[i] = s;
        }
        for (int j = 0; j < 32; ++j) {
            double s = 0;
            for (int i = 0; i < 8; ++i)
                s += V[128 * i + j] * D[64 * i + j] + V[128 * i + 96 + j] * D[64 * i + 32 + j];
            out.push_back(s);
        }
    }
    return out;
}

TEST(Synthesis, Layer3RoutineIsTheStandardFilterBank) {
    // Four granules of random subband samples, so the ring wraps several
    // times, through the one-channel and the interleaving two-channel routine.
    std::mt19937 rng(97);
    std::uniform_real_distribution<float> value(-600.0f, 600.0f);
    std::vector<float> slots(4 * 576);
    for (float& v : slots) v = value(rng);
    const std::vector<double> ref = ReferenceSynthesis(slots, 4 * 18);
    for (const int channel : {0, 1}) {
        ResetSynthesis();
        for (int g = 0; g < 4; ++g) {
            int16_t pcm[2 * 576];
            gLayer3SynthesisTable[channel](slots.data() + 576 * g, pcm, channel);
            const int stride = channel + 1;
            for (int i = 0; i < 576; ++i)
                ASSERT_NEAR(pcm[stride * i + channel], ref[576 * g + i], 0.51) << "granule " << g << " at " << i;
        }
    }
    int16_t pcm[576];
    // The window has the standard's sign: a positive DC in subband 0 gives positive output.
    ResetSynthesis();
    std::vector<float> dc(576, 0.0f);
    for (int t = 0; t < 18; ++t) dc[32 * t] = 1000.0f;
    gLayer3SynthesisTable[0](dc.data(), pcm, 0);
    EXPECT_GT(pcm[575], 500);
}

TEST(Synthesis, ImpulseLeavesTheRingAfterSixteenSlots) {
    ResetSynthesis();
    std::vector<float> slots(576, 0.0f);
    for (int k = 0; k < 32; ++k) slots[k] = 3000.0f * (k % 3 == 0 ? 1 : -1);
    int16_t pcm[576];
    gLayer3SynthesisTable[0](slots.data(), pcm, 0);
    for (int t = 0; t < 18; ++t) {
        bool any = false;
        for (int j = 0; j < 32; ++j) any |= pcm[32 * t + j] != 0;
        EXPECT_EQ(any, t < 16) << "slot " << t;
    }
    EXPECT_EQ(gSynthesisPos[0], (0 - 18 * 32) & 511);
}

TEST(Synthesis, SilenceClampingAndEightBit) {
    ResetSynthesis();
    std::vector<float> zero(576, 0.0f);
    int16_t pcm[576];
    uint8_t pcm8[576];
    gLayer3SynthesisTable[0](zero.data(), pcm, 0);
    gLayer3SynthesisTable[6](zero.data(), pcm8, 0);
    for (int i = 0; i < 576; ++i) {
        ASSERT_EQ(pcm[i], 0);
        ASSERT_EQ(pcm8[i], 128);
    }
    // Far beyond full scale in both directions.
    std::vector<float> loud(576, 0.0f);
    for (int t = 0; t < 18; ++t) loud[32 * t] = (t < 9 ? 1 : -1) * 1.0e7f;
    ResetSynthesis();
    gLayer3SynthesisTable[0](loud.data(), pcm, 0);
    ResetSynthesis();
    gLayer3SynthesisTable[6](loud.data(), pcm8, 0);
    bool high = false, low = false;
    for (int i = 0; i < 576; ++i) {
        high |= pcm[i] == 32767;
        low |= pcm[i] == -32768;
        ASSERT_EQ(pcm8[i], static_cast<uint8_t>((pcm[i] + 32768) >> 8)) << i;
    }
    EXPECT_TRUE(high);
    EXPECT_TRUE(low);
}

TEST(Synthesis, HalfRateIgnoresTheUpperSubbands) {
    std::vector<float> a = Pattern(576, 1000.0f), b = a;
    for (int t = 0; t < 18; ++t)
        for (int k = 15; k < 32; ++k) b[32 * t + k] = 5000.0f;  // never read at 16 points
    int16_t pa[288], pb[288];
    ResetSynthesis();
    gLayer3SynthesisTable[2](a.data(), pa, 0);
    ResetSynthesis();
    gLayer3SynthesisTable[2](b.data(), pb, 0);
    for (int i = 0; i < 288; ++i) ASSERT_EQ(pa[i], pb[i]) << i;
}

TEST(Synthesis, FrameRoutinesChannelTreatments) {
    // Two channels carrying the same subband samples: both-channel output has
    // equal channels, and average, left, right and the mono layout all agree.
    const int slots = 12;
    const std::vector<float> mono = Pattern(32 * slots, 1500.0f);
    std::vector<float> interleaved(64 * slots), contiguous(64 * slots, 0.0f);
    for (int t = 0; t < slots; ++t)
        for (int k = 0; k < 32; ++k) {
            interleaved[64 * t + 2 * k] = interleaved[64 * t + 2 * k + 1] = mono[32 * t + k];
            contiguous[64 * t + k] = mono[32 * t + k];
        }
    std::vector<int16_t> ref(32 * slots), out(64 * slots);
    ResetSynthesis();
    gMpegSynthesisTable[0](contiguous.data(), ref.data(), slots);
    ResetSynthesis();
    gMpegSynthesisTable[1](interleaved.data(), out.data(), slots);
    for (int i = 0; i < 32 * slots; ++i) {
        ASSERT_EQ(out[2 * i], ref[i]) << i;
        ASSERT_EQ(out[2 * i + 1], ref[i]) << i;
    }
    EXPECT_EQ(gSynthesisPos[0], (-32 * slots) & 511);
    for (int variant = 2; variant <= 4; ++variant) {
        ResetSynthesis();
        gMpegSynthesisTable[variant](interleaved.data(), out.data(), slots);
        for (int i = 0; i < 32 * slots; ++i) ASSERT_EQ(out[i], ref[i]) << "variant " << variant << " at " << i;
    }
}

// The first 36 values of subband sb's windowed IMDCT by the definition: the
// 36-point IMDCT under `window`, or the three 12-point ones of a short block.
std::vector<double> DefinitionOutput(const std::vector<float>& in, int sb, int window, bool shortBlock) {
    std::vector<double> y(36, 0.0);
    if (!shortBlock) {
        for (int i = 0; i < 36; ++i) {
            double v = 0;
            for (int k = 0; k < 18; ++k) v += in[18 * sb + k] * std::cos(M_PI / 72 * (2 * i + 19) * (2 * k + 1));
            y[i] = v * gImdctWindows[window][i];
        }
        return y;
    }
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 12; ++i) {
            double v = 0;
            for (int k = 0; k < 6; ++k) v += in[18 * sb + 3 * k + w] * std::cos(M_PI / 24 * (2 * i + 7) * (2 * k + 1));
            y[6 + 6 * w + i] += v * std::sin(M_PI / 12 * (i + 0.5));
        }
    return y;
}

// The hybrid filter bank against the IMDCT and window definitions, for every
// block type, with mixed blocks' normal-window subbands, subbands left empty
// among full ones, both the overlapping and the adding form; and its handling
// of subbands with only overlap left.
TEST(HybridFilter, MatchesTheDefinitionForEveryBlockType) {
    MpegFrameHeader h{1, 1, 1, 1, 9, 0, 0, 0, 3, 0, 0, 0, 0};
    ASSERT_EQ(InitMpegDecoder(&h, 417, 0, 0, 0, 24000), 1);
    struct Case {
        int blockType, longLines, mixedLines;
        std::vector<int> emptySubbands;
        bool add;
    };
    const Case cases[] = {
        {0, 558, 0, {}, false},         {1, 558, 0, {}, false},          {2, 0, 0, {}, false},
        {3, 558, 0, {}, false},         {1, 558, 36, {}, false},         {3, 558, 108, {}, false},
        {2, 36, 36, {}, false},         {0, 558, 0, {1, 4, 5, 6, 7, 30}, false},
        {1, 558, 36, {2, 9}, true},     {2, 36, 36, {0, 8}, true},       {3, 558, 0, {}, true},
    };
    for (const Case& c : cases) {
        std::vector<float> in = Pattern(576, 100.0f);
        for (int sb : c.emptySubbands)
            for (int i = 0; i < 18; ++i) in[18 * sb + i] = 0.0f;
        std::vector<float> cur = in, prev = Pattern(576, 30.0f), out(576, 0.0f), outBefore = Pattern(576, 7.0f);
        std::vector<float> store = Pattern(576, 11.0f);
        if (c.add) out = outBefore;
        const int32_t reached =
            c.add ? HybridFilterAdd(cur.data(), store.data(), out.data(), c.blockType, c.longLines, 558, c.mixedLines)
                  : HybridFilter(cur.data(), prev.data(), out.data(), c.blockType, c.longLines, 558, 558, c.mixedLines);
        EXPECT_EQ(reached, 558);
        const int nNormal = (c.mixedLines + 17) / 18, nLong = c.blockType == 2 ? (c.longLines + 17) / 18 : 31;
        for (int sb = 0; sb < 31; ++sb) {
            const int window = c.blockType == 2 || sb < nNormal ? 0 : c.blockType;
            const std::vector<double> y = DefinitionOutput(in, sb, window, sb >= nLong);
            for (int t = 0; t < 18; ++t) {
                const std::string where = std::to_string(c.blockType) + "/" + std::to_string(c.mixedLines) + "/" +
                                          std::to_string(sb) + "/" + std::to_string(t) + (c.add ? " add" : "");
                if (c.add) {
                    ASSERT_NEAR(out[32 * t + sb], outBefore[32 * t + sb] + y[t], 2e-3) << where;
                    ASSERT_NEAR(store[18 * sb + t], Pattern(576, 11.0f)[18 * sb + t] + y[18 + t], 2e-3) << where;
                } else {
                    ASSERT_NEAR(out[32 * t + sb], prev[18 * sb + t] + y[t], 2e-3) << where;
                    ASSERT_NEAR(cur[18 * sb + t], y[18 + t], 2e-3) << where;
                }
            }
        }
    }
    // Lines up to 54 transform subbands 0..2; subband 3 only plays its overlap;
    // the rest up to the subband limit is cleared.
    std::vector<float> cur(576, 0.0f), prev(576, 0.0f), out(576, 7.0f);
    for (int i = 0; i < 54; ++i) cur[i] = 50.0f;
    for (int i = 0; i < 72; ++i) prev[i] = static_cast<float>(i);
    EXPECT_EQ(HybridFilter(cur.data(), prev.data(), out.data(), 0, 54, 54, 72, 0), 72);
    for (int t = 0; t < 18; ++t) {
        EXPECT_EQ(out[32 * t + 3], prev[54 + t]);
        for (int sb = 4; sb < 31; ++sb) ASSERT_EQ(out[32 * t + sb], 0.0f);
        EXPECT_EQ(out[32 * t + 31], 7.0f) << "above the subband limit nothing is written";
    }
}

}  // namespace
