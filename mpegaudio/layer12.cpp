// Layers I and II on the floating-point path: the layer inits and the two
// frame routines over the shared bitstream parser.
#include "mpegaudio/layer12_local.h"

#include <algorithm>
#include <cmath>

namespace {

int32_t ChannelsFor(const MpegFrameHeader* h, uint32_t outputMode) {
    return (h->mode == 3 || (outputMode & 3) != 0) ? 1 : 2;
}

// Derives output sizes from samples per channel. Layer II in 16-bit stereo at reduction 1 gives 2
// x (1152 >> 1) = 1152 samples, or 2304 bytes. Bit 3 of outputMode selects 8-bit output.
void FinishConfig(const MpegFrameHeader* h, int32_t frameBytes, int32_t reduction, uint32_t outputMode,
                  int32_t samples, Layer12Config* c, MpegOutputFormat* format) {
    const bool eightBit = (outputMode >> 3) & 1;
    const int32_t channels = ChannelsFor(h, outputMode);
    const int32_t perFrame = channels * (samples >> reduction);
    c->frameBytes = frameBytes;
    c->pcmBytes = perFrame * (eightBit ? 1 : 2);
    const int32_t rate = kMpegRateHz[h->id][std::clamp(h->sampleRateIndex, 0, 3)];
    *format = {channels, perFrame, rate >> reduction, eightBit ? 8 : 16, frameBytes, 0};
}

}  // namespace

// A mono stream takes variant 0 whatever channel choice outputMode holds. The clamp repeats the
// one in the Configure functions because the inits pass reduction on as received; results stay
// within 0..29.
int32_t Layer12SynthesisIndex(const MpegFrameHeader* h, int32_t reduction, uint32_t outputMode) {
    const int32_t variant = h->mode == 3 ? 0 : 1 + static_cast<int32_t>(outputMode & 3);
    const int32_t eightBit = static_cast<int32_t>((outputMode >> 3) & 1);
    return variant + 5 * (std::clamp(reduction, 0, 2) + 3 * eightBit);
}

// On refusal only frameBytes has changed in the configuration, and the format is untouched.
bool ConfigureLayer2(const MpegFrameHeader* h, int32_t frameBytes, int32_t reduction, uint32_t outputMode,
                     int32_t frequencyLimit, Layer12Config* c, MpegOutputFormat* format) {
    reduction = std::clamp(reduction, 0, 2);
    frequencyLimit = std::max(frequencyLimit, 1000);
    c->frameBytes = frameBytes;
    if (h->layerCode != 2 || h->sampleRateIndex < 0 || h->sampleRateIndex > 2) return false;
    const int32_t table = ChooseLayer2Table(h->id, h->mode, h->sampleRateIndex, h->bitrateIndex);
    if (table < 0) return false;
    const Layer2AllocationTable& t = kLayer2AllocationTables[table];
    const bool stereo = h->mode != 3;
    int32_t total = 0;
    for (int g = 0; g < 4; ++g) {
        // Stereo entries alternate left and right within a subband, so counts double while field
        // widths stay: 27 subbands make 54 entries.
        c->groupCount[g] = t.count[g] * (stereo ? 2 : 1);
        c->groupWidth[g] = t.width[g];
        std::copy(t.map[g], t.map[g] + 16, c->groupMap[g]);
        total += t.count[g];
    }
    // Bands above the limit are still present in the bitstream; the parser adds up their bits and
    // skips them.
    const int32_t limit = std::min(ComputeBandLimit(frequencyLimit, kMpegRateHz[h->id][h->sampleRateIndex], reduction),
                                   total);
    c->stereo = stereo;
    c->entryCount = total * (stereo ? 2 : 1);
    c->bandLimit = limit * (stereo ? 2 : 1);
    FinishConfig(h, frameBytes, reduction, outputMode, 1152, c, format);
    return true;
}

// Unlike layer II, a sample rate index outside the table is clamped, not refused. The band count
// is fixed at 32, with no allocation table to choose.
bool ConfigureLayer1(const MpegFrameHeader* h, int32_t frameBytes, int32_t reduction, uint32_t outputMode,
                     int32_t frequencyLimit, Layer12Config* c, MpegOutputFormat* format) {
    reduction = std::clamp(reduction, 0, 2);
    frequencyLimit = std::max(frequencyLimit, 1000);
    c->frameBytes = frameBytes;
    if (h->layerCode != 3) return false;
    const bool stereo = h->mode != 3;
    const int32_t rate = kMpegRateHz[h->id][std::clamp(h->sampleRateIndex, 0, 3)];
    const int32_t limit = std::min(ComputeBandLimit(frequencyLimit, rate, reduction), 32);
    c->stereo = stereo;
    c->entryCount = stereo ? 64 : 32;
    c->bandLimit = limit * (stereo ? 2 : 1);
    FinishConfig(h, frameBytes, reduction, outputMode, 384, c, format);
    return true;
}

