// 8 kHz output: the floating-point decoder at a reduced rate, one channel and
// a 3200 Hz band limit, then linear interpolation in eighths of an input
// sample to about 8000 Hz, written as 16-bit, 8-bit or mu-law samples.
#include "mpegaudio/rate8k_converter.h"

#include <algorithm>

namespace {

int32_t gKind = 1;
int32_t (*gConverter)(void* out) = ConvertTo16Bit;
int32_t gFrameSamples = 1;  // N
// Read position in eighths of an input sample, carried from frame to frame. On entry to Convert it
// still counts from the previous frame's first sample.
int32_t gPosition = 8;
int32_t gSpan = 8;
int32_t gEndLimit = 0;
int32_t gLastIndex = 0;
int32_t gStep = 8;
int16_t gPrevious = 0;
int16_t gFrame[1152];  // one frame of the decoder's 16-bit mono output (at most 576 here)
uint8_t gMuLaw[8192];
bool gMuLawPending = true;

// Rate in whole kHz by [id][sampleRateIndex].
constexpr int32_t kSteps[2][3] = {{22, 24, 16}, {44, 48, 32}};

// Takes a 13-bit sample. For i = 100 the biased magnitude is 233, giving segment 2, mantissa 13
// and byte 0x2D, inverted to 0xD2. The clamp holds the segment at 7; without it i = 4095 would
// reach 8 and spill into the sign bit.
uint8_t EncodeMuLaw(int32_t i) {
    int32_t magnitude = std::min(i < 0 ? -2 * i : 2 * i, 8031) + 33;
    int32_t segment = 0;
    for (int32_t top = magnitude >> 6; top > 0; top >>= 1) ++segment;  // top bit at 5 + segment
    const int32_t mantissa = (magnitude >> (segment + 1)) & 15;
    const int32_t byte = (i < 0 ? 0x80 : 0) | (segment << 4) | mantissa;
    return static_cast<uint8_t>(~byte);
}

template <class Write>
int32_t Convert(Write write) {
    const int16_t* s = gFrame;
    int32_t count = 0;
    int32_t p = gPosition;
    // The position lies between the old frame's last sample and s[0]. After init the step is 8 to
    // 12, so at most one output falls in this gap.
    if (p < gSpan) {
        const int32_t prev = gPrevious;
        write(count++, prev + (((s[0] - prev) * (p & 7)) >> 3));
        p += gStep;
    }
    p -= gSpan;
    // Stopping at 8n - 8 keeps s[i + 1] inside the frame; the last interval waits for the next
    // frame's first sample.
    while (p < gEndLimit) {
        const int32_t i = p >> 3;
        write(count++, s[i] + (((s[i + 1] - s[i]) * (p & 7)) >> 3));
        p += gStep;
    }
    gPosition = p;
    gPrevious = s[gLastIndex];
    return count;
}

void BuildMuLawTable() {
    if (!gMuLawPending) return;
    for (int32_t i = -4096; i < 4096; ++i) gMuLaw[i + 4096] = EncodeMuLaw(i);
    gMuLawPending = false;
}

}  // namespace

int32_t ConvertTo16Bit(void* out) {
    int16_t* o = static_cast<int16_t*>(out);
    return 2 * Convert([o](int32_t k, int32_t v) { o[k] = static_cast<int16_t>(v); });
}

int32_t ConvertTo8Bit(void* out) {
    uint8_t* o = static_cast<uint8_t*>(out);
    return Convert([o](int32_t k, int32_t v) { o[k] = static_cast<uint8_t>((v >> 8) + 128); });
}

// The shift maps 16-bit samples to -4096..4095, so the index stays within the 8192 table entries.
int32_t ConvertToMuLaw(void* out) {
    uint8_t* o = static_cast<uint8_t*>(out);
    return Convert([o](int32_t k, int32_t v) { o[k] = gMuLaw[(v >> 3) + 4096]; });
}

int32_t InitRateConverter(const MpegFrameHeader* header, int32_t frameBytes, int32_t /*reduction*/,
                          int32_t reserved, uint32_t outputMode, int32_t /*frequencyLimit*/) {
    BuildMuLawTable();
    if (header == nullptr || header->syncKind == 2) return 0;
    if (header->sampleRateIndex < 0 || header->sampleRateIndex > 2) return 0;
    gKind = std::clamp(static_cast<int32_t>(outputMode >> 2), 1, 3);
    gConverter = gKind == 1 ? ConvertTo16Bit : gKind == 2 ? ConvertTo8Bit : ConvertToMuLaw;
    uint32_t choice = outputMode & 3;
    if (choice == 0) choice = 1;
    const int32_t id = header->id != 0 ? 1 : 0;
    const int32_t shift = id == 1 ? 2 : 1;
    int32_t n = header->layerCode == 3 ? 384 : (header->layerCode == 1 && id == 0) ? 576 : 1152;
    n >>= shift;
    gFrameSamples = n;
    gSpan = 8 * n;
    gEndLimit = 8 * n - 8;
    gLastIndex = n - 1;
    // Starting a whole span ahead makes the first output s[0] itself, so gPrevious from an earlier
    // stream is not used.
    gPosition = 8 * n;
    // A 44.1 kHz stream reduced by four runs at 11025 Hz; stepping 11 eighths gives about 8018 Hz.
    gStep = kSteps[id][header->sampleRateIndex] >> shift;
    return InitMpegDecoder(header, frameBytes, shift, reserved, choice, 3200);
}

int32_t GetRateConverterFormat(MpegOutputFormat* out) {
    MpegOutputFormat f{};
    GetMpegOutputFormat(&f);
    f.sampleRate = 8000;
    if (gKind != 1) f.bitsPerSample = 8;
    if (gKind == 3) f.encoding = 10;
    if (out != nullptr) *out = f;
    return gKind;
}

// A frame of unexpected size is consumed without output and leaves the read position unchanged.
MpegDecodeResult DecodeRateConverted(const uint8_t* frame, uint32_t length, void* pcm) {
    if (pcm == nullptr) return {0, 0};
    const MpegDecodeResult r = DecodeMpegFrame(frame, length, gFrame);
    if (static_cast<int32_t>(r.bytesConsumed) <= 0) return r;
    // The decoder's frame must be the one-channel 16-bit frame the init asked for.
    if (r.pcmBytes != static_cast<uint32_t>(2 * gFrameSamples)) return {r.bytesConsumed, 0};
    return {r.bytesConsumed, static_cast<uint32_t>(gConverter(pcm))};
}
