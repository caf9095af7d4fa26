// The fixed-point decoder of layers I and II: the shared bitstream parser
// over 32-bit integer samples, with its own tables, state and format.
#include "mpegaudio/fixed_point_local.h"

#include <algorithm>
#include <cmath>

namespace {

// Samples in the float path's units (32768 x the standard's values), truncated.
struct FixedArithmetic {
    using Sample = int32_t;
    // Scale factors with 65536 standing for 1.0, indexed by the 6-bit scale index.
    int32_t multiplier[64];
    // Each factor works together with the shift of the same class: the factor divides by the
    // number of steps, the shift brings the product back to the code's width.
    int32_t classFactor[kLayer2ClassCount];
    int32_t classShift[kLayer2ClassCount];
    int32_t layer1Factor[16];
    int32_t layer1Shift[16];
    int32_t Scaled(int32_t index, int32_t cls, bool layer1) const {
        const int64_t factor = layer1 ? layer1Factor[cls] : classFactor[cls];
        const int32_t shift = layer1 ? layer1Shift[cls] : classShift[cls];
        return static_cast<int32_t>((multiplier[index] * factor) >> shift);
    }
    // The shift is the class's code width less one, as in Value: 1, 2 and 3 for widths 2, 3 and 4.
    // Negative products round down, so digit -1 with scaled 5 in class 1 gives -5 >> 1 = -3.
    static int32_t Grouped(int32_t digit, int32_t scaled, int32_t cls) {
        const int32_t shift = cls == 1 ? 1 : cls == 2 ? 2 : 3;
        return static_cast<int32_t>((static_cast<int64_t>(digit) * scaled) >> shift);
    }
    // A 16-bit code at scale index 0 reaches 2^31: the product needs 64 bits.
    static int32_t Value(int32_t centred, int32_t scaled, int32_t bits) {
        return static_cast<int32_t>((static_cast<int64_t>(centred) * scaled) >> (bits - 1));
    }
};

// Sample code width per class; the grouped classes count 2, 3 and 4 bits.
constexpr int32_t kClassWidth[kLayer2ClassCount] = {0, 2, 3, 3, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The tables do not depend on the stream, so they are filled once and kept across inits; the
// configuration, format and routines below are set anew by them.
FixedArithmetic gFixed;
bool gTablesPending = true;
bool gLayer1Pending = true;
Layer12Config gConfig;
MpegOutputFormat gFormat;
Layer12Frame<FixedArithmetic> gFrame;
int32_t gSamples[2304];
bool (*gFrameRoutine)(const uint8_t*, uint32_t) = nullptr;
FixedSynthesisRoutine gSynthesis = nullptr;
int32_t gSlots = 36;

bool DecodeFixedLayer2(const uint8_t* frame, uint32_t length) {
    return layer12::DecodeLayer2Samples(gFrame, gFixed, gConfig, frame, length, gSamples);
}

bool DecodeFixedLayer1(const uint8_t* frame, uint32_t length) {
    return layer12::DecodeLayer1Samples(gFrame, gFixed, gConfig, frame, length, gSamples);
}

// Last step of both inits, run only once the layer's configuration has succeeded. It chooses the
// synthesis routine and clears the samples and synthesis state, so that a new stream does not
// start with leftovers of the previous one.
int32_t FinishInit(const MpegFrameHeader* h, int32_t reduction, uint32_t outputMode, int32_t clear) {
    gSynthesis = gFixedSynthesisTable[Layer12SynthesisIndex(h, reduction, outputMode)];
    std::fill(gSamples, gSamples + clear, 0);
    ResetFixedSynthesis();
    return 1;
}

int32_t InitFixedLayer1(const MpegFrameHeader* h, int32_t frameBytes, int32_t reduction, uint32_t outputMode,
                        int32_t frequencyLimit) {
    if (gLayer1Pending) {
        gFixed.layer1Factor[0] = 0;
        gFixed.layer1Shift[0] = 0;
        for (int a = 1; a < 16; ++a) {
            // Allocation a means codes of a + 1 bits with 2^(a+1) - 1 steps. For a = 1 the factor
            // is 65536 / 3 = 21845 and the shift 14; for a = 15 they are 1 and 0.
            gFixed.layer1Factor[a] = 65536 / ((1 << (a + 1)) - 1);
            gFixed.layer1Shift[a] = 16 - (a + 1);
        }
        gLayer1Pending = false;
    }
    gFrameRoutine = DecodeFixedLayer1;
    gSlots = 12;
    if (!ConfigureLayer1(h, frameBytes, reduction, outputMode, frequencyLimit, &gConfig, &gFormat)) return 0;
    return FinishInit(h, reduction, outputMode, 768);
}

}  // namespace

// Must succeed before DecodeFixedFrame is used; returns 1 on success and 0 for a header it cannot
// take. All state is global, so a second init replaces the stream set up by the first.
int32_t InitFixedDecoder(const MpegFrameHeader* header, int32_t frameBytes, int32_t reduction, int32_t /*reserved*/,
                         uint32_t outputMode, int32_t frequencyLimit) {
    if (header == nullptr) return 0;
    if (gTablesPending) {
        // Three index steps halve the value: index 0 gives 65536, index 3 gives 32768. Truncation
        // makes every entry above index 48 zero, so samples at those scales come out silent.
        for (int k = 0; k < 64; ++k) gFixed.multiplier[k] = static_cast<int32_t>(65536.0 * std::exp2(-k / 3.0));
        gFixed.classFactor[0] = 0;
        gFixed.classShift[0] = 0;
        for (int c = 1; c < kLayer2ClassCount; ++c) {
            // Integer division drops the fraction, and a 16-bit class ends up with a shift of 0.
            gFixed.classFactor[c] = 65536 / kLayer2Steps[c];
            gFixed.classShift[c] = 16 - kClassWidth[c];
        }
        BuildGroupingTables();
        gTablesPending = false;
    }
    // As on the float path: the reserved rate has no defined decoding.
    if (header->sampleRateIndex < 0 || header->sampleRateIndex > 2) return 0;
    if (header->layerCode == 3) return InitFixedLayer1(header, frameBytes, reduction, outputMode, frequencyLimit);
    if (header->layerCode != 2) return 0;  // no layer III here
    gFrameRoutine = DecodeFixedLayer2;
    gSlots = 36;
    if (!ConfigureLayer2(header, frameBytes, reduction, outputMode, frequencyLimit, &gConfig, &gFormat)) return 0;
    return FinishInit(header, reduction, outputMode, 2304);
}

int32_t GetFixedOutputFormat(MpegOutputFormat* out) {
    if (out != nullptr) *out = gFormat;
    return 0;
}

// Parses one frame into gSamples, then synthesises it into pcm, which must have room for
// gConfig.pcmBytes. The result gives the bytes consumed and the bytes written.
MpegDecodeResult DecodeFixedFrame(const uint8_t* frame, uint32_t length, void* pcm) {
    if (gFrameRoutine == nullptr || gSynthesis == nullptr || frame == nullptr || pcm == nullptr) return {0, 0};
    // A frame that fails to parse leaves pcm untouched and reports nothing consumed, so the caller
    // has to decide how to move on.
    if (!gFrameRoutine(frame, length)) return {0, 0};
    gSynthesis(gSamples, pcm, gSlots);
    // The configured size excludes padding, which can differ from frame to frame, so it is added
    // after the frame has been parsed.
    return {static_cast<uint32_t>(gConfig.frameBytes + gFrame.padding), static_cast<uint32_t>(gConfig.pcmBytes)};
}