namespace {

// Floating-point arithmetic of the samples: 32768 times the standard's values.
struct FloatArithmetic {
    using Sample = float;
    // Scale factors 2 x 2^(-k/3) times 32768: index 0 gives 65536 and index 3 gives 32768.
    float multiplier[64];
    // Size of one quantiser step, 2 / steps. With 3 steps and scale index 3, digit 1 becomes 32768
    // x 2 / 3, about 21845.
    float classFactor[kLayer2ClassCount];
    float layer1Factor[16];
    float Scaled(int32_t index, int32_t cls, bool layer1) const {
        return multiplier[index] * (layer1 ? layer1Factor[cls] : classFactor[cls]);
    }
    static float Grouped(int32_t digit, float scaled, int32_t) { return static_cast<float>(digit) * scaled; }
    static float Value(int32_t centred, float scaled, int32_t) { return static_cast<float>(centred) * scaled; }
};

FloatArithmetic gFloat;
bool gTablesPending = true;
bool gLayer1Pending = true;
Layer12Config gConfig;
Layer12Frame<FloatArithmetic> gFrame;

void BuildTables() {
    if (!gTablesPending) return;
    for (int k = 0; k < 64; ++k) gFloat.multiplier[k] = static_cast<float>(65536.0 * std::exp2(-k / 3.0));
    // Class 0 carries no samples, so its factor is set directly and the division starts at class
    // 1.
    gFloat.classFactor[0] = 0.0f;
    for (int c = 1; c < kLayer2ClassCount; ++c) gFloat.classFactor[c] = 2.0f / static_cast<float>(kLayer2Steps[c]);
    BuildGroupingTables();
    gTablesPending = false;
}

int32_t FinishInit(const MpegFrameHeader* h, int32_t reduction, uint32_t outputMode, int32_t clearFloats) {
    gMpegSynthesisRoutine = gMpegSynthesisTable[Layer12SynthesisIndex(h, reduction, outputMode)];
    // The parser writes only entries below the band limit, so this clear is what keeps the higher
    // ones silent. The counts are slots x 64: 36 x 64 = 2304 and 12 x 64 = 768.
    std::fill(gMpegSampleBuffer, gMpegSampleBuffer + clearFloats, 0.0f);
    ResetSynthesis();
    return 1;
}

}  // namespace

int32_t InitLayer2(const MpegFrameHeader* header, int32_t frameBytes, int32_t reduction, int32_t /*reserved*/,
                   uint32_t outputMode, int32_t frequencyLimit) {
    BuildTables();
    // A refusal returns before the synthesis routine, sample buffer and synthesis state are
    // touched.
    if (!ConfigureLayer2(header, frameBytes, reduction, outputMode, frequencyLimit, &gConfig, &gMpegOutputFormat))
        return 0;
    return FinishInit(header, reduction, outputMode, 2304);
}

int32_t InitLayer1(const MpegFrameHeader* header, int32_t frameBytes, int32_t reduction, int32_t /*reserved*/,
                   uint32_t outputMode, int32_t frequencyLimit) {
    BuildTables();
    if (gLayer1Pending) {
        gFloat.layer1Factor[0] = 0.0f;
        // Allocation code a means a + 1 bits and 2^(a + 1) - 1 steps, so code 1 gives 2 / 3. The
        // parser turns code 15 into 0, so that last factor is not used.
        for (int a = 1; a < 16; ++a) gFloat.layer1Factor[a] = 2.0f / static_cast<float>((1 << (a + 1)) - 1);
        gLayer1Pending = false;
    }
    if (!ConfigureLayer1(header, frameBytes, reduction, outputMode, frequencyLimit, &gConfig, &gMpegOutputFormat))
        return 0;
    return FinishInit(header, reduction, outputMode, 768);
}

// Needs a successful InitLayer2 first. A missing 12-bit sync returns zeros without running
// synthesis, so its history stays as it was.
MpegDecodeResult DecodeLayer2Frame(const uint8_t* frame, uint32_t length, void* pcm) {
    if (!layer12::DecodeLayer2Samples(gFrame, gFloat, gConfig, frame, length, gMpegSampleBuffer)) return {0, 0};
    gMpegSynthesisRoutine(gMpegSampleBuffer, pcm, 36);
    // The configured length excludes padding, so the frame's own is added: 417 + 1 = 418 bytes.
    return {static_cast<uint32_t>(gConfig.frameBytes + gFrame.padding), static_cast<uint32_t>(gConfig.pcmBytes)};
}

// A forbidden allocation code still counts as success: the parser delivers zeros, and synthesis
// runs its 12 slots, so the output keeps its length and the filter history fades out.
MpegDecodeResult DecodeLayer1Frame(const uint8_t* frame, uint32_t length, void* pcm) {
    if (!layer12::DecodeLayer1Samples(gFrame, gFloat, gConfig, frame, length, gMpegSampleBuffer)) return {0, 0};
    gMpegSynthesisRoutine(gMpegSampleBuffer, pcm, 12);
    return {static_cast<uint32_t>(gConfig.frameBytes + gFrame.padding), static_cast<uint32_t>(gConfig.pcmBytes)};
}
