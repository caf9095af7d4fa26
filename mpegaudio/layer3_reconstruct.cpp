// Layer III back half: init, dequantisation, stereo processing, alias
// reduction and the stream-dependent set-up.
#include "mpegaudio/layer3_local.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

Layer3BandInfo gLayer3BandInfo[2][2];
int32_t gLayer3BandLimit;
int32_t gLayer3DecodeLimit;
int32_t gLayer3LongLimit;
int32_t gLayer3ShortLimit;
int32_t gLayer3SubbandLimit;
int32_t gMixedLongBands = 8;
int32_t gGainOffset;
int32_t gLayer3PcmBytes;
uint8_t gLayer3FillByte;
int32_t gLongBandEnd[22];
int32_t gShortBandEnd3[13];
int32_t gLongBandWidth[22];
int32_t gShortBandWidth[13];
float gHybridOutput[576];
Layer3TransformRoutine gLayer3TransformRoutine = nullptr;

namespace {
// Start line of long band b (b = 0..22) and of short band b in a short granule.
int32_t gLongBandStart[23];
int32_t gShortBandStart3[14];
}

int32_t InitLayer3(const MpegFrameHeader* header, int32_t frameBytes, int32_t reduction,
                   int32_t /*reserved*/, uint32_t outputMode, int32_t frequencyLimit) {
    gMainDataFill = 0;
    gMainDataStart = 0;
    if (header->layerCode != 1) return 0;
    if (header->sampleRateIndex < 0 || header->sampleRateIndex > 2) return 0;
    const bool mpeg1 = header->id == 1;
    const bool mpeg25 = !mpeg1 && header->syncKind == 2;
    gMixedLongBands = mpeg1 ? 8 : 6;
    gLayer3Frame.frameLength = frameBytes;

    const bool eightBit = (outputMode >> 3) & 1;
    const int32_t choice = static_cast<int32_t>(outputMode & 3);
    reduction = std::clamp(reduction, 0, 2);
    frequencyLimit = std::max(frequencyLimit, 1000);
    int32_t rate = kMpegRateHz[header->id][header->sampleRateIndex];
    if (mpeg25) rate /= 2;

    gLayer3BandLimit = ComputeBandLimit(frequencyLimit, rate, reduction);
    const int row = mpeg1 ? 3 + header->sampleRateIndex : mpeg25 ? 6 + header->sampleRateIndex : header->sampleRateIndex;
    const int16_t* bands = gScaleFactorBands[row];
    // Lower rates leave their last band out (its edge 576 is no real band edge there).
    const bool whole = mpeg1 || gMpegFullBandForTests;
    const int32_t longEdge = whole ? bands[22] : bands[21];
    const int32_t shortEdge = 3 * (whole ? bands[23 + 13] : bands[23 + 12]);
    gLayer3DecodeLimit = std::min(longEdge + 8, 18 * gLayer3BandLimit);
    gLayer3LongLimit = std::min(longEdge, gLayer3DecodeLimit);
    gLayer3ShortLimit = std::min(shortEdge, gLayer3DecodeLimit);
    gLayer3SubbandLimit = (gLayer3DecodeLimit + 17) / 18;

    const bool mono = header->mode == 3;
    gGainOffset = (!mono && choice == 1) ? -4 : 0;
    const int32_t samples = (mpeg1 ? 1152 : 576) >> reduction;
    const int32_t channels = (mono || choice != 0) ? 1 : 2;
    gLayer3SynthesisRoutine = gLayer3SynthesisTable[(channels - 1) + 2 * (reduction + 3 * (eightBit ? 1 : 0))];
    gLayer3TransformRoutine = gLayer3TransformTable[mono ? 0 : 1 + choice];
    gLayer3PcmBytes = samples * channels * (eightBit ? 1 : 2);
    gLayer3FillByte = eightBit ? 128 : 0;
    gMpegOutputFormat = {channels, samples * channels, rate >> reduction, eightBit ? 8 : 16, frameBytes, 0};

    for (int i = 0; i < 23; ++i) gLongBandStart[i] = bands[i];
    for (int i = 0; i < 22; ++i) {
        gLongBandEnd[i] = bands[i + 1];
        gLongBandWidth[i] = bands[i + 1] - bands[i];
    }
    for (int i = 0; i < 14; ++i) gShortBandStart3[i] = 3 * bands[23 + i];
    for (int i = 0; i < 13; ++i) {
        gShortBandEnd3[i] = 3 * bands[24 + i];
        gShortBandWidth[i] = bands[24 + i] - bands[23 + i];
    }
    BuildLayer3Tables();
    ResetSynthesis();
    std::memset(gHybridOutput, 0, sizeof gHybridOutput);
    std::memset(gMpegSampleBuffer, 0, sizeof gMpegSampleBuffer);
    std::memset(gNonzeroCount, 0, sizeof gNonzeroCount);
    gLayer3FrameRoutine = mpeg1 ? DecodeLayer3FrameMpeg1 : DecodeLayer3FrameMpeg2;
    return 1;
}

