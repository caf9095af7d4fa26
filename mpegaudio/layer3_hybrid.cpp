// Layer III hybrid filter bank (IMDCT, windows, overlap, frequency inversion)
// and the per-output-mode transform routines that end in the synthesis.
#include "mpegaudio/layer3_local.h"
#include "mpegaudio/quad.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace {

// 36-point IMDCT from the 18-point DCT-IV, unfolded by its symmetries.
inline void Imdct36(const float* in, float* y) {
    float c[18];
    Layer3DctIV18(in, c);
    for (int i = 0; i < 9; ++i) y[i] = c[i + 9];
    for (int i = 9; i < 27; ++i) y[i] = -c[26 - i];
    for (int i = 27; i < 36; ++i) y[i] = -c[i - 27];
}

// Three 12-point IMDCTs of the interleaved short windows, windowed and
// overlapped into the 36-value layout of a long block.
inline void ImdctShort(const float* in, float* y) {
    for (int i = 0; i < 36; ++i) y[i] = 0.0f;
    const float* win = gImdctWindows[2];
    for (int w = 0; w < 3; ++w) {
        float c[6];
        Layer3DctIV6(in + w, 3, c);
        float x[12];
        for (int i = 0; i < 3; ++i) x[i] = c[i + 3];
        for (int i = 3; i < 9; ++i) x[i] = -c[8 - i];
        for (int i = 9; i < 12; ++i) x[i] = -c[i - 9];
        for (int i = 0; i < 12; ++i) y[6 + 6 * w + i] += win[i] * x[i];
    }
}

inline int Subbands(int lines) { return (lines + 17) / 18; }

// True when every value is +0 or -0: the bits ORed together, sign left out
// (one vector OR per four values instead of a compare per value).
inline bool AllZero(const float* v, int n) {
    uint32_t bits = 0;
    for (int i = 0; i < n; ++i) bits |= std::bit_cast<uint32_t>(v[i]);
    return (bits << 1) == 0;
}

// Four long subbands sb..sb + 3 under one window, one to a lane: the 36-point
// IMDCT unfolded from the DCT-IV, windowed and overlapped as in
// TransformSubbands. Each lane's output lands next to its neighbours' in the
// time-major output, so those stores are whole vectors.
template <bool add>
inline void TransformLongQuad(float* cur, float* store, const float* prev, float* out, const float* win, int sb) {
    alignas(16) Quad x[18], c[18];
    for (int i = 0; i < 18; ++i)
        for (int l = 0; l < 4; ++l) x[i].v[l] = cur[18 * (sb + l) + i];
    Layer3DctIV18x4(x, c);
    float* overlap = add ? store : cur;
    for (int t = 0; t < 18; ++t) {
        const Quad first = (t < 9 ? c[t + 9] : -c[26 - t]) * win[t];
        const Quad second = (t < 9 ? -c[8 - t] : -c[t - 9]) * win[18 + t];
        float* o = out + 32 * t + sb;
        for (int l = 0; l < 4; ++l) {
            if constexpr (add) {
                o[l] += first.v[l];
                overlap[18 * (sb + l) + t] += second.v[l];
            } else {
                o[l] = prev[18 * (sb + l) + t] + first.v[l];
                overlap[18 * (sb + l) + t] = second.v[l];
            }
        }
    }
}

// Four short subbands sb..sb + 3, one to a lane: ImdctShort on each lane,
// windowed and overlapped as in TransformLongQuad.
template <bool add>
inline void TransformShortQuad(float* cur, float* store, const float* prev, float* out, int sb) {
    alignas(16) Quad y[36] = {};
    const float* win = gImdctWindows[2];
    for (int w = 0; w < 3; ++w) {
        alignas(16) Quad x[6], c[6];
        for (int i = 0; i < 6; ++i)
            for (int l = 0; l < 4; ++l) x[i].v[l] = cur[18 * (sb + l) + w + 3 * i];
        Layer3DctIV6x4(x, c);
        for (int i = 0; i < 12; ++i) {
            const Quad v = i < 3 ? c[i + 3] : i < 9 ? -c[8 - i] : -c[i - 9];
            y[6 + 6 * w + i] = y[6 + 6 * w + i] + v * win[i];
        }
    }
    float* overlap = add ? store : cur;
    for (int t = 0; t < 18; ++t) {
        float* o = out + 32 * t + sb;
        for (int l = 0; l < 4; ++l) {
            if constexpr (add) {
                o[l] += y[t].v[l];
                overlap[18 * (sb + l) + t] += y[18 + t].v[l];
            } else {
                o[l] = prev[18 * (sb + l) + t] + y[t].v[l];
                overlap[18 * (sb + l) + t] = y[18 + t].v[l];
            }
        }
    }
}

