// Decoder entry points: init, format and per-frame dispatch over the one
// global decoder state.
#include "mpegaudio/fixed_point_local.h"
#include "mpegaudio/mpeg_local.h"
#include "mpegaudio/rate8k_converter.h"

#include <algorithm>

// Holds the global state of the float decoder and routes calls to the right layer. InitMpegDecoder
// must come first: it picks the frame routine from the header and hands over to that layer's own
// init. DecodeMpegFrame then calls the stored routine, and returns two zeros while none has been
// chosen.
MpegFrameRoutine gMpegFrameRoutine = nullptr;
MpegOutputFormat gMpegOutputFormat = {};
float gMpegSampleBuffer[2304];
MpegBitReader gMpegBitReader = {};
int32_t gMpegFullBandForTests = 0;

// The first index chooses float or fixed point, the second direct output or the rate converter;
// both rows share the same converter functions.
const MpegDecoderEntryPoints gMpegDecoderVariants[2][2] = {
    {{InitMpegDecoder, GetMpegOutputFormat, DecodeMpegFrame},
     {InitRateConverter, GetRateConverterFormat, DecodeRateConverted}},
    {{InitFixedDecoder, GetFixedOutputFormat, DecodeFixedFrame},
     {InitRateConverter, GetRateConverterFormat, DecodeRateConverted}},
};

uint32_t ReadBits(int32_t n) { return ReadBitsFrom(gMpegBitReader, n); }

// Turns a frequency limit into a number of the 32 subbands, which together span half the sample
// rate. For 16000 Hz at 44100 Hz it is (1024000 + 22050) / 44100 = 23.
int32_t ComputeBandLimit(int32_t frequencyLimit, int32_t rateHz, int32_t reduction) {
    frequencyLimit = std::max(frequencyLimit, 1000);
    rateHz = std::max(rateHz, 1);
    int64_t limit = (static_cast<int64_t>(frequencyLimit) * 64 + rateHz / 2) / rateHz;
    int32_t cap = 32 >> reduction;
    // Full and half rate lose their top band (32 becomes 31, 16 becomes 15), while a cap of 8 or
    // less stays whole.
    if (cap > 8 && !gMpegFullBandForTests) cap -= 1;
    return static_cast<int32_t>(std::min<int64_t>(limit, cap));
}

int32_t InitMpegDecoder(const MpegFrameHeader* header, int32_t frameBytes, int32_t reduction,
                        int32_t reserved, uint32_t outputMode, int32_t frequencyLimit) {
    if (header == nullptr) return 0;
    // A header with the reserved rate has no defined decoding (and would
    // divide by zero below); refuse it like the finder does.
    if (header->sampleRateIndex < 0 || header->sampleRateIndex > 2) return 0;
    // The codes run opposite to the layer numbers: 1 is layer III and 3 is layer I. Everything
    // else goes to layer II.
    switch (header->layerCode) {
    case 1:
        gMpegFrameRoutine = Layer3DecodeFrame;
        return InitLayer3(header, frameBytes, reduction, reserved, outputMode, frequencyLimit);
    case 3:
        gMpegFrameRoutine = DecodeLayer1Frame;
        return InitLayer1(header, frameBytes, reduction, reserved, outputMode, frequencyLimit);
    default:
        gMpegFrameRoutine = DecodeLayer2Frame;
        return InitLayer2(header, frameBytes, reduction, reserved, outputMode, frequencyLimit);
    }
}

int32_t GetMpegOutputFormat(MpegOutputFormat* out) {
    if (out != nullptr) *out = gMpegOutputFormat;
    return 0;
}

MpegDecodeResult DecodeMpegFrame(const uint8_t* frame, uint32_t length, void* pcm) {
    if (gMpegFrameRoutine == nullptr || frame == nullptr || pcm == nullptr) return {0, 0};
    return gMpegFrameRoutine(frame, length, pcm);
}