namespace {

inline float Dequantize(int32_t v, float factor) {
    const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    if (magnitude < static_cast<uint32_t>(kPow43TableSize)) {
        // The sign goes in as a bit: a branch on it would be mispredicted
        // about every other line.
        const uint32_t sign = static_cast<uint32_t>(v) & 0x80000000u;
        return factor * std::bit_cast<float>(std::bit_cast<uint32_t>(gPow43Table[magnitude]) | sign);
    }
    const float a = static_cast<float>(v);  // only from a damaged or foreign encoder
    return factor * a * std::cbrt(std::fabs(a));
}

}  // namespace

void DequantizeGranule(const int32_t* q, float* x, int32_t* nonzeroCount, const Layer3ScaleFactors& sf,
                       const Layer3GranuleInfo& info, Layer3BandInfo& bands, int32_t mixedLongBands) {
    const int32_t n = *nonzeroCount;
    const bool shortBlocks = info.blockType == 2;
    const int longBands = shortBlocks ? (info.mixedBlock ? mixedLongBands : 0) : 22;
    bands.firstShortBand = shortBlocks ? (info.mixedBlock ? 3 : 0) : 12;
    bands.longBandCount = longBands;
    bands.lastBand = -1;
    for (int w = 0; w < 3; ++w) bands.lastShortBand[w] = bands.firstShortBand - 1;
    const float gain = gGainTable[std::clamp(info.globalGain + 6, 0, 261)];
    const int scale = info.scalefacScale & 1;

    // From line 2 x bigValues on the values come from the count1 tables (or
    // were cleared): only -1, 0 and 1, whose 4/3 power is themselves, so no
    // table lookup and the loop vectorises.
    const int small = std::clamp(2 * info.bigValues, 0, 576);
    int line = 0;
    for (int b = 0; b < longBands && line < n; ++b) {
        const int pre = info.preflag ? gPretab[1][b] : 0;
        const float factor = gain * gScaleFactorMultipliers[scale][pre][sf.longFactors[b] & 31];
        const int end = gLongBandEnd[b];
        int32_t any = 0;
        for (const int split = std::clamp(small, line, end); line < split; ++line) {
            x[line] = Dequantize(q[line], factor);
            any |= q[line];
        }
        for (; line < end; ++line) {
            x[line] = factor * static_cast<float>(q[line]);
            any |= q[line];
        }
        if (any) bands.lastBand = b;
    }
    if (!shortBlocks) {
        bands.hasShortPart = 0;
        std::memset(x + line, 0, sizeof(float) * (576 - line));
        return;
    }
    for (int b = bands.firstShortBand; b < 13 && line < n; ++b) {
        const int width = gShortBandWidth[b];
        const int start = line;
        for (int w = 0; w < 3; ++w) {
            const float factor = gain * gSubblockGainTable[info.subblockGain[w] & 7] *
                                 gScaleFactorMultipliers[scale][0][sf.shortFactors[w][b] & 31];
            int32_t any = 0;
            for (int j = 0; j < width; ++j, ++line) {
                x[start + 3 * j + w] = line < small ? Dequantize(q[line], factor) : factor * static_cast<float>(q[line]);
                any |= q[line];
            }
            if (any) bands.lastShortBand[w] = b;
        }
    }
    bands.hasShortPart = 1;
    for (int w = 0; w < 3; ++w) bands.lastBand = std::max(bands.lastBand, bands.lastShortBand[w]);
    std::memset(x + line, 0, sizeof(float) * (576 - line));
    *nonzeroCount = line;
}

void MidSideStereo(float* x, int32_t lines) {
    float* r = x + 1152;
    for (int i = 0; i < lines; ++i) {
        const float m = x[i], s = r[i];
        x[i] = m + s;
        r[i] = m - s;
    }
}

namespace {

// Ratio pair for a position of band `band` (long or short) of the right channel.
inline const float* IntensityRatios(bool mpeg1, int position, int length, int midSide) {
    if (mpeg1) return gIntensityRatiosMpeg1[std::min(position, 7) + 8 * midSide];
    const int maxPos = (1 << length) - 1;
    return gIntensityRatiosMpeg2[gIntensityInfo.intensityScale & 1][midSide][maxPos + std::min(position, maxPos)];
}

inline void ApplyRatios(float* l, float* r, const float* k) {
    const float v = *l;
    *r = v * k[1];
    *l = v * k[0];
}

}  // namespace