// Transforms subbands [0, nSb): long ones with `windowType`, short ones after
// nLong. add = false: out = prev + first half, cur = second half;
// add = true: out += first half, store += second half.
template <bool add>
void TransformSubbands(float* cur, float* store, const float* prev, float* out, int windowType, int nNormal,
                       int nLong, int nSb) {
    float y[36];
    for (int sb = 0; sb < nSb; ++sb) {
        const bool oneWindow = windowType == 0 || sb + 4 <= nNormal || sb >= nNormal;
        if (sb + 4 <= nLong && oneWindow && !AllZero(cur + 18 * sb, 72)) {
            TransformLongQuad<add>(cur, store, prev, out, gImdctWindows[sb < nNormal ? 0 : windowType], sb);
            sb += 3;
            continue;
        }
        if (sb >= nLong && sb + 4 <= nSb && !AllZero(cur + 18 * sb, 72)) {
            TransformShortQuad<add>(cur, store, prev, out, sb);
            sb += 3;
            continue;
        }
        float* c = cur + 18 * sb;
        if (AllZero(c, 18)) {
            // Nothing new in this subband: only the previous overlap plays out.
            float* overlap = (add ? store : cur) + 18 * sb;
            for (int t = 0; t < 18; ++t) {
                if constexpr (!add) {
                    out[32 * t + sb] = prev[18 * sb + t];
                    overlap[t] = 0.0f;
                }
            }
            continue;
        }
        if (sb < nLong) {
            Imdct36(c, y);
            const float* win = gImdctWindows[sb < nNormal ? 0 : windowType];
            for (int i = 0; i < 36; ++i) y[i] *= win[i];
        } else {
            ImdctShort(c, y);
        }
        float* overlap = (add ? store : cur) + 18 * sb;
        for (int t = 0; t < 18; ++t) {
            if constexpr (add) {
                out[32 * t + sb] += y[t];
                overlap[t] += y[18 + t];
            } else {
                out[32 * t + sb] = prev[18 * sb + t] + y[t];
                overlap[t] = y[18 + t];
            }
        }
    }
}

}  // namespace

int32_t HybridFilter(float* cur, float* prev, float* out, int32_t blockType, int32_t longLines, int32_t lines,
                     int32_t prevLines, int32_t mixedLines) {
    const int nSb = std::min(Subbands(lines), 32);
    const int nLong = blockType == 2 ? std::min(Subbands(longLines), nSb) : nSb;
    const int windowType = blockType == 2 ? 0 : (blockType & 3);
    TransformSubbands<false>(cur, nullptr, prev, out, windowType, Subbands(mixedLines), nLong, nSb);
    const int prevSb = std::min(Subbands(prevLines), 32);
    for (int sb = nSb; sb < prevSb; ++sb)
        for (int t = 0; t < 18; ++t) out[32 * t + sb] = prev[18 * sb + t];
    const int reached = std::max(nSb, prevSb);
    for (int sb = reached; sb < gLayer3SubbandLimit; ++sb)
        for (int t = 0; t < 18; ++t) out[32 * t + sb] = 0.0f;
    return 18 * reached;
}

int32_t HybridFilterAdd(float* cur, float* store, float* out, int32_t blockType, int32_t longLines,
                        int32_t lines, int32_t mixedLines) {
    const int nSb = std::min(Subbands(lines), 32);
    const int nLong = blockType == 2 ? std::min(Subbands(longLines), nSb) : nSb;
    const int windowType = blockType == 2 ? 0 : (blockType & 3);
    TransformSubbands<true>(cur, store, nullptr, out, windowType, Subbands(mixedLines), nLong, nSb);
    return 18 * nSb;
}

void AddSpectra(float* a, const float* b, int32_t lines) {
    for (int i = 0; i < lines; ++i) a[i] += b[i];
}

void FrequencyInversion(float* out, int32_t lines) {
    // Odd subbands of odd slots change sign: a multiply by +1 or -1 along
    // each odd slot, which is exact and becomes whole-vector multiplies.
    static constexpr float kSigns[32] = {1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1,
                                         1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1};
    const int nSb = std::min(Subbands(lines), 32);
    for (int t = 1; t < 18; t += 2)
        for (int sb = 0; sb < nSb; ++sb) out[32 * t + sb] *= kSigns[sb];
}

