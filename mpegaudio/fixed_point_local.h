// The fixed-point layer I/II decoder: its own synthesis over 32-bit samples.
#pragma once

#include "mpegaudio/layer12_local.h"

using FixedSynthesisRoutine = void (*)(const int32_t* samples, void* pcm, int32_t slots);
// [8-bit][32, 16, 8 points][mono stream, both, mix, left, right]
extern const FixedSynthesisRoutine gFixedSynthesisTable[30];
extern int32_t gFixedRing[2][512];
extern int32_t gFixedRingPos;
extern int32_t gFixedDctCoefficients[31];
extern int32_t gFixedWindow[116];

void ResetFixedSynthesis();
// 16-bit and 8-bit forms of a window sum (1024 x the sample), saturated.
inline int16_t FixedTo16(int64_t s) {
    if (s >= (int64_t{1} << 25)) return 32767;
    if (s < -(int64_t{1} << 25)) return -32768;
    return static_cast<int16_t>(s >> 10);
}
inline uint8_t FixedTo8(int64_t s) {
    if (s >= (int64_t{1} << 25)) return 255;
    if (s < -(int64_t{1} << 25)) return 0;
    return static_cast<uint8_t>((s >> 18) + 128);
}

int32_t InitFixedDecoder(const MpegFrameHeader* header, int32_t frameBytes, int32_t reduction, int32_t reserved,
                         uint32_t outputMode, int32_t frequencyLimit);
int32_t GetFixedOutputFormat(MpegOutputFormat* out);
MpegDecodeResult DecodeFixedFrame(const uint8_t* frame, uint32_t length, void* pcm);