void StereoProcess(int32_t g) {
    const Layer3FrameState& f = gLayer3Frame;
    if (f.mode != 1 || (!f.midSide && !f.intensity)) return;
    float* left = Layer3Spectrum(0, g);
    float* right = Layer3Spectrum(1, g);
    const Layer3BandInfo& rb = gLayer3BandInfo[g][1];
    const Layer3ScaleFactors& rsf = gLayer3ScaleFactors[g][1];
    int32_t& nzL = gNonzeroCount[g][0];
    int32_t& nzR = gNonzeroCount[g][1];

    if (!f.intensity) {
        MidSideStereo(left, std::max(nzL, nzR));
        nzL = nzR = std::max(nzL, nzR);
        return;
    }
    const bool mpeg1 = f.mpeg1 != 0;
    // Where intensity coding starts: after the right channel's last non-zero band,
    // per window in short parts. Mixed blocks with values in the short part
    // keep their long part in plain stereo.
    int longStart = rb.longBandCount;  // first intensity long band
    int shortStart[3] = {13, 13, 13};
    bool shortValues = false;
    if (rb.hasShortPart)
        for (int w = 0; w < 3; ++w) shortValues |= rb.lastShortBand[w] >= rb.firstShortBand;
    if (!rb.hasShortPart) {
        longStart = rb.lastBand + 1;
    } else if (shortValues) {
        for (int w = 0; w < 3; ++w) shortStart[w] = rb.lastShortBand[w] + 1;
    } else {
        longStart = rb.lastBand + 1;  // -1 + 1 = 0 when the right channel is silent
        for (int w = 0; w < 3; ++w) shortStart[w] = rb.firstShortBand;
    }
    // Mid/side below the intensity region (harmless above it: the right channel is zero there).
    if (f.midSide) {
        int bound = rb.hasShortPart && longStart >= rb.longBandCount
                        ? gShortBandStart3[std::max({shortStart[0], shortStart[1], shortStart[2]})]
                        : gLongBandStart[std::min(longStart, 22)];
        bound = std::min(bound, std::max(nzL, nzR));
        MidSideStereo(left, bound);
    }
    const int ms = f.midSide;
    // Long bands. The last band has no position of its own: it takes its
    // neighbour's when that band is intensity-coded too; at the lower rates a
    // last band that alone is intensity-coded takes position 0.
    const int longEnd = rb.hasShortPart ? rb.longBandCount : 22;
    for (int b = longStart; b < longEnd; ++b) {
        const int from = gLongBandStart[b];
        if (from >= nzL) break;
        int position, length;
        if (b == 21) {
            const bool alone = longStart == 21 && !mpeg1;
            position = alone ? 0 : rsf.longFactors[20];
            length = gIntensityInfo.longLength[20];
        } else {
            position = rsf.longFactors[b];
            length = gIntensityInfo.longLength[b];
        }
        const float* k = IntensityRatios(mpeg1, position, length, ms);
        const int to = std::min(gLongBandStart[b + 1], static_cast<int>(nzL));
        for (int i = from; i < to; ++i) ApplyRatios(left + i, right + i, k);
    }
    if (rb.hasShortPart) {
        for (int w = 0; w < 3; ++w) {
            for (int b = shortStart[w]; b < 13; ++b) {
                const int from = gShortBandStart3[b];
                if (from >= nzL) break;
                int position = rsf.shortFactors[w][b];
                const int length = gIntensityInfo.shortLength[b == 12 ? 11 : b];
                if (b == 12) position = (shortStart[w] == 12 && !mpeg1) ? 0 : rsf.shortFactors[w][11];
                const float* k = IntensityRatios(mpeg1, position, length, ms);
                const int width = gShortBandWidth[b];
                for (int j = 0; j < width; ++j) {
                    const int i = from + 3 * j + w;
                    if (i < nzL) ApplyRatios(left + i, right + i, k);
                }
            }
        }
    }
    nzL = nzR = std::max(nzL, nzR);
}

void AliasReduce(float* x, int32_t boundaries) {
    // Coefficients and the values below each boundary in separate forward
    // runs, so each step is a whole-vector operation.
    float cs[8], ca[8];
    for (int i = 0; i < 8; ++i) {
        cs[i] = gAliasCoefficients[i][0];
        ca[i] = gAliasCoefficients[i][1];
    }
    for (int k = 1; k <= boundaries; ++k) {
        float* lo = x + 18 * k;
        float below[8], above[8];
        for (int i = 0; i < 8; ++i) {
            below[i] = lo[-1 - i];
            above[i] = lo[i];
        }
        for (int i = 0; i < 8; ++i) {
            lo[-1 - i] = below[i] * cs[i] - above[i] * ca[i];
            lo[i] = above[i] * cs[i] + below[i] * ca[i];
        }
    }
}