void FeedSpectrum(const float* hybridOutput, int32_t channel) { WriteSpectrumEntry(hybridOutput, channel); }

namespace {

int32_t LongLines(const Layer3GranuleInfo& info, int32_t lines) {
    if (info.blockType != 2) return lines;
    if (!info.mixedBlock) return 0;
    return std::min(gLongBandEnd[gMixedLongBands - 1], gLayer3DecodeLimit);
}

// With the mixed flag set, the lowest subbands take the normal window even in
// start and stop blocks.
int32_t MixedLines(const Layer3GranuleInfo& info) {
    return info.windowSwitching && info.mixedBlock ? gLongBandEnd[gMixedLongBands - 1] : 0;
}

// Hybrid filter and frequency inversion of one channel into gHybridOutput.
void HybridChannel(int c, int g) {
    const Layer3GranuleInfo& info = gLayer3GranuleInfo[g][c];
    const int32_t lines = std::min(gNonzeroCount[g][c], gLayer3DecodeLimit);
    const int32_t r = HybridFilter(Layer3Spectrum(c, g), Layer3Spectrum(c, g ^ 1), gHybridOutput, info.blockType,
                                   LongLines(info, lines), lines, gNonzeroCount[g ^ 1][c], MixedLines(info));
    gNonzeroCount[g][c] = r;
    FrequencyInversion(gHybridOutput, r);
}

void TransformMono(void* pcm, int32_t g) {
    HybridChannel(0, g);
    gLayer3SynthesisRoutine(gHybridOutput, pcm, 0);
}

// A single-channel frame inside a two-channel stream plays its one channel
// wherever the stream's channels would go.
void TransformRight(void* pcm, int32_t g) {
    HybridChannel(gLayer3Frame.channels == 2 ? 1 : 0, g);
    gLayer3SynthesisRoutine(gHybridOutput, pcm, 0);
}

void TransformStereo(void* pcm, int32_t g) {
    if (gLayer3Frame.channels != 2) {
        HybridChannel(0, g);
        for (int c = 0; c < 2; ++c) {
            FeedSpectrum(gHybridOutput, c);
            gLayer3SynthesisRoutine(gHybridOutput, pcm, c);
        }
        return;
    }
    for (int c = 0; c < 2; ++c) {
        HybridChannel(c, g);
        FeedSpectrum(gHybridOutput, c);
        gLayer3SynthesisRoutine(gHybridOutput, pcm, c);
    }
}

// Average of both channels: the -4 gain offset already halved them, so the
// transforms of both are simply added, sharing the left channel's overlap.
void TransformMix(void* pcm, int32_t g) {
    if (gLayer3Frame.channels != 2) {
        TransformMono(pcm, g);
        return;
    }
    const Layer3GranuleInfo& li = gLayer3GranuleInfo[g][0];
    const Layer3GranuleInfo& ri = gLayer3GranuleInfo[g][1];
    float* left = Layer3Spectrum(0, g);
    float* right = Layer3Spectrum(1, g);
    const int32_t nl = std::min(gNonzeroCount[g][0], gLayer3DecodeLimit);
    const int32_t nr = std::min(gNonzeroCount[g][1], gLayer3DecodeLimit);
    if (li.blockType == ri.blockType && !li.mixedBlock && !ri.mixedBlock) {
        const int32_t n = std::max(nl, nr);
        AddSpectra(left, right, n);
        const int32_t r = HybridFilter(left, Layer3Spectrum(0, g ^ 1), gHybridOutput, li.blockType,
                                       li.blockType == 2 ? 0 : n, n, gNonzeroCount[g ^ 1][0], 0);
        gNonzeroCount[g][0] = r;
        FrequencyInversion(gHybridOutput, r);
    } else {
        const int32_t rl = HybridFilter(left, Layer3Spectrum(0, g ^ 1), gHybridOutput, li.blockType,
                                        LongLines(li, nl), nl, gNonzeroCount[g ^ 1][0], MixedLines(li));
        const int32_t rr = HybridFilterAdd(right, left, gHybridOutput, ri.blockType, LongLines(ri, nr), nr, MixedLines(ri));
        gNonzeroCount[g][0] = std::max(rl, rr);
        gNonzeroCount[g][1] = rr;
        FrequencyInversion(gHybridOutput, gNonzeroCount[g][0]);
    }
    gLayer3SynthesisRoutine(gHybridOutput, pcm, 0);
}

}  // namespace

const Layer3TransformRoutine gLayer3TransformTable[5] = {TransformMono, TransformStereo, TransformMix,
                                                         TransformMono, TransformRight};
